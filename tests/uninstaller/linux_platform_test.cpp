// Velmora's Linux stand-ins: the invoking user's folders, the names of running
// processes and the titles of X11 windows.
#include "uninstaller/linux_platform.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "fake_platform.h"
#include "test_support.h"
#include "uninstaller/uninstaller.h"

// After Qt's headers: Xlib defines macros such as None and Bool.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace velmora {
namespace {

using kalvero::test::FileExists;
using kalvero::test::TempDir;
using kalvero::test::WriteFileBytes;
using test::FakePlatform;

bool Contains(const std::vector<QString>& names, const QString& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
public:
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->had) {
                ::setenv(it->name.c_str(), it->value.c_str(), 1);
            } else {
                ::unsetenv(it->name.c_str());
            }
        }
    }

private:
    struct Saved {
        std::string name;
        bool had;
        std::string value;
    };
    std::vector<Saved> saved_;
};

// The process's supplementary groups, sorted.
std::vector<gid_t> Groups() {
    std::vector<gid_t> groups(static_cast<std::size_t>(::getgroups(0, nullptr)));
    groups.resize(static_cast<std::size_t>(::getgroups(static_cast<int>(groups.size()), groups.data())));
    std::sort(groups.begin(), groups.end());
    return groups;
}

// Gives the process the supplementary groups for one test and puts its own back.
class ProcessGroupsAs {
public:
    explicit ProcessGroupsAs(const std::vector<gid_t>& groups) : saved_(Groups()) {
        EXPECT_EQ(::setgroups(groups.size(), groups.data()), 0);
    }
    ~ProcessGroupsAs() { ::setgroups(saved_.size(), saved_.data()); }

private:
    std::vector<gid_t> saved_;
};

TEST(VelmoraPlatform, DesktopFolderFromUserDirs) {
    struct Case {
        const char* text;
        const char* desktop;
    };
    const Case cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", "/home/u/Desktop"},
        {"# comment\nXDG_MUSIC_DIR=\"$HOME/M\"\n  XDG_DESKTOP_DIR=\"$HOME/Bureau\"  \n", "/home/u/Bureau"},
        {"XDG_DESKTOP_DIR=\"/srv/desk top\"", "/srv/desk top"},
        {"XDG_DESKTOP_DIR=\"$HOME\"", "/home/u"},
        {"XDG_DESKTOP_DIR=\"relative\"", ""},
        {"XDG_DESKTOP_DIR=$HOME/unquoted", ""},
        {"#XDG_DESKTOP_DIR=\"$HOME/x\"", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DesktopDirFromUserDirs(c.text, "/home/u"), c.desktop) << c.text;
    }
}

TEST(VelmoraPlatform, FoldersOfTheUserRunningIt) {
    TempDir home;
    std::filesystem::create_directories(home.File("cfg"));
    WriteFileBytes(home.File("cfg/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
    ScopedEnv env;
    env.Set("PKEXEC_UID", nullptr);
    env.Set("SUDO_UID", nullptr);
    env.Set("HOME", home.path().c_str());
    env.Set("XDG_CONFIG_HOME", home.File("cfg").c_str());
    env.Set("XDG_DATA_HOME", home.File("data").c_str());
    const InvokingUser user = FindInvokingUser();
    ASSERT_TRUE(user.found);
    EXPECT_FALSE(user.raised);
    EXPECT_EQ(user.home, home.path());
    const PlatformLayout layout = DetectLayout("/tmp/root", user);
    EXPECT_EQ(layout.desktopDir, home.File("Bureau"));
    EXPECT_EQ(layout.programsDir, home.File("data/applications"));
    EXPECT_EQ(layout.userConfigDir, home.File("cfg"));
    EXPECT_EQ(layout.programFilesDir, "/tmp/root" KALVERO_INSTALL_PREFIX);
    EXPECT_EQ(layout.firewallProfileDir, "/tmp/root/etc/ufw/applications.d");
    EXPECT_EQ(layout.bootRemovalDir, "/tmp/root/etc/tmpfiles.d");

    // Relative XDG folders are ignored, as the XDG rules say.
    env.Set("XDG_CONFIG_HOME", "cfg");
    env.Set("XDG_DATA_HOME", "");
    const PlatformLayout defaults = DetectLayout("", FindInvokingUser());
    EXPECT_EQ(defaults.userConfigDir, home.File(".config"));
    EXPECT_EQ(defaults.programsDir, home.File(".local/share/applications"));
    EXPECT_EQ(defaults.desktopDir, home.File("Desktop"));
}

TEST(VelmoraPlatform, RaisedRunUsesTheAskingUsersFolders) {
    KALVERO_REQUIRE(::getuid() == 0, "only a root process takes PKEXEC_UID/SUDO_UID");
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const std::string uid = std::to_string(nobody->pw_uid);
    const std::string nobodyHome = nobody->pw_dir;
    ScopedEnv env;
    env.Set("XDG_CONFIG_HOME", "/root/.config-of-root");
    for (const char* variable : {"PKEXEC_UID", "SUDO_UID"}) {
        env.Set("PKEXEC_UID", nullptr);
        env.Set("SUDO_UID", nullptr);
        env.Set(variable, uid.c_str());
        const InvokingUser user = FindInvokingUser();
        ASSERT_TRUE(user.found) << variable;
        EXPECT_TRUE(user.raised);
        EXPECT_EQ(user.uid, nobody->pw_uid);
        EXPECT_EQ(user.home, nobodyHome);
        EXPECT_EQ(user.groups, std::vector<gid_t>{nobody->pw_gid});
        const PlatformLayout layout = DetectLayout("", user);
        EXPECT_EQ(layout.userConfigDir, nobodyHome + "/.config");  // root's environment is not used
    }
}

// Scripted answers are taken only by a test build, only from a file that root alone
// can change, and only when root started the program itself.
TEST(VelmoraPlatform, TestScriptIsHonouredOnlyFromRootsOwnFile) {
#ifndef VELMORA_TEST_HOOKS
    ScopedEnv env;
    TempDir dir;
    WriteFileBytes(dir.File("script"), "answer=OK\n");
    env.Set("VELMORA_TEST_SCRIPT", dir.File("script").c_str());
    EXPECT_FALSE(LoadTestScript().active);
#else
    KALVERO_REQUIRE(::getuid() == 0, "the script is only read by a root process");
    TempDir dir;
    const std::string script = dir.File("script");
    WriteFileBytes(script, "root=/tmp/r\nanswer=OK\nanswer=CANCEL\nlog=/tmp/l\nrestart=ok\n");
    ASSERT_EQ(::chmod(script.c_str(), 0644), 0);
    ScopedEnv env;
    env.Set("PKEXEC_UID", nullptr);
    env.Set("SUDO_UID", nullptr);
    env.Set("VELMORA_TEST_SCRIPT", script.c_str());
    const TestScript loaded = LoadTestScript();
    ASSERT_TRUE(loaded.active);
    EXPECT_EQ(loaded.root, "/tmp/r");
    EXPECT_EQ(loaded.answers, (std::vector<int>{IDOK, IDCANCEL}));
    EXPECT_EQ(loaded.log, "/tmp/l");
    EXPECT_TRUE(loaded.restartSucceeds);

    env.Set("SUDO_UID", "1000");
    EXPECT_FALSE(LoadTestScript().active);
    env.Set("SUDO_UID", nullptr);
    env.Set("PKEXEC_UID", "1000");
    EXPECT_FALSE(LoadTestScript().active);
    env.Set("PKEXEC_UID", nullptr);

    ASSERT_EQ(::chmod(script.c_str(), 0666), 0);
    EXPECT_FALSE(LoadTestScript().active);
    ASSERT_EQ(::chmod(script.c_str(), 0600), 0);
    ASSERT_EQ(::chown(script.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(LoadTestScript().active);
    ASSERT_EQ(::chown(script.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    EXPECT_FALSE(LoadTestScript().active);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0700), 0);
    std::filesystem::create_symlink(script, dir.File("link"));
    env.Set("VELMORA_TEST_SCRIPT", dir.File("link").c_str());
    EXPECT_FALSE(LoadTestScript().active);
    env.Set("VELMORA_TEST_SCRIPT", "script");
    EXPECT_FALSE(LoadTestScript().active);
    env.Set("VELMORA_TEST_SCRIPT", script.c_str());
    EXPECT_TRUE(LoadTestScript().active);
#endif
}

TEST(VelmoraPlatform, UserFoldersAreWorkedOnWithTheUsersRights) {
    KALVERO_REQUIRE(::geteuid() == 0, "only root can take another user's file rights");
    ProcessGroupsAs rootGroups({0, 4});
    InvokingUser user;
    user.uid = 65534;
    user.gid = 65534;
    user.groups = {65534, 100};
    user.home = "/nonexistent";
    user.raised = true;
    user.found = true;
    TempDir rootsOwn;  // mode 0700, root's
    WriteFileBytes(rootsOwn.File("file"), "x");
    LinuxPlatform platform(PlatformLayout{}, user, TestScript{});
    ASSERT_TRUE(platform.EnterUserFolders());
    EXPECT_EQ(::setfsuid(static_cast<uid_t>(-1)), 65534);
    EXPECT_EQ(::setfsgid(static_cast<gid_t>(-1)), 65534);
    EXPECT_EQ(Groups(), (std::vector<gid_t>{100, 65534}));  // root's groups are not kept
    const int fd = ::open(rootsOwn.File("file").c_str(), O_RDONLY);
    const int error = errno;
    if (fd >= 0) ::close(fd);
    platform.LeaveUserFolders();
    EXPECT_LT(fd, 0);
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(::setfsuid(static_cast<uid_t>(-1)), 0);
    EXPECT_EQ(::setfsgid(static_cast<gid_t>(-1)), 0);
    EXPECT_EQ(Groups(), (std::vector<gid_t>{0, 4}));

    // Not raised: nothing changes.
    user.raised = false;
    LinuxPlatform own(PlatformLayout{}, user, TestScript{});
    ASSERT_TRUE(own.EnterUserFolders());
    EXPECT_EQ(::setfsuid(static_cast<uid_t>(-1)), 0);
    own.LeaveUserFolders();
}

// Velmora raised for a user (as through sudo or pkexec) while root holds only group 0:
// the real layout and the real change of rights under the pass, message boxes scripted.
class VelmoraRaisedForUser : public ::testing::Test {
protected:
    static constexpr uid_t kUser = 65534;
    static constexpr gid_t kGroup = 65534;

    void SetUp() override {
        KALVERO_REQUIRE(::geteuid() == 0, "needs root to act for another user");
        ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
        user.uid = kUser;
        user.gid = kGroup;
        user.groups = {kGroup};
        user.home = tmp.File("home");
        user.raised = true;
        user.found = true;
        Folder(user.home, kUser, 0755);
    }

    // A folder with owner root or the user, group root, and the mode given.
    static void Folder(const std::string& path, uid_t owner, mode_t mode) {
        std::filesystem::create_directories(path);
        ASSERT_EQ(::chown(path.c_str(), owner, 0), 0);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    }

    // Runs the pass for "Kalvero/NULL", confirmed, and answers the exit code.
    int Run(FakePlatform* shown) {
        LinuxPlatform real(DetectLayout(tmp.File("system"), user), user, TestScript{});
        shown->layout = real.Layout();
        test::WriteRecord(shown->layout);
        shown->enterUser = [&real] { return real.EnterUserFolders(); };
        shown->leaveUser = [&real] { real.LeaveUserFolders(); };
        shown->answers = {IDOK};
        Uninstaller uninstaller(*shown);
        return uninstaller.Run(QStringLiteral("Kalvero/NULL"));
    }

    TempDir tmp;
    InvokingUser user;
    ProcessGroupsAs rootGroups{{0}};
};

// A desktop folder that root's group may write, named in the user's own user-dirs.dirs:
// the user cannot remove root's file there, so Velmora must not either.
TEST_F(VelmoraRaisedForUser, ShortcutIsRemovedOnlyWhereTheUserMayRemoveIt) {
    struct Case {
        uid_t folderOwner;
        mode_t folderMode;
        int exit;
        bool survives;
    };
    const Case cases[] = {
        {0, 0775, kExitError, true},      // root's folder, writable by group root
        {kUser, 0755, kExitDone, false},  // the user's own folder
    };
    for (const Case& c : cases) {
        const std::string desktop = tmp.File("desk" + std::to_string(c.folderOwner));
        Folder(desktop, c.folderOwner, c.folderMode);
        WriteFileBytes(desktop + "/Kalvero.desktop", "[Desktop Entry]\n");
        Folder(user.home + "/.config", kUser, 0755);
        WriteFileBytes(user.home + "/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + desktop + "\"\n");

        FakePlatform platform(tmp.File("fake"));
        EXPECT_EQ(Run(&platform), c.exit) << desktop;
        EXPECT_EQ(platform.layout.desktopDir, desktop);
        EXPECT_EQ(FileExists(desktop + "/Kalvero.desktop"), c.survives) << desktop;
        if (c.survives) {
            ASSERT_EQ(platform.shown.size(), 2u);
            EXPECT_EQ(platform.shown[1].text, QStringLiteral("Erreur.\nRaccourcis."));
        }
        EXPECT_EQ(Groups(), std::vector<gid_t>{0});  // root's own groups are back
        EXPECT_EQ(::setfsuid(static_cast<uid_t>(-1)), 0);
    }
}

// ~/.config is a link to another user's configuration: Velmora reads it as the user,
// who cannot, so that user's settings name no folder and its key there stays.
TEST_F(VelmoraRaisedForUser, ConfigurationLinkedToAnotherUsersFolderIsNotRead) {
    const std::string others = tmp.File("others-config"), elsewhere = tmp.File("elsewhere");
    Folder(others, 0, 0700);
    Folder(elsewhere, kUser, 0755);  // the user could remove what is here
    WriteFileBytes(others + "/user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + elsewhere + "\"\n");
    Folder(others + "/Kalvero", 0, 0777);
    WriteFileBytes(others + "/Kalvero/Value", "1");
    WriteFileBytes(elsewhere + "/Kalvero.desktop", "[Desktop Entry]\n");
    std::filesystem::create_directory_symlink(others, user.home + "/.config");

    FakePlatform platform(tmp.File("fake"));
    EXPECT_EQ(Run(&platform), kExitDone);
    EXPECT_EQ(platform.layout.desktopDir, user.home + "/Desktop");
    EXPECT_TRUE(FileExists(elsewhere + "/Kalvero.desktop"));
    EXPECT_TRUE(FileExists(others + "/Kalvero/Value"));
}

// The package manager is asked which package holds a file: only an exact path counts,
// and the architecture qualifier is not part of the name.
TEST(VelmoraPlatform, ThePackageManagerNamesThePackageThatHoldsAFile) {
    KALVERO_REQUIRE(::access("/usr/bin/dpkg-query", X_OK) == 0, "dpkg-query is not installed");
    LinuxPlatform platform(PlatformLayout{}, InvokingUser{}, TestScript{});
    EXPECT_EQ(platform.PackageOwning("/usr/bin/dpkg-query"), "dpkg");
    EXPECT_EQ(platform.PackageOwning("/usr/bin/dpkg-quer*"), "");  // a pattern names no file
    EXPECT_EQ(platform.PackageOwning("/nowhere/Kalvero"), "");
    // Below a stand-in root without a package database nothing is anyone's.
    TempDir root;
    PlatformLayout layout;
    layout.systemRoot = root.path();
    LinuxPlatform scratch(layout, InvokingUser{}, TestScript{});
    EXPECT_EQ(scratch.PackageOwning("/usr/bin/dpkg-query"), "");
}

TEST(VelmoraPlatform, ProcessNamesSkipThisProcessButSeeOthers) {
    // Other tests of this program may run at the same time, under the same program file:
    // the check runs in a copy of the program that nothing else runs.
    if (std::getenv("KALVERO_PROCESS_NAMES_COPY") == nullptr) {
        TempDir dir;
        const std::string copy = dir.File("process-names-probe");
        std::filesystem::copy_file("/proc/self/exe", copy);
        std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
        ::setenv("KALVERO_PROCESS_NAMES_COPY", "1", 1);
        const kalvero::test::RunResult run = kalvero::test::RunProgram(
            {copy, "--gtest_filter=VelmoraPlatform.ProcessNamesSkipThisProcessButSeeOthers"});
        ::unsetenv("KALVERO_PROCESS_NAMES_COPY");
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        return;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/bin/sleep", "velmora-probe-Kalvero", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    std::vector<QString> names;
    for (int tries = 0; tries < 200 && !Contains(names, QStringLiteral("velmora-probe-Kalvero")); ++tries) {
        ::usleep(10000);  // the child may not have exec'd yet
        names = ProcessNames();
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(Contains(names, QStringLiteral("velmora-probe-Kalvero")));
    EXPECT_TRUE(Contains(names, QStringLiteral("sleep")));  // its comm

    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    for (const QString& name : names) {
        EXPECT_FALSE(name == QString::fromLocal8Bit(self)) << "own program listed";
    }
}

TEST(VelmoraPlatform, WindowTitlesOfAnX11Display) {
    KALVERO_REQUIRE(::access("/usr/bin/Xvfb", X_OK) == 0, "Xvfb is not installed");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t server = ::fork();
    if (server == 0) {
        ::close(ready[0]);
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 2);
        const std::string fd = std::to_string(ready[1]);
        ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                "320x240x24", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ready[1]);
    struct Stop {
        pid_t pid;
        ~Stop() {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    } stop{server};
    // Xvfb writes the display number and a line break once it accepts clients.
    std::string number;
    char c = 0;
    while (::read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(ready[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    const std::string display = ":" + number;

    ScopedEnv env;
    env.Set("DISPLAY", display.c_str());
    Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr) << display;
    const Window root = DefaultRootWindow(x);
    const Window mapped = XCreateSimpleWindow(x, root, 0, 0, 10, 10, 0, 0, 0);
    XStoreName(x, mapped, "Fichiers - /opt/Kalvero");
    XMapWindow(x, mapped);
    // Not mapped, titled only through _NET_WM_NAME in UTF-8.
    const Window hidden = XCreateSimpleWindow(x, root, 0, 0, 10, 10, 0, 0, 0);
    const char utf8[] =
        "Sp\xC3\xA9"
        "cial Kalvero";
    XChangeProperty(x, hidden, XInternAtom(x, "_NET_WM_NAME", False), XInternAtom(x, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(utf8), sizeof utf8 - 1);
    const std::string longTitle = std::string(300, 'x');
    const Window longOne = XCreateSimpleWindow(x, root, 0, 0, 10, 10, 0, 0, 0);
    XStoreName(x, longOne, longTitle.c_str());
    XSync(x, False);

    EXPECT_TRUE(X11DisplayReachable());
    const std::vector<QString> titles = X11WindowTitles();
    EXPECT_TRUE(Contains(titles, QStringLiteral("Fichiers - /opt/Kalvero")));
    EXPECT_TRUE(Contains(titles, QString::fromUtf8(utf8)));
    EXPECT_TRUE(Contains(titles, QString(254, QLatin1Char('x'))));

    XCloseDisplay(x);
}

}  // namespace
}  // namespace velmora
