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
#include "ui/help/help_menu.h"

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
    EXPECT_TRUE(HelpMenuCameUp());
}

TEST_F(ContextHelp, F1OpensTheMenu) {
    for (QWidget* focus : {static_cast<QWidget*>(list), static_cast<QWidget*>(button)}) {
        // The offscreen platform does not give activation back when a pop-up closes.
        QApplication::setActiveWindow(&window);
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_F1);
        EXPECT_TRUE(HelpMenuCameUp());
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
        RightClickAt(window, c.at);
        EXPECT_EQ(HelpMenuCameUp(), c.menu);
    }
    EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace kalvero::test
