// The OSC slots page: port list labels, matching slots to port table entries by
// port and flag word, the command cut, and the row clipboard.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstring>
#include <string>

#include "editor/edit_cue_dialog.h"
#include "editor_fixture.h"
#include "show/show_data.h"
#include "ui/message_box.h"

namespace kalvero::test {
namespace {

// Drives the cue editor's OSC page through its own widgets and checks both what it shows and what
// it stores. A test first writes the port table in theShowHeader and the slots in theCueTable, and
// then opens the editor, which works from the port table as it stood at that moment. The OK button
// carries edits back to the cue, where CueAt reads them. Copied rows go to OscRowClipboard, which
// outlives the dialog, so tests can copy in one editor and paste in another.
struct RowIds {
    int enabled, port, command, copy, paste;
};
// Indexed by slot number, the k of cue.osc[k]. The ids have no common step (the port lists run
// 1005, 1019, 1026, 1033, 1014), so they must be looked up here, not computed.
constexpr RowIds kRows[8] = {
    {1009, 1005, 1007, 1010, 1011}, {1023, 1019, 1021, 1024, 1025}, {1030, 1026, 1028, 1031, 1032},
    {1037, 1033, 1035, 1038, 1039}, {1013, 1014, 1016, 1018, 1040}, {1041, 1042, 1044, 1046, 1047},
    {1048, 1049, 1051, 1053, 1054}, {1055, 1056, 1058, 1060, 1061},
};

class PageEditOscTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        // Entries 0, 1 and 3 are set and entry 2 is left as a gap, so a wrong index shows up as a
        // wrong label or selection. Just entry 1 gets a name, which the tool tip checks rely on.
        SetPort(0, 9000, OSC_PORT_LOCALHOST);
        SetPort(1, 8000, OSC_PORT_BROADCAST);
        SetPort(3, 7000, OSC_PORT_BROADCAST);
        std::strcpy(theShowHeader.oscPortNames[1], "Lights");
    }
    static void SetPort(int i, std::uint32_t port, std::uint32_t flags) {
        theShowHeader.oscPorts[i] = port;
        theShowHeader.oscPortFlags[i] = flags;
    }
    // The cue index has to be in place before InitDialog. Clicking button 1076 then brings the OSC
    // page forward, so that the rows can take mouse clicks.
    void Open(CEditKCueDialog& dialog, int index) {
        dialog.cueIndex = index;
        ASSERT_TRUE(dialog.InitDialog());
        dialog.show();
        QTest::mouseClick(Control<QPushButton>(&dialog, 1076), Qt::LeftButton);
    }
    static QComboBox* List(CEditKCueDialog& d, int id) { return Control<QComboBox>(&d.oscPage, id); }
    static QLineEdit* Edit(CEditKCueDialog& d, int id) { return Control<QLineEdit>(&d.oscPage, id); }
    // Looks for a QAbstractButton so that one helper serves the check boxes as well as the copy
    // and paste buttons.
    static void Click(CEditKCueDialog& d, int id) {
        QTest::mouseClick(Control<QAbstractButton>(&d.oscPage, id), Qt::LeftButton);
    }
    static void Ok(CEditKCueDialog& d) { QTest::mouseClick(Control<QPushButton>(&d, IDOK), Qt::LeftButton); }
    // Reads the whole record, changes slot k and puts the record back, so the cue's other slots
    // survive repeated calls. Call it before Open, so that the editor loads the slot.
    static void StoreSlot(int index, int k, OscSlot slot) {
        CueRecord cue = CueAt(index);
        cue.osc[k] = slot;
        ASSERT_TRUE(theCueTable.Replace(index, cue));
    }
};

TEST_F(PageEditOscTest, PortListsShowThePortTableAsItWasWhenTheEditorOpened) {
    MakeShow({1});
    CEditKCueDialog dialog;
    Open(dialog, 0);
    SetPort(2, 1234, OSC_PORT_BROADCAST);  // too late for this editor
    const QString expected[] = {"9000 <>", "8000", "-----", "7000", "-----", "-----", "-----", "-----"};
    for (const RowIds& row : kRows) {
        ASSERT_EQ(List(dialog, row.port)->count(), 8);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(List(dialog, row.port)->itemText(i), expected[i]);
        // A new cue's slots (port 0, flags 0) match no entry, not even the unset ones (0, 0x100).
        EXPECT_EQ(List(dialog, row.port)->currentIndex(), -1);
        EXPECT_FALSE(List(dialog, row.port)->isEnabled());
        EXPECT_EQ(Edit(dialog, row.command)->text(), QString());
    }
    EXPECT_TRUE(dialog.oscPage.isVisible());
    EXPECT_FALSE(dialog.midiPage.isVisible());
}

TEST_F(PageEditOscTest, SlotsFindTheirEntryByPortAndFlagWord) {
    MakeShow({1});
    SetPort(5, 8000, OSC_PORT_BROADCAST);  // a second entry with the same pair
    StoreSlot(0, 0, {1, 8000, OSC_PORT_BROADCAST, "/a"});
    // An unticked slot still finds its entry: the list shows index 0 but stays disabled.
    StoreSlot(0, 1, {0, 9000, OSC_PORT_LOCALHOST, "/b"});
    StoreSlot(0, 2, {1, 9000, OSC_PORT_BROADCAST, "/c"});  // flag word differs from the table's
    CEditKCueDialog dialog;
    Open(dialog, 0);
    EXPECT_EQ(List(dialog, kRows[0].port)->currentIndex(), 1);  // the first of the two
    EXPECT_EQ(List(dialog, kRows[0].port)->toolTip(), QStringLiteral("Lights"));
    EXPECT_TRUE(List(dialog, kRows[0].port)->isEnabled());
    EXPECT_EQ(List(dialog, kRows[1].port)->currentIndex(), 0);
    EXPECT_FALSE(List(dialog, kRows[1].port)->isEnabled());
    EXPECT_EQ(List(dialog, kRows[2].port)->currentIndex(), -1);
    EXPECT_EQ(Edit(dialog, kRows[1].command)->text(), QStringLiteral("/b"));
}

// With entry 1 moved to 8001, no entry matches the slot's 8000. OK then stores port 0 and flags 0
// for the empty selection, yet keeps the tick and the command.
TEST_F(PageEditOscTest, ASlotWhosePortEntryChangedLoadsWithNoPortAndStoresNone) {
    MakeShow({1});
    StoreSlot(0, 4, {1, 8000, OSC_PORT_BROADCAST, "/go"});
    SetPort(1, 8001, OSC_PORT_BROADCAST);  // changed in the OSC setup
    CEditKCueDialog dialog;
    Open(dialog, 0);
    EXPECT_EQ(List(dialog, kRows[4].port)->currentIndex(), -1);
    Ok(dialog);
    ASSERT_EQ(dialog.result(), IDOK);
    const OscSlot stored = CueAt(0).osc[4];
    EXPECT_EQ(stored.enabled, 1u);
    EXPECT_EQ(stored.port, 0u);
    EXPECT_EQ(stored.portFlags, 0u);
    EXPECT_STREQ(stored.command, "/go");
}

TEST_F(PageEditOscTest, CommandsMustBeEmptyOrBeginWithASlashInEveryRow) {
    MakeShow({1});
    CEditKCueDialog dialog;
    Open(dialog, 0);
    const struct {
        const char* text;
        bool passes;
    } cases[] = {
        {"", true},       {"/", true},      {"/cue/1 go", true},
        {"cue/1", false}, {" /cue", false}, {"\xc3\xa9/", false},
    };
    // The rows of a default cue are not ticked; they are tested all the same.
    for (const RowIds& row : kRows) {
        for (const auto& c : cases) {
            Edit(dialog, row.command)->setText(QString::fromUtf8(c.text));
            EXPECT_EQ(dialog.oscPage.CheckCommands(), c.passes) << row.command << " \"" << c.text << '"';
        }
        // Empties the row again, since its last text is a refused one and would make the check
        // fail for the rows that follow.
        Edit(dialog, row.command)->setText(QString());
    }
    // One bad row among good ones is enough.
    Edit(dialog, kRows[0].command)->setText(QStringLiteral("/ok"));
    Edit(dialog, kRows[7].command)->setText(QStringLiteral("x"));
    EXPECT_FALSE(dialog.oscPage.CheckCommands());
}

TEST_F(PageEditOscTest, ChoosingAnEntryStoresItsPortAndFlagWord) {
    MakeShow({1});
    CEditKCueDialog dialog;
    Open(dialog, 0);
    Click(dialog, kRows[0].enabled);
    Click(dialog, kRows[1].enabled);
    // Choosing an unset entry differs from having no selection: it stores port 0 with the entry's
    // own flag word, where no selection stores flags 0.
    List(dialog, kRows[0].port)->setCurrentIndex(2);  // "-----"
    List(dialog, kRows[1].port)->setCurrentIndex(0);
    Ok(dialog);
    ASSERT_EQ(dialog.result(), IDOK);
    const CueRecord cue = CueAt(0);
    EXPECT_EQ(cue.osc[0].port, 0u);
    EXPECT_EQ(cue.osc[0].portFlags, OSC_PORT_BROADCAST);
    EXPECT_EQ(cue.osc[1].enabled, 1u);
    EXPECT_EQ(cue.osc[1].port, 9000u);
    EXPECT_EQ(cue.osc[1].portFlags, OSC_PORT_LOCALHOST);
}

// The old command fills indexes 0 to 78. Of the 100 characters typed, 77 are stored at indexes 0
// to 76, and the terminator goes to index 77. The old 'x' at index 78 must remain, so the field is
// not cleared before it is written.
TEST_F(PageEditOscTest, CommandsAreCutTo77CharactersAndKeepTheOldTail) {
    MakeShow({1});
    OscSlot slot{0, 0, 0, {}};
    std::memset(slot.command, 'x', 79);
    slot.command[0] = '/';
    StoreSlot(0, 6, slot);
    CEditKCueDialog dialog;
    Open(dialog, 0);
    Edit(dialog, kRows[6].command)->setText(QStringLiteral("/") + QString(99, QChar(u'c')));
    // Stored commands use one Windows-1252 byte per character: è becomes E8 and € becomes 80, not
    // their longer UTF-8 forms.
    Edit(dialog, kRows[7].command)->setText(QString::fromUtf8("/lumière/€"));
    Ok(dialog);
    ASSERT_EQ(dialog.result(), IDOK);
    const CueRecord cue = CueAt(0);
    EXPECT_EQ(std::string(cue.osc[6].command), "/" + std::string(76, 'c'));
    EXPECT_EQ(cue.osc[6].command[78], 'x');
    EXPECT_STREQ(cue.osc[7].command, "/lumi\xE8re/\x80");
}

// A command longer than its field shows its beginning (the "/"), loaded or pasted.
TEST_F(PageEditOscTest, LongCommandsShowTheirBeginningWhenLoadedOrPasted) {
    MakeShow({1});
    OscSlot slot{1, 0, 0, {}};
    const std::string command = "/" + std::string(76, 'w');
    std::memcpy(slot.command, command.data(), command.size());
    StoreSlot(0, 0, slot);
    CEditKCueDialog dialog;
    Open(dialog, 0);
    // A cursor position of 0 does not prove that the text has scrolled back, so the cursor's drawn
    // place must also lie in the left quarter of the field.
    auto showsItsBeginning = [](QLineEdit* edit) {
        QApplication::processEvents();
        edit->grab();  // painted: the field has scrolled to its cursor
        return edit->cursorPosition() == 0 &&
               edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left() < edit->width() / 4;
    };
    QLineEdit* loaded = Edit(dialog, kRows[0].command);
    ASSERT_EQ(loaded->text().toStdString(), command);
    // The command must be wider than the field, or its beginning would show whatever the cursor
    // did and the test would prove nothing.
    ASSERT_GT(loaded->fontMetrics().horizontalAdvance(loaded->text()), loaded->width());
    EXPECT_TRUE(showsItsBeginning(loaded));

    Click(dialog, kRows[0].copy);
    loaded->setText(QString(70, QChar(u'z')));  // typed since: the field shows its end
    EXPECT_FALSE(showsItsBeginning(loaded));
    Click(dialog, kRows[0].paste);
    ASSERT_EQ(loaded->text().toStdString(), command);
    EXPECT_TRUE(showsItsBeginning(loaded));
}

TEST_F(PageEditOscTest, CopyAndPasteOneRowBetweenCues) {
    MakeShow({1, 2});
    StoreSlot(0, 1, {1, 8000, OSC_PORT_BROADCAST, "/cue/1/go"});
    StoreSlot(1, 0, {0, 7000, OSC_PORT_BROADCAST, "/keep"});
    {
        CEditKCueDialog first;
        Open(first, 0);
        Click(first, kRows[1].copy);
        // Cancelling drops the dialog's edits but not the copied row, which the second editor
        // pastes below.
        first.OnCancel();
    }
    EXPECT_EQ(OscRowClipboard[1].filled, 1u);
    EXPECT_EQ(OscRowClipboard[1].port, 8000u);
    CEditKCueDialog second;
    Open(second, 1);
    Click(second, kRows[1].enabled);
    Click(second, kRows[1].paste);
    EXPECT_EQ(List(second, kRows[1].port)->currentIndex(), 1);
    EXPECT_EQ(List(second, kRows[1].port)->toolTip(), QStringLiteral("Lights"));
    EXPECT_EQ(Edit(second, kRows[1].command)->text(), QStringLiteral("/cue/1/go"));
    Click(second, 1063);  // only row 2 is filled: the other rows stay
    EXPECT_EQ(Edit(second, kRows[0].command)->text(), QStringLiteral("/keep"));
    EXPECT_EQ(List(second, kRows[0].port)->currentIndex(), 3);
    for (int k = 2; k < 8; ++k) EXPECT_EQ(Edit(second, kRows[k].command)->text(), QString()) << k;
}

TEST_F(PageEditOscTest, PasteAllIntoAShowThatLacksTheCopiedPorts) {
    MakeShow({1});
    for (int k = 0; k < 8; ++k) StoreSlot(0, k, {1, 8000, OSC_PORT_BROADCAST, {}});
    StoreSlot(0, 3, {1, 9000, OSC_PORT_LOCALHOST, "/four"});
    {
        CEditKCueDialog dialog;
        Open(dialog, 0);
        // This text is typed but never stored, so finding "/one" after the paste shows that
        // copying reads the controls and not the cue table.
        Edit(dialog, kRows[0].command)->setText(QStringLiteral("/one"));
        Click(dialog, 1062);
        dialog.OnCancel();
    }
    SetShowHeaderDefaults(theShowHeader);  // another show: only 9000 <> on entry 6
    SetPort(6, 9000, OSC_PORT_LOCALHOST);
    MakeShow({3});
    CEditKCueDialog dialog;
    Open(dialog, 0);
    Click(dialog, 1063);
    EXPECT_EQ(Edit(dialog, kRows[0].command)->text(), QStringLiteral("/one"));
    EXPECT_EQ(List(dialog, kRows[0].port)->currentIndex(), -1);
    EXPECT_EQ(Edit(dialog, kRows[3].command)->text(), QStringLiteral("/four"));
    // The pair 9000 and localhost was entry 0 when copied and is entry 6 here, so pasting matches
    // by port and flag word, not by list index.
    EXPECT_EQ(List(dialog, kRows[3].port)->currentIndex(), 6);
    EXPECT_EQ(List(dialog, kRows[3].port)->toolTip(), QStringLiteral("Port 7"));
    // The copied row was ticked, but pasting leaves the target's own tick as it was.
    EXPECT_FALSE(Control<QCheckBox>(&dialog.oscPage, kRows[3].enabled)->isChecked());
}

}  // namespace
}  // namespace kalvero::test
