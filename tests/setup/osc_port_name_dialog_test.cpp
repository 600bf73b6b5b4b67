/*
 * Drives the name entry with key events and checks where a confirmed name ends up: in the label,
 * in the fixed-size header field and in the main window's record of changes. Most tests hand their
 * key presses to Rename, which registers them before the modal dialog opens and returns whether a
 * name was stored. The header field and the label both hold the old name, so a test that starts
 * from another name has to set both. The last test builds the dialog directly and only measures
 * it.
 */
#include "setup/osc_port_name_dialog.h"

#include <QLineEdit>
#include <QTest>
#include <cstring>
#include <string>

#include "setup_test_support.h"
#include "show/text_codec.h"
#include "ui/clickable_label.h"
#include "ui/dialog_units.h"

namespace kalvero {
namespace {

using test::WhenModal;

class NameEntryTest : public test::SetupFixture {
protected:
    void SetUp() override {
        SetupFixture::SetUp();
        host.resize(300, 200);
        // The host owns the label and deletes it, so the fixture keeps a plain pointer.
        label = new ClickableLabel(QString(), &host);
        label->setGeometry(40, 120, 80, 16);
        host.show();
        std::memset(field, 0x55, kHeaderNameSize);  // bytes that a rename must clear
        // Seven bytes are the six letters and the terminator; the bytes after them keep 0x55.
        std::memcpy(field, "Lights", 7);
        label->setText(QStringLiteral("Lights"));
    }

    // Opens the name entry over the label, runs action on it, and answers whether a
    // name was stored.
    bool Rename(std::function<void(COscPortNameDialog*)> action) {
        // Has to come before RenameLabel, which does not return until the dialog is closed;
        // registered later, the action would never get to close it.
        WhenModal<COscPortNameDialog>(std::move(action));
        return RenameLabel(&host, label, header, field, QStringLiteral("Name Midi Channel 1"));
    }

    // The edit lives only as long as the dialog, so each action looks it up anew and copies out
    // what is checked afterwards.
    static QLineEdit* Edit(COscPortNameDialog* dialog) { return dialog->findChild<QLineEdit*>("1100"); }

    QWidget host;
    QLabel* label = nullptr;
    ShowHeader header{};
    // Points into header, so the tests read the very bytes that a rename writes.
    char* field = header.channelNames[0];
};

TEST_F(NameEntryTest, TypedNameIsStoredZeroFilledAndMarksTheShowModified) {
    QString initial;
    ASSERT_TRUE(Rename([&](COscPortNameDialog* d) {
        initial = Edit(d)->text();
        Edit(d)->selectAll();
        QTest::keyClicks(Edit(d), QStringLiteral("D"));
        Edit(d)->insert(QStringLiteral("é"));     // typed through an input method
        Edit(d)->insert(QString::fromUtf8("Ω"));  // refused: not in Windows-1252
        QTest::keyClicks(Edit(d), QStringLiteral("cor"));
        QTest::keyClick(Edit(d), Qt::Key_Return);
    }));
    EXPECT_EQ(initial, QStringLiteral("Lights"));
    EXPECT_EQ(label->text(), QStringLiteral("Décor"));
    // Windows-1252 in the header, and nothing of the old bytes after the name.
    EXPECT_EQ(std::string(field, 6), std::string("D\xE9"
                                                 "cor\0",
                                                 6));
    // Starts at 5 because é takes one byte in Windows-1252; in UTF-8 the name would take six.
    for (std::size_t i = 5; i < kHeaderNameSize; ++i) EXPECT_EQ(field[i], 0) << i;
    // One confirmed rename makes exactly one call, with true.
    EXPECT_EQ(main.calls, std::vector<bool>{true});
}

TEST_F(NameEntryTest, NoMoreThanEightCharactersCanBeTyped) {
    ASSERT_TRUE(Rename([&](COscPortNameDialog* d) {
        Edit(d)->clear();
        QTest::keyClicks(Edit(d), QStringLiteral("ABCDEFGHIJKL"));
        // This is the keypad's key; the other tests confirm with Return, and both must work.
        QTest::keyClick(Edit(d), Qt::Key_Enter);
    }));
    // Eight of the twelve letters remain, which leaves room in the field for a terminator.
    EXPECT_EQ(FieldText(field, kHeaderNameSize), "ABCDEFGH");
    EXPECT_EQ(label->text(), QStringLiteral("ABCDEFGH"));
}

// The limit of eight applies to the initial text as well, so confirming without typing shortens a
// longer name: "ProjectorTwo" is stored as "Projecto".
TEST_F(NameEntryTest, LongHeaderNameStartsCutAndOkStoresWhatTheEditHolds) {
    std::memcpy(field, "ProjectorTwo", 13);  // 12 characters, as a show file may hold
    label->setText(QStringLiteral("ProjectorTwo"));
    QString initial;
    ASSERT_TRUE(Rename([&](COscPortNameDialog* d) {
        initial = Edit(d)->text();
        QTest::keyClick(Edit(d), Qt::Key_Return);
    }));
    EXPECT_EQ(initial, QStringLiteral("Projecto"));
    // Eight letters and eight zeros fill the 16-byte field, so nothing of "rTwo" may remain behind
    // the shorter name.
    EXPECT_EQ(std::string(field, kHeaderNameSize), std::string("Projecto\0\0\0\0\0\0\0\0", 16));
}

TEST_F(NameEntryTest, EmptyNameIsAcceptedAndUnchangedNameStillMarksModified) {
    // Nothing is typed, yet this OK accounts for the first of the two calls expected at the end.
    ASSERT_TRUE(Rename([&](COscPortNameDialog* d) { QTest::keyClick(Edit(d), Qt::Key_Return); }));
    EXPECT_EQ(FieldText(field, kHeaderNameSize), "Lights");
    ASSERT_TRUE(Rename([&](COscPortNameDialog* d) {
        Edit(d)->clear();
        QTest::keyClick(Edit(d), Qt::Key_Return);
    }));
    EXPECT_EQ(label->text(), QString());
    // An empty name clears the whole field, not just its first byte.
    EXPECT_EQ(std::string(field, kHeaderNameSize), std::string(kHeaderNameSize, '\0'));
    EXPECT_EQ(main.calls, (std::vector<bool>{true, true}));
}

TEST_F(NameEntryTest, EscapeAndTheCloseBoxChangeNothing) {
    char before[kHeaderNameSize];
    std::memcpy(before, field, kHeaderNameSize);
    EXPECT_FALSE(Rename([&](COscPortNameDialog* d) {
        QTest::keyClicks(Edit(d), QStringLiteral("xx"));
        QTest::keyClick(Edit(d), Qt::Key_Escape);
    }));
    EXPECT_FALSE(Rename([&](COscPortNameDialog* d) {
        QTest::keyClicks(Edit(d), QStringLiteral("yy"));
        // Closing the window has to count as a cancel, just like Escape, and drop the typed text.
        d->close();
    }));
    // Compares the whole field, including the 0x55 bytes after the name, so even a rewrite of the
    // same name with zero filling would show.
    EXPECT_EQ(std::memcmp(before, field, kHeaderNameSize), 0);
    EXPECT_EQ(label->text(), QStringLiteral("Lights"));
    EXPECT_TRUE(main.calls.empty());
}

TEST_F(NameEntryTest, WithoutAMainWindowTheNameIsStillStored) {
    // The main window is only told about the change, so storing the name must not depend on it.
    mainDialog = nullptr;
    ASSERT_TRUE(Rename([&](COscPortNameDialog* d) {
        Edit(d)->setText(QStringLiteral("Sound"));
        QTest::keyClick(Edit(d), Qt::Key_Return);
    }));
    EXPECT_EQ(FieldText(field, kHeaderNameSize), "Sound");
}

TEST_F(NameEntryTest, WindowSitsWithItsBottomLeftOnTheLabelsBottomLeft) {
    QRect window;
    QRect labelOnScreen(label->mapToGlobal(QPoint(0, 0)), label->size());
    ASSERT_TRUE(Rename([&](COscPortNameDialog* d) {
        // Taken while the dialog is open, and with its frame, because it is the outer window that
        // lines up with the label.
        window = d->frameGeometry();
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Enter Name :"));
        // The edit has the focus from the start, so the user can type without clicking first.
        EXPECT_EQ(d->focusWidget(), Edit(d));
        QTest::keyClick(Edit(d), Qt::Key_Return);
    }));
    EXPECT_EQ(window.bottomLeft(), labelOnScreen.bottomLeft());
}

// The window is wide enough for a window manager's bar to show the whole title; its
// field stays where the template puts it, and so does the window's height.
TEST_F(NameEntryTest, TheWindowIsWideEnoughForItsTitle) {
    COscPortNameDialog d(&host);
    const DialogUnits units(d.font());
    // The width must cover the room the title needs in this font, which is more than the
    // template's 56 units; only the width grows, not the height.
    EXPECT_GE(d.width(), COscPortNameDialog::TitleRoom(d.font(), d.windowTitle()));
    EXPECT_GT(d.width(), units.Size(56, 22).width());
    EXPECT_EQ(d.height(), units.Size(56, 22).height());
    EXPECT_EQ(Edit(&d)->geometry(), units.Rect(12, 4, 32, 12));
    // A longer title needs more room.
    EXPECT_GT(COscPortNameDialog::TitleRoom(d.font(), QStringLiteral("Enter Name : and more")),
              COscPortNameDialog::TitleRoom(d.font(), d.windowTitle()));
}

}  // namespace
}  // namespace kalvero
