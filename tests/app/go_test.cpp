// GO and the AutoCue chain: what fires, in which order, where the selection ends, the
// wait picture, and that a chain ends when its show is replaced or the window closes.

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
    OpenWindow();
    // A (own time not used), B 0.2 s, C 0.1 s, D 0, E 0.1 s.
    OpenShow(
        WriteShow("chain.kvo", {NoteCue(1, 30), NoteCue(2, 2), NoteCue(3, 1), NoteCue(4, 0), NoteCue(5, 1)}));
    ASSERT_TRUE(dlg->autoCue());
    std::vector<std::pair<std::size_t, bool>> waitsSeen;  // fired so far, wait picture shown
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        waitsSeen.push_back({MidiMessages().size(), Shows(1015, 158)});
    });
    probe.start(20);
    Click(1006);
    probe.stop();
    EXPECT_EQ(FiredNumbers(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Selected(), 3);  // D, ready for the next GO
    EXPECT_TRUE(Shows(1015, 157));
    EXPECT_TRUE(ListHasFocus());
    // The wait picture was up while the chain waited for B and for C.
    bool waitedForB = false, waitedForC = false;
    for (auto [fired, waiting] : waitsSeen) {
        if (fired == 1 && waiting) waitedForB = true;
        if (fired == 2 && waiting) waitedForC = true;
    }
    EXPECT_TRUE(waitedForB);
    EXPECT_TRUE(waitedForC);

    // The next GO fires D alone and moves on to E without firing it? No: E has a
    // time, so it follows.
    midi->ClearEvents();
    Click(1006);
    EXPECT_EQ(FiredNumbers(), (std::vector<int>{4, 5}));
    EXPECT_EQ(Selected(), -1);  // ran past the last row
    midi->ClearEvents();
    Click(1006);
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
    OpenWindow();
    const std::string second = WriteShow("second.kvo", {NoteCue(50, 0), NoteCue(51, 1)});
    OpenShow(WriteShow("first.kvo", {NoteCue(1, 0), NoteCue(2, 3), NoteCue(3, 1)}));
    QTimer::singleShot(50, [&] {
        choices = {QString::fromStdString(second)};
        Click(1002);
    });
    Click(1006);
    EXPECT_EQ(FiredNumbers(), std::vector<int>{1});
    EXPECT_EQ(theShowState.showName, "second");
    EXPECT_EQ(Selected(), 0);  // the new show's first row, untouched by the ended chain
    EXPECT_TRUE(Shows(1015, 157));
    // Nothing of either show fires later.
    QTest::qWait(400);
    EXPECT_EQ(FiredNumbers(), std::vector<int>{1});
}

TEST_F(GoTest, ClosingTheWindowEndsARunningChainAndNothingFiresAfterwards) {
    OpenWindow();
    OpenShow(WriteShow("a.kvo", {NoteCue(1, 0), NoteCue(2, 3), NoteCue(3, 1)}));
    QTimer::singleShot(50, [&] {
        answers = {IDYES};
        dlg->close();
    });
    Click(1006);
    EXPECT_TRUE(dlg->hasEnded());
    EXPECT_EQ(FiredNumbers(), std::vector<int>{1});
    dlg->OnGo();
    QTest::qWait(400);
    EXPECT_EQ(FiredNumbers(), std::vector<int>{1});
}

TEST_F(GoTest, ClosingAnsweredNoDuringAWaitLetsTheChainGoOn) {
    OpenWindow();
    OpenShow(WriteShow("a.kvo", {NoteCue(1, 0), NoteCue(2, 2)}));
    QTimer::singleShot(50, [&] {
        answers = {IDNO};
        dlg->close();
    });
    Click(1006);
    EXPECT_FALSE(dlg->hasEnded());
    EXPECT_EQ(FiredNumbers(), (std::vector<int>{1, 2}));
}

TEST_F(GoTest, SpaceDuringAWaitDoesNotStartAnotherGo) {
    OpenWindow();
    OpenShow(WriteShow("a.kvo", {NoteCue(1, 0), NoteCue(2, 2), NoteCue(3, 0)}));
    QTimer::singleShot(50, [&] {
        Control(1001)->setFocus();
        QTest::keyClick(Control(1001), Qt::Key_Space);
    });
    Click(1006);
    EXPECT_EQ(FiredNumbers(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(chooserCalls.size() == 1);  // the button was not pressed either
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
    ASSERT_TRUE(TheLiveOutputs().osc().OpenPorts("127.0.0.1", "255.0.0.0"));

    Click(1006);
    ASSERT_EQ(MidiMessages().size(), 2u);
    EXPECT_EQ(MidiMessages()[0], (std::vector<std::uint8_t>{0x90, 1, 100}));
    EXPECT_EQ(MidiMessages()[1], (std::vector<std::uint8_t>{0xB3, 7, 90}));
    EXPECT_EQ(receiver.ReceiveBytes(300), std::string("/go\0", 4));
    EXPECT_EQ(receiver.ReceiveBytes(300), std::string("/light/1\0", 9));
    // Each flash ends on the ready picture.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Shows(1014, 155) && Shows(1076, 176); }, 2000));
    TheLiveOutputs().osc().ClosePorts();
}

}  // namespace
}  // namespace kalvero::test
