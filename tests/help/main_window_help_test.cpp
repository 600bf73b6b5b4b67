// The context-help command on the real main window: F1, the window's background and
// the caption's help button open the help menu; a right click on the cue list is Edit
// Cue; "About ..." hands the focus back to the cue list; "Help ..." centres the manual
// on the window.
#include <QAbstractItemView>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWhatsThis>
#include <memory>

#include "app/main_window.h"
#include "help_driving.h"
#include "help_fixture.h"
#include "show/show_data.h"
#include "ui/frame_placement.h"
#include "ui/help/help_menu.h"
#include "ui/help/help_viewer.h"
#include "ui/report_list.h"

namespace kalvero::test {
namespace {

class MainWindowHelp : public HelpInstallation {
protected:
    void SetUp() override {
        HelpInstallation::SetUp();
        dlg = std::make_unique<CKalveroDlg>();
        ASSERT_TRUE(dlg->InitDialog());
        // The window read the build-time folder; the manual of this test lives elsewhere.
        programFilesFolder = dir_.path();
        dlg->show();
        Activate();
    }
    void TearDown() override {
        dlg.reset();
        HelpInstallation::TearDown();
    }

    // The offscreen platform does not hand activation back when a pop-up or a box closes.
    void Activate() {
        QApplication::setActiveWindow(dlg.get());
        dlg->cueList()->setFocus();
    }

    // A point of the window's background, away from every control.
    QPoint Background() const {
        const QPoint p(dlg->width() - 2, dlg->height() / 2 + 10);
        return p;
    }

    std::unique_ptr<CKalveroDlg> dlg;
};

TEST_F(MainWindowHelp, OffersTheCaptionsHelpButton) {
    EXPECT_TRUE(dlg->windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
}

TEST_F(MainWindowHelp, F1TheBackgroundAndTheHelpButtonOpenTheMenu) {
    QTest::keyClick(dlg->cueList(), Qt::Key_F1);
    EXPECT_TRUE(HelpMenuCameUp());

    Activate();
    ASSERT_EQ(dlg->childAt(Background()), nullptr);
    RightClickAt(*dlg, Background());
    EXPECT_TRUE(HelpMenuCameUp());

    Activate();
    QWhatsThis::enterWhatsThisMode();
    EXPECT_TRUE(HelpMenuCameUp());
    EXPECT_TRUE(messages.empty());
}

TEST_F(MainWindowHelp, RightClickOnTheCueListIsEditCueNotTheHelpMenu) {
    QWidget* viewport = dlg->cueList()->viewport();
    const QPoint inside(20, 20);
    QTest::mouseClick(viewport, Qt::RightButton, {}, inside);
    RightClickAt(*dlg, viewport->mapTo(dlg.get(), inside));
    EXPECT_FALSE(HelpMenuCameUp());
    // The empty list has no row under the click: Edit Cue opens nothing, says nothing.
    EXPECT_TRUE(messages.empty());
}

TEST_F(MainWindowHelp, AboutThenTheFocusIsOnTheCueList) {
    dlg->findChild<QWidget*>(QStringLiteral("1006"))->setFocus();  // GO has the focus
    QString title;
    WhenHelpMenuChoose(2);
    WhenAbout([&](CHelpDialog* about) {
        title = about->windowTitle();
        QTest::keyClick(about, Qt::Key_Escape);
    });
    QTest::keyClick(dlg.get(), Qt::Key_F1);
    QCoreApplication::processEvents();
    EXPECT_EQ(title, QStringLiteral("Kalvero Help"));
    EXPECT_EQ(dlg->focusWidget(), dlg->cueList());
    EXPECT_TRUE(messages.empty());
}

TEST_F(MainWindowHelp, HelpShowsTheManualCentredOnTheWindow) {
    InstallBuiltManual();
    WhenHelpMenuChoose(1);
    QTest::keyClick(dlg->cueList(), Qt::Key_F1);
    QCoreApplication::processEvents();
    auto* viewer = dlg->findChild<HelpViewer*>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    const QRect main = dlg->frameGeometry();
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect centred =
        HelpWindowRect(main.x(), main.y(), main.x() + main.width(), main.y() + main.height());
    // Centred where the work area has room; inside the work area always.
    EXPECT_EQ(viewer->frameGeometry(), KeptInside(centred, work, true));
    EXPECT_TRUE(work.contains(viewer->frameGeometry()));
    EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace kalvero::test
