// GO and the AutoCue chain on the window's controls: what fires, in which order, where
// the selection ends, the wait picture, a GO during a wait, edits and dialogs during a
// wait, and that a chain ends when its show is replaced or the window closes.

#include <QCheckBox>
#include <QTimer>

#include "app_fixture.h"
#include "udp_receiver.h"

namespace kalvero::test {
namespace {

using GoTest = AppTest;

TEST_F(GoTest, AutoCueOffFiresTheSelectedCueOnly) {
    OpenWindow();
    OpenShow(WriteShow("a.kvo", {NoteCue(1, 0), NoteCue(2, 1), NoteCue(3, 1)}));
    Click(1018);
    EXPECT_FALSE(dlg->autoCue());
    EXPECT_TRUE(ListHasFocus());
    dlg->cueList()->SelectRow(1);
    Click(1006);
    EXPECT_EQ(FiredNumbers(), std::vector<int>{2});
    EXPECT_EQ(Selected(), 1);
    EXPECT_TRUE(ListHasFocus());
}

TEST_F(GoTest, ChainFiresByAutoFollowTimesAndStopsBeforeATimeOfZero) {
    UseTestClock();
    OpenWindow();
    // A (own time not used), B 0.2 s, C 0.1 s, D 0, E 0.1 s.
    OpenShow(
        WriteShow("chain.kvo", {NoteCue(1, 30), NoteCue(2, 2), NoteCue(3, 1), NoteCue(4, 0), NoteCue(5, 1)}));
    ASSERT_TRUE(dlg->autoCue());
    Click(1006);
    Settle();
    EXPECT_EQ(FiredNumbers(), (std::vector<int>{1}));
    // The wait picture is up while the chain waits for B, which is shown as next.
    EXPECT_TRUE(Shows(1015, 158));
    EXPECT_EQ(Selected(), 1);
    EXPECT_TRUE(ListHasFocus());
    Advance(150);
    EXPECT_EQ(FiredNumbers(), (std::vector<int>{1}));
    Advance(50);
    EXPECT_EQ(FiredNumbers(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(Shows(1015, 158));
    EXPECT_EQ(Selected(), 2);
    Advance(100);
    EXPECT_EQ(FiredNumbers(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Selected(), 3);  // D, ready for the next GO
    EXPECT_TRUE(Shows(1015, 157));

    // The next GO fires D, and E follows by its time.
    midi->ClearEvents();
    Click(1006);
    Advance(100);
    EXPECT_EQ(FiredNumbers(), (std::vector<int>{4, 5}));
    EXPECT_EQ(Selected(), -1);  // ran past the last row
    midi->ClearEvents();
    Click(1006);
    Advance(500);
    EXPECT_TRUE(FiredNumbers().empty());
}

TEST_F(GoTest, GoOnTheLastRowDeselectsAndTheNextGoDoesNothing) {
    OpenWindow();
    OpenShow(WriteShow("a.kvo", {NoteCue(1, 0), NoteCue(2, 0)}));
    dlg->cueList()->SelectRow(1);
    Click(1006);
    EXPECT_EQ(FiredNumbers(), std::vector<int>{2});
    EXPECT_EQ(Selected(), -1);
    messages.clear();
    Click(1006);
    EXPECT_EQ(FiredNumbers(), std::vector<int>{2});
    EXPECT_TRUE(messages.empty());
}

TEST_F(GoTest, NextCueWithTimeZeroIsSelectedNotFired) {
    OpenWindow();
    OpenShow(WriteShow("a.kvo", {NoteCue(1, 5), NoteCue(2, 0), NoteCue(3, 5)}));
    Click(1006);
    EXPECT_EQ(FiredNumbers(), std::vector<int>{1});
    EXPECT_EQ(Selected(), 1);
}

TEST_F(GoTest, AShowWithoutCuesFiresNothing) {
    OpenWindow();
    choices = {QString::fromStdString(dir.File("empty.kvo"))};
    answers = {IDYES};  // create the file
    Click(1001);
    ASSERT_TRUE(theShowState.showOpen);
    messages.clear();
    Click(1006);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(MidiMessages().empty());
}

TEST_F(GoTest, ReplacingTheShowEndsARunningChain) {
    UseTestClock();
    OpenWindow();
    const std::string second = WriteShow("second.kvo", {NoteCue(50, 0), NoteCue(51, 1)});
    OpenShow(WriteShow("first.kvo", {NoteCue(1, 0), NoteCue(2, 3), NoteCue(3, 1)}));
    Click(1006);
    Advance(50);
    OpenShow(second);
    Settle();
    EXPECT_EQ(FiredNumbers(), std::vector<int>{1});
    EXPECT_EQ(theShowState.showName, "second");
    EXPECT_EQ(Selected(), 0);  // the new show's first row, untouched by the ended chain
    EXPECT_TRUE(Shows(1015, 157));
    // Nothing of either show fires later.
    Advance(1000);
    EXPECT_EQ(FiredNumbers(), std::vector<int>{1});
}

TEST_F(GoTest, ClosingTheWindowEndsARunningChainAndNothingFiresAfterwards) {
    UseTestClock();
    OpenWindow();
    OpenShow(WriteShow("a.kvo", {NoteCue(1, 0), NoteCue(2, 3), NoteCue(3, 1)}));
    Click(1006);
    Advance(50);
    answers = {IDYES};
    dlg->close();
    EXPECT_TRUE(dlg->hasEnded());
    EXPECT_EQ(FiredNumbers(), std::vector<int>{1});
    dlg->OnGo();
    testClock->Advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(FiredNumbers(), std::vector<int>{1});
}

TEST_F(GoTest, ClosingAnsweredNoDuringAWaitLetsTheChainGoOn) {
    UseTestClock();
    OpenWindow();
    OpenShow(WriteShow("a.kvo", {NoteCue(1, 0), NoteCue(2, 2)}));
    Click(1006);
    Advance(50);
    answers = {IDNO};
    dlg->close();
    EXPECT_FALSE(dlg->hasEnded());
    Advance(150);
    EXPECT_EQ(FiredNumbers(), (std::vector<int>{1, 2}));
}

// The Space bar during a wait does what the GO button does there: it fires the cue the
// chain waits for at once, and the chain goes on from it. Cues 1 to 6 are 0.5 s apart;
// the second GO comes at 1.4 s, while the chain waits for cue 4.
TEST_F(GoTest, AGoDuringAWaitFiresTheWaitingCueOnceAndTheChainGoesOnFromIt) {
    for (const bool space : {false, true}) {
        SCOPED_TRACE(space ? "Space on a focused button" : "the GO button");
        UseTestClock();
        OpenWindow();
        TheLiveOutputs().OpenMidi(0);  // the window before closed what it had open
        OpenShow(WriteShow("a.kvo", {NoteCue(1, 0), NoteCue(2, 5), NoteCue(3, 5), NoteCue(4, 5),
                                     NoteCue(5, 5), NoteCue(6, 5)}));
        midi->ClearEvents();
        Click(1006);
        Advance(1400);
        EXPECT_EQ(FiredNumbers(), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(Selected(), 3);
        if (space) {
            Control(1001)->setFocus();
            QTest::keyClick(Control(1001), Qt::Key_Space);
        } else {
            Click(1006);
        }
        Settle();
        EXPECT_EQ(FiredNumbers(), (std::vector<int>{1, 2, 3, 4}));
        Advance(499);
        EXPECT_EQ(FiredNumbers(), (std::vector<int>{1, 2, 3, 4}));
        Advance(1);
        EXPECT_EQ(FiredNumbers(), (std::vector<int>{1, 2, 3, 4, 5}));
        Advance(3000);
        EXPECT_EQ(FiredNumbers(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(chooserCalls.size(), 1u);  // the focused button was not pressed
        chooserCalls.clear();
        dlg.reset();
    }
}

// One chain at a time: a double-click on another row during a wait fires that cue, the
// waiting chain ends, and a new one goes on from the cue just fired.
TEST_F(GoTest, ADoubleClickOnAnotherRowDuringAWaitEndsTheWaitingChain) {
    UseTestClock();
    OpenWindow();
    OpenShow(WriteShow("a.kvo", {NoteCue(1, 0), NoteCue(2, 5), NoteCue(3, 5), NoteCue(40, 0), NoteCue(41, 3),
                                 NoteCue(42, 0)}));
    Click(1006);
    Advance(300);
    CXReportList* list = dlg->cueList();
    const QRect row = list->visualRect(list->model()->index(3, 0));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
    Settle();
    EXPECT_EQ(FiredNumbers(), (std::vector<int>{1, 40}));
    Advance(300);
    EXPECT_EQ(FiredNumbers(), (std::vector<int>{1, 40, 41}));
    EXPECT_EQ(Selected(), 5);
    Advance(2000);
    // Cue 2, which the first chain waited for, never fires.
    EXPECT_EQ(FiredNumbers(), (std::vector<int>{1, 40, 41}));
}

// Delete Cue above a running chain: the chain follows cues, not rows. Cues 1 to 7 are
// 0.5 s apart; cue 1 is deleted at 1.8 s, while the chain waits for cue 5.
TEST_F(GoTest, DeletingACueAboveARunningChainSkipsNothing) {
    UseTestClock();
    OpenWindow();
    OpenShow(WriteShow("a.kvo", {NoteCue(1, 0), NoteCue(2, 5), NoteCue(3, 5), NoteCue(4, 5), NoteCue(5, 5),
                                 NoteCue(6, 5), NoteCue(7, 5)}));
    Click(1006);
    Advance(1800);
    EXPECT_EQ(FiredNumbers(), (std::vector<int>{1, 2, 3, 4}));
    dlg->cueList()->SelectRow(0);
    Click(1005);
    Settle();
    EXPECT_EQ(Cell(0, CueListModel::ColumnCue), QStringLiteral("2"));
    // The cue the chain waits for is shown as next.
    EXPECT_EQ(Cell(Selected(), CueListModel::ColumnCue), QStringLiteral("5"));
    Advance(200);
    EXPECT_EQ(FiredNumbers(), (std::vector<int>{1, 2, 3, 4, 5}));
    Advance(2000);
    EXPECT_EQ(FiredNumbers(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
}

// Whatever the window shows, a chain keeps its time: with the cue editor opened during
// a wait and left open, every later cue fires while the editor is still up.
TEST_F(GoTest, ADialogOpenDuringAWaitHoldsNoCue) {
    OpenWindow();
    OpenShow(WriteShow("a.kvo", {NoteCue(1, 0), NoteCue(2, 1), NoteCue(3, 1), NoteCue(4, 1), NoteCue(5, 1)}));
    bool allFiredWhileOpen = false;
    QTimer::singleShot(0, [&] {
        QWidget* editor = QApplication::activeModalWidget();
        ASSERT_NE(editor, nullptr);
        allFiredWhileOpen = QTest::qWaitFor([&] { return FiredNumbers().size() == 5; }, 5000) &&
                            QApplication::activeModalWidget() == editor;
        QTest::keyClick(editor, Qt::Key_Escape);
    });
    Click(1006);
    dlg->cueList()->SelectRow(0);
    Click(1004);  // Edit Cue, modal until Escape
    EXPECT_TRUE(allFiredWhileOpen);
    EXPECT_EQ(FiredNumbers(), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(GoTest, GoSendsMidiAndOscAndFlashesBothIndicators) {
    OpenWindow();
    test::UdpReceiver receiver("127.0.0.1");
    ASSERT_TRUE(receiver.ok());
    CueRecord cue = NoteCue(1, 0);
    cue.midi[2] = {1, 3, 0xB0, 7, 90};
    for (int s : {0, 3}) {
        cue.osc[s].enabled = 1;
        cue.osc[s].port = receiver.port();
        cue.osc[s].portFlags = OSC_PORT_LOCALHOST;
    }
    StoreFieldText(cue.osc[0].command, kOscCommandSize, kOscCommandSize - 1, "/go");
    StoreFieldText(cue.osc[3].command, kOscCommandSize, kOscCommandSize - 1, "/light/1");
    OpenShow(WriteShow("a.kvo", {cue}));
    theShowHeader.oscPorts[0] = receiver.port();
    theShowHeader.oscPortFlags[0] = OSC_PORT_LOCALHOST;
    ASSERT_TRUE(TheLiveOutputs().OpenCuePorts("127.0.0.1", "255.0.0.0"));

    Click(1006);
    ASSERT_EQ(MidiMessages().size(), 2u);
    EXPECT_EQ(MidiMessages()[0], (std::vector<std::uint8_t>{0x90, 1, 100}));
    EXPECT_EQ(MidiMessages()[1], (std::vector<std::uint8_t>{0xB3, 7, 90}));
    EXPECT_EQ(receiver.ReceiveBytes(300), std::string("/go\0", 4));
    EXPECT_EQ(receiver.ReceiveBytes(300), std::string("/light/1\0", 9));
    // Each flash ends on the ready picture.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Shows(1014, 155) && Shows(1076, 176); }, 2000));
    TheLiveOutputs().CloseNetwork();
}

}  // namespace
}  // namespace kalvero::test
