// The main window: its template, the commands without a show, the keyboard, the close
// sequence, a failing initialisation and its destruction.
#include <sys/stat.h>

#include <unistd.h>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <cstring>
#include <deque>

#include "ui/cp_message_box.h"

#include "app_fixture.h"

namespace kalvero::test {
namespace {

using MainWindowTest = AppTest;

TEST_F(MainWindowTest, TemplateHasTheControlsTextsAndTabOrder) {
    CKalveroDlg& w = OpenWindow();
    EXPECT_EQ(w.windowTitle(), " Kalvero");
    EXPECT_EQ(w.size(), DialogUnits(w.font()).Size(375, 285));

    struct Button {
        int id;
        const char* text;
        int x, y, width, height;
    };
    const Button buttons[] = {
        {1001, "New Show ...", 320, 26, 48, 16},
        {1002, "Open Show ...", 320, 44, 48, 16},
        {1011, "Save Show", 320, 76, 48, 16},
        {1012, "Setup Midi ...", 320, 112, 48, 14},
        {1013, "Setup OSC ...", 320, 128, 48, 14},
        {1003, "New Cue", 320, 214, 48, 12},
        {1004, "Edit Cue", 320, 228, 48, 12},
        {1005, "Delete Cue", 320, 242, 48, 12},
        {1006, "GO", 6, 264, 128, 16},
    };
    const DialogUnits du(w.font());
    for (const Button& b : buttons) {
        auto* button = Control<QPushButton>(b.id);
        ASSERT_NE(button, nullptr) << b.id;
        EXPECT_EQ(button->text(), QString::fromUtf8(b.text));
        EXPECT_EQ(button->geometry(), du.Rect(b.x, b.y, b.width, b.height)) << b.id;
        EXPECT_FALSE(button->isDefault()) << b.id;
        EXPECT_FALSE(button->autoDefault()) << b.id;
    }
    EXPECT_EQ(Control(1000), w.cueList());
    EXPECT_EQ(w.cueList()->geometry(), du.Rect(6, 22, 308, 236));
    auto* box = Control<QCheckBox>(1018);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().isEmpty());
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(w.autoCue());

    // Tab order is the template order.
    const int order[] = {1001, 1002, 1011, 1012, 1013, 1000, 1003, 1004, 1005, 1018, 1006};
    auto nextTabStop = [](QWidget* w) {
        do {
            w = w->nextInFocusChain();
        } while ((w->focusPolicy() & Qt::TabFocus) == 0 || w->objectName().isEmpty());
        return w;
    };
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        EXPECT_EQ(nextTabStop(Control(order[i])), Control(order[i + 1])) << order[i];
    }

    QStringList texts;
    for (QLabel* label : w.findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) texts << label->text();
    }
    EXPECT_TRUE(texts.contains("AutoCue"));
    EXPECT_TRUE(texts.contains("Cues List"));

    // Pictures at start.
    EXPECT_TRUE(Shows(1016, 159));
    EXPECT_TRUE(Shows(1015, 157));
    EXPECT_TRUE(Shows(1014, 154));
    EXPECT_TRUE(Shows(1076, 175));
    EXPECT_EQ(mainDialog, &w);
    EXPECT_EQ(w.cueList()->RowCount(), 0);
}

TEST_F(MainWindowTest, ShowCommandsWithoutAShowAnswerInvalidShow) {
    OpenWindow();
    for (int id : {1003, 1004, 1005, 1006, 1011, 1012, 1013}) {
        messages.clear();
        Control(1001)->setFocus();
        Click(id);
        ASSERT_EQ(messages.size(), 1u) << id;
        EXPECT_EQ(messages[0].text, "Invalid Show") << id;
        EXPECT_EQ(messages[0].type, MB_ICONERROR) << id;
        EXPECT_TRUE(ListHasFocus()) << id;
    }
    EXPECT_FALSE(theShowState.showOpen);
    EXPECT_TRUE(MidiMessages().empty());
}

TEST_F(MainWindowTest, SpaceFiresOnceWhileHeldAndNeverPressesAFocusedButton) {
    OpenWindow();
    OpenShow(WriteShow("a.kvo", {NoteCue(1, 0), NoteCue(2, 0)}));
    Click(1018);  // AutoCue off: the selection stays on the fired cue
    ASSERT_FALSE(dlg->autoCue());

    // The focus on a button: Space is GO, not a click of the button.
    Control(1001)->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(Control(1001), &press);
    for (int i = 0; i < 3; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true);
        QApplication::sendEvent(dlg->focusWidget(), &repeat);
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(dlg->focusWidget(), &release);
    EXPECT_EQ(FiredNumbers(), std::vector<int>{1});
    EXPECT_TRUE(chooserCalls.size() == 1);  // only the Open of this test
    EXPECT_TRUE(ListHasFocus());

    // A new press fires again; so does Space on the check box, which stays as it is.
    QTest::keyClick(dlg->cueList(), Qt::Key_Space);
    QTest::keyClick(Control(1018), Qt::Key_Space);
    EXPECT_FALSE(Control<QCheckBox>(1018)->isChecked());
    EXPECT_EQ(FiredNumbers(), (std::vector<int>{1, 1, 1}));
}

// Under X11 a held key's repeats may come as presses without the repeat flag (the flag
// is a guess that fails on a busy machine, and with detectable auto-repeat there is
// none): a press while the bar is down is never GO. The bar is up again once released,
// or once the window is no longer active, as its release then goes elsewhere.
TEST_F(MainWindowTest, SpaceIsOneGoFromPressToReleaseWhateverTheRepeatFlagSays) {
    OpenWindow();
    OpenShow(WriteShow("a.kvo", {NoteCue(1, 0), NoteCue(2, 0)}));
    Click(1018);  // AutoCue off: the selection stays on the fired cue
    ASSERT_FALSE(dlg->autoCue());
    auto send = [&](QEvent::Type type, bool repeat) {
        QKeyEvent key(type, Qt::Key_Space, Qt::NoModifier, " ", repeat);
        QApplication::sendEvent(dlg->focusWidget(), &key);
    };

    // Held down: further presses without the flag, then a pair the toolkit took for a
    // repeat, then one without the flag again.
    send(QEvent::KeyPress, false);
    send(QEvent::KeyPress, false);
    send(QEvent::KeyPress, false);
    send(QEvent::KeyRelease, true);
    send(QEvent::KeyPress, true);
    send(QEvent::KeyPress, false);
    EXPECT_EQ(FiredNumbers(), std::vector<int>{1});
    send(QEvent::KeyRelease, false);
    send(QEvent::KeyPress, false);
    EXPECT_EQ(FiredNumbers(), (std::vector<int>{1, 1}));

    // Held while another window takes the focus, which gets the release: back in the
    // window, a press is GO again.
    QWidget other;
    other.show();
    other.activateWindow();
    QApplication::setActiveWindow(&other);
    QApplication::processEvents();
    ASSERT_FALSE(dlg->isActiveWindow());
    dlg->activateWindow();
    QApplication::setActiveWindow(dlg.get());
    QApplication::processEvents();
    ASSERT_TRUE(dlg->isActiveWindow());
    send(QEvent::KeyPress, false);
    send(QEvent::KeyPress, false);
    EXPECT_EQ(FiredNumbers(), (std::vector<int>{1, 1, 1}));
    send(QEvent::KeyRelease, false);

    // With AutoCue on, a held bar fires the selected cue and leaves the next selected.
    Click(1018);
    ASSERT_TRUE(dlg->autoCue());
    send(QEvent::KeyPress, false);
    send(QEvent::KeyPress, false);
    send(QEvent::KeyPress, false);
    send(QEvent::KeyRelease, false);
    EXPECT_EQ(FiredNumbers(), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(Selected(), 1);
}

// Escape is the panic key of many show controllers: pressed twice in a hurry it asks
// to quit and closes the question again, and the window stays. On the save question
// Return saves; on the quit question it stays. The real message boxes, driven by keys.
TEST_F(MainWindowTest, EscapeTwiceStaysAndReturnOnTheSaveQuestionSaves) {
    OpenWindow();
    const std::string path = WriteShow("c.kvo", {NoteCue(1, 0), NoteCue(2, 0)});
    OpenShow(path);
    Click(1005);  // deletes cue 1
    ASSERT_TRUE(theShowState.modified);
    SetMessageBoxAnswerer({});  // the real boxes from here on

    // Presses keys in each box that comes up, one list of keys per box.
    std::deque<std::vector<Qt::Key>> keys;
    std::vector<QString> asked;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* box = qobject_cast<CPMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        asked.push_back(box->Text());
        if (keys.empty()) {
            box->done(-99);
            return;
        }
        const std::vector<Qt::Key> presses = keys.front();
        keys.pop_front();
        // Each key goes to the box's focused button, as the box is the active window.
        for (Qt::Key key : presses)
            QTest::keyClick(box->focusWidget() != nullptr ? box->focusWidget() : box, key);
    });
    driver.start(5);
    const QString quit = "\nQuitter Kalvero ?";
    const QString save = QString::fromUtf8("Le Show a été modifié.\nSauvegarder ?");

    // Escape, Escape: the question is asked and closed, the window stays.
    keys = {{Qt::Key_Escape}};
    QTest::keyClick(dlg->cueList(), Qt::Key_Escape);
    EXPECT_EQ(asked, std::vector<QString>{quit});
    EXPECT_FALSE(dlg->hasEnded());
    // Escape, Return: the focus is on No, so Return stays too.
    asked.clear();
    keys = {{Qt::Key_Return}};
    QTest::keyClick(dlg->cueList(), Qt::Key_Escape);
    EXPECT_EQ(asked, std::vector<QString>{quit});
    EXPECT_FALSE(dlg->hasEnded());
    EXPECT_TRUE(theShowState.modified);

    // Escape, Yes, Return: the save question starts on Yes, so the show is saved.
    asked.clear();
    keys = {{Qt::Key_Tab, Qt::Key_Return}, {Qt::Key_Return}};
    QTest::keyClick(dlg->cueList(), Qt::Key_Escape);
    driver.stop();
    EXPECT_EQ(asked, (std::vector<QString>{quit, save}));
    EXPECT_TRUE(dlg->hasEnded());
    CueTable onDisk;
    onDisk.Allocate();
    ShowHeader header;
    ASSERT_TRUE(ReadShowFile(path, header, onDisk));
    EXPECT_EQ(onDisk.count(), 1);
}

TEST_F(MainWindowTest, EnterDoesNothing) {
    OpenWindow();
    OpenShow(WriteShow("a.kvo", {NoteCue(1, 0)}));
    messages.clear();
    for (int id : {1000, 1001, 1002, 1005, 1006}) {
        Control(id)->setFocus();
        QTest::keyClick(Control(id), Qt::Key_Return);
        QTest::keyClick(Control(id), Qt::Key_Enter);
    }
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_FALSE(dlg->hasEnded());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(chooserCalls.size(), 1u);
    EXPECT_TRUE(MidiMessages().empty());
    EXPECT_EQ(theCueTable.count(), 1);
}

struct CloseCase {
    const char* name;
    bool modify;
    std::vector<int> answers;
    std::vector<QString> expectedQuestions;
    bool closes;
    bool saved;
};

TEST_F(MainWindowTest, CloseSequenceAsksToQuitAndToSave) {
    const QString quit = "\nQuitter Kalvero ?";
    const QString save = QString::fromUtf8("Le Show a été modifié.\nSauvegarder ?");
    const CloseCase cases[] = {
        {"no stays", false, {IDNO}, {quit}, false, false},
        {"yes on a saved show", false, {IDYES}, {quit}, true, false},
        {"escape on the question stays", false, {IDCANCEL}, {quit}, false, false},
        {"modified, yes, yes saves", true, {IDYES, IDYES}, {quit, save}, true, true},
        {"modified, yes, no", true, {IDYES, IDNO}, {quit, save}, true, false},
        {"modified, escape on the quit question stays", true, {IDCANCEL}, {quit}, false, false},
        {"modified, yes, escape on the save question stays",
         true,
         {IDYES, IDCANCEL},
         {quit, save},
         false,
         false},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        OpenWindow();
        const std::string path = WriteShow("c.kvo", {NoteCue(1, 0), NoteCue(2, 0)});
        OpenShow(path);
        if (c.modify) {
            Click(1005);  // deletes cue 1
            ASSERT_TRUE(theShowState.modified);
        }
        messages.clear();
        answers.assign(c.answers.begin(), c.answers.end());
        Control(1001)->setFocus();
        dlg->close();  // the close box
        ASSERT_EQ(messages.size(), c.expectedQuestions.size());
        for (std::size_t i = 0; i < messages.size(); ++i) EXPECT_EQ(messages[i].text, c.expectedQuestions[i]);
        EXPECT_EQ(messages[0].type, MB_YESNO | MB_ICONINFORMATION);
        if (messages.size() > 1) {
            EXPECT_EQ(messages[1].type, MB_YESNO | MB_ICONEXCLAMATION | MB_FOCUSYES);
        }
        EXPECT_EQ(dlg->hasEnded(), c.closes);
        EXPECT_EQ(dlg->isVisible(), !c.closes);
        if (!c.closes) {
            EXPECT_TRUE(ListHasFocus());
        }
        CueTable onDisk;
        onDisk.Allocate();
        ShowHeader header;
        ASSERT_TRUE(ReadShowFile(path, header, onDisk));
        EXPECT_EQ(onDisk.count(), c.saved ? 1 : 2);
        TearDown();
    }
}

TEST_F(MainWindowTest, EscapeRunsTheCloseSequence) {
    OpenWindow();
    answers = {IDYES};
    QTest::keyClick(dlg->cueList(), Qt::Key_Escape);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "\nQuitter Kalvero ?");
    EXPECT_TRUE(dlg->hasEnded());
}

// The operator has just been told that the show could not be saved: the window stays
// with it, so it can still be saved elsewhere or the close be confirmed with No.
TEST_F(MainWindowTest, ACloseWhoseSaveFailsKeepsTheWindowAndTheShow) {
    OpenWindow();
    TempDir gone;
    const std::string folder = gone.File("sub");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    choices = {QString::fromStdString(folder + "/s.kvo")};
    answers = {IDYES};  // create the file
    Click(1001);
    ASSERT_TRUE(theShowState.showOpen);
    theShowState.modified = true;
    ASSERT_EQ(::unlink((folder + "/s.kvo").c_str()), 0);
    ASSERT_EQ(::rmdir(folder.c_str()), 0);
    messages.clear();
    answers = {IDYES, IDYES};
    dlg->close();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[2].text, "File I/O Error");
    EXPECT_FALSE(dlg->hasEnded());
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(theShowState.showOpen);
    EXPECT_TRUE(theShowState.modified);
    EXPECT_TRUE(ListHasFocus());

    // Closing again and answering No leaves without saving.
    messages.clear();
    answers = {IDYES, IDNO};
    dlg->close();
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_TRUE(dlg->hasEnded());
}

TEST_F(MainWindowTest, AMissingPictureEndsInitialisationWithSystemError) {
    SetBitmapLoader([](int id) { return id == 158 ? QPixmap() : QPixmap(32, 32); });
    dlg = std::make_unique<CKalveroDlg>();
    answers = {IDYES};
    EXPECT_FALSE(dlg->InitDialog());
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "\nQuitter Kalvero ?");
    EXPECT_EQ(messages[1].text, "System Error");
    EXPECT_EQ(messages[1].type, MB_ICONERROR);
    EXPECT_TRUE(dlg->hasEnded());
    EXPECT_EQ(dlg->DoModal(), QDialog::Rejected);  // ends without running
    EXPECT_NE(mainDialog, dlg.get());
}

TEST_F(MainWindowTest, DestructionClosesTheOutputsAndDeletesThePictures) {
    OpenWindow();
    ASSERT_TRUE(TheLiveOutputs().midi().IsOpen());
    ASSERT_FALSE(dlg->picture(CKalveroDlg::PictureModified).isNull());
    dlg->OnDestroy();
    EXPECT_FALSE(TheLiveOutputs().midi().IsOpen());
    EXPECT_EQ(MidiCloses(), 1);
    EXPECT_FALSE(TheLiveOutputs().osc().HasSocket());
    EXPECT_TRUE(dlg->picture(CKalveroDlg::PictureModified).isNull());
    dlg->OnDestroy();  // once only
    EXPECT_EQ(MidiCloses(), 1);
}

struct DeleteCase {
    const char* name;
    int cues;
    int selected;
    int expectedSelection;  // -1: none
    std::vector<int> remaining;
};

TEST_F(MainWindowTest, DeleteCueSelectsTheRowThatTookItsPlace) {
    const DeleteCase cases[] = {
        {"last of three", 3, 2, 1, {1, 2}},
        {"middle of three", 3, 1, 1, {1, 3}},
        {"first of three", 3, 0, 0, {2, 3}},
        {"the only cue", 1, 0, -1, {}},
    };
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        OpenWindow();
        std::vector<CueRecord> cues;
        for (int i = 1; i <= c.cues; ++i) cues.push_back(NoteCue(i, 0));
        OpenShow(WriteShow("d.kvo", cues));
        dlg->cueList()->SelectRow(c.selected);
        Click(1005);
        EXPECT_TRUE(messages.empty());
        EXPECT_TRUE(theShowState.modified);
        EXPECT_TRUE(Shows(1016, 160));
        EXPECT_EQ(Selected(), c.expectedSelection);
        ASSERT_EQ(dlg->cueList()->RowCount(), static_cast<int>(c.remaining.size()));
        for (std::size_t i = 0; i < c.remaining.size(); ++i) {
            EXPECT_EQ(Cell(static_cast<int>(i), CueListModel::ColumnCue), QString::number(c.remaining[i]));
        }
        EXPECT_TRUE(ListHasFocus());
        TearDown();
    }
}

TEST_F(MainWindowTest, DeleteWithoutASelectionDoesNothing) {
    OpenWindow();
    OpenShow(WriteShow("d.kvo", {NoteCue(1, 0)}));
    dlg->cueList()->ClearSelection();
    Click(1005);
    EXPECT_EQ(theCueTable.count(), 1);
    EXPECT_FALSE(theShowState.modified);
}

TEST_F(MainWindowTest, DoubleClickFiresAndNewOrEditCueWithAShowAskNothing) {
    OpenWindow();
    OpenShow(WriteShow("a.kvo", {NoteCue(7, 0)}));
    emit dlg->cueList()->rowDoubleClicked(0);
    EXPECT_EQ(FiredNumbers(), std::vector<int>{7});
    messages.clear();
    dlg->cueList()->SelectRow(0);  // the chain ran past the last row
    // Each command opens its dialog (the editor, the new cue dialog); cancel them.
    std::vector<std::string> opened;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (modal == nullptr || modal == dlg.get()) return;
        opened.push_back(modal->metaObject()->className());
        modal->reject();
    });
    closer.start(5);
    emit dlg->cueList()->rowRightClicked(0);
    Click(1003);
    Click(1004);
    closer.stop();
    EXPECT_EQ(opened, (std::vector<std::string>{"kalvero::CEditKCueDialog", "kalvero::CNewCueDialog",
                                                "kalvero::CEditKCueDialog"}));
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(ListHasFocus());
}

TEST_F(MainWindowTest, SetModifiedShowsItsPicture) {
    OpenWindow();
    dlg->SetModified(true);
    EXPECT_TRUE(theShowState.modified);
    EXPECT_TRUE(Shows(1016, 160));
    dlg->SetModified(false);
    EXPECT_FALSE(theShowState.modified);
    EXPECT_TRUE(Shows(1016, 159));
}

TEST_F(MainWindowTest, StartUpRunsTheWindowOnDefaultsAndShutDownReleasesTheTables) {
    std::memset(&theShowHeader, 0x55, sizeof theShowHeader);
    theCueTable.Release();
    theSpareCueTable.Release();
    bool checked = false;
    QTimer::singleShot(50, [&] {
        auto* window = qobject_cast<CKalveroDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        checked = true;
        EXPECT_EQ(window->windowTitle(), " Kalvero");
        EXPECT_EQ(mainDialog, window);
        EXPECT_FALSE(theShowState.showOpen);
        EXPECT_EQ(FieldText(theShowHeader.magic), "KALVERO_FILE");
        EXPECT_EQ(FieldText(theShowHeader.oscPortNames[7]), "Port 8");
        EXPECT_EQ(theShowHeader.oscPortFlags[0], OSC_PORT_BROADCAST);
        EXPECT_EQ(FieldText(theShowHeader.channelNames[15]), "Channel");
        EXPECT_TRUE(theCueTable.IsAllocated());
        // The spare table is held only while a show file is read.
        EXPECT_FALSE(theSpareCueTable.IsAllocated());
        answers = {IDYES};
        window->close();
    });
    CKalveroApp app;
    EXPECT_TRUE(app.InitInstance());
    EXPECT_TRUE(checked);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "\nQuitter Kalvero ?");
    EXPECT_FALSE(theCueTable.IsAllocated());
    EXPECT_FALSE(theSpareCueTable.IsAllocated());
    EXPECT_FALSE(TheLiveOutputs().midi().IsOpen());
    // What the other tests of this process need again.
    TheColorScheme().Create();
    theCueTable.Allocate();
    theSpareCueTable.Allocate();
}

}  // namespace
}  // namespace kalvero::test
