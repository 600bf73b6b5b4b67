// The main window's New Cue and Edit Cue commands with the real dialogs: the new cue
// goes into the table and the list, the editor opens on it, the full table, and an
// edit that updates only its own row.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/cue_list_model.h"
#include "app/main_window.h"
#include "editor/edit_cue_dialog.h"
#include "editor/new_cue_dialog.h"
#include "editor/page_edit_midi.h"
#include "editor_fixture.h"
#include "show/show_data.h"
#include "ui/message_box.h"
#include "ui/report_list.h"

namespace kalvero::test {
namespace {

// Drives the main window through dialogs that block. A test first hands WhenDialogsOpen one step
// per expected dialog, then clicks a command. While that click waits inside a modal dialog, timers
// run NextStep, which takes the next step from pending, notes the dialog's class in opened and
// runs the step on it.
class CueCommandsTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        window = std::make_unique<CKalveroDlg>();
        window->InitDialog();
        window->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        // The window goes before the fixture's own clean-up. The timers use it as their context
        // object, so a NextStep still waiting is dropped with it.
        window.reset();
        EditorTest::TearDown();
    }

    // Runs steps, one per modal dialog that opens, in order; each gets the dialog.
    void WhenDialogsOpen(std::vector<std::function<void(QWidget*)>> steps) {
        // The steps are kept in a member because they run later from timers, after this call has
        // returned. It must be called before the click that opens the first dialog.
        pending = std::move(steps);
        QTimer::singleShot(0, window.get(), [this] { NextStep(); });
    }
    void NextStep() {
        QWidget* modal = QApplication::activeModalWidget();
        // No dialog is up yet, or only the main window is modal, so it looks again in 5 ms.
        if (modal == nullptr || modal == window.get() || pending.empty()) {
            QTimer::singleShot(5, window.get(), [this] { NextStep(); });
            return;
        }
        // The step is taken off the list before it runs, so an empty pending afterwards means that
        // every expected dialog opened.
        auto step = std::move(pending.front());
        pending.erase(pending.begin());
        opened.push_back(modal->metaObject()->className());
        step(modal);
        // A step that leaves its dialog open would block the click for good, so the dialog is
        // ended here with -1. The cast relies on every modal widget met here being a QDialog.
        if (modal->isVisible()) static_cast<QDialog*>(modal)->done(-1);  // never leave a test waiting
        if (!pending.empty()) QTimer::singleShot(0, window.get(), [this] { NextStep(); });
    }
    void Click(int id) {
        // Controls are found by object name, which is their number written in decimal.
        QTest::mouseClick(window->findChild<QAbstractButton*>(QString::number(id)), Qt::LeftButton);
    }
    QString Cell(int row, int column) {
        return window->cueListModel()->index(row, column).data(Qt::DisplayRole).toString();
    }

    std::unique_ptr<CKalveroDlg> window;
    std::vector<std::function<void(QWidget*)>> pending;
    std::vector<std::string> opened;
};

// setText replaces the whole content at once; only the button gets a simulated mouse click.
void TypeAndPress(QWidget* dialog, int editId, const QString& text, int buttonId) {
    Control<QLineEdit>(dialog, editId)->setText(text);
    QTest::mouseClick(Control<QAbstractButton>(dialog, buttonId), Qt::LeftButton);
}

TEST_F(CueCommandsTest, NewCueInsertsSelectsAndOpensTheEditorOnIt) {
    MakeShow({3, 9});
    window->FillCueList();
    WhenDialogsOpen({
        [](QWidget* d) { TypeAndPress(d, 1002, QStringLiteral("5"), IDOK); },
        [](QWidget* d) {
            EXPECT_EQ(Control<QWidget>(d, 1003)->property("text").toString(), QStringLiteral("5"));
            QTest::mouseClick(Control<QAbstractButton>(d, IDCANCEL), Qt::LeftButton);
        },
    });
    Click(1003);
    EXPECT_TRUE(pending.empty());
    ASSERT_EQ(opened.size(), 2u);
    // Both class names are checked in order: the number dialog comes first, and the editor opens
    // only after its OK.
    EXPECT_EQ(opened[0], "kalvero::CNewCueDialog");
    EXPECT_EQ(opened[1], "kalvero::CEditKCueDialog");
    ASSERT_EQ(theCueTable.count(), 3);
    const CueRecord added = CueAt(1);
    const CueRecord defaults = MakeDefaultCue(5);
    // Cancelling the editor does not take the new cue back. All bytes must equal the default cue
    // 5, and the show is modified because of the insertion alone.
    EXPECT_EQ(std::memcmp(&added, &defaults, sizeof added), 0);  // the editor was cancelled
    EXPECT_TRUE(theShowState.modified);
    EXPECT_EQ(window->cueList()->RowCount(), 3);
    EXPECT_EQ(window->cueList()->SelectedRow(), 1);
    EXPECT_TRUE(window->focusWidget() == window->cueList());
    EXPECT_TRUE(messages.empty());
}

TEST_F(CueCommandsTest, NewCueAfterAShowOpenedOutOfOrderListsEveryCueInNumberOrder) {
    // The cues as a show file may hold them: not in number order.
    const std::uint32_t loaded[] = {9, 3, 7};
    theCueTable.Clear();
    // The records are written straight into their slots because Insert could put them in order.
    // The table really holds 9, 3, 7 when New Cue is clicked.
    for (std::size_t i = 0; i < std::size(loaded); ++i) theCueTable.records()[i] = MakeDefaultCue(loaded[i]);
    theCueTable.SetCountFromFile(static_cast<int>(std::size(loaded)));
    window->FillCueList();
    WhenDialogsOpen({
        [](QWidget* d) { TypeAndPress(d, 1002, QStringLiteral("5"), IDOK); },
        [](QWidget* d) { QTest::mouseClick(Control<QAbstractButton>(d, IDCANCEL), Qt::LeftButton); },
    });
    Click(1003);
    ASSERT_EQ(window->cueList()->RowCount(), 4);
    QStringList shown;
    for (int row = 0; row < 4; ++row) shown << Cell(row, CueListModel::ColumnCue);
    // Adding 5 must leave the whole list sorted, not just place the new cue, so its row is 1.
    EXPECT_EQ(shown, (QStringList{"3", "5", "7", "9"}));
    EXPECT_EQ(window->cueList()->SelectedRow(), 1);  // the new cue
}

TEST_F(CueCommandsTest, NewCueThenOkInTheEditorStoresTheEditedCue) {
    window->FillCueList();
    WhenDialogsOpen({
        [](QWidget* d) { TypeAndPress(d, 1002, QStringLiteral("10000"), IDOK); },
        [](QWidget* d) {
            Control<QLineEdit>(d, 1004)->setText(QString::fromUtf8("Entrée"));
            TypeAndPress(d, 1012, QStringLiteral("4.5"), IDOK);
        },
    });
    Click(1003);
    ASSERT_EQ(theCueTable.count(), 1);
    // The literal is split because "e" is a hexadecimal digit: in one piece, \xE9e would be read
    // as a single escape. The name is stored with one byte for "é".
    EXPECT_STREQ(CueAt(0).name,
                 "Entr\xE9"
                 "e");
    // The auto time is kept in tenths, so "4.5" becomes 45.
    EXPECT_EQ(CueAt(0).autoTime, 45u);
    EXPECT_EQ(window->cueList()->SelectedRow(), 0);
}

TEST_F(CueCommandsTest, CancelledNewCueChangesNothing) {
    MakeShow({1});
    window->FillCueList();
    WhenDialogsOpen({[](QWidget* d) { TypeAndPress(d, 1002, QStringLiteral("2"), IDCANCEL); }});
    Click(1003);
    // Only the number dialog opened; cancelling it must not lead on to the editor.
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(theCueTable.count(), 1);
    EXPECT_FALSE(theShowState.modified);
}

TEST_F(CueCommandsTest, NewCueOnAFullTableLeavesItUnchangedAndSaysSo) {
    theCueTable.Clear();
    // 8192 is the most cues the table holds, so the next one has no slot.
    for (std::uint32_t n = 1; n <= 8192; ++n) theCueTable.Insert(MakeDefaultCue(n));
    window->FillCueList();
    window->cueList()->SelectRow(100);
    // A copy of all 8192 records, compared byte by byte afterwards, shows a cue that was moved or
    // overwritten even if the count stayed the same.
    std::vector<unsigned char> before(reinterpret_cast<unsigned char*>(theCueTable.records()),
                                      reinterpret_cast<unsigned char*>(theCueTable.records() + 8192));
    // No steps are set up, so the full table has to be noticed before the number dialog opens.
    Click(1003);  // no dialog opens
    QApplication::processEvents();
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("Table pleine.\n( 8192 cues max )"));
    EXPECT_EQ(messages[0].type, MB_OK | MB_ICONERROR);
    EXPECT_EQ(theCueTable.count(), 8192);
    EXPECT_EQ(std::memcmp(before.data(), theCueTable.records(), before.size()), 0);
    EXPECT_FALSE(theShowState.modified);
    EXPECT_EQ(window->cueList()->SelectedRow(), 100);
}

TEST_F(CueCommandsTest, EditCueUpdatesOnlyItsRowAndMarksTheShowModified) {
    MakeShow({1, 2, 3});
    window->FillCueList();
    window->cueList()->SelectRow(1);
    WhenDialogsOpen({[](QWidget* d) {
        Control<QLineEdit>(d, 1004)->setText(QStringLiteral("Blackout"));
        TypeAndPress(d, 1012, QStringLiteral("2.5"), IDOK);
    }});
    Click(1004);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(theShowState.modified);
    EXPECT_STREQ(CueAt(1).name, "Blackout");
    const int name = CueListModel::ColumnName;
    const int a = CueListModel::ColumnAuto;
    EXPECT_EQ(Cell(1, name), QStringLiteral("Blackout"));
    EXPECT_EQ(Cell(1, a), QStringLiteral("x"));
    EXPECT_EQ(Cell(0, a), QString());
    EXPECT_EQ(Cell(2, name), QStringLiteral("Cue  No  3"));
    EXPECT_EQ(window->cueList()->SelectedRow(), 1);
    EXPECT_TRUE(window->focusWidget() == window->cueList());

    // Cancel: nothing changes, not even the modified flag.
    window->SetModified(false);
    // The modified flag was cleared just before, so it can be true afterwards only if the
    // cancelled edit set it.
    WhenDialogsOpen({[](QWidget* d) { TypeAndPress(d, 1004, QStringLiteral("Other"), IDCANCEL); }});
    Click(1004);
    EXPECT_FALSE(theShowState.modified);
    EXPECT_STREQ(CueAt(1).name, "Blackout");
}

TEST_F(CueCommandsTest, TheMainWindowEmptiesTheMidiRowClipboardWhenItStarts) {
    // The fixture's window started before this row was filled, so only the start of the second
    // window can empty it.
    MidiRowClipboard[3] = {1, 0x90, 2, 3, 1};
    CKalveroDlg another;
    another.InitDialog();
    EXPECT_EQ(MidiRowClipboard[3].filled, 0);
    another.OnDestroy();
}

}  // namespace
}  // namespace kalvero::test
