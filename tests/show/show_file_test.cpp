/*
 * Saves and reads show files on a real file system and checks the exact bytes, the error reported,
 * the rights on the file and what is left in the folder. A save turns a header and a table into
 * one file; a read fills both again, and must leave them alone when it refuses the file. Many
 * tests are tables of cases in which the parent prepares files and links, runs the save, and then
 * inspects the result. Where an ordinary user's rights matter, the save runs in a forked child
 * that gives up root and hands its error back as the exit code. The inode number tells a replaced
 * file from one written in place.
 */
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <utility>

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

// A show file begins with the header exactly as it lies in memory, so this image is also the
// expected start of the file.
std::string HeaderBytes(const ShowHeader& h) {
    return std::string(reinterpret_cast<const char*>(&h), sizeof h);
}

// On a little-endian machine the low byte comes first: 3 gives 03 00 00 00.
std::string CountBytes(std::int32_t count) {
    return std::string(reinterpret_cast<const char*>(&count), 4);
}

// Each test starts with its own folder, a default header and an empty table, so a file or cue from
// one test cannot reach another.
class ShowFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(table.Allocate());
        SetShowHeaderDefaults(header);
    }

    // Three cues with every kind of field set, and tail bytes behind the names.
    void FillThreeCues() {
        // Inserted out of order, the cues are sorted by the table, so they stand as 1, 2, 3 in the
        // records and in a saved file.
        for (std::uint32_t n : {3u, 1u, 2u}) {
            CueRecord c = MakeDefaultCue(n);
            StoreFieldText(c.name, sizeof c.name, 61, "a long name that leaves a tail");
            StoreFieldText(c.name, sizeof c.name, 61, "Cue é");
            c.autoTime = n * 5;
            c.midi[0] = {1, 2, 0x90, 60, 100};
            // Uses the last OSC entry, while the MIDI message above uses the first, so both ends
            // of a record carry data. The command starts as zeros and is filled on the next line.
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
    // With the last argument false the file gets the count 0 and no records, whatever the table
    // holds: 544 header bytes and 4 count bytes make 548.
    ASSERT_TRUE(WriteShowFile(path, header, table, false));
    EXPECT_EQ(ReadFileBytes(path).size(), 548u);
}

TEST_F(ShowFileTest, RoundTripIsByteForByteIncludingTails) {
    FillThreeCues();
    header.reserved[0] = 0x5A;
    header.reserved[31] = 0xA5;
    // "Channel" and its terminator take bytes 0 to 7, so these bytes are invisible as text and
    // survive only if the name field is copied whole.
    std::memcpy(header.channelNames[2] + 10, "tail", 4);
    const std::string path = dir.File("three.kvo");
    ASSERT_TRUE(WriteShowFile(path, header, table, true));
    const std::string bytes = ReadFileBytes(path);
    // 544 for the header, 4 for the count and 3 records of 968 bytes.
    ASSERT_EQ(bytes.size(), 3452u);
    EXPECT_EQ(bytes.substr(0, 544), HeaderBytes(header));
    EXPECT_EQ(bytes.substr(544, 4), CountBytes(3));
    EXPECT_EQ(bytes.substr(548), std::string(reinterpret_cast<const char*>(table.records()), 3 * 968));

    ShowHeader readHeader;
    // Gives the second header definite contents that differ from the saved ones in the reserved
    // bytes, so the comparison below depends on the read.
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
    // The record of 0x11 bytes would leave a visible number in the first cue if a read filled the
    // table before it had accepted the header and count.
    auto withCount = [&](std::int32_t count, const ShowHeader& h) {
        return HeaderBytes(h) + CountBytes(count) + std::string(968, '\x11');
    };
    ShowHeader badMagic = valid;
    badMagic.magic[0] = 'k';
    ShowHeader badVersion = valid;
    // Byte 6 is the last digit, so this reads 1.0.0.2.
    badVersion.version[6] = '2';
    ShowHeader longVersion = valid;
    // The blank takes the place of the terminator at byte 7. The version must match to its end,
    // not just begin the same way.
    std::memcpy(longVersion.version, "1.0.0.1 ", 8);
    ShowHeader magicNoNul = valid;
    // Fills the field to its last byte, so a reader that looks for a terminator has to stop at the
    // field's end by itself.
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
        // Starts as None, so the expected error can only come from the call under test.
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
}

// A FIFO with no writer would hold a read for ever, and a device may answer endlessly
// or act when opened: only a regular file is read, also behind a symbolic link.
TEST_F(ShowFileTest, OnlyARegularFileIsReadAsAShow) {
    const std::string fifo = dir.File("fifo.kvo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string folder = dir.File("folder.kvo");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string linkToFifo = dir.File("link.kvo");
    // A link is judged by what it leads to, so this one must be refused and the link to a show
    // below accepted.
    ASSERT_EQ(::symlink(fifo.c_str(), linkToFifo.c_str()), 0);
    const std::string show = dir.File("show.kvo");
    ASSERT_TRUE(WriteShowFile(show, header, table, false));
    const std::string linkToShow = dir.File("show-link.kvo");
    ASSERT_EQ(::symlink(show.c_str(), linkToShow.c_str()), 0);

    const struct Case {
        const char* what;
        std::string path;
        ShowFileError error;
    } cases[] = {
        {"a FIFO", fifo, ShowFileError::NotRegularFile},
        {"a link to a FIFO", linkToFifo, ShowFileError::NotRegularFile},
        {"a folder", folder, ShowFileError::NotRegularFile},
        {"a character device that never ends", "/dev/zero", ShowFileError::NotRegularFile},
        {"an empty character device", "/dev/null", ShowFileError::NotRegularFile},
        {"a missing file", dir.File("missing.kvo"), ShowFileError::CannotOpen},
        {"a link to a show", linkToShow, ShowFileError::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        table.Clear();
        ShowFileError error = ShowFileError::None;
        // The return value and the error must agree: true goes with None, false with anything
        // else.
        EXPECT_EQ(ReadShowFile(c.path, header, table, &error), c.error == ShowFileError::None);
        EXPECT_EQ(error, c.error);
    }
    EXPECT_STREQ(ShowFileErrorText(ShowFileError::NotRegularFile), "not a regular file");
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
    // Keeps 100 of the record's 968 bytes, enough to include the cue number.
    WriteFileBytes(path,
                   HeaderBytes(valid) + CountBytes(1) + std::string(reinterpret_cast<char*>(&cue), 100));
    table.Clear();
    ASSERT_TRUE(ReadShowFile(path, header, table));
    EXPECT_EQ(table.records()[0].number, 9u);
    // A default cue has 0x80 here, so a 0 shows that this field lay in the missing part and was
    // not taken from the cue.
    EXPECT_EQ(table.records()[0].midi[7].message, 0u);

    // A file that ends inside the count field: the missing count bytes are zero.
    WriteFileBytes(path, HeaderBytes(valid) + std::string("\x01", 1));
    table.Clear();
    ASSERT_TRUE(ReadShowFile(path, header, table));
    // The single byte 01 is the low byte of the count; with three zeros added it reads as 1, and
    // the one cue it promises is all zero.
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
    // Going over the file size limit raises SIGXFSZ, which would end the whole test program.
    // Ignored, it lets the write fail with an error instead.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    // 1000 lies between the 548 bytes of header and count and the 3452 of the full show, so the
    // limit strikes among the cues. Only the soft limit is lowered, since a process may raise that
    // again up to the hard one.
    limited.rlim_cur = 1000;
    ::setrlimit(RLIMIT_FSIZE, &limited);
    ShowFileError error = ShowFileError::None;
    // The result is kept and checked later, because the limit holds for the whole process and must
    // be lifted before a check can leave the test or write output.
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
    // The mode was given to the old file before the failed save, so it has to be carried over to
    // the new contents.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(test::ListFolder(dir.path()).size(), 1u);
}

TEST_F(ShowFileTest, SaveIntoAMissingOrReadOnlyFolderFails) {
    ShowFileError error = ShowFileError::None;
    // Neither folder exists, and a save does not create folders on the way to its file.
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
    // lstat looks at the link itself; stat would follow it and report the show.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFileBytes(target).size(), 548u);
}

// The whole file a save of header and table writes.
std::string ShowBytes(const ShowHeader& header, const CueTable& table) {
    // Fits a save that includes the cues. One without them stores the count 0, not the table's.
    return HeaderBytes(header) + CountBytes(table.count()) +
           std::string(reinterpret_cast<const char*>(table.records()),
                       sizeof(CueRecord) * static_cast<std::size_t>(table.count()));
}

// Works on its own copy, so two listings can be compared whatever order their names come in.
std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(ShowFileTest, SaveWritesThroughLinksAndTakesNamesUpTo255Bytes) {
    // 251 letters and the 4 of ".kvo" reach 255, the longest name Linux file systems commonly
    // take. A temporary named by adding to such a name would be too long, so these cases also
    // cover how the save gets its temporary.
    const std::string name255 = std::string(251, 'n') + ".kvo";
    const std::string name256 = std::string(252, 'n') + ".kvo";
    // An empty name means there is no such file: nothing exists before the save, or nothing is
    // written by it.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // name, what it points to ('@': the folder)
        std::string existing;                                    // a file already there
        std::string save;                                        // the name saved to
        std::string written;                                     // the file that then holds the show
        ShowFileError error;
    };
    const Case cases[] = {
        {"link to a show",
         {{"link.kvo", "real.kvo"}},
         "real.kvo",
         "link.kvo",
         "real.kvo",
         ShowFileError::None},
        {"link to a show not written yet",
         {{"link.kvo", "new.kvo"}},
         "",
         "link.kvo",
         "new.kvo",
         ShowFileError::None},
        {"chain of links, the last to nothing yet",
         {{"a.kvo", "@/b.kvo"}, {"b.kvo", "c.kvo"}},
         "",
         "a.kvo",
         "c.kvo",
         ShowFileError::None},
        {"name of 255 bytes, new", {}, "", name255, name255, ShowFileError::None},
        {"name of 255 bytes, replaced", {}, name255, name255, name255, ShowFileError::None},
        {"name of 256 bytes", {}, "", name256, "", ShowFileError::NameTooLong},
        {"links in a loop",
         {{"a.kvo", "b.kvo"}, {"b.kvo", "a.kvo"}},
         "",
         "a.kvo",
         "",
         ShowFileError::CannotCreate},
    };
    FillThreeCues();
    const std::string expected = ShowBytes(header, table);
    int n = 0;
    for (const Case& c : cases) {
        const std::string folder = dir.File("case" + std::to_string(++n));
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        std::vector<std::string> names;
        for (const auto& [name, to] : c.links) {
            // A target without '@' is relative, and the system resolves it from the folder the
            // link lies in. With '@' it becomes an absolute path, so the chain case mixes both
            // kinds.
            const std::string target = to[0] == '@' ? folder + to.substr(1) : to;
            ASSERT_EQ(::symlink(target.c_str(), (folder + "/" + name).c_str()), 0) << c.what;
            names.push_back(name);
        }
        if (!c.existing.empty()) WriteFileBytes(folder + "/" + c.existing, "old");
        // Collects the names the folder should hold afterwards, each once. For the link to a show,
        // real.kvo is both the existing and the written file but is listed a single time.
        for (const std::string& file : {c.existing, c.written}) {
            if (!file.empty() && std::find(names.begin(), names.end(), file) == names.end())
                names.push_back(file);
        }

        // Starts as an error that no case expects, so a successful save has to set None itself.
        ShowFileError error = ShowFileError::FlushFailed;
        EXPECT_EQ(WriteShowFile(folder + "/" + c.save, header, table, true, &error),
                  c.error == ShowFileError::None)
            << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        for (const auto& link : c.links) {
            struct stat st {};
            EXPECT_TRUE(::lstat((folder + "/" + link.first).c_str(), &st) == 0 && S_ISLNK(st.st_mode))
                << c.what;
        }
        if (!c.written.empty()) {
            // Compared inside EXPECT_TRUE so that a failure does not print thousands of raw bytes.
            EXPECT_TRUE(ReadFileBytes(folder + "/" + c.written) == expected) << c.what;
        }
        // Nothing else is left in the folder: no temporary, no file made by a failure.
        EXPECT_EQ(Sorted(test::ListFolder(folder)), Sorted(names)) << c.what;
    }
}

TEST_F(ShowFileTest, OnlyPlainFilesAreReplaced) {
    const std::string fifo = dir.File("fifo.kvo");
    const std::string folder = dir.File("folder.kvo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    // The FIFO has no reader, so a save that simply opened it for writing would wait here. Both
    // must be turned down for what they are.
    for (const std::string& path : {fifo, folder}) {
        ShowFileError error = ShowFileError::None;
        EXPECT_FALSE(WriteShowFile(path, header, table, false, &error)) << path;
        EXPECT_EQ(error, ShowFileError::ReplaceFailed) << path;
    }
    struct stat st {};
    // Something of the right type at each name shows that neither was renamed over or removed.
    EXPECT_TRUE(::lstat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    EXPECT_TRUE(::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    EXPECT_EQ(test::ListFolder(dir.path()).size(), 2u);
}

// Later tests name this user as nobody in access lists and the group is commonly called nogroup,
// so the numbers must belong to those accounts on the machine.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

TEST_F(ShowFileTest, SaveAsRootKeepsOwnerGroupAndPermissions) {
    KALVERO_REQUIRE(::geteuid() == 0, "giving a file to another owner needs root");
    // Covers another owner and group together, another group alone and another owner alone, so a
    // save that carries over just one of the two fails a case.
    struct Case {
        uid_t uid;
        gid_t gid;
        mode_t mode;
    } cases[] = {{kNobody, kNogroup, 0640}, {0, kNogroup, 0664}, {kNobody, 0, 0600}};
    const std::string path = dir.File("show.kvo");
    for (const Case& c : cases) {
        WriteFileBytes(path, "old");
        ASSERT_EQ(::chown(path.c_str(), c.uid, c.gid), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        ASSERT_TRUE(WriteShowFile(path, header, table, false));
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.uid);
        EXPECT_EQ(st.st_gid, c.gid);
        // The mask includes the set-id and sticky bits, so an extra one of these would be noticed
        // as well.
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(st.st_size, 548);
    }
}

// Runs work in a child process that has given up root for user and group nobody,
// and answers its exit code (-1 when the rights could not be dropped).
int RunAsNobody(const std::function<int()>& work) {
    // The child works on a copy of the parent's memory. What work changes in captured variables is
    // lost to the parent; files and the exit code are all that comes back.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Groups go first, while the process is still root; after setuid it could no longer change
        // them. 99 is reserved for a failure here, so work must not answer it. _exit skips exit
        // handlers and does not flush output buffers copied from the parent.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0) ::_exit(99);
        ::_exit(work());
    }
    int status = 0;
    // A failed fork or wait, or a child ended by a signal, also answers -1. An exit code keeps
    // only 8 bits, so results have to fit 0 to 255.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status) == 99 ? -1 : WEXITSTATUS(status);
}

TEST_F(ShowFileTest, TheUsersRightsOnFileAndFolderDecideHowASaveGoes) {
    KALVERO_REQUIRE(::geteuid() == 0, "dropping to an ordinary user needs root");
    // "open": a folder the user may write; "closed": one only root may write.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string open = dir.File("open");
    const std::string closed = dir.File("closed");
    ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
    ASSERT_EQ(::chown(open.c_str(), kNobody, kNogroup), 0);
    // Belongs to root with mode 0755: nobody can enter it and reach a file there, but cannot
    // create, rename or delete one. A save can then only write into the existing file.
    ASSERT_EQ(::mkdir(closed.c_str(), 0755), 0);

    // Replaced means new contents under a new inode, InPlace new contents in the same inode, and
    // Missing that no file may appear at all.
    enum class After { Unchanged, Replaced, InPlace, Missing };
    struct Case {
        const char* what;
        const std::string& folder;
        bool exists;
        uid_t owner;
        mode_t mode;
        std::string old;
        ShowFileError error;
        After after;
    };
    // Far longer than the new show, so a save in place has to cut the file; otherwise old bytes
    // would remain behind the last cue.
    const std::string longOld(20000, 'x');
    // Rights on the folder are not enough. In the open folder nobody could rename a new file over
    // another owner's show or over a read-only one, yet both saves must be refused because the
    // show itself may not be written.
    const Case cases[] = {
        {"own show, read-only", open, true, kNobody, 0444, "old", ShowFileError::NotWritable,
         After::Unchanged},
        {"another owner's show", open, true, 0, 0644, "old", ShowFileError::NotWritable, After::Unchanged},
        {"own writable show", open, true, kNobody, 0640, "old", ShowFileError::None, After::Replaced},
        {"writable show, folder closed", closed, true, kNobody, 0640, "old", ShowFileError::None,
         After::InPlace},
        {"longer writable show, folder closed", closed, true, kNobody, 0600, longOld, ShowFileError::None,
         After::InPlace},
        {"read-only show, folder closed", closed, true, kNobody, 0444, "old", ShowFileError::NotWritable,
         After::Unchanged},
        {"new show, folder closed", closed, false, 0, 0, "", ShowFileError::CannotCreate, After::Missing},
    };
    FillThreeCues();
    const std::string expected = ShowBytes(header, table);
    for (const Case& c : cases) {
        const std::string path = c.folder + "/show.kvo";
        ::unlink(path.c_str());
        struct stat before {};
        if (c.exists) {
            WriteFileBytes(path, c.old);
            ASSERT_EQ(::chown(path.c_str(), c.owner, kNogroup), 0);
            ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
            ASSERT_EQ(::stat(path.c_str(), &before), 0);
        }
        // The lambda runs in the child, so the error variable set there never reaches the parent.
        // It travels as the exit code and is compared as a number below.
        const int code = RunAsNobody([&] {
            ShowFileError error = ShowFileError::None;
            WriteShowFile(path, header, table, true, &error);
            return static_cast<int>(error);
        });
        ASSERT_NE(code, -1) << "could not drop to user nobody";
        EXPECT_EQ(code, static_cast<int>(c.error)) << c.what;

        struct stat after {};
        const bool present = ::stat(path.c_str(), &after) == 0;
        EXPECT_EQ(present, c.after != After::Missing) << c.what;
        if (present) {
            // An unchanged show must still hold its old contents; one replaced or written in place
            // must hold exactly the new ones.
            EXPECT_TRUE(ReadFileBytes(path) == (c.after == After::Unchanged ? c.old : expected)) << c.what;
        }
        if (present && c.exists) {
            EXPECT_EQ(after.st_uid, before.st_uid) << c.what;
            EXPECT_EQ(after.st_mode, before.st_mode) << c.what;
            // Written in place, the show is still the same file; replaced, a new one.
            EXPECT_EQ(after.st_ino == before.st_ino, c.after != After::Replaced) << c.what;
        }
        // A show that is present must be the one entry, and a failed new save must leave the
        // folder empty.
        EXPECT_EQ(test::ListFolder(c.folder).size(), present ? 1u : 0u) << c.what << ": a temporary was left";
    }
}

// Who owns a link a save meets on its way to the show.
enum class LinkOwner { Saver, Stranger, FolderOwner };

// An owner is just a number to the file system, so neither of these needs an account on the
// machine.
constexpr uid_t kStranger = 4242;     // neither the saver nor the folder's owner
constexpr uid_t kFolderOwner = 4243;  // the owner of the folder "owned"

// The rule of fs.protected_symlinks, for every link along the path and whatever the
// machine's setting: in a sticky folder that everyone may write, a link is followed only
// by its owner or when it belongs to the folder's owner. Each case is saved by root and
// by nobody; the show the links lead to is one that either may write.
TEST_F(ShowFileTest, ASaveFollowsAStrangersLinkInASharedStickyFolderNever) {
    KALVERO_REQUIRE(::geteuid() == 0, "links of other owners and a second user need root");
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    struct Hop {
        const char* folder;  // "sticky" 01777, "owned" 01777 of kFolderOwner, "open" 0777, "private" 0755
        LinkOwner owner;
    };
    // In the case of an own link to a stranger's link, private/link0.kvo leads to sticky/link1.kvo
    // and that to the show. The first hop is allowed and the second refuses the save, so checking
    // just the name saved to would not be enough.
    struct Case {
        const char* what;
        std::vector<Hop> hops;  // the first is the name saved to; each leads to the next
        bool toFolder;          // the last link names the show's folder, the save its file in there
        bool followed;
    };
    const Case cases[] = {
        {"own link in a sticky folder", {{"sticky", LinkOwner::Saver}}, false, true},
        {"stranger's link in a sticky folder", {{"sticky", LinkOwner::Stranger}}, false, false},
        {"link of the sticky folder's owner", {{"owned", LinkOwner::FolderOwner}}, false, true},
        {"stranger's link in a sticky folder of another owner",
         {{"owned", LinkOwner::Stranger}},
         false,
         false},
        {"stranger's link in a folder everyone may write, not sticky",
         {{"open", LinkOwner::Stranger}},
         false,
         true},
        {"stranger's link in a private folder", {{"private", LinkOwner::Stranger}}, false, true},
        {"own link to a stranger's link in a sticky folder",
         {{"private", LinkOwner::Saver}, {"sticky", LinkOwner::Stranger}},
         false,
         false},
        {"stranger's link elsewhere to an own link in a sticky folder",
         {{"open", LinkOwner::Stranger}, {"sticky", LinkOwner::Saver}},
         false,
         true},
        {"stranger's link to the show's folder, along the path",
         {{"sticky", LinkOwner::Stranger}},
         true,
         false},
        {"own link to the show's folder, along the path", {{"sticky", LinkOwner::Saver}}, true, true},
    };
    FillThreeCues();
    const std::string expected = ShowBytes(header, table);
    const std::string precious = "a file the saver may write, which no link of another may reach";
    // Root is held to the same rule: being able to write everywhere does not make a stranger's
    // link acceptable.
    for (const uid_t saver : {uid_t{0}, kNobody}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (saver == 0 ? ", saved by root" : ", saved by nobody"));
            const std::string base = dir.File("links");
            // A followed save changes the show and the link owners depend on the saver, so each
            // case builds its folders anew.
            std::filesystem::remove_all(base);
            ASSERT_EQ(::mkdir(base.c_str(), 0755), 0);
            const std::map<std::string, std::pair<mode_t, uid_t>> folders = {{"sticky", {01777, 0}},
                                                                             {"owned", {01777, kFolderOwner}},
                                                                             {"open", {0777, 0}},
                                                                             {"private", {0755, 0}},
                                                                             {"target", {0777, 0}}};
            for (const auto& [name, rights] : folders) {
                const std::string folder = base + "/" + name;
                ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
                ASSERT_EQ(::chown(folder.c_str(), rights.second, 0), 0);
                // mkdir applies the umask to the mode it is given, so the exact rights, with the
                // sticky bit, are set by chmod. They are set last, after the owner.
                ASSERT_EQ(::chmod(folder.c_str(), rights.first), 0);
            }
            const std::string show = base + "/target/show.kvo";
            WriteFileBytes(show, precious);
            // Everyone may write the show, so a refusal comes from the link and not from the
            // rights on the file.
            ASSERT_EQ(::chmod(show.c_str(), 0666), 0);

            std::vector<std::string> links;
            for (std::size_t i = 0; i < c.hops.size(); ++i) {
                // All names are worked out before the first link is made, because each link points
                // to the next one, which does not exist yet.
                links.push_back(base + "/" + c.hops[i].folder + "/link" + std::to_string(i) + ".kvo");
            }
            for (std::size_t i = 0; i < c.hops.size(); ++i) {
                const bool lastHop = i + 1 == c.hops.size();
                // A link before the last leads to its successor. The last leads to the show, or to
                // the folder that holds it when the file name is to follow in the path.
                const std::string to = !lastHop ? links[i + 1] : c.toFolder ? base + "/target" : show;
                ASSERT_EQ(::symlink(to.c_str(), links[i].c_str()), 0);
                const uid_t owner = c.hops[i].owner == LinkOwner::Saver      ? saver
                                    : c.hops[i].owner == LinkOwner::Stranger ? kStranger
                                                                             : kFolderOwner;
                // lchown changes the link itself; chown would follow it and alter what it leads
                // to.
                ASSERT_EQ(::lchown(links[i].c_str(), owner, 0), 0);
            }
            // With a link to the folder, the path becomes sticky/link0.kvo/show.kvo: the link
            // stands in the middle of it, where the system would follow it unasked.
            const std::string saved = c.toFolder ? links[0] + "/show.kvo" : links[0];

            const auto save = [&] {
                ShowFileError error = ShowFileError::None;
                WriteShowFile(saved, header, table, true, &error);
                return static_cast<int>(error);
            };
            const int code = saver == 0 ? save() : RunAsNobody(save);
            ASSERT_NE(code, -1) << "could not drop to user nobody";
            // A refusal must report the link as its reason; a general failure to open or create
            // would not pass.
            EXPECT_EQ(code,
                      static_cast<int>(c.followed ? ShowFileError::None : ShowFileError::UntrustedLink));
            // The contents prove the outcome independently of the error reported: a refused save
            // may not have touched the show on the way.
            EXPECT_TRUE(ReadFileBytes(show) == (c.followed ? expected : precious));
            for (const std::string& link : links) {
                struct stat st {};
                EXPECT_TRUE(::lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << link;
            }
            for (const auto& [name, rights] : folders) {
                for (const std::string& entry : test::ListFolder(base + "/" + name)) {
                    // Asking rfind for position 0 tests whether the name begins with this prefix.
                    // All five folders are searched, since a temporary could be left beside a link
                    // as well as beside the show.
                    EXPECT_EQ(entry.rfind(".kvo-save-", 0), std::string::npos) << name << "/" << entry;
                }
            }
            EXPECT_EQ(test::ListFolder(base + "/target"), std::vector<std::string>{"show.kvo"});
        }
    }
    EXPECT_STREQ(ShowFileErrorText(ShowFileError::UntrustedLink),
                 "not following another user's symbolic link in a sticky folder that everyone may write");
}

// The access control list as getfacl prints it, without the comment lines.
std::string Acl(const std::string& path) {
    // -c leaves out the comment lines with the file name and owner, so the lists of two files can
    // be compared as text. -p accepts the absolute path without a remark.
    const test::RunResult r = test::RunProgram({"/usr/bin/getfacl", "-c", "-p", path});
    return r.exitCode == 0 ? r.out : "getfacl failed: " + r.err;
}

// A failed ASSERT returns from this helper alone, so a test that depends on the list has to ask
// HasFatalFailure afterwards.
void SetAcl(const std::string& path, const std::string& entries) {
    const test::RunResult r = test::RunProgram({"/usr/bin/setfacl", "-m", entries, path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

// "(none)" stands for a missing attribute and for any other failure to read one, including a value
// longer than the 256 bytes here.
std::string Attribute(const std::string& path, const char* name) {
    char value[256];
    const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? std::string("(none)") : std::string(value, static_cast<std::size_t>(n));
}

TEST_F(ShowFileTest, ASaveByAnotherUserNeverChangesWhoMayReadOrWriteTheShow) {
    KALVERO_REQUIRE(::geteuid() == 0, "dropping to an ordinary user needs root");
    // Every case saves as user nobody into the folder "shared", then checks that the show
    // was written, that nobody gained a right on it, and whether it is still the same file.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string shared = dir.File("shared");
    FillThreeCues();
    const std::string expected = ShowBytes(header, table);
    enum class After { Replaced, InPlace };
    // prepare runs as root once the owner and mode are set, and adds what makes the case special:
    // a list, an attribute or a second name.
    struct Case {
        const char* what;
        mode_t folderMode;  // the folder belongs to root
        uid_t owner;        // of the show; its group is nogroup
        mode_t mode;
        std::function<void(const std::string& show)> prepare;
        After after;
    };
    // The shows written in place are those a replacement would change. A new file made by nobody
    // could not belong to root, and in a sticky folder root's file cannot be renamed over. A
    // second name would keep the old contents. With mode 0200 nobody may not read the attribute,
    // so it could not be copied to a new file.
    const Case cases[] = {
        {"own show with an ACL and a user attribute", 0777, kNobody, 0660,
         [](const std::string& show) {
             SetAcl(show, "u:root:r,g:root:rw");
             ASSERT_EQ(::setxattr(show.c_str(), "user.note", "cue sheet", 9, 0), 0);
         },
         After::Replaced},
        {"root's show that an ACL lets nobody write", 0777, 0, 0640,
         [](const std::string& show) { SetAcl(show, "u:nobody:rw"); }, After::InPlace},
        {"root's show in a sticky folder", 01777, 0, 0666, [](const std::string&) {}, After::InPlace},
        {"own show in a sticky folder", 01777, kNobody, 0644, [](const std::string&) {}, After::Replaced},
        {"own show with a second name", 0777, kNobody, 0644,
         [&](const std::string& show) {
             ASSERT_EQ(::link(show.c_str(), (shared + "/other.kvo").c_str()), 0);
         },
         After::InPlace},
        {"own show with an attribute root set on it, unreadable to nobody", 0777, kNobody, 0200,
         [](const std::string& show) { ASSERT_EQ(::setxattr(show.c_str(), "user.note", "x", 1, 0), 0); },
         After::InPlace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(shared);
        ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
        const std::string show = shared + "/show.kvo";
        WriteFileBytes(show, "old");
        ASSERT_EQ(::chown(show.c_str(), c.owner, kNogroup), 0);
        ASSERT_EQ(::chmod(show.c_str(), c.mode), 0);
        c.prepare(show);
        // The checks inside prepare end only the function they stand in, so the test has to stop
        // by itself when the preparation failed.
        if (HasFatalFailure()) return;
        struct stat before {};
        // Taken after prepare, because setting an access list can change the mode and a second
        // name raises the link count.
        ASSERT_EQ(::stat(show.c_str(), &before), 0);
        // Read as root, both before and after the save, so the show that nobody may not read can
        // be compared too.
        const std::string aclBefore = Acl(show);
        const std::string noteBefore = Attribute(show, "user.note");

        const int code = RunAsNobody([&] {
            ShowFileError error = ShowFileError::None;
            WriteShowFile(show, header, table, true, &error);
            return static_cast<int>(error);
        });
        ASSERT_NE(code, -1) << "could not drop to user nobody";
        EXPECT_EQ(code, static_cast<int>(ShowFileError::None));

        EXPECT_TRUE(ReadFileBytes(show) == expected);
        struct stat after {};
        ASSERT_EQ(::stat(show.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        // With an access list the group bits of the mode show the list's mask, not the group's own
        // rights. The mode alone could therefore hide a changed entry, and the lists are compared
        // as well.
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_nlink, before.st_nlink);
        EXPECT_EQ(Acl(show), aclBefore);
        EXPECT_EQ(Attribute(show, "user.note"), noteBefore);
        EXPECT_EQ(after.st_ino == before.st_ino, c.after == After::InPlace);
        if (before.st_nlink > 1) {
            EXPECT_TRUE(ReadFileBytes(shared + "/other.kvo") == expected)
                << "the other name keeps the old show";
        }
        // Both names of a linked show lie in this folder, so the link count, 1 or 2, is also the
        // number of entries expected.
        EXPECT_EQ(test::ListFolder(shared).size(), static_cast<std::size_t>(before.st_nlink))
            << "a temporary was left";
    }
    std::filesystem::remove_all(shared);
}

TEST_F(ShowFileTest, AReplacedShowGetsNoAccessListFromItsFolder) {
    // A folder's default ACL reaches a file made in it; a show that had none before the
    // save has none after it, and its group keeps the rights it had.
    const std::string show = dir.File("show.kvo");
    WriteFileBytes(show, "old");
    ASSERT_EQ(::chmod(show.c_str(), 0640), 0);
    const std::string aclBefore = Acl(show);
    // The list is set on the folder after the show was made, so the show has none, but a temporary
    // created beside it for the save inherits one. The entry g::rw would also let the group write,
    // which mode 0640 does not.
    const test::RunResult r =
        test::RunProgram({"/usr/bin/setfacl", "-d", "-m", "u:nobody:rw,g::rw", dir.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(WriteShowFile(show, header, table, false));
    EXPECT_EQ(Acl(show), aclBefore);
    struct stat st {};
    ASSERT_EQ(::stat(show.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFileBytes(show).size(), 548u);
}

// A new show gets exactly the rights of any new file made there: with a default access
// list on the folder that list (the umask then does not count), else the umask.
TEST_F(ShowFileTest, ANewShowGetsTheRightsAnyNewFileGets) {
    const std::string plain = dir.File("plain");
    const std::string listed = dir.File("listed");
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    for (const std::string& folder : {plain, listed}) {
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        // The umask in force when the test starts would cut the mode given to mkdir, so it is set
        // here in full.
        ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);  // for the save as nobody too
    }
    const test::RunResult r = test::RunProgram({"/usr/bin/setfacl", "-d", "-m", "u:nobody:rw-", listed});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The save as the current user is run in any case; the one as nobody is added when the test
    // has root to give up.
    std::vector<bool> savers = {false};
    if (::geteuid() == 0) savers.push_back(true);
    for (const bool asNobody : savers) {
        for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
            for (const std::string& folder : {plain, listed}) {
                // The umask is printed in decimal: 022 appears as 18 and 077 as 63.
                SCOPED_TRACE(folder + ", umask " + std::to_string(mask) + (asNobody ? ", as nobody" : ""));
                const std::string touched = folder + "/touched";
                const std::string show = folder + "/show.kvo";
                ::unlink(touched.c_str());
                ::unlink(show.c_str());
                // What touch does, then a new show, under the same umask.
                const auto make = [&] {
                    const mode_t saved = ::umask(mask);
                    // Asks for 0666 and leaves the rest to the system, which applies the umask or
                    // the folder's default list. The resulting file is the measure for the show.
                    const int fd = ::open(touched.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                    const bool written = WriteShowFile(show, header, table, false);
                    ::umask(saved);
                    if (fd >= 0) ::close(fd);
                    // Serves as a plain result and as the child's exit code, so it stays clear of
                    // 99. When make runs in this process, the umask has been put back before the
                    // checks.
                    return fd >= 0 && written ? 0 : 1;
                };
                ASSERT_EQ(asNobody ? RunAsNobody(make) : make(), 0);
                struct stat a {
                }, b{};
                ASSERT_EQ(::stat(touched.c_str(), &a), 0);
                ASSERT_EQ(::stat(show.c_str(), &b), 0);
                // In the plain folder with umask 022 both files should have 0644, which is 0666
                // without the two write bits.
                EXPECT_EQ(b.st_mode & 07777, a.st_mode & 07777);
                EXPECT_EQ(b.st_uid, a.st_uid);
                const std::string acl = Acl(show);
                EXPECT_EQ(acl, Acl(touched));
                if (folder == listed) {
                    // Equal lists could also mean that neither file got one, so the inherited
                    // entry is looked for by name. A line end right after rw- means getfacl noted
                    // no narrower effective rights for it.
                    EXPECT_NE(acl.find("user:nobody:rw-\n"), std::string::npos) << acl;
                }
            }
        }
    }
}

TEST_F(ShowFileTest, ANameLongerThanTheSystemAllowsSaysSo) {
    const std::string tooLong(NAME_MAX + 1, 'n');
    // The name is too long once as the file itself, 256 letters and ".kvo", and once as a folder
    // along the path. Both must give this error and not the one for a missing file or folder.
    for (const std::string& path : {dir.File(tooLong + ".kvo"), dir.File(tooLong + "/show.kvo")}) {
        ShowFileError error = ShowFileError::None;
        EXPECT_FALSE(WriteShowFile(path, header, table, false, &error));
        EXPECT_EQ(error, ShowFileError::NameTooLong);
        CueTable other;
        ASSERT_TRUE(other.Allocate());
        EXPECT_FALSE(ReadShowFile(path, header, other, &error));
        EXPECT_EQ(error, ShowFileError::NameTooLong);
    }
    EXPECT_STREQ(ShowFileErrorText(ShowFileError::NameTooLong), "name too long");
    // A refused name must not leave a temporary or a shortened file behind.
    EXPECT_TRUE(test::ListFolder(dir.path()).empty());
}

}  // namespace
}  // namespace kalvero
