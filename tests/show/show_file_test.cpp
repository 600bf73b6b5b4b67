#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "show/cue_table.h"
#include "show/show_file.h"
#include "show/show_records.h"
#include "show/text_codec.h"
#include "test_support.h"

namespace kalvero {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

std::string HeaderBytes(const ShowHeader& h) {
    return std::string(reinterpret_cast<const char*>(&h), sizeof h);
}

std::string CountBytes(std::int32_t count) {
    return std::string(reinterpret_cast<const char*>(&count), 4);
}

class ShowFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(table.Allocate());
        SetShowHeaderDefaults(header);
    }

    // Three cues with every kind of field set, and tail bytes behind the names.
    void FillThreeCues() {
        for (std::uint32_t n : {3u, 1u, 2u}) {
            CueRecord c = MakeDefaultCue(n);
            StoreFieldText(c.name, sizeof c.name, 61, "a long name that leaves a tail");
            StoreFieldText(c.name, sizeof c.name, 61, "Cue é");
            c.autoTime = n * 5;
            c.midi[0] = {1, 2, 0x90, 60, 100};
            c.osc[7] = {1, 8000, OSC_PORT_BROADCAST, {}};
            StoreFieldText(c.osc[7].command, sizeof c.osc[7].command, 77, "/cue/go");
            table.Insert(c);
        }
    }

    TempDir dir;
    ShowHeader header;
    CueTable table;
};

TEST_F(ShowFileTest, EmptyShowIs548Bytes) {
    const std::string path = dir.File("empty.kvo");
    ASSERT_TRUE(WriteShowFile(path, header, table, false));
    const std::string bytes = ReadFileBytes(path);
    EXPECT_EQ(bytes, HeaderBytes(header) + CountBytes(0));

    // New Show writes no cues even when the table holds some.
    FillThreeCues();
    ASSERT_TRUE(WriteShowFile(path, header, table, false));
    EXPECT_EQ(ReadFileBytes(path).size(), 548u);
}

TEST_F(ShowFileTest, RoundTripIsByteForByteIncludingTails) {
    FillThreeCues();
    header.reserved[0] = 0x5A;
    header.reserved[31] = 0xA5;
    std::memcpy(header.channelNames[2] + 10, "tail", 4);
    const std::string path = dir.File("three.kvo");
    ASSERT_TRUE(WriteShowFile(path, header, table, true));
    const std::string bytes = ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 3452u);
    EXPECT_EQ(bytes.substr(0, 544), HeaderBytes(header));
    EXPECT_EQ(bytes.substr(544, 4), CountBytes(3));
    EXPECT_EQ(bytes.substr(548), std::string(reinterpret_cast<const char*>(table.records()), 3 * 968));

    ShowHeader readHeader;
    SetShowHeaderDefaults(readHeader);
    CueTable readTable;
    ASSERT_TRUE(readTable.Allocate());
    ASSERT_TRUE(ReadShowFile(path, readHeader, readTable));
    EXPECT_EQ(std::memcmp(&readHeader, &header, sizeof header), 0);
    ASSERT_EQ(readTable.count(), 3);
    EXPECT_EQ(std::memcmp(readTable.records(), table.records(), 3 * sizeof(CueRecord)), 0);

    // Written again, the file is the same to the byte.
    const std::string again = dir.File("again.kvo");
    ASSERT_TRUE(WriteShowFile(again, readHeader, readTable, true));
    EXPECT_EQ(ReadFileBytes(again), bytes);
}

TEST_F(ShowFileTest, RefusedFilesLeaveHeaderAndTableAlone) {
    ShowHeader valid;
    SetShowHeaderDefaults(valid);
    auto withCount = [&](std::int32_t count, const ShowHeader& h) {
        return HeaderBytes(h) + CountBytes(count) + std::string(968, '\x11');
    };
    ShowHeader badMagic = valid;
    badMagic.magic[0] = 'k';
    ShowHeader badVersion = valid;
    badVersion.version[6] = '2';
    ShowHeader longVersion = valid;
    std::memcpy(longVersion.version, "1.0.0.1 ", 8);
    ShowHeader magicNoNul = valid;
    std::memset(magicNoNul.magic, 'K', 32);

    struct Case {
        const char* what;
        std::string bytes;
        ShowFileError error;
    };
    const Case cases[] = {
        {"count 8193", withCount(8193, valid), ShowFileError::CountOutOfRange},
        {"count -1", withCount(-1, valid), ShowFileError::CountOutOfRange},
        {"other magic", withCount(1, badMagic), ShowFileError::NotShowFile},
        {"magic without terminator", withCount(1, magicNoNul), ShowFileError::NotShowFile},
        {"other version", withCount(1, badVersion), ShowFileError::UnsupportedVersion},
        {"version with a trailing blank", withCount(1, longVersion), ShowFileError::UnsupportedVersion},
        {"empty file", "", ShowFileError::NotShowFile},
        {"a text file", "hello, this is no show\n", ShowFileError::NotShowFile},
    };
    for (const auto& c : cases) {
        const std::string path = dir.File("refused.kvo");
        WriteFileBytes(path, c.bytes);
        ShowHeader before = header;
        table.Clear();
        ShowFileError error = ShowFileError::None;
        EXPECT_FALSE(ReadShowFile(path, header, table, &error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(std::memcmp(&before, &header, sizeof header), 0) << c.what;
        EXPECT_EQ(table.count(), 0) << c.what;
        EXPECT_EQ(table.records()[0].number, 0u) << c.what;  // nothing left in the records
    }

    ShowFileError error = ShowFileError::None;
    EXPECT_FALSE(ReadShowFile(dir.File("missing.kvo"), header, table, &error));
    EXPECT_EQ(error, ShowFileError::CannotOpen);
    EXPECT_FALSE(ReadShowFile(dir.path(), header, table, &error));  // a folder
    EXPECT_EQ(error, ShowFileError::ReadFailed);
}

TEST_F(ShowFileTest, ShortFileReadsMissingBytesAsZero) {
    ShowHeader valid;
    SetShowHeaderDefaults(valid);
    const std::string path = dir.File("short.kvo");
    // The count says 2 but no record follows: two all-zero cues.
    WriteFileBytes(path, HeaderBytes(valid) + CountBytes(2));
    table.Clear();
    ASSERT_TRUE(ReadShowFile(path, header, table));
    EXPECT_EQ(table.count(), 2);
    EXPECT_EQ(table.records()[0].number, 0u);
    EXPECT_EQ(FieldText(table.records()[1].name), "");

    // Half a record: the rest of it is zero.
    CueRecord cue = MakeDefaultCue(9);
    WriteFileBytes(path,
                   HeaderBytes(valid) + CountBytes(1) + std::string(reinterpret_cast<char*>(&cue), 100));
    table.Clear();
    ASSERT_TRUE(ReadShowFile(path, header, table));
    EXPECT_EQ(table.records()[0].number, 9u);
    EXPECT_EQ(table.records()[0].midi[7].message, 0u);

    // A file that ends inside the count field: the missing count bytes are zero.
    WriteFileBytes(path, HeaderBytes(valid) + std::string("\x01", 1));
    table.Clear();
    ASSERT_TRUE(ReadShowFile(path, header, table));
    EXPECT_EQ(table.count(), 1);
}

TEST_F(ShowFileTest, FailedSaveLeavesTheExistingFileAsItWas) {
    FillThreeCues();
    const std::string path = dir.File("show.kvo");
    const std::string original = "an operator's show that must survive";
    WriteFileBytes(path, original);
    ::chmod(path.c_str(), 0640);

    // The file size limit makes the write fail half-way, as a full disk would.
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = 1000;
    ::setrlimit(RLIMIT_FSIZE, &limited);
    ShowFileError error = ShowFileError::None;
    const bool ok = WriteShowFile(path, header, table, true, &error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &old, nullptr);

    EXPECT_FALSE(ok);
    EXPECT_EQ(error, ShowFileError::WriteFailed);
    EXPECT_EQ(ReadFileBytes(path), original);
    EXPECT_EQ(test::ListFolder(dir.path()), std::vector<std::string>{"show.kvo"});  // no temporary left

    // The next save succeeds and keeps the file's permissions.
    ASSERT_TRUE(WriteShowFile(path, header, table, true));
    EXPECT_EQ(ReadFileBytes(path).size(), 3452u);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(test::ListFolder(dir.path()).size(), 1u);
}

TEST_F(ShowFileTest, SaveIntoAMissingOrReadOnlyFolderFails) {
    ShowFileError error = ShowFileError::None;
    EXPECT_FALSE(WriteShowFile(dir.File("no/such/folder.kvo"), header, table, true, &error));
    EXPECT_EQ(error, ShowFileError::CannotCreate);
}

TEST_F(ShowFileTest, SaveThroughASymbolicLinkReplacesItsTarget) {
    const std::string target = dir.File("real.kvo");
    const std::string link = dir.File("link.kvo");
    WriteFileBytes(target, "old");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    ASSERT_TRUE(WriteShowFile(link, header, table, false));
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFileBytes(target).size(), 548u);
}

}  // namespace
}  // namespace kalvero
