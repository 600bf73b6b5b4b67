// The New Cue dialog: which numbers it accepts and what it says about the others.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "editor/new_cue_dialog.h"
#include "editor_fixture.h"
#include "show/show_data.h"
#include "ui/message_box.h"

namespace kalvero::test {
namespace {

const QString kInvalid = QStringLiteral("Numéro invalide  ( 1 - 10000).");
// Both texts are compared letter for letter, spaces included.
const QString kExists = QStringLiteral("Ce numéro existe déjà.");

class NewCueDialogTest : public EditorTest {};

TEST_F(NewCueDialogTest, AcceptsFreeNumbersFrom1To10000AndRefusesTheRest) {
    // 10000 is taken on purpose: it must be reported as existing, not as invalid, which shows that
    // the upper limit belongs to the range.
    MakeShow({3, 9, 10000});
    const struct {
        const char* text;
        // For accepted texts this is also the number expected in cueNumber.
        int accepted;  // 0: refused
        const QString* message;
    } cases[] = {
        {"1", 1, nullptr},       {"5", 5, nullptr},       {"  42", 42, nullptr},  {"0", 0, &kInvalid},
        {"-3", 0, &kInvalid},    {"10001", 0, &kInvalid}, {"", 0, &kInvalid},     {"abc", 0, &kInvalid},
        {"12abc", 0, &kInvalid}, {"3", 0, &kExists},      {"10000", 0, &kExists}, {"9", 0, &kExists},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        messages.clear();
        CNewCueDialog dialog;
        // The dialog is set up and shown without DoModal, so the click below returns here and the
        // state can be checked at once.
        dialog.InitDialog();
        dialog.show();
        // Empty text and abc read as 0, and so does 12abc, which is not taken as 12. They fall
        // below 1 and get the same message as a typed 0.
        Control<QLineEdit>(&dialog, 1002)->setText(QString::fromUtf8(c.text));
        QTest::mouseClick(Control<QPushButton>(&dialog, IDOK), Qt::LeftButton);
        if (c.accepted) {
            EXPECT_TRUE(messages.empty());
            EXPECT_EQ(dialog.result(), IDOK);
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_EQ(dialog.cueNumber, c.accepted);
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, *c.message);
            EXPECT_EQ(messages[0].type, MB_OK | MB_ICONEXCLAMATION);
            EXPECT_TRUE(dialog.isVisible());
            // A refusal leaves cueNumber at 0 and the text as it was typed, ready to be corrected.
            EXPECT_EQ(dialog.cueNumber, 0);
            EXPECT_EQ(Control<QLineEdit>(&dialog, 1002)->text(), QString::fromUtf8(c.text));
        }
    }
    // The dialog just hands back a number. It inserts no cue, even for the accepted ones.
    EXPECT_EQ(theCueTable.count(), 3);
}

TEST_F(NewCueDialogTest, EmptyShowAcceptsTheWholeRange) {
    CNewCueDialog dialog;
    dialog.InitDialog();
    for (int number : {1, 2, 5000, 9999, 10000}) {
        // One dialog serves for all the numbers. Accepting hides it, so it is shown again before
        // the next OnOK.
        dialog.show();
        Control<QLineEdit>(&dialog, 1002)->setText(QString::number(number));
        dialog.OnOK();
        EXPECT_EQ(dialog.cueNumber, number);
        EXPECT_EQ(dialog.result(), IDOK);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(NewCueDialogTest, CancelAfterARefusalGivesNoNumber) {
    MakeShow({7});
    CNewCueDialog dialog;
    QTimer::singleShot(0, &dialog, [&] {
        // Cue 7 exists, so Enter is refused and the dialog is still there for the click on Cancel.
        Control<QLineEdit>(&dialog, 1002)->setText(QStringLiteral("7"));
        QTest::keyClick(Control<QLineEdit>(&dialog, 1002), Qt::Key_Return);  // Enter acts as OK
        QTest::mouseClick(Control<QPushButton>(&dialog, IDCANCEL), Qt::LeftButton);
        if (dialog.isVisible()) dialog.done(-1);  // never leave the test waiting
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.cueNumber, 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, kExists);
}

TEST_F(NewCueDialogTest, RunsModallyAndHandsBackTheNumber) {
    CNewCueDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("New Cue"));
    QTimer::singleShot(0, &dialog, [&] {
        // The digits are sent as key presses, the way a user enters them, instead of being set in
        // one go.
        QTest::keyClicks(Control<QLineEdit>(&dialog, 1002), QStringLiteral("12"));
        QTest::keyClick(Control<QLineEdit>(&dialog, 1002), Qt::Key_Return);
        if (dialog.isVisible()) dialog.done(-1);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.cueNumber, 12);
}

TEST_F(NewCueDialogTest, EscapeCancels) {
    CNewCueDialog dialog;
    QTimer::singleShot(0, &dialog, [&] {
        // 4 is a free number that OK would accept, so the 0 below shows that Escape dropped it.
        Control<QLineEdit>(&dialog, 1002)->setText(QStringLiteral("4"));
        QTest::keyClick(Control<QLineEdit>(&dialog, 1002), Qt::Key_Escape);
        if (dialog.isVisible()) dialog.done(-1);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.cueNumber, 0);
}

}  // namespace
}  // namespace kalvero::test
