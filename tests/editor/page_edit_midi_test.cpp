// The MIDI slots page: loading and storing rows, the data test, the Enabled boxes,
// the channel tooltips and the row clipboard across cues and shows.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "editor/edit_cue_dialog.h"
#include "editor_fixture.h"
#include "show/show_data.h"
#include "show/text_codec.h"
#include "ui/message_box.h"

namespace kalvero::test {
namespace {

// The control ids of one row on the page. They follow no fixed step from row to row, so they are
// listed instead of being computed.
struct RowIds {
    int enabled, channel, message, data1, data2, copy, paste;
};
// The index is that of the slot in the cue record: kRows[2] is row 3 and midi[2]. Row 5 breaks the
// pattern of the others, with its box at 1013 and its Paste button at 1040.
constexpr RowIds kRows[8] = {
    {1009, 1005, 1006, 1007, 1008, 1010, 1011}, {1023, 1019, 1020, 1021, 1022, 1024, 1025},
    {1030, 1026, 1027, 1028, 1029, 1031, 1032}, {1037, 1033, 1034, 1035, 1036, 1038, 1039},
    {1013, 1014, 1015, 1016, 1017, 1018, 1040}, {1041, 1042, 1043, 1044, 1045, 1046, 1047},
    {1048, 1049, 1050, 1051, 1052, 1053, 1054}, {1055, 1056, 1057, 1058, 1059, 1060, 1061},
};

class PageEditMidiTest : public EditorTest {
protected:
    void Open(CEditKCueDialog& dialog, int index) {
        dialog.cueIndex = index;
        ASSERT_TRUE(dialog.InitDialog());
        dialog.show();
    }
    // These helpers search from the MIDI page, because the OSC page uses some of the same ids.
    static QWidget* At(CEditKCueDialog& d, int id) { return Control<QWidget>(&d.midiPage, id); }
    static QComboBox* List(CEditKCueDialog& d, int id) { return Control<QComboBox>(&d.midiPage, id); }
    static QLineEdit* Edit(CEditKCueDialog& d, int id) { return Control<QLineEdit>(&d.midiPage, id); }
    static QCheckBox* Box(CEditKCueDialog& d, int id) { return Control<QCheckBox>(&d.midiPage, id); }
    static void Click(CEditKCueDialog& d, int id) {
        // A disabled button ignores the click. A test must therefore tick a row's Enabled box
        // before it can use that row's Copy or Paste.
        QTest::mouseClick(Control<QAbstractButton>(&d.midiPage, id), Qt::LeftButton);
    }
};

TEST_F(PageEditMidiTest, ANewCueLoadsUntickedGreyedNoteOffOnChannelOne) {
    MakeShow({1});
    CEditKCueDialog dialog;
    Open(dialog, 0);
    const char* labels[] = {"1", "2",  "3",  "4",  "5",  "6",  "7",  "8",
                            "9", "10", "11", "12", "13", "14", "15", "16"};
    for (const RowIds& row : kRows) {
        SCOPED_TRACE(row.enabled);
        // With the row unticked, the Enabled box is the one control of the row that can be used;
        // it is what brings the others back.
        EXPECT_FALSE(Box(dialog, row.enabled)->isChecked());
        EXPECT_TRUE(Box(dialog, row.enabled)->isEnabled());
        for (int id : {row.channel, row.message, row.data1, row.data2, row.copy, row.paste})
            EXPECT_FALSE(At(dialog, id)->isEnabled()) << id;
        ASSERT_EQ(List(dialog, row.channel)->count(), 16);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(List(dialog, row.channel)->itemText(i), QLatin1String(labels[i]));
        ASSERT_EQ(List(dialog, row.message)->count(), 8);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(List(dialog, row.message)->itemText(i), QLatin1String(MidiMessageTable[i].name));
        EXPECT_EQ(List(dialog, row.channel)->currentText(), QStringLiteral("1"));
        EXPECT_EQ(List(dialog, row.message)->currentText(), QStringLiteral("Note Off"));
        EXPECT_EQ(Edit(dialog, row.data1)->text(), QStringLiteral("0"));
        EXPECT_EQ(Edit(dialog, row.data2)->text(), QStringLiteral("0"));
        // The tooltip gives the name the show header holds for the chosen channel, here still the
        // default.
        EXPECT_EQ(List(dialog, row.channel)->toolTip(), QStringLiteral("Channel"));
    }
    EXPECT_EQ(Control<QPushButton>(&dialog.midiPage, 1062)->text(), QStringLiteral("Copy All"));
    EXPECT_EQ(Control<QPushButton>(&dialog.midiPage, 1063)->text(), QStringLiteral("Paste All"));
}

TEST_F(PageEditMidiTest, LoadsAndStoresEverySlotField) {
    MakeShow({1});
    CueRecord cue = CueAt(0);
    // The values differ between rows, so a mixed-up row or field is noticed. For k = 5 they are
    // enabled 1, channel 13, message 0xE0, data1 5 and data2 105. Odd k are ticked and even k are
    // not, and both kinds must be stored.
    for (int k = 0; k < 8; ++k)
        cue.midi[k] = {k % 2u, static_cast<std::uint32_t>(k + 8), 0x90u + 0x10u * (k % 7),
                       static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(100 + k)};
    cue.midi[6].channel = 16;    // no such channel: no selection, stored back as -1
    cue.midi[7].message = 0x85;  // no such message: no selection, stored back as 0
    ASSERT_TRUE(theCueTable.Replace(0, cue));
    // Names are indexed from 0 like the stored channel. Row 2 has channel 9, so it shows this name
    // as its tooltip, while its list shows 10.
    std::strcpy(theShowHeader.channelNames[9], "Dimmer");

    CEditKCueDialog dialog;
    Open(dialog, 0);
    EXPECT_EQ(List(dialog, kRows[1].channel)->currentIndex(), 9);
    EXPECT_EQ(List(dialog, kRows[1].channel)->toolTip(), QStringLiteral("Dimmer"));
    EXPECT_EQ(List(dialog, kRows[1].message)->currentText(), QStringLiteral("AfterTouch"));
    EXPECT_EQ(Edit(dialog, kRows[4].data2)->text(), QStringLiteral("104"));
    EXPECT_TRUE(Box(dialog, kRows[5].enabled)->isChecked());
    EXPECT_TRUE(At(dialog, kRows[5].data1)->isEnabled());
    EXPECT_EQ(List(dialog, kRows[6].channel)->currentIndex(), -1);
    EXPECT_EQ(List(dialog, kRows[7].message)->currentIndex(), -1);

    QTest::mouseClick(Control<QPushButton>(&dialog, IDOK), Qt::LeftButton);
    ASSERT_EQ(dialog.result(), IDOK);
    CueRecord expected = cue;
    // The field is unsigned, so the -1 of an empty selection is stored as 0xFFFFFFFF. Opening a
    // cue with such a value and pressing OK thus changes it, even if nothing was edited.
    expected.midi[6].channel = 0xFFFFFFFFu;
    expected.midi[7].message = 0;
    const CueRecord stored = CueAt(0);
    EXPECT_EQ(std::memcmp(stored.midi, expected.midi, sizeof stored.midi), 0);
}

TEST_F(PageEditMidiTest, DataTestCoversEveryFieldWhateverTheRowState) {
    MakeShow({1});
    // Text that is no number reads as 0 and passes. A number is refused when it lies outside 0 to
    // 127.
    const struct {
        const char* text;
        bool passes;
    } cases[] = {{"-5", false},   {"128", false}, {"300", false}, {"", true},   {"abc", true},
                 {"12abc", true}, {"127", true},  {"0", true},    {" 7 ", true}};
    CEditKCueDialog dialog;
    Open(dialog, 0);
    // The rows of a default cue are unticked, yet a bad value in any of them must fail the test.
    for (const RowIds& row : kRows) {
        for (int id : {row.data1, row.data2}) {
            for (const auto& c : cases) {
                Edit(dialog, id)->setText(QString::fromLatin1(c.text));
                // The test is called directly and returns its verdict, so no message box or OK is
                // involved.
                EXPECT_EQ(dialog.midiPage.CheckDataRange(), c.passes) << id << " \"" << c.text << '"';
            }
            // The field is put back to a valid value, so that later results depend on the field
            // then being tried.
            Edit(dialog, id)->setText(QStringLiteral("0"));
        }
    }
}

TEST_F(PageEditMidiTest, UntickingGreysARowButKeepsAndStoresItsValues) {
    MakeShow({1});
    CueRecord cue = CueAt(0);
    // The order is enabled, channel, message, data1, data2.
    cue.midi[2] = {1, 5, 0xB0, 7, 100};
    ASSERT_TRUE(theCueTable.Replace(0, cue));
    CEditKCueDialog dialog;
    Open(dialog, 0);
    const RowIds& row = kRows[2];
    Click(dialog, row.enabled);
    EXPECT_FALSE(Box(dialog, row.enabled)->isChecked());
    for (int id : {row.channel, row.message, row.data1, row.data2, row.copy, row.paste})
        EXPECT_FALSE(At(dialog, id)->isEnabled()) << id;
    // setText works on a disabled control too. The stored 9 below shows that values are read from
    // greyed rows like from others.
    Edit(dialog, row.data1)->setText(QStringLiteral("9"));  // typed into a greyed field
    QTest::mouseClick(Control<QPushButton>(&dialog, IDOK), Qt::LeftButton);
    ASSERT_EQ(dialog.result(), IDOK);
    const MidiSlot stored = CueAt(0).midi[2];
    EXPECT_EQ(stored.enabled, 0u);
    // Unticking changes just the enabled flag. The rest of the row is kept, so ticking it again
    // later brings the slot back.
    EXPECT_EQ(stored.channel, 5u);
    EXPECT_EQ(stored.message, 0xB0u);
    EXPECT_EQ(stored.data1, 9u);
    EXPECT_EQ(stored.data2, 100u);
}

TEST_F(PageEditMidiTest, CopyAndPasteARowBetweenTwoCues) {
    MakeShow({10, 20});
    std::strcpy(theShowHeader.channelNames[4], "Console");
    {
        CEditKCueDialog first;
        Open(first, 0);
        // A default row starts unticked with its Copy button greyed, so it has to be ticked first.
        Click(first, kRows[2].enabled);
        List(first, kRows[2].channel)->setCurrentIndex(4);
        // Entry 3 of the message list is Control Change, which the second editor must show after
        // the paste.
        List(first, kRows[2].message)->setCurrentIndex(3);
        Edit(first, kRows[2].data1)->setText(QStringLiteral("300"));  // copied unchecked
        Edit(first, kRows[2].data2)->setText(QStringLiteral("5"));
        Click(first, kRows[2].copy);
        // The first editor is cancelled. The clipboard is kept outside the dialog, so the copied
        // row survives although the cue was not changed.
        QTest::mouseClick(Control<QPushButton>(&first, IDCANCEL), Qt::LeftButton);
    }
    EXPECT_EQ(MidiRowClipboard[2].filled, 1);
    // Copying takes the number as typed, without a range test or clamping; 300 is caught when OK
    // is pressed.
    EXPECT_EQ(MidiRowClipboard[2].data1, 300);

    CEditKCueDialog second;
    Open(second, 1);
    Click(second, kRows[2].enabled);
    Click(second, kRows[3].enabled);
    // Marks row 4, so that a paste from its empty clipboard entry would be noticed if it overwrote
    // the row.
    Edit(second, kRows[3].data1)->setText(QStringLiteral("9"));
    Click(second, kRows[2].paste);
    Click(second, kRows[3].paste);  // row 4 was never copied: nothing happens
    EXPECT_TRUE(Box(second, kRows[2].enabled)->isChecked());
    EXPECT_EQ(List(second, kRows[2].channel)->currentIndex(), 4);
    // Pasting moves the channel selection, and the tooltip must follow it.
    EXPECT_EQ(List(second, kRows[2].channel)->toolTip(), QStringLiteral("Console"));
    EXPECT_EQ(List(second, kRows[2].message)->currentText(), QStringLiteral("Control Change"));
    EXPECT_EQ(Edit(second, kRows[2].data1)->text(), QStringLiteral("300"));
    EXPECT_EQ(Edit(second, kRows[2].data2)->text(), QStringLiteral("5"));
    EXPECT_EQ(List(second, kRows[3].channel)->currentIndex(), 0);
    EXPECT_EQ(List(second, kRows[3].message)->currentText(), QStringLiteral("Note Off"));
    EXPECT_EQ(Edit(second, kRows[3].data1)->text(), QStringLiteral("9"));

    messages.clear();
    // The pasted 300 is stopped here by the same data test that guards typed values.
    QTest::mouseClick(Control<QPushButton>(&second, IDOK), Qt::LeftButton);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("Midi : Data1 / Data2 Error\n( 0 -> 127 )"));
}

TEST_F(PageEditMidiTest, CopyAllAndPasteAllReachACueOfAnotherShowButNotTheEnabledStates) {
    MakeShow({1});
    CueRecord cue = CueAt(0);
    // Row k gets channel 15 - k and data2 2k, so row 4 (k = 3) has channel 12 and data2 6. The
    // slots are all ticked, which matters for the Enabled check below.
    for (int k = 0; k < 8; ++k)
        cue.midi[k] = {1, static_cast<std::uint32_t>(15 - k), 0xF0, static_cast<std::uint32_t>(k),
                       static_cast<std::uint32_t>(2 * k)};
    ASSERT_TRUE(theCueTable.Replace(0, cue));
    {
        CEditKCueDialog dialog;
        Open(dialog, 0);
        // Having no selection is a state of its own: it is copied as message 0, pasted as no
        // selection again and stored as 0. It is not the first entry of the list.
        List(dialog, kRows[7].message)->setCurrentIndex(-1);  // copies message 0
        Click(dialog, 1062);
        dialog.OnCancel();
    }
    // Another show: other header, other cues.
    SetShowHeaderDefaults(theShowHeader);
    // Row 8 is pasted with channel 15 - 7 = 8, so its tooltip must come from this entry of the new
    // header, not from the show it was copied in.
    std::strcpy(theShowHeader.channelNames[8], "Sampler");
    MakeShow({500, 600});
    CEditKCueDialog dialog;
    Open(dialog, 1);
    // Paste All works although the rows of this cue are unticked and their own Paste buttons are
    // greyed.
    Click(dialog, 1063);
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        // The source rows were ticked and these stay unticked: a paste brings in channel, message
        // and data, and leaves the box to the receiving cue.
        EXPECT_FALSE(Box(dialog, kRows[k].enabled)->isChecked());
        EXPECT_EQ(List(dialog, kRows[k].channel)->currentIndex(), 15 - k);
        // Message 0xF0 is entry 7, the last in the list. Row 8 was copied without a selection and
        // so arrives without one.
        EXPECT_EQ(List(dialog, kRows[k].message)->currentIndex(), k == 7 ? -1 : 7);
        EXPECT_EQ(Edit(dialog, kRows[k].data1)->text(), QString::number(k));
        EXPECT_EQ(Edit(dialog, kRows[k].data2)->text(), QString::number(2 * k));
    }
    EXPECT_EQ(List(dialog, kRows[7].channel)->toolTip(), QStringLiteral("Sampler"));
    QTest::mouseClick(Control<QPushButton>(&dialog, IDOK), Qt::LeftButton);
    ASSERT_EQ(dialog.result(), IDOK);
    // Storing turns the missing selection into 0, and the greyed rows are written with their
    // pasted values.
    EXPECT_EQ(CueAt(1).midi[7].message, 0u);
    EXPECT_EQ(CueAt(1).midi[3].data2, 6u);
    EXPECT_EQ(CueAt(1).midi[3].enabled, 0u);
}

}  // namespace
}  // namespace kalvero::test
