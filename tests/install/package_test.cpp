// The Debian package (made once per test run by the fixture KalveroPackage.Make):
// lintian finds nothing but the folder below /opt, and no missing hardening of the
// programs at any level; its programs are stripped, with their symbols in the debug
// package; kvo and Kalvero are on the PATH and the manual pages name their files; it
// depends on what the help engine loads at run time; once dpkg has installed it, the
// installation's record matches the files, the manual opens through the help engine,
// and Velmora leaves the package to dpkg.
#include <unistd.h>

#include <gmock/gmock.h>
#include <QHelpEngineCore>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <filesystem>
#include <sstream>

#include "test_support.h"

namespace {

using kalvero::test::ListFolder;
using kalvero::test::ReadFileBytes;
using kalvero::test::RunProgram;
using kalvero::test::RunResult;
using kalvero::test::TempDir;

// The package names of a Depends field, alternatives included, without versions.
std::vector<std::string> PackageNames(const std::string& depends) {
    std::vector<std::string> names;
    std::string item;
    std::istringstream in(depends);
    while (std::getline(in, item, ',')) {
        std::istringstream alternatives(item);
        std::string alternative;
        while (std::getline(alternatives, alternative, '|')) {
            std::istringstream words(alternative);
            std::string name;
            if (words >> name) names.push_back(name);
        }
    }
    return names;
}

// The package and its debug symbol package, as the fixture made them.
class KalveroPackage : public ::testing::Test {
protected:
    void SetUp() override {
        KALVERO_REQUIRE(
            ::access("/usr/bin/dpkg-deb", X_OK) == 0 && ::access("/usr/bin/dpkg-shlibdeps", X_OK) == 0,
            "dpkg-dev is not installed");
        const std::string out = KALVERO_PACKAGE_DIR "/out";
        ASSERT_TRUE(kalvero::test::FileExists(out)) << "run with the fixture test KalveroPackage.Make";
        for (const std::string& name : ListFolder(out)) {
            if (name.ends_with(".deb")) package = out + "/" + name;
            if (name.ends_with(".ddeb")) debugPackage = out + "/" + name;
        }
        const std::string log = ReadFileBytes(KALVERO_PACKAGE_DIR "/cpack.log");
        ASSERT_FALSE(package.empty()) << log;
        ASSERT_FALSE(debugPackage.empty()) << log;
    }

    // Installs the package with dpkg into a root of the test's own (its dependencies are
    // this machine's).
    void InstallInto(const std::string& root) {
        std::filesystem::create_directories(root + "/var/lib/dpkg/info");
        std::filesystem::create_directories(root + "/var/lib/dpkg/updates");
        kalvero::test::WriteFileBytes(root + "/var/lib/dpkg/status", "");
        const RunResult installed =
            RunProgram({"/usr/bin/dpkg", "--root=" + root, "--force-depends", "--install", package});
        ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
    }

    std::string package, debugPackage;
};

// The installed programs, below the package's root.
const char* const kPrograms[] = {KALVERO_INSTALL_PREFIX "/Kalvero/Kalvero",
                                 KALVERO_INSTALL_PREFIX "/Kalvero/Velmora",
                                 KALVERO_INSTALL_PREFIX "/bin/kvo"};

TEST_F(KalveroPackage, LintianFindsNothingButTheInstallationUnderOpt) {
    KALVERO_REQUIRE(::access("/usr/bin/lintian", X_OK) == 0, "lintian is not installed");
    // Errors and warnings; the programs' folder below /opt is the one finding allowed.
    for (const std::string& deb : {package, debugPackage}) {
        const RunResult r =
            RunProgram({"/usr/bin/lintian", "--no-cfg", "--fail-on", "none", "--display-info", deb});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> findings;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            const bool serious = line.starts_with("E: ") || line.starts_with("W: ");
            // The programs' hardening is checked at every level lintian reports it, in
            // the builds that carry it (not the sanitizers' debug build).
            const bool hardening = KALVERO_HARDENED && line.find(": hardening-") != std::string::npos;
            if ((serious && line.find(": dir-or-file-in-opt ") == std::string::npos) || hardening) {
                findings.push_back(line);
            }
        }
        EXPECT_TRUE(findings.empty()) << deb << "\n" << r.out;
    }
}

TEST_F(KalveroPackage, ProgramsAreStrippedAndTheirSymbolsAreInTheDebugPackage) {
    TempDir tree;
    ASSERT_EQ(RunProgram({"/usr/bin/dpkg-deb", "--extract", package, tree.path()}).exitCode, 0);
    const RunResult ids = RunProgram({"/usr/bin/dpkg-deb", "--field", debugPackage, "Build-Ids"});
    ASSERT_EQ(ids.exitCode, 0) << ids.err;
    const RunResult contents = RunProgram({"/usr/bin/dpkg-deb", "--contents", debugPackage});
    ASSERT_EQ(contents.exitCode, 0) << contents.err;
    TempDir debugTree;
    ASSERT_EQ(RunProgram({"/usr/bin/dpkg-deb", "--extract", debugPackage, debugTree.path()}).exitCode, 0);
    for (const char* program : kPrograms) {
        const RunResult kind = RunProgram({"/usr/bin/file", "-b", tree.path() + program});
        EXPECT_NE(kind.out.find(", stripped"), std::string::npos) << program << ": " << kind.out;
        const RunResult notes =
            RunProgram({"/usr/bin/env", "LC_ALL=C", "/usr/bin/readelf", "-n", tree.path() + program});
        const std::size_t at = notes.out.find("Build ID: ");
        ASSERT_NE(at, std::string::npos) << program;
        const std::string id = notes.out.substr(at + 10, 40);
        EXPECT_NE(ids.out.find(id), std::string::npos) << program;
        EXPECT_NE(
            contents.out.find("./usr/lib/debug/.build-id/" + id.substr(0, 2) + "/" + id.substr(2) + ".debug"),
            std::string::npos)
            << program;
        // Not an empty shell: the debug file holds the program's debug information.
        const std::string debugFile =
            debugTree.path() + "/usr/lib/debug/.build-id/" + id.substr(0, 2) + "/" + id.substr(2) + ".debug";
        const RunResult sections =
            RunProgram({"/usr/bin/env", "LC_ALL=C", "/usr/bin/readelf", "-S", "-W", debugFile});
        EXPECT_NE(sections.out.find(" .debug_info "), std::string::npos) << program << sections.err;
    }
}

TEST_F(KalveroPackage, KvoIsOnThePathAndTheManualPagesNameTheirFiles) {
    const RunResult contents = RunProgram({"/usr/bin/dpkg-deb", "--contents", package});
    ASSERT_EQ(contents.exitCode, 0) << contents.err;
    EXPECT_NE(contents.out.find(" ./usr/bin/kvo -> " KALVERO_INSTALL_PREFIX "/bin/kvo\n"), std::string::npos)
        << contents.out;
    EXPECT_NE(contents.out.find(" ./usr/bin/Kalvero -> " KALVERO_INSTALL_PREFIX "/Kalvero/Kalvero\n"),
              std::string::npos)
        << contents.out;
    TempDir tree;
    ASSERT_EQ(RunProgram({"/usr/bin/dpkg-deb", "--extract", package, tree.path()}).exitCode, 0);
    for (const char* page : {"Kalvero.1.gz", "kvo.1.gz", "Velmora.1.gz"}) {
        const RunResult text = RunProgram({"/usr/bin/zcat", tree.path() + "/usr/share/man/man1/" + page});
        ASSERT_EQ(text.exitCode, 0) << page;
        EXPECT_NE(text.out.find("\n.SH FILES\n"), std::string::npos) << page;
    }
}

TEST_F(KalveroPackage, DependsOnTheHelpDriverAndOnceInstalledMatchesItsRecordAndOpensItsManual) {
    KALVERO_REQUIRE(::geteuid() == 0, "dpkg installs into a scratch root only as root");
    TempDir tmp;

    // The help engine keeps its index in SQLite through a driver that Qt loads by name,
    // so no library dependency brings it: the package names the one holding it here.
    const RunResult depends = RunProgram({"/usr/bin/dpkg-deb", "-f", package, "Depends"});
    ASSERT_EQ(depends.exitCode, 0) << depends.err;
    const std::vector<std::string> names = PackageNames(depends.out);
    const std::string driver =
        QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/sqldrivers/libqsqlite.so";
    const RunResult owner = RunProgram({"/usr/bin/dpkg", "-S", driver});
    ASSERT_EQ(owner.exitCode, 0) << owner.err;
    const std::string driverPackage = owner.out.substr(0, owner.out.find_first_of(":,"));
    EXPECT_EQ(driverPackage, "libqt6sql6-sqlite");
    EXPECT_THAT(names, ::testing::Contains(driverPackage)) << depends.out;

    // Installed by dpkg into a root of the test's own, the manual opens at the main topic.
    const std::string root = tmp.File("root");
    InstallInto(root);
    if (HasFatalFailure()) return;

    // The installation's record holds the digests of the files as dpkg wrote them, the
    // stripped kvo among them, so that Velmora recognises each as the installation's.
    const std::string listing = ReadFileBytes(root + "/var/lib/velmora/Kalvero/Files");
    std::istringstream lines(listing);
    int listed = 0;
    for (std::string line; std::getline(lines, line); ++listed) {
        const std::string path = line.substr(66);
        const RunResult sum = RunProgram({"/usr/bin/sha256sum", root + path});
        ASSERT_EQ(sum.exitCode, 0) << path;
        EXPECT_EQ(sum.out.substr(0, 64), line.substr(0, 64)) << path;
    }
    EXPECT_EQ(listed, 9) << listing;
    for (const char* page : {"Kalvero.1.gz", "kvo.1.gz", "Velmora.1.gz"}) {
        EXPECT_TRUE(kalvero::test::FileExists(root + "/usr/share/man/man1/" + page)) << page;
    }

    const QString manual = QString::fromStdString(root + KALVERO_INSTALL_PREFIX "/Kalvero/Kalvero.qch");
    const QString nameSpace = QHelpEngineCore::namespaceName(manual);
    ASSERT_FALSE(nameSpace.isEmpty()) << manual.toStdString();
    QTemporaryDir collection;
    ASSERT_TRUE(collection.isValid());
    QHelpEngineCore engine(collection.filePath(QStringLiteral("manual.qhc")));
    engine.setReadOnly(false);
    ASSERT_TRUE(engine.setupData()) << engine.error().toStdString();
    ASSERT_TRUE(engine.registerDocumentation(manual)) << engine.error().toStdString();
    const QUrl topic =
        engine.findFile(QUrl(QStringLiteral("qthelp://%1/kalvero/MainHeader.html").arg(nameSpace)));
    ASSERT_TRUE(topic.isValid());
    EXPECT_TRUE(QString::fromUtf8(engine.fileData(topic)).contains(QStringLiteral("Kalvero Manual")));
}

// Velmora, started for the package's installation, says it is the package manager's
// and removes nothing: dpkg still knows every file. dpkg then removes it all.
TEST_F(KalveroPackage, VelmoraLeavesThePackageToThePackageManager) {
    KALVERO_REQUIRE(::geteuid() == 0, "dpkg installs into a scratch root only as root");
#ifndef VELMORA_TEST_HOOKS
    KALVERO_REQUIRE(false, "Velmora was built without test hooks (KALVERO_VELMORA_TEST_HOOKS=OFF)");
#else
    TempDir tmp;
    const std::string root = tmp.File("root");
    InstallInto(root);
    if (HasFatalFailure()) return;

    const std::string script = tmp.File("script"), log = tmp.File("log");
    kalvero::test::WriteFileBytes(script, "root=" + root + "\nanswer=OK\nlog=" + log + "\n");
    ASSERT_EQ(::chmod(script.c_str(), 0600), 0);
    std::vector<std::string> run = {"/usr/bin/env",
                                    "-u",
                                    "SUDO_UID",
                                    "-u",
                                    "PKEXEC_UID",
                                    "-u",
                                    "DISPLAY",
                                    "HOME=" + tmp.path(),
                                    "QT_QPA_PLATFORM=offscreen",
                                    "VELMORA_TEST_SCRIPT=" + script};
    // In a process namespace of its own the running check sees no Kalvero of this machine.
    if (RunProgram({"/usr/bin/unshare", "--pid", "--fork", "--mount-proc", "/bin/true"}).exitCode == 0) {
        run.insert(run.end(), {"/usr/bin/unshare", "--pid", "--fork", "--mount-proc"});
    }
    run.insert(run.end(), {root + KALVERO_INSTALL_PREFIX "/Kalvero/Velmora", "Kalvero/Kalvero"});
    const RunResult velmora = RunProgram(run);
    EXPECT_EQ(velmora.exitCode, 1) << velmora.out << velmora.err;
    EXPECT_EQ(ReadFileBytes(log),
              "information|OK|Kalvero a \xC3\xA9t\xC3\xA9 install\xC3\xA9 par le gestionnaire de paquets "
              "(paquet kalvero).\\nD\xC3\xA9sinstallez-le avec celui-ci, par exemple :\\nsudo apt remove "
              "kalvero|OK\n");

    const RunResult verify = RunProgram({"/usr/bin/dpkg", "--root=" + root, "--verify", "kalvero"});
    EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
    EXPECT_EQ(verify.out, "");
    const RunResult status =
        RunProgram({"/usr/bin/dpkg-query", "--root=" + root, "-W", "--showformat=${Status}", "kalvero"});
    EXPECT_EQ(status.out, "install ok installed");

    // Removed by the package manager, nothing of the package stays.
    const RunResult removed = RunProgram({"/usr/bin/dpkg", "--root=" + root, "--purge", "kalvero"});
    ASSERT_EQ(removed.exitCode, 0) << removed.out << removed.err;
    for (const std::string& path :
         {std::string(KALVERO_INSTALL_PREFIX "/Kalvero"), std::string("/usr/bin/kvo"),
          std::string(KALVERO_UNINSTALL_RECORD_DIR "/Kalvero"),
          std::string("/usr/share/man/man1/kvo.1.gz")}) {
        EXPECT_FALSE(kalvero::test::FileExists(root + path)) << path;
    }
#endif
}

}  // namespace
