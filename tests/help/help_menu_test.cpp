// The help menu's entries, its choices and the About box.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "help_driving.h"
#include "help_fixture.h"
#include "ui/color_scheme.h"
#include "ui/help/help_dialog.h"
#include "ui/help/help_menu.h"
#include "ui/help/help_viewer.h"

namespace kalvero::test {
namespace {

using HelpMenu = HelpInstallation;

// The literal numbers are checked on the entries and again on the constants. Renumbering a
// constant therefore fails here even if the menu follows it.
TEST_F(HelpMenu, HasHelpThenAboutWithTheirCommands) {
    // The menu has no parent, so the unique_ptr alone deletes it.
    std::unique_ptr<QMenu> menu(CreateHelpMenu(nullptr));
    const QList<QAction*> actions = menu->actions();
    // Asserted, not expected, because the indexing below needs both entries to exist.
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Help ..."));
    EXPECT_EQ(actions[0]->data().toInt(), 32771);
    EXPECT_EQ(actions[1]->text(), QStringLiteral("About ..."));
    EXPECT_EQ(actions[1]->data().toInt(), 32772);
    EXPECT_EQ(ID_HELP_TOPICS, 32771);
    EXPECT_EQ(ID_HELP_ABOUT, 32772);
}

// The menu opens in the main window's dark colours, not the toolkit's light ones: its
// background and its entries' text as drawn on screen.
TEST_F(HelpMenu, OpensInTheMainWindowsDarkColours) {
    QWidget owner;
    ApplyDialogLook(&owner, PALETTE_MAIN);
    owner.show();
    const ColorEntry& main = TheColorScheme().Entry(PALETTE_MAIN, CTLCOLOR_DLG);
    const QColor background = ColorFromRef(main.bkColor);
    const QColor text = ColorFromRef(main.textColor);
    ASSERT_LT(background.lightness(), 100);  // the scheme is dark
    QImage shown;
    // Armed before TrackHelpMenu, which answers only after the menu has closed. The callback takes
    // the picture while the menu is up and then sends Escape, which lets the call return 0.
    WhenPopup([&] {
        QWidget* popup = QApplication::activePopupWidget();
        shown = popup->grab().toImage();
        QTest::keyClick(popup, Qt::Key_Escape);
    });
    EXPECT_EQ(TrackHelpMenu(&owner, QPoint(50, 60)), 0);
    ASSERT_FALSE(shown.isNull());
    // Most of the menu is its background; some pixels are its text.
    int backgroundPixels = 0;
    int textPixels = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QColor pixel = shown.pixelColor(x, y);
            // Each comparison adds 0 or 1. The match is exact, so a blended pixel at the edge of a
            // letter counts as neither background nor text.
            backgroundPixels += pixel.rgb() == background.rgb();
            textPixels += pixel.rgb() == text.rgb();
        }
    }
    const int all = shown.width() * shown.height();
    // A grab of 100 x 50 pixels has 5000 in all, so at least 2501 must be plain background. For
    // the text one exact pixel is enough, since smoothing may leave few of them.
    EXPECT_GT(backgroundPixels, all / 2);
    EXPECT_GT(textPixels, 0);
}

// Each case opens the menu afresh and drives it by keyboard alone. No entry is highlighted at
// first, so one Down reaches the first entry and two reach the second. Escape must give 0, which
// is neither command's number.
TEST_F(HelpMenu, TrackingAnswersTheChosenCommandOrZero) {
    QWidget owner;
    owner.show();
    const struct {
        const char* name;
        QList<Qt::Key> keys;
        int expected;
    } cases[] = {
        {"first entry", {Qt::Key_Down, Qt::Key_Return}, ID_HELP_TOPICS},
        {"second entry", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, ID_HELP_ABOUT},
        {"dismissed", {Qt::Key_Escape}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QPoint shownAt;
        WhenPopup([&] {
            QWidget* popup = QApplication::activePopupWidget();
            // Read before the keys are sent, because the last key of each case closes the menu.
            shownAt = popup->pos();
            for (Qt::Key key : c.keys) QTest::keyClick(popup, key);
        });
        EXPECT_EQ(TrackHelpMenu(&owner, QPoint(50, 60)), c.expected);
        EXPECT_EQ(shownAt, QPoint(50, 60));
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
}

// The manual is installed, so a load would be possible. Zero load attempts thus shows that
// dismissing the menu never reached the help file.
TEST_F(HelpMenu, ADismissedMenuChangesNothing) {
    InstallBuiltManual();
    QWidget mainWindow;
    mainWindow.show();
    WhenPopup([] { QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape); });
    OnContextHelp(&mainWindow, nullptr);
    EXPECT_EQ(HtmlHelpBinding().loadAttempts, 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(messages.empty());
}

// The viewer does not block: OnContextHelp returns while it is still open. It is looked up as a
// child of the main window, so it must be parented there.
TEST_F(HelpMenu, HelpEntryOpensTheManual) {
    InstallBuiltManual();
    QWidget mainWindow;
    mainWindow.show();
    WhenPopup([] {
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Return);
    });
    OnContextHelp(&mainWindow, nullptr);
    auto* viewer = mainWindow.findChild<HelpViewer*>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
}

// A main window with a cue list and a button that has the focus before the About box.
struct MainWindowWithList {
    // The children exist before the window is shown, and the button takes the focus last, because
    // the application's focus widget is only set within an active window.
    MainWindowWithList() {
        list = new QListWidget(&window);
        list->setObjectName(QStringLiteral("1000"));
        list->setGeometry(10, 10, 200, 200);
        button = new QPushButton(QStringLiteral("GO"), &window);
        button->setGeometry(10, 220, 100, 20);
        // The move below subtracts half of this size, 150 and 130 for 300 x 260, so the two must
        // change together.
        window.resize(300, 260);
        // In the middle of the screen, where a box centred on it has room.
        window.move(QGuiApplication::primaryScreen()->availableGeometry().center() - QPoint(150, 130));
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        button->setFocus();
    }
    // The window owns the list and the button as its children and deletes them; the two pointers
    // only refer to them.
    QWidget window;
    QListWidget* list;
    QPushButton* button;
};

// The offscreen platform does not hand activation back to the main window when a
// modal box closes; the window's own focus widget is what it gets when it is active.
void ExpectFocusOn(QWidget& window, QWidget* widget) {
    // Checked before the activation below, so that it shows what the window itself remembered.
    EXPECT_EQ(window.focusWidget(), widget);
    QApplication::setActiveWindow(&window);
    EXPECT_EQ(QApplication::focusWidget(), widget);
}

TEST_F(HelpMenu, AboutShowsNameVersionAndPublisherThenFocusesTheCueList) {
    const struct {
        const char* name;
        std::function<void(QDialog*)> close;
        int result;
    } cases[] = {
        {"Escape", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, QDialog::Rejected},
        {"Enter", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Return); }, QDialog::Accepted},
        {"keypad Enter", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Enter, Qt::KeypadModifier); },
         QDialog::Accepted},
        {"close box", [](QDialog* d) { d->close(); }, QDialog::Rejected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindowWithList main;
        // The focus must start on the button; otherwise finding it on the list at the end would
        // prove nothing.
        ASSERT_EQ(QApplication::focusWidget(), main.button);
        QString title, text;
        bool textCentred = false;
        // Neither Rejected (0) nor Accepted (1), so a box that never reports its end fails the
        // comparison below.
        int result = -1;
        QPoint boxCentre;
        // Runs while the box is open inside RunHelpCommand. What is checked after the call is
        // copied into the locals here.
        WhenAbout([&](CHelpDialog* about) {
            EXPECT_EQ(about->parentWidget(), &main.window);
            title = about->windowTitle();
            auto* label = about->findChild<QLabel*>(QStringLiteral("1016"));
            ASSERT_NE(label, nullptr);
            text = label->text();
            textCentred = (label->alignment() & Qt::AlignHCenter) != 0 && label->wordWrap();
            // The dialog palette's static colours.
            const ColorEntry& statics = TheColorScheme().Entry(PALETTE_DIALOG, CTLCOLOR_STATIC);
            EXPECT_EQ(label->palette().color(QPalette::WindowText), ColorFromRef(statics.textColor));
            EXPECT_EQ(about->palette().color(QPalette::Window),
                      ColorFromRef(TheColorScheme().Entry(PALETTE_DIALOG, CTLCOLOR_DLG).bkColor));
            // All five lines fit in the control, none wrapped away below its edge.
            EXPECT_LE(label->heightForWidth(label->width()), label->height());
            boxCentre = about->frameGeometry().center();
            EXPECT_TRUE(about->findChildren<QPushButton*>().isEmpty());  // no buttons
            // Connected before the box is closed, so that the result is caught when the signal
            // comes.
            QObject::connect(about, &QDialog::finished, [&](int r) { result = r; });
            c.close(about);
        });
        RunHelpCommand(ID_HELP_ABOUT, &main.window, main.list);

        EXPECT_EQ(title, QStringLiteral("Kalvero Help"));
        const QStringList lines = text.split(QLatin1Char('\n'));
        // The split keeps empty parts, so the blank line between the version and the last two
        // lines counts as one of the five.
        ASSERT_EQ(lines.size(), 5);
        EXPECT_EQ(lines[0], QStringLiteral("Kalvero"));
        EXPECT_EQ(lines[1], QStringLiteral("version  1.0.0.6"));
        EXPECT_EQ(lines[2], QString());
        EXPECT_FALSE(lines[3].isEmpty());
        EXPECT_FALSE(lines[4].isEmpty());
        EXPECT_TRUE(textCentred);
        // The sum of both offsets may be 2, which leaves room for halving odd sizes: 1 across and
        // 1 down passes, 2 across and 1 down does not.
        EXPECT_LE((boxCentre - main.window.frameGeometry().center()).manhattanLength(), 2);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        ExpectFocusOn(main.window, main.list);
        EXPECT_TRUE(messages.empty());
    }
}

// A main window at an edge or corner of the screen, partly off it: About still opens
// whole inside the work area.
TEST_F(HelpMenu, AboutByAMainWindowAtTheScreensEdgeOpensInsideTheWorkArea) {
    // QRect's right() and bottom() are the last pixels inside. In a work area 800 wide from 0,
    // right() is 799, so the "right edge" window starts at 759 and shows 41 of its 300 columns.
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char* where;
        QPoint corner;  // of the main window
    } cases[] = {
        {"top left, hanging off", work.topLeft() - QPoint(200, 150)},
        {"right edge", QPoint(work.right() - 40, work.top() + 100)},
        {"bottom right, hanging off", work.bottomRight() - QPoint(20, 20)},
        {"bottom edge", QPoint(work.left() + 100, work.bottom() - 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        MainWindowWithList main;
        main.window.move(c.corner);
        // Stays empty if About never opens, which the assertion after the call reports apart from
        // a misplaced box.
        QRect box;
        WhenAbout([&](CHelpDialog* about) {
            box = about->frameGeometry();
            // Closes the box so that RunHelpCommand can return.
            about->reject();
        });
        RunHelpCommand(ID_HELP_ABOUT, &main.window, main.list);
        ASSERT_FALSE(box.isEmpty());
        EXPECT_TRUE(work.contains(box))
            << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
    }
}

TEST_F(HelpMenu, AboutFromTheMenu) {
    MainWindowWithList main;
    bool sawAbout = false;
    // Both callbacks are armed before the single call below, because the menu and then the box
    // open and close within it.
    WhenPopup([] {
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Return);
    });
    WhenAbout([&](CHelpDialog* about) {
        sawAbout = true;
        QTest::keyClick(about, Qt::Key_Escape);
    });
    OnContextHelp(&main.window, main.list);
    EXPECT_TRUE(sawAbout);
    ExpectFocusOn(main.window, main.list);
}

}  // namespace
}  // namespace kalvero::test
