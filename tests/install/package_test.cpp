// The Debian package: it depends on what the help engine loads at run time, and the
// manual it brings opens through the help engine once dpkg has installed it.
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

TEST(KalveroPackage, DependsOnTheHelpDatabaseDriverAndItsManualOpensOnceInstalled) {
    KALVERO_REQUIRE(::geteuid() == 0, "dpkg installs into a scratch root only as root");
    KALVERO_REQUIRE(
        ::access("/usr/bin/dpkg-deb", X_OK) == 0 && ::access("/usr/bin/dpkg-shlibdeps", X_OK) == 0,
        "dpkg-dev is not installed");
    TempDir tmp;
    const RunResult made = RunProgram({KALVERO_CPACK, "-G", "DEB", "-B", tmp.File("out"), "--config",
                                       KALVERO_BUILD_DIR "/CPackConfig.cmake"});
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    std::string package;
    for (const std::string& name : ListFolder(tmp.File("out"))) {
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".deb") == 0)
            package = tmp.File("out/" + name);
    }
    ASSERT_FALSE(package.empty()) << made.out;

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

    // Installed by dpkg into a root of the test's own (its dependencies are this
    // machine's), the manual opens at the main topic.
    const std::string root = tmp.File("root");
    std::filesystem::create_directories(root + "/var/lib/dpkg/info");
    std::filesystem::create_directories(root + "/var/lib/dpkg/updates");
    kalvero::test::WriteFileBytes(root + "/var/lib/dpkg/status", "");
    const RunResult installed =
        RunProgram({"/usr/bin/dpkg", "--root=" + root, "--force-depends", "--install", package});
    ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;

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

}  // namespace
