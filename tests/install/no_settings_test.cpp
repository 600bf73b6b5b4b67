// Kalvero keeps no settings file: the file dialog it shows for Open Show leaves nothing
// in the user's configuration folder, and the private folder its history went to is
// gone at the end. Each run is a child process of its own, with its own home and its
// own temporary folder, since the toolkit settles where settings go once per process.
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QSettings>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "app/file_chooser.h"
#include "app/toolkit_settings.h"
#include "test_support.h"

namespace {

using kalvero::test::FileExists;
using kalvero::test::ListFolder;
using kalvero::test::TempDir;

// Closes the file dialog once it is shown.
void CancelWhenShown() {
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            CancelWhenShown();
            return;
        }
        dialog->reject();
    });
}

// In a child process with `home` as its home and `temp` as its temporary folder: shows
// the Open Show dialog and cancels it, with or without the start-up's private settings.
// Answers the child's exit status (0 when the dialog was shown and closed, and the
// toolkit's settings file lay below `temp` with private settings, below `home` without).
int ShowOpenDialog(const std::string& home, const std::string& temp, bool privateSettings) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        ::setenv("TMPDIR", temp.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (home + "/runtime").c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        int code = 1;
        {
            std::optional<kalvero::PrivateToolkitSettings> settings;
            if (privateSettings) settings.emplace();
            int argc = 1;
            char name[] = "Kalvero";
            char* argv[] = {name, nullptr};
            QApplication app(argc, argv);
            CancelWhenShown();
            QString path;
            const bool cancelled = !kalvero::ChooseFile(nullptr, kalvero::OpenShowDialogSettings(), path);
            // Where the dialog's history went: the private folder, or else the user's.
            const QString file = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
            const QString expected = QString::fromStdString(privateSettings ? temp : home);
            if (cancelled && file.startsWith(expected + QLatin1Char('/'))) code = 0;
        }
        ::_exit(code);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A home in the folder with an empty configuration folder and a runtime folder.
std::string MakeHome(const TempDir& dir) {
    const std::string home = dir.File("home");
    std::filesystem::create_directories(home + "/.config");
    std::filesystem::create_directories(home + "/runtime");
    std::filesystem::permissions(home + "/runtime", std::filesystem::perms::owner_all);
    return home;
}

TEST(KalveroSettings, FileDialogLeavesNoSettingsFile) {
    // Without the private settings the toolkit writes its file: what the start-up prevents.
    TempDir plain;
    const std::string plainHome = MakeHome(plain);
    ASSERT_EQ(ShowOpenDialog(plainHome, plain.path(), false), 0);
    ASSERT_TRUE(FileExists(plainHome + "/.config/QtProject.conf"));

    TempDir tmp;
    const std::string home = MakeHome(tmp);
    std::filesystem::create_directories(tmp.File("temp"));
    ASSERT_EQ(ShowOpenDialog(home, tmp.File("temp"), true), 0);
    EXPECT_TRUE(ListFolder(home + "/.config").empty());
    EXPECT_TRUE(ListFolder(tmp.File("temp")).empty());
}

}  // namespace
