// "Help ...": the manual in the program's own help window, placed on the main window,
// and silence when the manual cannot be had.
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTextBrowser>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <filesystem>

#include "help_fixture.h"
#include "ui/help/help_menu.h"
#include "ui/help/help_viewer.h"

namespace kalvero::test {
namespace {

using HelpWindow = HelpInstallation;

HelpViewer* VisibleViewer() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* v = qobject_cast<HelpViewer*>(w); v != nullptr && v->isVisible()) return v;
    }
    return nullptr;
}

// The window is centred on the main window (1184 x 464, frame included) where the
// work area has room, and otherwise slides, or shrinks, into the work area.
TEST_F(HelpWindow, OpensTheMainTopicCentredOnTheMainWindow) {
    InstallBuiltManual();
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // The window's size inside a work area of this size, and its corner for a centred one.
    const QSize size = QSize(1184, 464).boundedTo(work.size());
    const auto inside = [&](QPoint corner) {
        corner.setX(std::clamp(corner.x(), work.left(), work.right() + 1 - size.width()));
        corner.setY(std::clamp(corner.y(), work.top(), work.bottom() + 1 - size.height()));
        return QRect(corner, size);
    };
    QWidget mainWindow;
    ShowWithFrame(mainWindow, QRect(100, 100, 400, 300));
    ASSERT_EQ(mainWindow.frameGeometry(), QRect(100, 100, 400, 300));

    RunHelpCommand(ID_HELP_TOPICS, &mainWindow, nullptr);

    HelpViewer* viewer = VisibleViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->frameGeometry(), inside(QPoint(-292, 18)));
    EXPECT_TRUE(work.contains(viewer->frameGeometry()));
    EXPECT_TRUE(viewer->isWindow());
    EXPECT_EQ(viewer->parentWidget(), &mainWindow);
    EXPECT_EQ(viewer->browser()->source().path(), QStringLiteral("/kalvero/MainHeader.html"));
    EXPECT_TRUE(viewer->browser()->toPlainText().contains(QStringLiteral("Kalvero Manual")));
    EXPECT_TRUE(messages.empty());

    // A second Help reuses the window and places it again.
    ShowWithFrame(mainWindow, QRect(0, 0, 400, 300));
    RunHelpCommand(ID_HELP_TOPICS, &mainWindow, nullptr);
    EXPECT_EQ(VisibleViewer(), viewer);
    EXPECT_EQ(viewer->frameGeometry(), inside(QPoint(-392, -82)));
    EXPECT_TRUE(work.contains(viewer->frameGeometry()));

    // By a main window hanging off the bottom right corner, the window opens whole inside
    // the work area, against that corner.
    ShowWithFrame(mainWindow, QRect(work.bottomRight() - QPoint(100, 80), QSize(400, 300)));
    RunHelpCommand(ID_HELP_TOPICS, &mainWindow, nullptr);
    EXPECT_EQ(viewer->frameGeometry(),
              QRect(QPoint(work.right() + 1 - size.width(), work.bottom() + 1 - size.height()), size));
    EXPECT_EQ(HtmlHelpBinding().loadAttempts, 1);
}

TEST_F(HelpWindow, FollowsLinksAndGoesBack) {
    InstallBuiltManual();
    QWidget mainWindow;
    mainWindow.show();
    RunHelpCommand(ID_HELP_TOPICS, &mainWindow, nullptr);
    HelpViewer* viewer = VisibleViewer();
    ASSERT_NE(viewer, nullptr);
    auto* back = viewer->findChild<QToolButton*>(QStringLiteral("HelpBack"));
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->isEnabled());

    viewer->browser()->setSource(QUrl(QStringLiteral("troubleshooting.html#network")));
    EXPECT_EQ(viewer->browser()->documentTitle(), QStringLiteral("Troubleshooting"));
    EXPECT_TRUE(viewer->browser()->toPlainText().contains(QStringLiteral("Erreur Réseau.")));
    EXPECT_TRUE(viewer->windowTitle().contains(QStringLiteral("Troubleshooting")));
    EXPECT_TRUE(back->isEnabled());

    back->click();
    EXPECT_EQ(viewer->browser()->documentTitle(), QStringLiteral("Contents"));
}

TEST_F(HelpWindow, AFileThatCannotBeHadShowsNothingSaysNothingAndIsNotTriedAgain) {
    const struct {
        const char* name;
        void (*make)(const std::string& path);
    } cases[] = {
        {"missing", [](const std::string&) {}},
        {"not a help file", [](const std::string& path) { WriteFileBytes(path, std::string(4096, 'x')); }},
        {"empty", [](const std::string& path) { WriteFileBytes(path, ""); }},
        {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartHelp();
        std::filesystem::remove_all(HelpFilePath());
        c.make(HelpFilePath());
        QWidget mainWindow;
        mainWindow.show();

        RunHelpCommand(ID_HELP_TOPICS, &mainWindow, nullptr);
        EXPECT_EQ(VisibleViewer(), nullptr);
        EXPECT_TRUE(HtmlHelpBinding().failed);
        EXPECT_EQ(HtmlHelpBinding().loadAttempts, 1);

        // Even once the manual is in place, this run does not try again.
        std::filesystem::remove_all(HelpFilePath());
        InstallBuiltManual();
        RunHelpCommand(ID_HELP_TOPICS, &mainWindow, nullptr);
        EXPECT_EQ(VisibleViewer(), nullptr);
        EXPECT_EQ(HtmlHelpBinding().loadAttempts, 1);
        EXPECT_TRUE(messages.empty());
    }
}

TEST_F(HelpWindow, AFolderTooLongForTheLocationShowsNothing) {
    InstallBuiltManual();
    programFilesFolder = dir_.path() + std::string(400, '/');
    QWidget mainWindow;
    mainWindow.show();
    RunHelpCommand(ID_HELP_TOPICS, &mainWindow, nullptr);
    EXPECT_EQ(VisibleViewer(), nullptr);
    EXPECT_TRUE(messages.empty());
    // The location was refused before any file was looked at.
    EXPECT_EQ(HtmlHelpBinding().loadAttempts, 0);
}

TEST_F(HelpWindow, StopClosesTheWindowAndAFailureLastsUntilTheNextStart) {
    InstallBuiltManual();
    StartHelp();
    QWidget mainWindow;
    mainWindow.show();
    RunHelpCommand(ID_HELP_TOPICS, &mainWindow, nullptr);
    QPointer<HelpViewer> viewer = VisibleViewer();
    ASSERT_FALSE(viewer.isNull());

    StopHelp();
    EXPECT_TRUE(viewer.isNull());
    EXPECT_FALSE(HtmlHelpBinding().loaded);

    // A file that fails after a stop is recorded, and the record outlives the next stop.
    std::filesystem::remove_all(HelpFilePath());
    RunHelpCommand(ID_HELP_TOPICS, &mainWindow, nullptr);
    StopHelp();
    InstallBuiltManual();
    RunHelpCommand(ID_HELP_TOPICS, &mainWindow, nullptr);
    EXPECT_EQ(VisibleViewer(), nullptr);
    EXPECT_TRUE(HtmlHelpBinding().failed);

    // A new start forgets it.
    StartHelp();
    EXPECT_FALSE(HtmlHelpBinding().failed);
    EXPECT_EQ(HtmlHelpBinding().loadAttempts, 0);
    RunHelpCommand(ID_HELP_TOPICS, &mainWindow, nullptr);
    EXPECT_NE(VisibleViewer(), nullptr);
    EXPECT_TRUE(messages.empty());
}

TEST_F(HelpWindow, AMissingTopicShowsNothing) {
    InstallBuiltManual();
    QWidget mainWindow;
    char location[MAX_PATH];
    ASSERT_TRUE(FormatHelpLocation(location, programFilesFolder));
    std::string other(location);
    other.replace(other.find("MainHeader"), 10, "NoSuchPage");
    EXPECT_EQ(HtmlHelpA(&mainWindow, other.c_str()), nullptr);
    EXPECT_EQ(VisibleViewer(), nullptr);
    // The file itself was fine: the right topic still opens.
    EXPECT_NE(HtmlHelpA(&mainWindow, location), nullptr);
}

}  // namespace
}  // namespace kalvero::test
