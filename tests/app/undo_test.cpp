// Undo and redo in the main window, on real widgets: every edit of the show undone and
// redone from the keyboard, the modified flag and the title after each, the history
// through a save and a new show, an undo during an AutoCue wait, and the right click.
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <cstring>

#include "app_fixture.h"
#include "editor/edit_cue_dialog.h"
#include "editor/new_cue_dialog.h"
#include "scripted_adapter_source.h"
#include "setup/network_adapters.h"
#include "setup/osc_port_name_dialog.h"
#include "setup/setup_midi_dialog.h"
#include "setup/setup_osc_dialog.h"

namespace kalvero::test {
namespace {

// The show as the window holds it, to compare before and after a step.
struct ShowSnapshot {
    std::vector<CueRecord> cues;
    ShowHeader header{};

    static ShowSnapshot Now() {
        ShowSnapshot s;
        s.cues.assign(theCueTable.records(), theCueTable.records() + theCueTable.count());
        s.header = theShowHeader;
        return s;
    }
    bool operator==(const ShowSnapshot& other) const {
        return cues.size() == other.cues.size() &&
               std::memcmp(cues.data(), other.cues.data(), cues.size() * sizeof(CueRecord)) == 0 &&
               std::memcmp(&header, &other.header, sizeof header) == 0;
    }
};

class UndoTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        auto source = std::make_unique<ScriptedAdapterSource>();
        source->records = {
            {"stage", "stage", IF_TYPE_ETHERNET_CSMACD, 0, IF_OPER_STATUS_UP, "127.0.0.1", "255.0.0.0"}};
        SetNetworkAdapterSource(std::move(source));
    }
    void TearDown() override {
        AppTest::TearDown();
        TheLiveOutputs().CloseNetwork();
        SetNetworkAdapterSource(nullptr);
    }

    // A window on Gala.kvo with cues 10, 20 and 30.
    void OpenGala(std::uint32_t autoTime20 = 0, std::uint32_t autoTime30 = 0) {
        if (!dlg) OpenWindow();
        OpenShow(WriteShow("Gala.kvo", {NoteCue(10, 0), NoteCue(20, autoTime20), NoteCue(30, autoTime30)}));
        messages.clear();
    }

    // The keys go to whatever has the focus, as the operator's would.
    void Keys(int key, Qt::KeyboardModifiers modifiers) {
        // The window is active again once a dialog above it has closed, as a window
        // manager makes it.
        QApplication::setActiveWindow(dlg.get());
        QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : dlg.get();
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
        Settle();
    }
    void Undo() { Keys(Qt::Key_Z, Qt::ControlModifier); }
    void Redo(bool withY) {
        if (withY) {
            Keys(Qt::Key_Y, Qt::ControlModifier);
        } else {
            Keys(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        }
    }

    QString Title(const QString& hint) {
        return hint.isEmpty() ? QStringLiteral("Kalvero    -    Gala")
                              : QStringLiteral("Kalvero    -    Gala    -    ") + hint;
    }
    void ExpectModified(bool modified) {
        EXPECT_EQ(theShowState.modified, modified);
        EXPECT_TRUE(Shows(1016, modified ? 160 : 159));
    }

    // Right-clicks the name cell of row (or below the last row when row is -1).
    void RightClick(int row) {
        CXReportList* list = dlg->cueList();
        const int x = list->columnViewportPosition(CueListModel::ColumnName) + 10;
        const int y = row >= 0 ? list->rowViewportPosition(row) + 3
                               : list->rowViewportPosition(list->RowCount() - 1) + 2 * list->rowHeight(0);
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, QPoint(x, y));
        Settle();
    }
};

void ClickButton(QWidget* dialog, int id) {
    QTest::mouseClick(dialog->findChild<QPushButton*>(QString::number(id)), Qt::LeftButton);
}

// Each edit, made as the operator makes it, then undone and redone: the show goes back to
// what it was and forward to what the edit made, the modified flag says whether the show
// differs from its file, and the title names the step that Ctrl+Z (or Ctrl+Y) would take.
TEST_F(UndoTest, EveryEditIsUndoneAndRedoneFromTheKeyboard) {
    struct Case {
        const char* name;
        QString step;
        std::function<void()> edit;
        int focus;  // the control that has the focus for the keys (0: the list)
    };
    const Case cases[] = {
        {"delete", QStringLiteral("Delete Cue 20"),
         [this] {
             dlg->cueList()->SelectRow(1);
             Click(1005);
         },
         0},
        {"new cue with its editor's OK", QStringLiteral("New Cue 25"),
         [this] {
             WhenModal<CNewCueDialog>([](CNewCueDialog* d) {
                 d->findChild<QLineEdit*>("1002")->setText(QStringLiteral("25"));
                 ClickButton(d, IDOK);
             });
             WhenModal<CEditKCueDialog>([](CEditKCueDialog* d) {
                 d->findChild<QLineEdit*>("1004")->setText(QStringLiteral("Thunder"));
                 ClickButton(d, IDOK);
             });
             Click(1003);
         },
         1006},
        {"edit", QStringLiteral("Edit Cue 10"),
         [this] {
             dlg->cueList()->SelectRow(0);
             WhenModal<CEditKCueDialog>([](CEditKCueDialog* d) {
                 d->findChild<QLineEdit*>("1012")->setText(QStringLiteral("2.5"));
                 ClickButton(d, IDOK);
             });
             Click(1004);
         },
         1018},
        {"OSC setup's port table", QStringLiteral("Setup OSC"),
         [this] {
             WhenModal<CSetupOSCDialog>([](CSetupOSCDialog* d) {
                 d->findChild<QLineEdit*>("1073")->setText(QStringLiteral("47821"));
                 ClickButton(d, IDOK);
             });
             Click(1013);
         },
         1003},
        {"name entry in the MIDI setup", QStringLiteral("Name Midi Channel 2"),
         [this] {
             WhenModal<CSetupMidiDialog>(
                 [](CSetupMidiDialog* d) {
                     WhenModal<COscPortNameDialog>([d](COscPortNameDialog* entry) {
                         entry->findChild<QLineEdit*>("1100")->setText(QStringLiteral("Keys"));
                         QTest::keyClick(entry->findChild<QLineEdit*>("1100"), Qt::Key_Return);
                         QTimer::singleShot(0, d, [d] { d->reject(); });
                     });
                     QTest::mouseClick(d->findChild<QWidget*>("1102"), Qt::LeftButton);
                 },
                 [](CSetupMidiDialog* d) { return d->deviceList()->count() > 0; });
             Click(1012);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenGala();
        const ShowSnapshot before = ShowSnapshot::Now();
        EXPECT_EQ(dlg->windowTitle(), Title({}));
        c.edit();
        Settle();
        const ShowSnapshot after = ShowSnapshot::Now();
        ASSERT_FALSE(after == before);
        ExpectModified(true);
        EXPECT_EQ(dlg->windowTitle(), Title(QStringLiteral("Ctrl+Z: undo ") + c.step));
        QWidget* focus = c.focus == 0 ? dlg->cueList() : Control(c.focus);
        for (const bool withY : {false, true}) {
            QApplication::setActiveWindow(dlg.get());
            focus->setFocus();
            ASSERT_EQ(QApplication::focusWidget(), focus);
            Undo();
            EXPECT_TRUE(ShowSnapshot::Now() == before);
            ExpectModified(false);
            EXPECT_EQ(dlg->windowTitle(), Title(QStringLiteral("Ctrl+Y: redo ") + c.step));
            EXPECT_EQ(dlg->cueList()->RowCount(), static_cast<int>(before.cues.size()));
            Redo(withY);
            EXPECT_TRUE(ShowSnapshot::Now() == after);
            ExpectModified(true);
            EXPECT_EQ(dlg->windowTitle(), Title(QStringLiteral("Ctrl+Z: undo ") + c.step));
            EXPECT_EQ(dlg->cueList()->RowCount(), static_cast<int>(after.cues.size()));
        }
        // Nothing more to redo, and nothing before the first step to undo.
        Redo(true);
        EXPECT_TRUE(ShowSnapshot::Now() == after);
        Undo();
        Undo();
        EXPECT_TRUE(ShowSnapshot::Now() == before);
        EXPECT_TRUE(messages.empty());
        EXPECT_TRUE(FiredNumbers().empty());
        dlg.reset();
        theCueTable.Clear();
        SetShowHeaderDefaults(theShowHeader);
        theShowState = ShowState{};
    }
}

// The saved state is the clean one, wherever it lies in the history; a new edit after an
// undo drops what could have been redone; a newly opened show starts with no history.
TEST_F(UndoTest, TheModifiedFlagFollowsTheSavedStateAndNewEditsDropTheRedoSteps) {
    OpenGala();
    dlg->cueList()->SelectRow(0);
    Click(1005);  // Delete Cue 10
    Click(1011);  // saved: cues 20 and 30
    ExpectModified(false);
    EXPECT_EQ(dlg->windowTitle(), Title(QStringLiteral("Ctrl+Z: undo Delete Cue 10")));
    Click(1005);  // Delete Cue 20
    ExpectModified(true);
    Undo();
    ExpectModified(false);  // the file holds exactly this
    Undo();
    ExpectModified(true);  // cue 10 is back, which the file no longer holds
    EXPECT_EQ(theCueTable.count(), 3);
    Redo(false);
    ExpectModified(false);

    // A new edit: the deletion of cue 20 can no longer be redone.
    dlg->cueList()->SelectRow(1);
    Click(1005);  // Delete Cue 30
    EXPECT_FALSE(dlg->history().canRedo());
    EXPECT_EQ(dlg->windowTitle(), Title(QStringLiteral("Ctrl+Z: undo Delete Cue 30")));
    Redo(true);
    EXPECT_EQ(theCueTable.count(), 1);
    EXPECT_EQ(Cell(0, CueListModel::ColumnCue), "20");

    // Another show: an empty history, whatever the keys.
    answers = {IDNO};  // do not save Gala
    OpenShow(WriteShow("Tour.kvo", {NoteCue(1, 0), NoteCue(2, 0)}));
    EXPECT_EQ(dlg->history().count(), 0);
    EXPECT_EQ(dlg->windowTitle(), "Kalvero    -    Tour");
    Undo();
    EXPECT_EQ(theCueTable.count(), 2);
    ExpectModified(false);
}

// During an AutoCue wait an undo fires nothing. The chain waits for the cue that follows
// the last one it fired, as after the same edit by hand, timed from that firing; a cue
// brought back after its moment has passed stops the chain in front of it, selected, so
// that it fires only at the operator's GO.
TEST_F(UndoTest, AnUndoDuringAnAutoCueWaitFiresNothing) {
    UseTestClock();
    OpenWindow();
    // Each cue follows the one before it: 20 after 2 s, 30 after 5 s, 40 after 10 s.
    OpenShow(WriteShow("Gala.kvo", {NoteCue(10, 0), NoteCue(20, 20), NoteCue(30, 50), NoteCue(40, 100)}));
    Click(1006);  // fires 10; the chain waits for 20
    Advance(500);
    ASSERT_EQ(Selected(), 1);
    Click(1005);  // Delete Cue 20: the chain waits for 30
    Settle();
    EXPECT_TRUE(dlg->engine().IsWaiting());
    EXPECT_EQ(Cell(Selected(), CueListModel::ColumnCue), "30");

    Undo();
    EXPECT_EQ(FiredNumbers(), std::vector<int>{10});
    EXPECT_TRUE(dlg->engine().IsWaiting());
    EXPECT_EQ(Cell(Selected(), CueListModel::ColumnCue), "20");
    Redo(false);
    EXPECT_EQ(FiredNumbers(), std::vector<int>{10});
    EXPECT_EQ(Cell(Selected(), CueListModel::ColumnCue), "30");
    Undo();
    Advance(1500);  // two seconds after 10
    EXPECT_EQ(FiredNumbers(), (std::vector<int>{10, 20}));
    EXPECT_EQ(Cell(Selected(), CueListModel::ColumnCue), "30");

    // Cue 30 deleted (the chain waits for 40), and brought back once its moment has
    // passed: the chain stops in front of it.
    Click(1005);
    Settle();
    EXPECT_EQ(Cell(Selected(), CueListModel::ColumnCue), "40");
    Advance(6000);  // 30 was due a second ago; 40 is not due yet
    EXPECT_EQ(FiredNumbers(), (std::vector<int>{10, 20}));
    Undo();
    EXPECT_EQ(FiredNumbers(), (std::vector<int>{10, 20}));
    EXPECT_FALSE(dlg->engine().IsWaiting());
    EXPECT_TRUE(Shows(1015, 157));
    EXPECT_EQ(Cell(Selected(), CueListModel::ColumnCue), "30");
    Advance(10000);  // past 40's moment: nothing fires without the operator
    EXPECT_EQ(FiredNumbers(), (std::vector<int>{10, 20}));
    Click(1006);
    EXPECT_EQ(FiredNumbers(), (std::vector<int>{10, 20, 30}));
    EXPECT_TRUE(dlg->engine().IsWaiting());
}

// Inside an open dialog its own fields keep the keys: Ctrl+Z in the editor's name field
// undoes the typing there and leaves the show's history alone.
TEST_F(UndoTest, CtrlZInADialogsFieldIsTheFieldsOwn) {
    OpenGala();
    dlg->cueList()->SelectRow(2);
    Click(1005);  // Delete Cue 30
    QString nameAfterUndo;
    WhenModal<CEditKCueDialog>([&](CEditKCueDialog* d) {
        auto* name = d->findChild<QLineEdit*>("1004");
        name->setFocus();
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("Rain"));
        QTest::keyClick(name, Qt::Key_Z, Qt::ControlModifier);
        nameAfterUndo = name->text();
        ClickButton(d, IDCANCEL);
    });
    dlg->cueList()->SelectRow(0);
    Click(1004);
    EXPECT_NE(nameAfterUndo, QStringLiteral("Rain"));
    EXPECT_EQ(theCueTable.count(), 2);
    EXPECT_EQ(dlg->history().index(), 1);
    EXPECT_EQ(dlg->windowTitle(), Title(QStringLiteral("Ctrl+Z: undo Delete Cue 30")));
}

// A right click edits the cue it is on and leaves the next cue where it was, while the
// editor is open and after it closes, by OK or Escape; below the last row it opens nothing.
TEST_F(UndoTest, ARightClickEditsItsCueAndKeepsTheNextCue) {
    OpenGala();
    dlg->cueList()->SelectRow(0);
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Escape");
        QString number;
        int nextWhileOpen = -2;
        WhenModal<CEditKCueDialog>([&](CEditKCueDialog* d) {
            number = QString::number(static_cast<std::int32_t>(EditedCue.number));
            nextWhileOpen = dlg->engine().selectedRow();
            if (ok) {
                d->findChild<QLineEdit*>("1004")->setText(QStringLiteral("Storm"));
                ClickButton(d, IDOK);
            } else {
                QTest::keyClick(d->findChild<QLineEdit*>("1004"), Qt::Key_Escape);
            }
        });
        RightClick(2);
        EXPECT_EQ(number, "30");
        EXPECT_EQ(nextWhileOpen, 0);
        EXPECT_EQ(dlg->engine().selectedRow(), 0);
        EXPECT_EQ(Selected(), 0);
        EXPECT_EQ(Cell(2, CueListModel::ColumnName), ok ? "Storm" : "Cue  No  30");
        EXPECT_TRUE(ListHasFocus());
    }
    EXPECT_EQ(dlg->windowTitle(), Title(QStringLiteral("Ctrl+Z: undo Edit Cue 30")));

    std::vector<std::string> opened;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (modal == nullptr || modal == dlg.get()) return;
        opened.push_back(modal->metaObject()->className());
        modal->reject();
    });
    closer.start(5);
    RightClick(-1);
    QTest::qWait(50);
    closer.stop();
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(Selected(), 0);
    EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace kalvero::test
