// Show files on the desktop: once installed, the shared MIME database knows them by
// their name and by the magic text at their start, and Kalvero's menu entry is the
// program that opens them, with the file passed on. Installed with DESTDIR into a
// temporary root whose data folder is the only one xdg-mime is shown.
#include <unistd.h>

#include "test_support.h"

namespace {

using kalvero::test::ReadFileBytes;
using kalvero::test::RunProgram;
using kalvero::test::RunResult;
using kalvero::test::TempDir;
using kalvero::test::WriteFileBytes;

bool Runs(const char* tool) {
    return ::access(tool, X_OK) == 0;
}

TEST(ShowFileType, RecognisedByNameAndMagicAndOpenedByKalvero) {
    KALVERO_REQUIRE(
        Runs("/usr/bin/xdg-mime") && Runs("/usr/bin/mimetype") && Runs("/usr/bin/update-mime-database"),
        "xdg-utils, libfile-mimeinfo-perl and shared-mime-info are not installed");
    TempDir tmp;
    const std::string stage = tmp.File("stage"), data = stage + "/usr/share";
    const RunResult installed = RunProgram({"/usr/bin/env", "DESTDIR=" + stage, "KALVERO_USER_SHORTCUTS=0",
                                            KALVERO_CMAKE, "--install", KALVERO_BUILD_DIR});
    ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
    const RunResult database = RunProgram({"/usr/bin/update-mime-database", data + "/mime"});
    ASSERT_EQ(database.exitCode, 0) << database.err;

    // xdg-mime as a desktop without a session of its own answers, seeing only the root.
    const std::vector<std::string> xdgMime = {"/usr/bin/env",
                                              "-i",
                                              "PATH=/usr/bin:/bin",
                                              "HOME=" + tmp.File("home"),
                                              "XDG_CURRENT_DESKTOP=X-Generic",
                                              "XDG_DATA_HOME=" + tmp.File("home/.local/share"),
                                              "XDG_DATA_DIRS=" + data,
                                              "XDG_CONFIG_HOME=" + tmp.File("home/.config"),
                                              "XDG_CONFIG_DIRS=" + tmp.File("etc-xdg"),
                                              "/usr/bin/xdg-mime",
                                              "query"};
    auto query = [&xdgMime](const std::string& what, const std::string& argument) {
        std::vector<std::string> command = xdgMime;
        command.insert(command.end(), {what, argument});
        const RunResult r = RunProgram(command);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    };

    std::string show(548, '\0');
    show.replace(0, 12, "KALVERO_FILE");
    show.replace(32, 7, "1.0.0.1");
    std::string other = show;
    other.replace(0, 12, "KALVERO_FILX");
    const struct {
        const char* name;
        std::string bytes;
        const char* type;
    } cases[] = {
        {"Premiere.kvo", show, "application/x-kalvero-show\n"},
        {"premiere-backup", show, "application/x-kalvero-show\n"},      // by its magic text
        {"notes.kvo", "not a show\n", "application/x-kalvero-show\n"},  // by its name
        {"other.bin", other, "application/octet-stream\n"},
    };
    for (const auto& c : cases) {
        WriteFileBytes(tmp.File(c.name), c.bytes);
        EXPECT_EQ(query("filetype", tmp.File(c.name)), c.type) << c.name;
    }

    // Kalvero's menu entry opens them, with the show's path as its argument, and the type
    // has an icon of its own.
    EXPECT_EQ(query("default", "application/x-kalvero-show"), "Kalvero.desktop\n");
    const std::string entry = ReadFileBytes(data + "/applications/Kalvero.desktop");
    EXPECT_NE(entry.find("\nExec=" KALVERO_INSTALL_PREFIX "/Kalvero/Kalvero %f\n"), std::string::npos)
        << entry;
    EXPECT_NE(entry.find("\nMimeType=application/x-kalvero-show;\n"), std::string::npos) << entry;
    if (Runs("/usr/bin/desktop-file-validate")) {
        const RunResult valid =
            RunProgram({"/usr/bin/desktop-file-validate", data + "/applications/Kalvero.desktop"});
        EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
        EXPECT_EQ(valid.out + valid.err, "");
    }
    EXPECT_NE(
        ReadFileBytes(data + "/mime/icons").find("application/x-kalvero-show:application-x-kalvero-show\n"),
        std::string::npos);
    EXPECT_TRUE(
        kalvero::test::FileExists(data + "/icons/hicolor/256x256/mimetypes/application-x-kalvero-show.png"));
}

}  // namespace
