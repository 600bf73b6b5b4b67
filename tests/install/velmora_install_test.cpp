// The installation and the installed Velmora together: install the build into a
// temporary root (DESTDIR) and home, run the installed Velmora with scripted answers,
// and find the installed copy gone.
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
    EXPECT_EQ(ReadFileBytes(record + "/UninstallString"),
              KALVERO_INSTALL_PREFIX "/Kalvero/Velmora Kalvero/Kalvero\n");
    EXPECT_NE(ReadFileBytes(stage + "/usr/share/polkit-1/actions/org.kalvero.velmora.policy")
                  .find(">" KALVERO_INSTALL_PREFIX "/Kalvero/Velmora<"),
              std::string::npos);
    EXPECT_NE(ReadFileBytes(menuEntry).find("Exec=" KALVERO_INSTALL_PREFIX "/Kalvero/Kalvero\n"),
              std::string::npos);

    // What a run of Kalvero and a firewall profile would have left.
    fs::create_directories(config + "/Kalvero");
    WriteFileBytes(config + "/Kalvero/Value", "1");
    fs::create_directories(stage + "/etc/ufw/applications.d");
    WriteFileBytes(stage + "/etc/ufw/applications.d/Kalvero", "[Kalvero]\n");
    fs::create_directories(stage + "/etc/tmpfiles.d");

    const std::string script = tmp.File("script"), log = tmp.File("log");
    WriteFileBytes(script, "root=" + stage + "\nanswer=OK\nlog=" + log + "\n");
    ASSERT_EQ(::chmod(script.c_str(), 0600), 0);

    std::vector<std::string> run = userEnv;
    run.insert(run.end(), {"QT_QPA_PLATFORM=offscreen", "VELMORA_TEST_SCRIPT=" + script});
    // In a process namespace of its own the running check sees no Kalvero that another
    // test or person happens to run on this machine.
    if (UnshareWorks()) run.insert(run.end(), {"/usr/bin/unshare", "--pid", "--fork", "--mount-proc"});
    run.insert(run.end(), {velmora, "Kalvero/Kalvero"});
    const RunResult removed = RunProgram(run);
    EXPECT_EQ(removed.exitCode, 0) << removed.out << removed.err << ReadFileBytes(log);
    EXPECT_EQ(ReadFileBytes(log),
              "information|OK/Cancel|D\xC3\xA9sinstaller  Kalvero ?|OK\n"
              "information|OK|D\xC3\xA9sinstallation termin\xC3\xA9"
              "e avec succ\xC3\xA8s.|OK\n");
    for (const std::string& path : {programDir, record, menuEntry, desktopEntry, config + "/Kalvero",
                                    stage + "/etc/ufw/applications.d/Kalvero"}) {
        EXPECT_FALSE(FileExists(path)) << path;
    }
    EXPECT_TRUE(kalvero::test::ListFolder(stage + "/etc/tmpfiles.d").empty());
#endif
}

TEST(VelmoraInstall, NoDisplayIsASystemError) {
    KALVERO_REQUIRE(::geteuid() == 0, "Velmora runs as root; without root it asks pkexec");
    const RunResult run = RunProgram({"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u",
                                      "QT_QPA_PLATFORM", VELMORA_PATH, "Kalvero/Kalvero"});
    EXPECT_EQ(run.exitCode, 255);  // exit(-1)
    EXPECT_EQ(run.err, "Erreur Syst\xC3\xA8me.\n");
}

}  // namespace
