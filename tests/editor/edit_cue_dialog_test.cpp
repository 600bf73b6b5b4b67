// The cue editor: opening, the page switch, the OK checks in their order, the
// write-back into the cue table, and the keys that close it.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <string>
#include <vector>

#include "editor/edit_cue_dialog.h"
#include "editor_fixture.h"
#include "show/show_data.h"
#include "show/text_codec.h"
#include "ui/code_page_validator.h"
#include "ui/message_box.h"
#include "ui/toggle_button.h"

namespace kalvero::test {
namespace {

// The editor runs its checks in the order of these three texts and stops at the first failure, so
// one press of OK shows one box.
const QString kMidiError = QStringLiteral("Midi : Data1 / Data2 Error\n( 0 -> 127 )");
const QString kOscError = QStringLiteral("Osc : Port / Command Error\n( 1 -> 65534, /cmd/... )");
const QString kTimeError = QStringLiteral("AutoTime Error\n( 0 -> 120 seconds )");

class EditCueDialogTest : public EditorTest {
protected:
    // Opens an editor on the cue at index and shows it (not modally).
    void Open(CEditKCueDialog& dialog, int index) {
        // The index must be set before InitDialog, which uses it to find and load the cue.
        dialog.cueIndex = index;
        // A failed assertion here leaves Open but not the calling test, which then goes on with a
        // dialog that was not set up.
        ASSERT_TRUE(dialog.InitDialog());
        dialog.show();
    }
    static void PressOk(CEditKCueDialog& dialog) {
        QTest::mouseClick(Control<QPushButton>(&dialog, IDOK), Qt::LeftButton);
    }
    // Comparing raw bytes also covers what lies behind a text's terminator, so a change there is
    // noticed although the visible fields are equal.
    static bool SameBytes(const CueRecord& a, const CueRecord& b) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
};

TEST_F(EditCueDialogTest, OpensWithTheCueNumberNameTimeAndMidiPage) {
    MakeShow({3, 42});
    CueRecord cue = CueAt(1);
    // The third argument is the most characters stored. The literal is split so that the c of the
    // name is not taken as a further hex digit of \xC9.
    StoreFieldText(cue.name, kCueNameSize, 61,
                   "\xC9"
                   "clairage");
    // Times are kept in tenths of a second, so 25 appears in the field as 2.5.
    cue.autoTime = 25;
    ASSERT_TRUE(theCueTable.Replace(1, cue));

    CEditKCueDialog dialog;
    Open(dialog, 1);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Edit KCue"));
    EXPECT_EQ(Control<QLabel>(&dialog, 1003)->text(), QStringLiteral("42"));
    EXPECT_EQ(Control<QLineEdit>(&dialog, 1004)->text(), QString::fromUtf8("Éclairage"));
    EXPECT_EQ(Control<QLineEdit>(&dialog, 1012)->text(), QStringLiteral("2.5"));
    EXPECT_TRUE(Control<QPushButton>(&dialog, 1075)->isChecked());
    EXPECT_TRUE(dialog.midiPage.isVisible());
    EXPECT_FALSE(dialog.oscPage.isVisible());
    EXPECT_FALSE(Control<QWidget>(&dialog, 1074)->isVisible());
    // Control 1074 is a hidden placeholder that marks where a page goes. Both pages sit on its
    // position, and the switch merely changes which one is visible.
    EXPECT_EQ(dialog.midiPage.pos(), Control<QWidget>(&dialog, 1074)->pos());
    EXPECT_EQ(dialog.oscPage.pos(), Control<QWidget>(&dialog, 1074)->pos());
    // Opening copies the record from the table into the global EditedCue byte for byte. The later
    // checks and stores work on that copy, so two editors open at once would share it.
    EXPECT_TRUE(SameBytes(EditedCue, cue));
}

TEST_F(EditCueDialogTest, AnIndexThatIsNoCueEndsAsCancelledWithoutAWord) {
    MakeShow({1});
    // The show has one cue, so 1 is the first index past the end, next to a negative and a far too
    // large one. DoModal returns without any key or click, because the dialog ends while it is
    // being set up.
    for (int index : {-1, 1, 8191}) {
        CEditKCueDialog dialog;
        dialog.cueIndex = index;
        EXPECT_EQ(dialog.DoModal(), IDCANCEL) << index;
        EXPECT_TRUE(dialog.EndedDuringInit());
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(EditCueDialogTest, AutoTimeCases) {
    MakeShow({1});
    const struct {
        const char* text;
        // The limit applies to the value after reading: 120.1 becomes 1201 tenths and is refused,
        // while 120.0 becomes 1200 and passes. Text such as abc reads as 0, which is in range, so
        // it is stored without a message.
        int stored;  // -1: refused
    } cases[] = {{"2.55", 25}, {"2.56", 26}, {"120", 1200},    {"120.0", 1200}, {"120.1", -1},
                 {"-1", -1},   {"abc", 0},   {"100.25", 1002}, {"", 0},         {"0.5", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        messages.clear();
        CueRecord before = CueAt(0);
        // No case yields 77, so a stored 0 proves that the write happened, and a remaining 77
        // proves that a refusal wrote nothing.
        before.autoTime = 77;
        ASSERT_TRUE(theCueTable.Replace(0, before));
        CEditKCueDialog dialog;
        Open(dialog, 0);
        Control<QLineEdit>(&dialog, 1012)->setText(QString::fromLatin1(c.text));
        PressOk(dialog);
        if (c.stored >= 0) {
            EXPECT_TRUE(messages.empty());
            EXPECT_EQ(dialog.result(), IDOK);
            EXPECT_EQ(CueAt(0).autoTime, static_cast<std::uint32_t>(c.stored));
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, kTimeError);
            EXPECT_EQ(messages[0].type, MB_OK | MB_ICONERROR);
            // After a refusal the editor stays open, so the user can correct the field and press
            // OK again.
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(CueAt(0).autoTime, 77u);
        }
    }
}

TEST_F(EditCueDialogTest, ATimeOfZeroShowsEmptyAndStaysZero) {
    MakeShow({1});
    CEditKCueDialog dialog;
    Open(dialog, 0);
    // Zero is shown as an empty field, and an empty field reads as 0, so opening a cue and
    // pressing OK leaves its time as it was.
    EXPECT_EQ(Control<QLineEdit>(&dialog, 1012)->text(), QString());
    PressOk(dialog);
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_EQ(CueAt(0).autoTime, 0u);
}

TEST_F(EditCueDialogTest, TheNameIsCutTo61CharactersAndTheOldTailStays) {
    MakeShow({1});
    CueRecord cue = CueAt(0);
    std::memset(cue.name, 'o', sizeof cue.name - 1);  // 63 characters, then the NUL
    cue.name[63] = '\0';
    ASSERT_TRUE(theCueTable.Replace(0, cue));

    CEditKCueDialog dialog;
    Open(dialog, 0);
    // Of the 70 letters, 61 go into bytes 0 to 60 and the terminator into byte 61, so byte 62
    // keeps its old letter.
    Control<QLineEdit>(&dialog, 1004)->setText(QString(70, QChar(u'n')));
    PressOk(dialog);
    ASSERT_EQ(dialog.result(), IDOK);
    const CueRecord stored = CueAt(0);
    EXPECT_EQ(std::string(stored.name), std::string(61, 'n'));
    EXPECT_EQ(stored.name[62], 'o');  // the old text's tail behind the terminator
    EXPECT_EQ(stored.name[63], '\0');

    CEditKCueDialog second;
    Open(second, 0);
    // setText brings in the arrow, although the same character is refused when inserted by typing
    // or pasting. OK then has to convert it and stores a question mark.
    Control<QLineEdit>(&second, 1004)->setText(QString::fromUtf8("Noël → fin"));
    PressOk(second);
    ASSERT_EQ(second.result(), IDOK);
    const CueRecord renamed = CueAt(0);
    EXPECT_EQ(std::string(renamed.name), "No\xEBl ? fin");  // Windows-1252; no arrow in the code page
    // The new name takes bytes 0 to 9 and its terminator byte 10. Bytes 11 to 60 still hold 50
    // letters of the previous name.
    EXPECT_EQ(std::string(renamed.name + 11, 50), std::string(50, 'n'));
}

// The name and the eight commands go into the cue record: what Windows-1252 cannot
// hold is refused as it is typed, never turned into "?" at OK.
TEST_F(EditCueDialogTest, RecordTextFieldsRefuseWhatTheCodePageCannotHold) {
    MakeShow({1});
    CEditKCueDialog dialog;
    Open(dialog, 0);
    // The name field belongs to the dialog itself and the commands to the OSC page, so they are
    // looked up from different roots. The ids run in row order and do not ascend: row 5 is 1016.
    std::vector<QLineEdit*> fields = {Control<QLineEdit>(&dialog, 1004)};
    for (int id : {1007, 1021, 1028, 1035, 1016, 1044, 1051, 1058})
        fields.push_back(Control<QLineEdit>(&dialog.oscPage, id));
    for (QLineEdit* field : fields) {
        SCOPED_TRACE(field->objectName().toStdString());
        EXPECT_NE(qobject_cast<const Cp1252Validator*>(field->validator()), nullptr);
        // A leading slash is needed here, because the same fields go through the OSC check when OK
        // is pressed below.
        field->setText(QStringLiteral("/a"));
        // Unlike setText, insert goes through the validator. The refused arrow leaves the text at
        // /a, and the accepted letter is then added behind it.
        field->insert(QString::fromUtf8("→"));  // as an input method or a paste puts it
        field->insert(QString::fromUtf8("é"));
        EXPECT_EQ(field->text(), QString::fromUtf8("/aé"));
    }
    PressOk(dialog);
    ASSERT_EQ(dialog.result(), IDOK);
    const CueRecord cue = CueAt(0);
    EXPECT_STREQ(cue.name, "/a\xE9");
    // Id 1058 comes last in the list and is row 8, which is osc[7] in the record.
    EXPECT_STREQ(cue.osc[7].command, "/a\xE9");
}

TEST_F(EditCueDialogTest, ChecksRunInOrderAndNothingIsWrittenBeforeAllPass) {
    MakeShow({1, 2});
    const CueRecord before = CueAt(0);
    CEditKCueDialog dialog;
    Open(dialog, 0);
    // Three faults are put in at once, one for each check. As one is mended after another, the
    // message of the next check appears, which proves the order. The fields of late rows also show
    // that a check does not stop at row 1.
    auto* data2Row8 = Control<QLineEdit>(&dialog.midiPage, 1059);
    auto* commandRow5 = Control<QLineEdit>(&dialog.oscPage, 1016);
    auto* time = Control<QLineEdit>(&dialog, 1012);
    Control<QLineEdit>(&dialog, 1004)->setText(QStringLiteral("Renamed"));
    Control<QLineEdit>(&dialog.midiPage, 1007)->setText(QStringLiteral("99"));
    data2Row8->setText(QStringLiteral("128"));  // row 8 is not ticked: still tested
    commandRow5->setText(QStringLiteral("cmd/go"));
    time->setText(QStringLiteral("130"));

    PressOk(dialog);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.back().text, kMidiError);
    // The data test reads the controls before any row is stored, so the 99 typed in row 1 has not
    // reached even the working copy.
    EXPECT_EQ(EditedCue.midi[0].data1, 0u);  // nothing stored yet

    data2Row8->setText(QStringLiteral("127"));
    PressOk(dialog);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages.back().text, kOscError);
    EXPECT_EQ(messages.back().type, MB_OK | MB_ICONERROR);
    EXPECT_EQ(EditedCue.midi[0].data1, 99u);  // the MIDI rows went into the working copy only

    // An empty command passes the check, so a row without a command does not block OK.
    commandRow5->setText(QString());
    PressOk(dialog);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages.back().text, kTimeError);
    EXPECT_STREQ(EditedCue.name, before.name);  // the name comes after the time check

    EXPECT_TRUE(dialog.isVisible());
    // Three refusals have changed EditedCue in part, but the table is written in one step after
    // the last check and still holds the old record.
    EXPECT_TRUE(SameBytes(CueAt(0), before));
    EXPECT_EQ(Control<QLineEdit>(&dialog, 1004)->text(), QStringLiteral("Renamed"));  // all as typed

    time->setText(QStringLiteral("12.5"));
    PressOk(dialog);
    // The count stays at 3, so the last press raised no message.
    EXPECT_EQ(messages.size(), 3u);
    EXPECT_EQ(dialog.result(), IDOK);
    const CueRecord after = CueAt(0);
    EXPECT_STREQ(after.name, "Renamed");
    EXPECT_EQ(after.autoTime, 125u);
    EXPECT_EQ(after.midi[0].data1, 99u);
    EXPECT_EQ(after.midi[7].data2, 127u);
    EXPECT_EQ(after.number, 1u);
    // The second cue is compared as well, to show that the write-back touches no neighbour.
    EXPECT_TRUE(SameBytes(CueAt(1), MakeDefaultCue(2)));
}

TEST_F(EditCueDialogTest, EveryCommandRowIsTestedOnlyByItsFirstCharacter) {
    MakeShow({1});
    // Command field ids for rows 1 to 8, in that order.
    const int commandIds[] = {1007, 1021, 1028, 1035, 1016, 1044, 1051, 1058};
    for (int id : commandIds) {
        SCOPED_TRACE(id);
        messages.clear();
        // Each round needs a new dialog, because the one before it has closed. The accepted text
        // was stored in the cue, so later rounds open with the earlier rows already filled and
        // valid.
        CEditKCueDialog dialog;
        Open(dialog, 0);
        // The slash inside this text does not help; it must come first. After it nothing more is
        // tested, so the text with spaces below passes.
        Control<QLineEdit>(&dialog.oscPage, id)->setText(QStringLiteral("cmd/go"));
        PressOk(dialog);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, kOscError);
        Control<QLineEdit>(&dialog.oscPage, id)->setText(QStringLiteral("/x y z"));
        PressOk(dialog);
        // The one message is still that of the first press; the second press added none.
        EXPECT_EQ(messages.size(), 1u);
        EXPECT_EQ(dialog.result(), IDOK);
    }
}

TEST_F(EditCueDialogTest, ACueThatWentAwayGivesModifyError) {
    MakeShow({1, 2});
    const CueRecord before = CueAt(0);
    CEditKCueDialog dialog;
    Open(dialog, 1);
    // The editor keeps an index, not the cue itself. The last cue is removed, so no other one
    // moves up to index 1 and the write-back finds nothing to replace.
    ASSERT_TRUE(theCueTable.Remove(1));
    PressOk(dialog);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("Modify Error"));
    EXPECT_EQ(messages[0].type, MB_OK | MB_ICONERROR);
    // The failed write leaves the editor open with what was typed, just as a failed check does.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(theCueTable.count(), 1);
    EXPECT_TRUE(SameBytes(CueAt(0), before));
}

TEST_F(EditCueDialogTest, SwitchingPagesKeepsWhatWasTypedAndCancelChangesNothing) {
    MakeShow({5});
    const CueRecord before = CueAt(0);
    CEditKCueDialog dialog;
    Open(dialog, 0);
    auto* midiButton = Control<QPushButton>(&dialog, 1075);
    auto* oscButton = Control<QPushButton>(&dialog, 1076);
    // The page shown is told apart at a glance (tests/ui: toggle buttons).
    EXPECT_NE(qobject_cast<ToggleButton*>(midiButton), nullptr);
    EXPECT_NE(qobject_cast<ToggleButton*>(oscButton), nullptr);
    // Ids repeat between the pages: 1007 is a data field on the MIDI page and a command field on
    // the OSC page. A lookup must therefore start at the page, not at the dialog.
    Control<QLineEdit>(&dialog.midiPage, 1008)->setText(QStringLiteral("64"));
    QTest::mouseClick(oscButton, Qt::LeftButton);
    EXPECT_TRUE(oscButton->isChecked());
    EXPECT_FALSE(midiButton->isChecked());
    EXPECT_TRUE(dialog.oscPage.isVisible());
    EXPECT_FALSE(dialog.midiPage.isVisible());
    Control<QLineEdit>(&dialog.oscPage, 1007)->setText(QStringLiteral("/go"));
    // Each round ends on the OSC page, so one more click on the MIDI button follows to return to
    // the page shown at first.
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(midiButton, Qt::LeftButton);
        QTest::mouseClick(oscButton, Qt::LeftButton);
    }
    QTest::mouseClick(midiButton, Qt::LeftButton);
    EXPECT_TRUE(dialog.midiPage.isVisible());
    EXPECT_FALSE(dialog.oscPage.isVisible());
    // Switching neither reloads a page nor stores it, so both typed values are still in their
    // controls.
    EXPECT_EQ(Control<QLineEdit>(&dialog.midiPage, 1008)->text(), QStringLiteral("64"));
    EXPECT_EQ(Control<QLineEdit>(&dialog.oscPage, 1007)->text(), QStringLiteral("/go"));

    QTest::mouseClick(Control<QPushButton>(&dialog, IDCANCEL), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), IDCANCEL);
    // Neither typed value had gone further than the controls, so Cancel has nothing to undo in the
    // table.
    EXPECT_TRUE(SameBytes(CueAt(0), before));
}

TEST_F(EditCueDialogTest, EnterActsAsOkInTheNameAndTimeFieldsAndEscapeAsCancel) {
    MakeShow({1});
    for (int id : {1004, 1012}) {
        SCOPED_TRACE(id);
        messages.clear();
        CEditKCueDialog dialog;
        dialog.cueIndex = 0;
        // The timer fires once DoModal runs its event loop, so the keys reach a dialog that is set
        // up and visible. The call itself blocks until the dialog ends.
        QTimer::singleShot(0, &dialog, [&] {
            // 200 seconds is over the limit, so Return must raise the time message and leave the
            // editor open. That proves the key ran the checks and did not merely close the window.
            Control<QLineEdit>(&dialog, 1012)->setText(QStringLiteral("200"));
            QTest::keyClick(Control<QLineEdit>(&dialog, id), Qt::Key_Return);  // runs the checks
            Control<QLineEdit>(&dialog, 1012)->setText(QStringLiteral("3"));
            // Key_Enter is the keypad key and Key_Return the main one, so both are covered. The 3
            // passes and is stored as 30 tenths.
            QTest::keyClick(Control<QLineEdit>(&dialog, id), Qt::Key_Enter);
            // Ends the modal loop if the key had no effect. The test then fails on the result -1
            // instead of hanging.
            if (dialog.isVisible()) dialog.done(-1);
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, kTimeError);
        EXPECT_EQ(CueAt(0).autoTime, 30u);
    }

    const CueRecord before = CueAt(0);
    CEditKCueDialog dialog;
    dialog.cueIndex = 0;
    QTimer::singleShot(0, &dialog, [&] {
        Control<QLineEdit>(&dialog, 1004)->setText(QStringLiteral("never stored"));
        // Escape inside a page closes nothing; in the editor's own fields it cancels.
        QTest::keyClick(Control<QLineEdit>(&dialog.midiPage, 1007), Qt::Key_Escape);
        // Return inside a page must not act as OK either: the dialog is still visible afterwards.
        QTest::keyClick(Control<QLineEdit>(&dialog.midiPage, 1007), Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible());
        QTest::keyClick(Control<QLineEdit>(&dialog, 1004), Qt::Key_Escape);
        if (dialog.isVisible()) dialog.done(-1);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(SameBytes(CueAt(0), before));
}

}  // namespace
}  // namespace kalvero::test
