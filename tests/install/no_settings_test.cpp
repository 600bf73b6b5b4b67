// Kalvero keeps no settings file: the file dialog it shows for Open Show leaves nothing
// in the user's configuration folder, and the private folder its history went to is
// gone at the end. Each run is a child process of its own, with its own home and its
// own temporary folder, since the toolkit settles where settings go once per process.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QSettings>
#include <QTimer>
#include <algorithm>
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
using kalvero::test::WriteFileBytes;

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

// The private folders of runs that were killed are removed at the next start: only this
// user's real folders whose lock no run holds.
TEST(KalveroSettings, FoldersOfEndedRunsAreRemovedAtStart) {
    TempDir tmp;
    const std::string temp = tmp.File("temp");
    const std::string elsewhere = tmp.File("elsewhere");
    std::filesystem::create_directories(elsewhere);
    WriteFileBytes(elsewhere + "/lock", "");
    WriteFileBytes(elsewhere + "/keep", "k");
    std::filesystem::create_directories(temp);
    auto folder = [&](const std::string& name, bool lock) {
        const std::string path = temp + "/" + name;
        std::filesystem::create_directories(path + "/QtProject");
        WriteFileBytes(path + "/QtProject.conf", "[x]");
        WriteFileBytes(path + "/QtProject/more", "y");
        if (lock) WriteFileBytes(path + "/lock", "");
        return path;
    };
    const std::string killed = folder("kalvero-settings-Killed", true);
    const std::string living = folder("kalvero-settings-Living", true);
    const std::string older = folder("kalvero-settings-NoLock", false);  // cannot tell: stays
    const std::string other = folder("another-program-Folder", true);
    std::filesystem::create_directory_symlink(elsewhere, temp + "/kalvero-settings-Link");
    // A living run holds its lock.
    const int held = ::open((living + "/lock").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    std::string foreign;
    if (::geteuid() == 0) {
        foreign = folder("kalvero-settings-Foreign", true);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(foreign))
            ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
        ASSERT_EQ(::lchown(foreign.c_str(), 65534, 65534), 0);
    }

    // A run: its own folder holds a held lock while it lives; then it is gone.
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("TMPDIR", temp.c_str(), 1);
        int code = 0;
        {
            kalvero::PrivateToolkitSettings settings;
            int own = 0;
            for (const std::string& name : ListFolder(temp)) {
                if (name.rfind("kalvero-settings-", 0) != 0 || name == "kalvero-settings-Living" ||
                    name == "kalvero-settings-NoLock" || name == "kalvero-settings-Link" ||
                    name == "kalvero-settings-Foreign" || name == "kalvero-settings-Killed") {
                    continue;
                }
                ++own;
                const int probe = ::open((temp + "/" + name + "/lock").c_str(), O_RDONLY | O_CLOEXEC);
                if (probe < 0 || ::flock(probe, LOCK_EX | LOCK_NB) == 0) code = 2;
                if (probe >= 0) ::close(probe);
            }
            if (own != 1) code = 3;
        }
        ::_exit(code);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: its own lock was not held, 3: not one folder of its own";
    ::close(held);

    EXPECT_FALSE(std::filesystem::exists(killed));
    for (const std::string& path : {living, older, other})
        EXPECT_TRUE(FileExists(path + "/QtProject/more")) << path;
    EXPECT_TRUE(std::filesystem::is_symlink(temp + "/kalvero-settings-Link"));
    EXPECT_TRUE(FileExists(elsewhere + "/keep"));
    if (!foreign.empty()) {
        EXPECT_TRUE(FileExists(foreign + "/QtProject/more"));
    }
    std::vector<std::string> expected = {"another-program-Folder", "kalvero-settings-Link",
                                         "kalvero-settings-Living", "kalvero-settings-NoLock"};
    if (!foreign.empty()) expected.insert(expected.begin() + 1, "kalvero-settings-Foreign");
    std::vector<std::string> names = ListFolder(temp);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected);
}

}  // namespace
