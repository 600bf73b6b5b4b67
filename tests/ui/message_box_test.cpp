// The program's message box: layouts, pictures, results, text handling, and the
// replaceable answering function.
#include "ui/message_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "ui/bitmaps.h"
#include "ui/cp_message_box.h"
#include "ui/dialog_units.h"

namespace kalvero {
namespace {

// Controls carry their template id in decimal as object name, so IDYES is looked up as "6". The
// result is null when the box has no such button.
QPushButton* Button(QWidget* box, int id) {
    return box->findChild<QPushButton*>(QString::number(id));
}

// Shows the real box through PMessageBox and, once it is up, runs action on it.
// A guard ends a box that the action left open, so the test never blocks.
int RunBox(QWidget* owner, const QString& text, unsigned type,
           const std::function<void(CPMessageBox*)>& action, bool* shown = nullptr) {
    bool acted = false;
    QTimer poll;
    poll.setInterval(5);
    // PMessageBox returns only when the box has ended, so the action has to run from a timer that
    // fires inside the box's own event loop.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<CPMessageBox*>(QApplication::activeModalWidget());
        // Until the active modal widget is a visible CPMessageBox, the tick does nothing and the
        // next one, 5 ms later, looks again. The acted flag keeps the action to a single run.
        if (acted || box == nullptr || !box->isVisible()) return;
        acted = true;
        poll.stop();
        action(box);
        // No test here expects -99, so a box the action failed to end shows up as a wrong result.
        if (box->isVisible()) box->done(-99);
    });
    poll.start();
    const int result = PMessageBox(owner, text, type);
    // Still false when the box ended without a tick ever finding it visible.
    if (shown) *shown = acted;
    return result;
}

// An empty button list means that all four buttons must be hidden, not that the case goes
// unchecked.
struct LayoutCase {
    unsigned type;
    std::vector<std::pair<int, QPoint>> buttons;  // id and position in dialog units
    int picture;
};

TEST(MessageBox, LayoutAndPictureFollowTheType) {
    // The low hex digit picks the buttons and the next one the picture: 0x34 is 4 for Yes and No,
    // 3 for picture 168. Digits without a picture of their own, such as 5 in 0x50 and F in 0xF4,
    // fall back to 164.
    const LayoutCase cases[] = {
        {0x10, {{IDOK, {116, 40}}}, 167},
        {0x30, {{IDOK, {116, 40}}}, 168},
        {0x44, {{IDYES, {72, 40}}, {IDNO, {116, 40}}}, 165},
        {0x34, {{IDYES, {72, 40}}, {IDNO, {116, 40}}}, 168},
        {0x01, {{IDOK, {72, 40}}, {IDCANCEL, {116, 40}}}, 164},
        {0x21, {{IDOK, {72, 40}}, {IDCANCEL, {116, 40}}}, 166},
        {0x00, {{IDOK, {116, 40}}}, 164},
        {0x50, {{IDOK, {116, 40}}}, 164},
        {0xF4, {{IDYES, {72, 40}}, {IDNO, {116, 40}}}, 164},
        {0x12, {}, 167},
        {0x03, {}, 164},
        {0x45, {}, 165},
        {0x0F, {}, 164},
    };
    const DialogUnits du;
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << c.type);
        CPMessageBox box(nullptr, QStringLiteral("Text"), c.type);
        // Initialising alone lays the box out, so it is examined without being shown or entering a
        // modal loop.
        ASSERT_TRUE(box.InitDialog());
        std::vector<int> visible;
        for (int id : {IDOK, IDCANCEL, IDNO, IDYES}) {
            QPushButton* button = Button(&box, id);
            ASSERT_NE(button, nullptr);
            // In a box that was never shown, isVisible() is false for every child; isHidden()
            // still tells which buttons were left in the layout.
            if (!button->isHidden()) visible.push_back(id);
        }
        std::vector<int> expected;
        for (const auto& [id, pos] : c.buttons) {
            expected.push_back(id);
            EXPECT_EQ(Button(&box, id)->geometry(), du.Rect(pos.x(), pos.y(), 40, 14)) << id;
        }
        // The ids were gathered as 1, 2, 7, 6 and the table lists them from left to right, so both
        // are sorted before they are compared.
        std::sort(visible.begin(), visible.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(visible, expected);

        auto* picture = box.findChild<QLabel*>(QStringLiteral("1071"));
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->pixmap().toImage(), LoadBitmap(c.picture).toImage());
        // The 22 by 22 unit cell gives only the corner; the size is the picture's own, 56 by 56
        // pixels.
        EXPECT_EQ(picture->geometry(), QRect(du.Rect(132, 8, 22, 22).topLeft(), QSize(56, 56)));
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Kalvero"));
    }
}

TEST(MessageBox, TemplateSizeAndColours) {
    const DialogUnits du;
    CPMessageBox box(nullptr, QStringLiteral("Invalid Show"), 0x10);
    ASSERT_TRUE(box.InitDialog());
    EXPECT_EQ(box.size(), du.Size(161, 59));
    auto* text = box.findChild<QLabel*>(QStringLiteral("1070"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->geometry(), du.Rect(8, 8, 116, 24));
    EXPECT_EQ(text->text(), QStringLiteral("Invalid Show"));

    // grab() paints the box into a pixmap without showing it. The pixel at (2, 2) lies outside the
    // text and the picture, so it has the colour of the ground.
    const QImage image = box.grab().toImage();
    EXPECT_EQ(image.pixelColor(2, 2), QColor(128, 128, 128));
    // White text on the grey ground.
    const QRect textRect = text->geometry();
    // One pure white pixel is enough, since smoothed glyph edges may be blends of white and grey.
    // QRect's bottom() and right() are the last pixels inside, hence the <= in both loops.
    bool white = false;
    for (int y = textRect.top(); y <= textRect.bottom() && !white; ++y)
        for (int x = textRect.left(); x <= textRect.right() && !white; ++x)
            white = image.pixelColor(x, y) == QColor(255, 255, 255);
    EXPECT_TRUE(white);
    EXPECT_EQ(Button(&box, IDOK)->palette().color(QPalette::ButtonText), QColor(255, 255, 255));
    EXPECT_EQ(Button(&box, IDOK)->palette().color(QPalette::Button), QColor(128, 128, 128));
}

struct ResultCase {
    unsigned type;
    const char* how;  // a button id, "escape" or "close"
    int result;
};

TEST(MessageBox, ResultsForEachWayOfEnding) {
    // Escape and the close box answer IDCANCEL even where there is no Cancel button (0x10) or no
    // button at all (0x02). On Enter, 0x44 answers No, and adding 0x100 turns that into Yes.
    const ResultCase cases[] = {
        {0x10, "1", IDOK},
        {0x10, "escape", IDCANCEL},
        {0x10, "close", IDCANCEL},
        {0x01, "1", IDOK},
        {0x01, "2", IDCANCEL},
        {0x01, "escape", IDCANCEL},
        {0x44, "6", IDYES},
        {0x44, "7", IDNO},
        {0x44, "escape", IDCANCEL},
        {0x34, "close", IDCANCEL},
        {0x02, "escape", IDCANCEL},
        {0x05, "close", IDCANCEL},
        {0x10, "enter", IDOK},
        {0x44, "enter", IDNO},
        // Asked to start on Yes: Enter says Yes; Escape and the close box still
        // answer neither.
        {0x144, "enter", IDYES},
        {0x134, "enter", IDYES},
        {0x134, "escape", IDCANCEL},
        {0x134, "close", IDCANCEL},
        {0x134, "7", IDNO},
        // Only Yes and No have a choice of focus.
        {0x110, "enter", IDOK},
        {0x101, "enter", IDOK},
    };
    for (const ResultCase& c : cases) {
        const std::string how = c.how;
        SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << c.type << " " << how);
        bool shown = false;
        const int result = RunBox(
            nullptr, QStringLiteral("Question"), c.type,
            [how](CPMessageBox* box) {
                if (how == "escape") {
                    QTest::keyClick(box, Qt::Key_Escape);
                } else if (how == "enter") {
                    // Enter goes to the widget with the focus, as a real key press would, because
                    // the focus decides between Yes and No. The box itself gets it when nothing
                    // has the focus.
                    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box,
                                    Qt::Key_Return);
                } else if (how == "close") {
                    box->close();
                } else {
                    QPushButton* button = Button(box, std::stoi(how));
                    // Unused buttons exist but are hidden, so a non-null pointer alone proves
                    // nothing. A failed assertion leaves only this lambda; RunBox then ends the
                    // box, and the result check fails as well.
                    ASSERT_TRUE(button != nullptr && button->isVisible());
                    QTest::mouseClick(button, Qt::LeftButton);
                }
            },
            &shown);
        EXPECT_TRUE(shown);
        EXPECT_EQ(result, c.result);
    }
}

TEST(MessageBox, ModalToAndCentredOverItsOwner) {
    QWidget owner;
    owner.setGeometry(100, 100, 600, 400);
    owner.show();
    QPoint boxCentre;
    QWidget* parent = nullptr;
    Qt::WindowModality modality = Qt::NonModal;
    // These values are read while the box is up, since RunBox returns only after it has ended. The
    // initial null parent and NonModal would fail the checks below if the action never ran.
    const int result = RunBox(&owner, QStringLiteral("Invalid Show"), 0x10, [&](CPMessageBox* box) {
        boxCentre = box->frameGeometry().center();
        parent = box->parentWidget();
        modality = box->windowModality();
        box->OnOK();
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(parent, &owner);
    EXPECT_EQ(modality, Qt::WindowModal);
    EXPECT_LE((boxCentre - owner.frameGeometry().center()).manhattanLength(), 4);
}

// A type 0x10 box displays only picture 167, yet the lack of any of the five ends it with IDABORT
// during initialisation.
TEST(MessageBox, MissingPictureEndsWithThreeUnseen) {
    for (int missing : {164, 165, 166, 167, 168}) {
        SCOPED_TRACE(missing);
        SetBitmapLoader([missing](int id) { return id == missing ? QPixmap() : QPixmap(56, 56); });
        // Starts as true so that the check below passes only if RunBox has written false.
        bool shown = true;
        const int result = RunBox(
            nullptr, QStringLiteral("Text"), 0x10, [](CPMessageBox* box) { box->OnOK(); }, &shown);
        // The loader is global, so it is taken out before the checks; otherwise later boxes would
        // get these blank pixmaps.
        SetBitmapLoader({});
        EXPECT_EQ(result, IDABORT);
        EXPECT_FALSE(shown);
    }
}

TEST(MessageBox, TextLinesAndLength) {
    struct Case {
        QString text;
        QStringList lines;
    } cases[] = {
        {QStringLiteral("\nQuitter Kalvero ?"), {QString(), QStringLiteral("Quitter Kalvero ?")}},
        {QStringLiteral("Le Show a été modifié.\nSauvegarder ?"),
         {QStringLiteral("Le Show a été modifié."), QStringLiteral("Sauvegarder ?")}},
        {QStringLiteral("a\nb\nc\nd\ne"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
    };
    // The text area has room for three lines: a leading line break uses one up as an empty line,
    // and of five short lines the last two are dropped.
    for (const Case& c : cases) {
        CPMessageBox box(nullptr, c.text, 0x44);
        ASSERT_TRUE(box.InitDialog());
        auto* text = box.findChild<MessageText*>(QStringLiteral("1070"));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->VisibleLines(), c.lines) << c.text.toStdString();
    }

    // A long paragraph wraps in the text area and what does not fit is cut.
    const QString longText = QStringLiteral("Osc Port Error port values 0 -> 65534 ( 70000 ) ").repeated(4);
    CPMessageBox box(nullptr, longText, 0x10);
    ASSERT_TRUE(box.InitDialog());
    const QStringList lines = box.findChild<MessageText*>(QStringLiteral("1070"))->VisibleLines();
    EXPECT_EQ(lines.size(), 3);
    const QFontMetrics metrics(box.font());
    // Each line is trimmed first, because the space at which it was wrapped may reach past the
    // text area's 116 units.
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), DialogUnits().X(116)) << line.toStdString();

    EXPECT_EQ(box.Text().size(), CPMessageBox::kMaxText);
    EXPECT_EQ(box.Text(), longText.left(CPMessageBox::kMaxText));
    // 159 characters are within the limit and must come back uncut.
    CPMessageBox shortBox(nullptr, QString(159, QLatin1Char('x')), 0);
    EXPECT_EQ(shortBox.Text().size(), 159);
}

TEST(MessageBox, AnswererRecordsAndAnswers) {
    struct Call {
        QWidget* owner;
        QString text;
        unsigned type;
    };
    std::vector<Call> calls;
    // One answer is used up per call, from the front, so there must be as many as there are calls
    // while the answerer is set.
    std::vector<int> answers{IDYES, IDNO};
    SetMessageBoxAnswerer([&](QWidget* owner, const QString& text, unsigned type) {
        calls.push_back({owner, text, type});
        const int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    });
    QWidget owner;
    EXPECT_EQ(PMessageBox(&owner, QStringLiteral("\nQuitter Kalvero ?"), 0x44), IDYES);
    EXPECT_EQ(PMessageBox(nullptr, QStringLiteral("Invalid Show"), 0x10), IDNO);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].owner, &owner);
    EXPECT_EQ(calls[0].text, QStringLiteral("\nQuitter Kalvero ?"));
    EXPECT_EQ(calls[0].type, 0x44u);
    EXPECT_EQ(calls[1].text, QStringLiteral("Invalid Show"));

    // The answerer refers to this test's local vectors, so it has to be removed before they go out
    // of scope.
    SetMessageBoxAnswerer({});  // the real box again
    bool shown = false;
    EXPECT_EQ(
        RunBox(
            nullptr, QStringLiteral("Invalid Show"), 0x10, [](CPMessageBox* box) { box->OnOK(); }, &shown),
        IDOK);
    EXPECT_TRUE(shown);
    // The count is still two, which shows that the last box did not go through the removed
    // answerer.
    EXPECT_EQ(calls.size(), 2u);
}

}  // namespace
}  // namespace kalvero
