// The context-help command on a main window: the caption's help button, F1 and a right
// click on the background open the help menu; a right click on the cue list does not.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QWhatsThis>

#include "help_driving.h"
#include "help_fixture.h"
#include "ui/help_menu.h"

namespace kalvero::test {
namespace {

class ContextHelp : public HelpInstallation {
protected:
    void SetUp() override {
        HelpInstallation::SetUp();
        list = new QListWidget(&window);
        list->setGeometry(10, 10, 200, 200);
        button = new QPushButton(QStringLiteral("GO"), &window);
        button->setGeometry(10, 220, 100, 20);
        window.resize(300, 260);
        InstallContextHelp(&window, list);
        window.show();
        QApplication::setActiveWindow(&window);
        list->setFocus();
    }

    // Sends a right click's context-menu request where the window system would: to the
    // widget under the point, from which it travels up to the window unless taken.
    void RightClickAt(const QPoint& windowPos) {
        QWidget* target = window.childAt(windowPos);
        if (target == nullptr) target = &window;
        QContextMenuEvent event(QContextMenuEvent::Mouse, target->mapFrom(&window, windowPos),
                                window.mapToGlobal(windowPos));
        QApplication::sendEvent(target, &event);
    }

    // Lets queued work run; answers whether the help menu came up (it is dismissed).
    bool MenuCameUp() {
        QObject context;
        bool cameUp = false;
        QStringList entries;
        WhenPopup(
            [&] {
                cameUp = true;
                if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                    for (QAction* a : menu->actions()) entries << a->text();
                }
                QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
            },
            &context);
        QCoreApplication::processEvents();
        if (cameUp) {
            EXPECT_EQ(entries, QStringList({QStringLiteral("Help ..."), QStringLiteral("About ...")}));
        }
        return cameUp;
    }

    QWidget window;
    QListWidget* list = nullptr;
    QPushButton* button = nullptr;
};

TEST_F(ContextHelp, AsksForTheCaptionsHelpButton) {
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
    EXPECT_TRUE(window.isVisible());
}

TEST_F(ContextHelp, TheHelpButtonOpensTheMenu) {
    QWhatsThis::enterWhatsThisMode();
    EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
    EXPECT_TRUE(MenuCameUp());
}

TEST_F(ContextHelp, F1OpensTheMenu) {
    for (QWidget* focus : {static_cast<QWidget*>(list), static_cast<QWidget*>(button)}) {
        // The offscreen platform does not give activation back when a pop-up closes.
        QApplication::setActiveWindow(&window);
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_F1);
        EXPECT_TRUE(MenuCameUp());
    }
}

TEST_F(ContextHelp, RightClickOnTheBackgroundOrAButtonOpensTheMenuButNotOnTheCueList) {
    const struct {
        const char* where;
        QPoint at;
        bool menu;
    } cases[] = {
        {"background", QPoint(250, 100), true},
        {"button", QPoint(20, 225), true},
        {"cue list", QPoint(100, 100), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        RightClickAt(c.at);
        EXPECT_EQ(MenuCameUp(), c.menu);
    }
    EXPECT_TRUE(messages_.isEmpty());
}

}  // namespace
}  // namespace kalvero::test
