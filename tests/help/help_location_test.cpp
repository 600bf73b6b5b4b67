// The help location: its form, its parts, its 260-character bound, and where the help
// window goes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ui/help/help_location.h"

namespace kalvero {
namespace {

// Checks how the help location is built from the program folder, how it is split again, and where
// the help window is placed. FormatHelpLocation puts the folder in front of a fixed suffix, whose
// length this constant holds, and ParseHelpLocation takes such a string apart into file, topic and
// window. The folder normally comes from the global programFilesFolder, which
// ReadProgramFilesFolder sets.
constexpr std::size_t kSuffixLength = std::strlen("/Kalvero/Kalvero.qch::/MainHeader.html>MainWnd");

TEST(HelpLocation, FormatsTheFolderIntoTheFixedForm) {
    char buffer[MAX_PATH];
    ASSERT_TRUE(FormatHelpLocation(buffer, "/opt"));
    EXPECT_STREQ(buffer, "/opt/Kalvero/Kalvero.qch::/MainHeader.html>MainWnd");
}

// Overwrites the global first, so that a call that did nothing would be noticed. The successful
// read also puts the starting value back for later tests.
TEST(HelpLocation, TheDefaultFolderIsTheInstallPrefix) {
    const std::string start = programFilesFolder;
    programFilesFolder = "/elsewhere";
    EXPECT_TRUE(ReadProgramFilesFolder());
    EXPECT_EQ(programFilesFolder, start);
    EXPECT_FALSE(programFilesFolder.empty());
    char buffer[MAX_PATH];
    ASSERT_TRUE(FormatHelpLocation(buffer, programFilesFolder));
    EXPECT_EQ(std::string(buffer), programFilesFolder + "/Kalvero/Kalvero.qch::/MainHeader.html>MainWnd");
}

// The buffer sits between two guard areas; nothing may be written outside it.
struct Guarded {
    char before[32];
    char buffer[MAX_PATH];
    char after[32];
};

TEST(HelpLocation, NeverWritesPastItsBufferAndRefusesWhatDoesNotFit) {
    // The suffix has 46 characters, so with a MAX_PATH of 260 the longest folder that fits has
    // 213: 213 + 46 is 259, plus the terminator. A folder of 214 is refused.
    const struct {
        std::size_t folderLength;
        bool fits;
    } cases[] = {
        {1, true},
        {MAX_PATH - 1 - kSuffixLength, true},  // 259 characters and the terminator
        {MAX_PATH - kSuffixLength, false},     // one character too many
        {MAX_PATH, false},
        {100000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folderLength);
        Guarded g;
        std::memset(&g, 0x5A, sizeof g);
        const std::string folder(c.folderLength, 'f');
        EXPECT_EQ(FormatHelpLocation(g.buffer, folder), c.fits);
        for (char ch : g.before) ASSERT_EQ(ch, 0x5A);
        for (char ch : g.after) ASSERT_EQ(ch, 0x5A);
        if (c.fits) {
            EXPECT_EQ(std::strlen(g.buffer), c.folderLength + kSuffixLength);
            EXPECT_EQ(std::string(g.buffer).substr(0, c.folderLength), folder);
        } else {
            // Refused rather than cut: a cut path could name some other file.
            EXPECT_STREQ(g.buffer, "");
        }
    }
}

TEST(HelpLocation, RefusesAFolderWithAnEmbeddedNul) {
    char buffer[MAX_PATH];
    // The explicit length of 15 keeps the NUL and what follows it in the string. Formatted as a C
    // string, the folder would silently shrink to "/opt".
    EXPECT_FALSE(FormatHelpLocation(buffer, std::string("/opt\0/elsewhere", 15)));
    EXPECT_STREQ(buffer, "");
}

TEST(HelpLocation, SplitsIntoFileTopicAndWindow) {
    // A folder may itself contain "::" or ">", so the file part ends at the last "::" and the
    // window name is sought after that. A missing window name is accepted and left empty, but a
    // missing file or topic is not.
    const struct {
        const char* location;
        bool ok;
        const char* file;
        const char* topic;
        const char* window;
    } cases[] = {
        {"/opt/Kalvero/Kalvero.qch::/MainHeader.html>MainWnd", true, "/opt/Kalvero/Kalvero.qch",
         "/MainHeader.html", "MainWnd"},
        {"/a::b/Kalvero/Kalvero.qch::/MainHeader.html>MainWnd", true, "/a::b/Kalvero/Kalvero.qch",
         "/MainHeader.html", "MainWnd"},
        {"/a>b/Kalvero.qch::/MainHeader.html>MainWnd", true, "/a>b/Kalvero.qch", "/MainHeader.html",
         "MainWnd"},
        {"/x/Kalvero.qch::/cues.html", true, "/x/Kalvero.qch", "/cues.html", ""},
        {"/x/Kalvero.qch", false, "", "", ""},
        {"::/MainHeader.html>MainWnd", false, "", "/MainHeader.html", "MainWnd"},
        {"", false, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        HelpLocation parts;
        EXPECT_EQ(ParseHelpLocation(c.location, &parts), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(parts.file.toStdString(), c.file);
        EXPECT_EQ(parts.topic.toStdString(), c.topic);
        EXPECT_EQ(parts.window.toStdString(), c.window);
    }
    EXPECT_FALSE(ParseHelpLocation(nullptr, nullptr));
}

TEST(HelpLocation, CentresTheHelpWindowWithTruncatingDivisionAndNoClamping) {
    // The offset is half the difference in size, taken from the window's corner. In the first row
    // (1184 - 400) / 2 is 392 and 100 - 392 gives -292; (464 - 300) / 2 is 82 and 100 - 82 gives
    // 18.
    const struct {
        int x, y, width, height;
        QRect expected;
    } cases[] = {
        {100, 100, 400, 300, QRect(-292, 18, 1184, 464)},  // the worked example
        {0, 0, 401, 301, QRect(-391, -81, 1184, 464)},     // 783 / 2 and 163 / 2 truncate
        {0, 0, 1501, 601, QRect(158, 68, 1184, 464)},      // -317 / 2 is -158, not -159
        {-2000, -900, 200, 100, QRect(-2492, -1082, 1184, 464)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.width << "x" << c.height);
        // The last two arguments are the right and bottom edges, not a size, so right minus left
        // is exactly the width.
        EXPECT_EQ(HelpWindowRect(c.x, c.y, c.x + c.width, c.y + c.height), c.expected);
    }
}

}  // namespace
}  // namespace kalvero
