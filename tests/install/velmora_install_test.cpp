// The installation and the installed Velmora together: install the build into a
// temporary root (DESTDIR) and home, run the installed Velmora with scripted answers,
// and find the installed copy gone.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "test_support.h"

namespace {

using kalvero::test::FileExists;
using kalvero::test::ReadFileBytes;
using kalvero::test::RunProgram;
using kalvero::test::RunResult;
using kalvero::test::TempDir;
using kalvero::test::WriteFileBytes;
namespace fs = std::filesystem;

bool UnshareWorks() {
    return ::access("/usr/bin/unshare", X_OK) == 0 &&
           RunProgram({"/usr/bin/unshare", "--pid", "--fork", "--mount-proc", "/bin/true"}).exitCode == 0;
}

TEST(VelmoraInstall, InstalledCopyIsRemovedByTheInstalledVelmora) {
    KALVERO_REQUIRE(::geteuid() == 0, "Velmora runs as root; without root it asks pkexec");
#ifndef VELMORA_TEST_HOOKS
    KALVERO_REQUIRE(false, "Velmora was built without test hooks (KALVERO_VELMORA_TEST_HOOKS=OFF)");
#else
    TempDir tmp;
    const std::string stage = tmp.File("stage"), home = tmp.File("home");
    const std::string config = home + "/.config", data = home + "/.local/share";
    const std::vector<std::string> userEnv = {"/usr/bin/env",
                                              "-u",
                                              "SUDO_UID",
                                              "-u",
                                              "PKEXEC_UID",
                                              "-u",
                                              "DISPLAY",
                                              "-u",
                                              "WAYLAND_DISPLAY",
                                              "HOME=" + home,
                                              "XDG_CONFIG_HOME=" + config,
                                              "XDG_DATA_HOME=" + data};

    std::vector<std::string> install = userEnv;
    install.insert(install.end(), {"DESTDIR=" + stage, "KALVERO_USER_SHORTCUTS=1", KALVERO_CMAKE, "--install",
                                   KALVERO_BUILD_DIR});
    const RunResult installed = RunProgram(install);
    ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;

    const std::string programDir = stage + KALVERO_INSTALL_PREFIX "/Kalvero";
    const std::string record = stage + KALVERO_UNINSTALL_RECORD_DIR "/Kalvero";
    const std::string menuEntry = data + "/applications/Kalvero.desktop";
    const std::string desktopEntry = home + "/Desktop/Kalvero.desktop";
    const std::string velmora = programDir + "/Velmora";
    for (const std::string& path :
         {programDir + "/Kalvero", velmora, stage + KALVERO_INSTALL_PREFIX "/bin/kvo",
          record + "/DisplayName", stage + "/usr/share/applications/Kalvero.desktop",
          stage + "/usr/share/polkit-1/actions/org.kalvero.velmora.policy", menuEntry, desktopEntry}) {
        EXPECT_TRUE(FileExists(path)) << path;
    }
    // kvo and Kalvero on the PATH: links in /usr/bin to the installed programs.
    const std::string commandLink = stage + "/usr/bin/kvo", programLink = stage + "/usr/bin/Kalvero";
    std::error_code noError;
    EXPECT_EQ(fs::read_symlink(commandLink, noError), fs::path(KALVERO_INSTALL_PREFIX "/bin/kvo"));
    EXPECT_EQ(fs::read_symlink(programLink, noError), fs::path(KALVERO_INSTALL_PREFIX "/Kalvero/Kalvero"));
    EXPECT_EQ(ReadFileBytes(record + "/UninstallString"),
              KALVERO_INSTALL_PREFIX "/Kalvero/Velmora Kalvero/Kalvero\n");
    // The policy asks for the password at every run: no authorisation is kept for
    // another program of the session to run Velmora with.
    const std::string policy =
        ReadFileBytes(stage + "/usr/share/polkit-1/actions/org.kalvero.velmora.policy");
    EXPECT_NE(policy.find(">" KALVERO_INSTALL_PREFIX "/Kalvero/Velmora<"), std::string::npos);
    EXPECT_NE(policy.find("<allow_active>auth_admin</allow_active>"), std::string::npos) << policy;
    EXPECT_EQ(policy.find("_keep"), std::string::npos) << policy;
    EXPECT_NE(ReadFileBytes(menuEntry).find("Exec=" KALVERO_INSTALL_PREFIX "/Kalvero/Kalvero %f\n"),
              std::string::npos);
    // The record lists the files placed outside the program folder with their digests.
    const std::vector<std::string> systemFiles = {
        KALVERO_INSTALL_PREFIX "/bin/kvo",
        "/usr/share/applications/Kalvero.desktop",
        "/usr/share/icons/hicolor/256x256/apps/kalvero.png",
        "/usr/share/icons/hicolor/256x256/mimetypes/application-x-kalvero-show.png",
        "/usr/share/mime/packages/kalvero.xml",
        "/usr/share/man/man1/Kalvero.1.gz",
        "/usr/share/man/man1/kvo.1.gz",
        "/usr/share/man/man1/Velmora.1.gz",
        "/usr/share/polkit-1/actions/org.kalvero.velmora.policy"};
    std::string listing;
    for (const std::string& path : systemFiles) {
        const RunResult sum = RunProgram({"/usr/bin/sha256sum", stage + path});
        ASSERT_EQ(sum.exitCode, 0) << path;
        listing += sum.out.substr(0, 64) + "  " + path + "\n";
    }
    EXPECT_EQ(ReadFileBytes(record + "/Files"), listing);

    // The desktop's caches, as a direct installation brings them up to date.
    const std::string mimeCache = stage + "/usr/share/mime/globs2";
    const std::string menuCache = stage + "/usr/share/applications/mimeinfo.cache";
    const bool cachesMade =
        RunProgram({"/usr/bin/update-mime-database", stage + "/usr/share/mime"}).exitCode == 0 &&
        RunProgram({"/usr/bin/update-desktop-database", stage + "/usr/share/applications"}).exitCode == 0;
    KALVERO_REQUIRE(cachesMade, "update-mime-database and update-desktop-database are not installed");
    ASSERT_NE(ReadFileBytes(mimeCache).find("application/x-kalvero-show:*.kvo"), std::string::npos);
    ASSERT_NE(ReadFileBytes(menuCache).find("application/x-kalvero-show=Kalvero.desktop"), std::string::npos);

    // What a run of Kalvero and a firewall profile would have left.
    fs::create_directories(config + "/Kalvero");
    WriteFileBytes(config + "/Kalvero/Value", "1");
    fs::create_directories(stage + "/etc/ufw/applications.d");
    WriteFileBytes(stage + "/etc/ufw/applications.d/Kalvero", "[Kalvero]\n");
    fs::create_directories(stage + "/etc/tmpfiles.d");

    // Runs the installed Velmora with one scripted answer, logging its message boxes.
    // In a process namespace of its own the running check sees no Kalvero that another
    // test or person happens to run on this machine.
    const bool ownNamespace = UnshareWorks();
    auto runVelmora = [&](const std::string& name, std::string& log) {
        const std::string script = tmp.File(name + ".script");
        log = tmp.File(name + ".log");
        WriteFileBytes(script, "root=" + stage + "\nanswer=OK\nlog=" + log + "\n");
        EXPECT_EQ(::chmod(script.c_str(), 0600), 0);
        std::vector<std::string> run = userEnv;
        run.insert(run.end(), {"QT_QPA_PLATFORM=offscreen", "VELMORA_TEST_SCRIPT=" + script});
        if (ownNamespace) run.insert(run.end(), {"/usr/bin/unshare", "--pid", "--fork", "--mount-proc"});
        run.insert(run.end(), {velmora, "Kalvero/Kalvero"});
        return RunProgram(run);
    };

    // A first run that stops with an error (the user's configuration folder holds a
    // folder, which is left whole) keeps the record with what is still to remove.
    fs::create_directories(config + "/Kalvero/Sub");
    std::string log;
    const RunResult failed = runVelmora("failed", log);
    EXPECT_EQ(failed.exitCode, 1) << failed.out << failed.err << ReadFileBytes(log);
    EXPECT_EQ(ReadFileBytes(log),
              "information|OK/Cancel|D\xC3\xA9sinstaller  Kalvero ?|OK\n"
              "error|OK|Erreur.\\nRegistre.|OK\n");
    EXPECT_TRUE(FileExists(record + "/Files"));
    for (const std::string& path : systemFiles) EXPECT_TRUE(FileExists(stage + path)) << path;
    fs::remove(config + "/Kalvero/Sub");

    // The second run removes every file on the record.
    const RunResult removed = runVelmora("second", log);
    EXPECT_EQ(removed.exitCode, 0) << removed.out << removed.err << ReadFileBytes(log);
    EXPECT_EQ(ReadFileBytes(log),
              "information|OK/Cancel|D\xC3\xA9sinstaller  Kalvero ?|OK\n"
              "information|OK|D\xC3\xA9sinstallation termin\xC3\xA9"
              "e avec succ\xC3\xA8s.|OK\n");
    for (const std::string& path :
         {programDir, record, menuEntry, desktopEntry, config + "/Kalvero",
          stage + "/etc/ufw/applications.d/Kalvero", commandLink, programLink,
          stage + KALVERO_INSTALL_PREFIX "/bin", stage + KALVERO_UNINSTALL_RECORD_DIR}) {
        EXPECT_FALSE(FileExists(path)) << path;
    }
    for (const std::string& path : systemFiles) EXPECT_FALSE(FileExists(stage + path)) << path;
    EXPECT_TRUE(kalvero::test::ListFolder(stage + "/etc/tmpfiles.d").empty());
    // The caches no longer know show files.
    EXPECT_EQ(ReadFileBytes(mimeCache).find("kalvero"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(menuCache).find("kalvero"), std::string::npos);
#endif
}

// Installed through sudo by an account whose passwd comment field is empty (as useradd
// makes them): the shortcuts go to that user's folders, as that user. The account exists
// only in a mount namespace of the test, where a copy of /etc/passwd holds it.
TEST(VelmoraInstall, ShortcutsForAnAccountWithAnEmptyComment) {
    KALVERO_REQUIRE(::geteuid() == 0, "needs root to install for another user");
    KALVERO_REQUIRE(::access("/usr/bin/unshare", X_OK) == 0 && ::access("/usr/bin/setpriv", X_OK) == 0,
                    "unshare and setpriv are not installed");
    uid_t uid = 54321;
    while (::getpwuid(uid) != nullptr) ++uid;
    const std::string id = std::to_string(uid);

    TempDir tmp;
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
    const std::string home = tmp.File("home");
    fs::create_directories(home + "/.config");
    WriteFileBytes(home + "/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
    for (const std::string& path : {home, home + "/.config", home + "/.config/user-dirs.dirs"}) {
        ASSERT_EQ(::chown(path.c_str(), uid, uid), 0);
    }
    const std::string passwd = tmp.File("passwd");
    WriteFileBytes(passwd,
                   ReadFileBytes("/etc/passwd") + "kvshow:x:" + id + ":" + id + "::" + home + ":/bin/sh\n");

    const RunResult run = RunProgram(
        {"/usr/bin/unshare", "--mount", "/bin/sh", "-c",
         "mount --bind \"$0\" /etc/passwd && getent passwd \"$1\" >/dev/null && shift && exec \"$@\"", passwd,
         id, "/usr/bin/env", "-u", "PKEXEC_UID", "SUDO_UID=" + id, "HOME=/root",
         "DESTDIR=" + tmp.File("stage"), "KALVERO_USER_SHORTCUTS=1", KALVERO_CMAKE, "--install",
         KALVERO_BUILD_DIR});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.err.find("Kalvero shortcuts"), std::string::npos) << run.err;
    for (const std::string& path : {home + "/.local/share/applications/Kalvero.desktop",
                                    home + "/Bureau/Kalvero.desktop", home + "/Bureau"}) {
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
        EXPECT_EQ(st.st_uid, uid) << path;
        EXPECT_EQ(st.st_gid, uid) << path;
    }
}

TEST(VelmoraInstall, NoDisplayIsASystemError) {
    KALVERO_REQUIRE(::geteuid() == 0, "Velmora runs as root; without root it asks pkexec");
    const RunResult run = RunProgram({"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u",
                                      "QT_QPA_PLATFORM", VELMORA_PATH, "Kalvero/Kalvero"});
    EXPECT_EQ(run.exitCode, 255);  // exit(-1)
    EXPECT_EQ(run.err, "Erreur Syst\xC3\xA8me.\n");
}

}  // namespace
