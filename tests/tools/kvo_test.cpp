// kvo end to end on real files.
#include <arpa/inet.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "kvo_fixture.h"
#include "show/show_extensions.h"

namespace kalvero {
namespace {

// Runs the kvo program on files made in the test's own folder and checks its exit status, both
// output streams and the bytes it leaves behind. Input comes from MakeShow, from a ShowHeader and
// CueTable filled in the test and stored with WriteShowFile, or from raw bytes. Commands go
// through Kvo, and through test::RunProgram where a case needs another user or a mount of its own.
// A status of 0 means done, 1 a file that could not be used, with the reason on stderr, and 2 a
// wrong command line. Tests with a table of cases reuse file names between cases, so each case
// writes its input again before it runs kvo.
TEST_F(KvoTest, InfoPrintsCountAndSettings) {
    const auto r = Kvo({"info", MakeShow()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("cues: 2"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Lumière"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("port 9000"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("localhost"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Port 8"), std::string::npos) << r.out;
}

TEST_F(KvoTest, InfoAndDumpEscapeControlBytesAndInfoPadsByCharacters) {
    // Port names in Windows-1252 as a file may hold them, and how both commands show them.
    struct Case {
        // At most 15 bytes reach the header. One literal below is split after \x9d because a hex
        // escape takes in every hex digit that follows, and the next character is a 0.
        const char* bytes;
        const char* info;  // as kvo info prints it
        // Differs from the info text in the quotation mark: back\"q becomes back\\"q in info,
        // where only the backslash is doubled, and back\\\"q in dump, where a bare quote would end
        // the JSON string.
        const char* json;  // as kvo dump prints it, quotes included
    } cases[] = {
        {"\x1b[2J\x1b[H", "\\u001b[2J\\u001b[H", "\"\\u001b[2J\\u001b[H\""},  // clear the screen
        {"a\nb\rc\td", "a\\nb\\rc\\td", "\"a\\nb\\rc\\td\""},
        {"\x9d"
         "0;t\x07",
         "\\u009d0;t\\u0007", "\"\\u009d0;t\\u0007\""},  // an undefined byte read as C1
        {"del\x7f", "del\\u007f", "\"del\\u007f\""},
        {"back\\\"q", "back\\\\\"q", "\"back\\\\\\\"q\""},
        {"\xc9t\xe9 \x80", "Été €", "\"Été €\""},  // printable: as they are
    };
    ShowHeader header;
    SetShowHeaderDefaults(header);
    // strncpy fills the rest of the 15 bytes with zeros, so nothing of a longer default name stays
    // behind a short one. Ports 7 and 8 are left alone and show the default names further down.
    for (int k = 0; k < 6; ++k) std::strncpy(header.oscPortNames[k], cases[k].bytes, 15);
    CueTable table;
    ASSERT_TRUE(table.Allocate());
    const std::string path = dir.File("crafted.kvo");
    ASSERT_TRUE(WriteShowFile(path, header, table, false));

    const auto info = Kvo({"info", path});
    const auto dump = Kvo({"dump", path});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    for (const auto* out : {&info.out, &dump.out}) {
        // The unsigned type matters: bytes from 0x80 up, such as those of É, must count as large
        // values and pass, while every control byte except the newline fails.
        for (unsigned char c : *out) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7F)) << int(c);
        // C2 9D is U+009D in UTF-8. Both bytes are above 0x7F, so the loop above lets them through
        // and this control needs a search of its own.
        EXPECT_EQ(out->find("\xc2\x9d"), std::string::npos);
    }
    // Each port line: "  N  " + the name padded to 15 characters + "  port ...".
    auto characters = [](std::string_view text) {
        // Counts the bytes that do not continue a UTF-8 sequence, those not of the form 10xxxxxx.
        // "Été €" has 2 + 1 + 2 + 1 + 3 = 9 bytes but counts as 5 characters.
        return std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; });
    };
    std::vector<std::string> portLines;
    for (std::size_t at = 0; at < info.out.size();) {
        const std::size_t end = info.out.find('\n', at);
        const std::string line = info.out.substr(at, end - at);
        // The two spaces and the small p pick out the port lines; a default name such as "Port 7"
        // does not match by itself.
        if (line.find("  port ") != std::string::npos) portLines.push_back(line);
        // Moves past the newline, so the loop ends when the last line's newline is the last byte
        // of the output.
        at = end + 1;
    }
    ASSERT_EQ(portLines.size(), 8u) << info.out;
    for (int k = 0; k < 8; ++k) {
        const std::string& line = portLines[static_cast<std::size_t>(k)];
        const std::string name = k < 6 ? cases[k].info : "Port " + std::to_string(k + 1);
        // The 5 is two spaces, one digit and two spaces, which holds because port numbers stop at
        // 8.
        EXPECT_EQ(line.substr(0, 5 + name.size()), "  " + std::to_string(k + 1) + "  " + name) << line;
        // Short names are padded to 5 + 15 = 20 and long ones are not cut. The first case shows as
        // 6 + 3 + 6 + 2 = 17 characters, so its column ends at 22; "Été €" needs only 10 and is
        // padded to 20. Padding by bytes would leave the accented line short.
        EXPECT_EQ(characters(line.substr(0, line.find("  port "))), std::max<long>(20, 5 + characters(name)))
            << line;
        if (k < 6) {
            EXPECT_NE(dump.out.find(std::string("\"name\": ") + cases[k].json), std::string::npos) << k;
        }
    }
}

TEST_F(KvoTest, DumpWritesTheWholeShowAsJson) {
    const auto r = Kvo({"dump", MakeShow()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const char* expected :
         {"\"magic\": \"KALVERO_FILE\"", "\"number\": 10", "\"name\": \"Entrée \\\"public\\\"\"",
          "\"autoTime\": 25",
          "{\"enabled\": 1, \"channel\": 2, \"message\": 144, \"data1\": 60, \"data2\": 100}",
          "\"command\": \"/cue/1\"", "\"number\": 20", "\"name\": \"Cue  No  20\"", "\"Lumière\""}) {
        // Each piece is searched for separately, so their order is left open. Within a piece the
        // spacing counts: the MIDI object has to stand on one line with its members in this order.
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
    }
}

TEST_F(KvoTest, CopyIsIdenticalAndNewWritesTheDefaultShow) {
    const std::string in = MakeShow();
    const std::string out = dir.File("copy.kvo");
    auto r = Kvo({"copy", in, out});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // A comparison of all bytes, so a field that copy drops or normalises shows up even if no
    // other command prints it.
    EXPECT_EQ(test::ReadFileBytes(out), test::ReadFileBytes(in));

    const std::string fresh = dir.File("new.kvo");
    r = Kvo({"new", fresh});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ShowHeader expected;
    SetShowHeaderDefaults(expected);
    const std::string bytes = test::ReadFileBytes(fresh);
    // The default show is its header followed by four zero bytes that begin at offset 544, and 544
    // + 4 = 548. The size is asserted first because memcmp would read past a shorter string and
    // substr would throw.
    ASSERT_EQ(bytes.size(), 548u);
    EXPECT_EQ(std::memcmp(bytes.data(), &expected, sizeof expected), 0);
    EXPECT_EQ(bytes.substr(544), std::string(4, '\0'));
}

TEST_F(KvoTest, ExtensionBlockIsShownByNameAndCopiedByteForByte) {
    struct Case {
        const char* name;
        // Four tag bytes, then the port mask, the flags and little-endian numbers. 0x05 has bits 0
        // and 2 set, which are ports 1 and 3; 0x28, 0x23 is 0x2328 = 9000; 0xF4, 0x01 is 0x01F4 =
        // 500. The MIDI input's id is at bytes 20 to 23, followed by GO kind, channel, number and
        // device.
        std::vector<unsigned char> reserved;  // the first bytes; byte 31 is set apart
        unsigned char last;
        // Says what is in effect, in the user's counting: a stored channel 9 reads as channel 10,
        // and a remote control bit with port 0 is not mentioned.
        const char* info;  // the first extensions line of info, or nullptr for none
        // Gives the stored values instead: channel 9 stays 9, and flags 129 appear although the
        // port is 0. A byte outside the fields, such as 0x7E at 31, turns up in "reserved".
        const char* json;  // the extensions member of dump, or nullptr for none
    } cases[] = {
        {"no block", {}, 0, nullptr, nullptr},
        {"ports 1 and 3, remote control",
         {'K', 'V', 'X', '1', 0x05, 0x01, 0x28, 0x23},
         0x7E,
         "extensions: OSC 1.0 on ports 1, 3; remote control on port 9000\n",
         "\"extensions\": {\"osc10Ports\": 5, \"flags\": 1, \"remotePort\": 9000, \"reserved\": "
         "\"00000000000000000000000000000000000000000000007e\"},\n"},
        {"port 8, remote bit without a port",
         {'K', 'V', 'X', '1', 0x80, 0x81},
         0,
         "extensions: OSC 1.0 on ports 8\n",
         "\"extensions\": {\"osc10Ports\": 128, \"flags\": 129, \"remotePort\": 0},\n"},
        {"tag only",
         {'K', 'V', 'X', '1'},
         0,
         "extensions: none\n",
         "\"extensions\": {\"osc10Ports\": 0, \"flags\": 0, \"remotePort\": 0},\n"},
        {"the performance settings and state feedback",
         {'K', 'V', 'X', '1', 0x00, 0x07, 0x28, 0x23, 0xF4, 0x01, 0x8C, 0x23},
         0,
         "extensions: remote control on port 9000; state feedback to port 9100; GO guard 500 ms; outputs "
         "reopen with the show; clearing AutoCue stops a waiting chain\n",
         "\"extensions\": {\"osc10Ports\": 0, \"flags\": 7, \"remotePort\": 9000, \"goGuard\": 500, "
         "\"feedbackPort\": 9100},\n"},
        {"MIDI in: a learned note and MIDI Show Control",
         {'K', 'V', 'X', '1', 0x00, 0x18, 0,    0,    0,    0,    0, 0, 0,  0,
          0,   0,   0,   0,   0,    0,    0x44, 0x33, 0x22, 0x11, 1, 9, 36, 127},
         0,
         "extensions: MIDI in GO on note 36 on channel 10; MIDI Show Control for any device\n",
         "\"extensions\": {\"osc10Ports\": 0, \"flags\": 24, \"remotePort\": 0, \"midiInId\": 287454020, "
         "\"midiGoKind\": \"noteOn\", \"midiGoChannel\": 9, \"midiGoNumber\": 36, \"mscDevice\": 127},\n"},
        {"MIDI in: program changes, MIDI Show Control for one device",
         {'K', 'V', 'X', '1', 0x00, 0x18, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 2, 0, 1},
         0,
         "extensions: MIDI in GO on program changes on channel 3; MIDI Show Control for device 1\n",
         "\"extensions\": {\"osc10Ports\": 0, \"flags\": 24, \"remotePort\": 0, \"midiGoKind\": "
         "\"programChange\", \"midiGoChannel\": 2, \"mscDevice\": 1},\n"},
        {"foreign", {'K', 'V', 'X', '2', 0xFF, 0x01, 0x28, 0x23}, 0xA5, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        ShowHeader header;
        SetShowHeaderDefaults(header);
        std::copy(c.reserved.begin(), c.reserved.end(), header.reserved);
        // The longest list above has 28 bytes, so this byte is never one that the copy has just
        // filled.
        header.reserved[31] = c.last;
        CueTable table;
        ASSERT_TRUE(table.Allocate());
        table.Insert(MakeDefaultCue(1));
        // info prints the path too, so the file name must not contain the word "extensions" that
        // is searched for below.
        const std::string in = dir.File("ext.kvo");
        ASSERT_TRUE(WriteShowFile(in, header, table, true));

        const auto info = Kvo({"info", in});
        EXPECT_EQ(info.exitCode, 0) << c.name << info.err;
        const std::size_t at = info.out.find("extensions");
        if (c.info == nullptr) {
            EXPECT_EQ(at, std::string::npos) << c.name << "\n" << info.out;
        } else {
            ASSERT_NE(at, std::string::npos) << c.name << "\n" << info.out;
            EXPECT_EQ(info.out.substr(at, info.out.find('\n', at) + 1 - at), c.info) << c.name;
        }
        const auto dump = Kvo({"dump", in});
        EXPECT_EQ(dump.exitCode, 0) << c.name << dump.err;
        if (c.json == nullptr) {
            EXPECT_EQ(dump.out.find("extensions"), std::string::npos) << c.name << "\n" << dump.out;
        } else {
            // The text on both sides fixes the member's place, directly between the version and
            // the channel names.
            EXPECT_NE(
                dump.out.find(std::string("  \"version\": \"1.0.0.1\",\n  ") + c.json + "  \"channelNames\""),
                std::string::npos)
                << c.name << "\n"
                << dump.out;
        }
        const std::string out = dir.File("ext-copy.kvo");
        const auto copy = Kvo({"copy", in, out});
        EXPECT_EQ(copy.exitCode, 0) << c.name << copy.err;
        // Holds for the foreign tag as well: a block that info and dump pass over still has to
        // survive a copy unchanged.
        EXPECT_EQ(test::ReadFileBytes(out), test::ReadFileBytes(in)) << c.name;
    }
}

// After the line of what is on, info lists every field of the block by the name the
// dump gives it: addresses dotted, GO kinds and flags by name.
TEST_F(KvoTest, InfoListsEveryExtensionFieldByName) {
    struct Case {
        const char* name;
        // Filled in member order, which is also the order of the printed lines. The last case
        // gives twelve values and leaves out takeoverMs, which then prints as 0.
        ShowExtensions fields;
        unsigned char last;  // byte 31, outside every field
        // A flag bit without a name is listed by its number, as bits 6 and 7 of 255 are, and zero
        // flags get no brackets. GO kind 2 prints as controlChange, but 0 and 9 print as plain
        // numbers. 0xDEADBEEF must come out unsigned, as 3735928559.
        const char* lines;   // what follows the extensions line
    } cases[] = {
        {"tag only",
         {},
         0,
         "  osc10Ports      0\n  flags           0\n  remotePort      0\n  goGuard         0\n"
         "  feedbackPort    0\n  midiOutId       0\n  adapterAddress  0.0.0.0\n  midiInId        0\n"
         "  midiGoKind      0\n  midiGoChannel   0\n  midiGoNumber    0\n  mscDevice       0\n"
         "  takeoverMs      0\n"},
        {"every field",
         {0x05, 0xFF, 9000, 500, 9100, 0x11223344, ::inet_addr("192.168.1.10"), 0xDEADBEEF, 2, 15, 127, 126,
          750},
         0x7E,
         "  osc10Ports      5\n"
         "  flags           255 (remoteControl, reopenOutputs, autoCueStops, midiIn, midiShowControl, "
         "autoTakeover, bit 6, bit 7)\n"
         "  remotePort      9000\n  goGuard         500\n  feedbackPort    9100\n  midiOutId       "
         "287454020\n"
         "  adapterAddress  192.168.1.10\n  midiInId        3735928559\n  midiGoKind      controlChange\n"
         "  midiGoChannel   15\n  midiGoNumber    127\n  mscDevice       126\n  takeoverMs      750\n"},
        {"a GO kind without a name",
         {0, 0x08, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0},
         0,
         "  osc10Ports      0\n  flags           8 (midiIn)\n  remotePort      0\n  goGuard         0\n"
         "  feedbackPort    0\n  midiOutId       0\n  adapterAddress  0.0.0.0\n  midiInId        0\n"
         "  midiGoKind      9\n  midiGoChannel   0\n  midiGoNumber    0\n  mscDevice       0\n"
         "  takeoverMs      0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowHeader header;
        SetShowHeaderDefaults(header);
        // With the tag in place, even the case whose fields are all zero is a block that info
        // lists.
        std::memcpy(header.reserved, kExtensionTag, sizeof kExtensionTag);
        ASSERT_TRUE(WriteShowExtensions(header, c.fields));
        // Set after the call above so that the case's value is what reaches the file. No expected
        // line mentions it.
        header.reserved[31] = c.last;
        CueTable table;
        ASSERT_TRUE(table.Allocate());
        const std::string in = dir.File("fields.kvo");
        ASSERT_TRUE(WriteShowFile(in, header, table, true));
        const auto info = Kvo({"info", in});
        ASSERT_EQ(info.exitCode, 0) << info.err;
        const std::size_t at = info.out.find("extensions: ");
        ASSERT_NE(at, std::string::npos) << info.out;
        // Compares everything up to the end of the output, so the fields must be the last thing
        // info prints, and one more line of any kind fails here.
        EXPECT_EQ(info.out.substr(info.out.find('\n', at) + 1), c.lines);
    }
}

TEST_F(KvoTest, RefusedFilesNameTheReasonAndExitOne) {
    const std::string text = dir.File("notes.txt");
    test::WriteFileBytes(text, "not a show");
    // With no writer, reading a FIFO would wait for ever: it is refused at once.
    const std::string fifo = dir.File("x.kvo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    };
    // Reading /dev/zero would never reach an end, so it has to be refused by its type, like the
    // FIFO. The last name is 256 + 4 = 260 bytes long, over the usual limit of 255 for one name.
    const Case cases[] = {
        {{"info", dir.File("missing.kvo")}, "cannot open"},
        {{"info", text}, "not a show file"},
        {{"info", fifo}, "not a regular file"},
        {{"dump", "/dev/zero"}, "not a regular file"},
        {{"copy", dir.path(), dir.File("out.kvo")}, "not a regular file"},
        {{"dump", text}, "not a show file"},
        {{"copy", text, dir.File("out.kvo")}, "not a show file"},
        {{"new", dir.File("no/folder/x.kvo")}, "cannot create"},
        {{"new", dir.File(std::string(256, 'n') + ".kvo")}, "name too long"},
    };
    for (const auto& c : cases) {
        const auto r = Kvo(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.args[0];
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        // Exactly one newline: the reason is one complete line, with no usage text after it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // Two of the cases above name this file as their target, so a refused copy must not leave even
    // an empty one.
    EXPECT_FALSE(test::FileExists(dir.File("out.kvo")));
}

// Root's copy onto a name that another user made a link in /tmp-like folder: the link
// is not followed, kvo says why, and the file it leads to stays. The same as nobody.
TEST_F(KvoTest, CopyFollowsNoStrangersLinkInAStickyFolder) {
    KALVERO_REQUIRE(::geteuid() == 0, "links of other owners and a second user need root");
    // The run as nobody must be able to pass through this folder to reach the show, the link and
    // the file.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string show = MakeShow();
    const std::string sticky = dir.File("stk");
    const std::string folder = dir.File("r");
    ASSERT_EQ(::mkdir(sticky.c_str(), 0700), 0);
    // chmod sets the exact mode, while the mode given to mkdir is cut by the umask. The leading 1
    // is the sticky bit.
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    // Everyone may write here, so a copy that does follow the link is not stopped by the
    // permissions of the folder it leads to.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    const std::string file = folder + "/file";
    struct Case {
        const char* what;
        bool asNobody;
        // 65534 is the usual number of nobody; 4242 stands for a user who is neither nobody nor
        // root.
        uid_t linkOwner;
        // True exactly where the link belongs to the user who runs kvo: 65534 for nobody and 0 for
        // root.
        bool followed;
    };
    const Case cases[] = {
        {"root, nobody's link", false, 65534, false},
        {"nobody, another user's link", true, 4242, false},
        {"nobody, own link", true, 65534, true},
        {"root, own link", false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::WriteFileBytes(file, "root's file");
        // Writable by everyone, so a refusal can only come from the link and not from the file's
        // own permissions. Done in each case because a followed copy changes the file.
        ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
        const std::string link = sticky + "/show.kvo";
        ::unlink(link.c_str());
        ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
        // lchown changes the owner of the link itself; chown would go through it and change the
        // file.
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, 0), 0);
        std::vector<std::string> args = {KVO_PATH, "copy", show, link};
        if (c.asNobody) {
            // Goes in front of the kvo command, so setpriv changes the user and then runs it.
            // Clearing the groups drops root's supplementary ones, which the new user would
            // otherwise keep.
            args.insert(args.begin(),
                        {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
        }
        const test::RunResult r = test::RunProgram(args);
        if (c.followed) {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(test::ReadFileBytes(file), test::ReadFileBytes(show));
        } else {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.err, "kvo: " + link +
                                 ": not following another user's symbolic link in a sticky folder that "
                                 "everyone may write\n");
            EXPECT_EQ(test::ReadFileBytes(file), "root's file");
        }
        // The link's name is still the only entry, so neither outcome leaves a temporary file in
        // the folder.
        EXPECT_EQ(test::ListFolder(sticky), std::vector<std::string>{"show.kvo"});
    }
}

// Where a write fails for a reason of the system's, kvo names that reason too: a full
// disk, a file system without free inodes (tmpfs of their own, in a mount namespace),
// a loop of links.
TEST_F(KvoTest, AFailedWriteNamesTheSystemsReason) {
    KALVERO_REQUIRE(::geteuid() == 0, "a file system of its own needs root");
    const std::string show = MakeShow();
    const std::string mount = dir.File("mnt");
    ASSERT_EQ(::mkdir(mount.c_str(), 0755), 0);
    struct Case {
        const char* what;
        std::string options;
        std::string fill;  // shell commands run on the fresh file system first
        std::string line;
    };
    // In the first case spare inodes let the file be created, so it is the write that fails: 4096
    // bytes already fill the 4k. In the second the root folder takes one of the two inodes and
    // "fill" the other, so creation fails. In the third out.kvo leads to b and b back to out.kvo.
    const Case cases[] = {
        {"full disk", "size=4k,nr_inodes=64", "head -c 4096 /dev/zero > \"$1/fill\"",
         "cannot write the file: No space left on device"},
        {"no inodes", "size=1m,nr_inodes=2", ": > \"$1/fill\"",
         "cannot create the file: No space left on device"},
        {"link loop", "size=1m", "ln -s b \"$1/out.kvo\" && ln -s out.kvo \"$1/b\"",
         "cannot create the file: Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // In the script $1 is the mount point, $2 the kvo program and $3 the show. Passing them as
        // arguments keeps their characters out of the shell's parsing. kvo comes last, so its exit
        // status is the script's.
        const std::string script = "mount -t tmpfs -o " + c.options + " kvo-test \"$1\" && " + c.fill +
                                   "; \"$2\" copy \"$3\" \"$1/out.kvo\"";
        // The mount exists only in the namespace of this shell and goes when it ends. The next
        // case therefore starts on the bare folder with no unmounting. The "sh" after the script
        // only fills $0.
        const test::RunResult r = test::RunProgram(
            {"/usr/bin/unshare", "--mount", "/bin/sh", "-c", script, "sh", mount, KVO_PATH, show});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(r.err, "kvo: " + mount + "/out.kvo: " + c.line + "\n");
    }
}

TEST_F(KvoTest, FileNamesReachTheTerminalEscapedOnEveryLine) {
    // A name that would retitle the terminal, clear it, or hide a C1 control in bytes
    // that are not UTF-8; each is printed in escapes, on stdout and in errors alike.
    struct Name {
        std::string bytes;
        std::string shown;
    } const names[] = {
        {"show\x1b]0;TITLE\x07", "show\\u001b]0;TITLE\\u0007"},
        {"a\nb\\c", "a\\nb\\\\c"},
        {"bare\x9b"
         "2J",
         "bare\\x9b2J"},
        {"c1\xc2\x9b"
         "2J",
         "c1\\u009b2J"},
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},  // printable UTF-8 as it is
    };
    const std::string show = MakeShow();
    for (const Name& n : names) {
        SCOPED_TRACE(n.shown);
        const std::string path = dir.File(n.bytes + ".kvo");
        const std::string shownPath = dir.path() + "/" + n.shown + ".kvo";
        // Only the name with .kvo added is ever created, so this folder does not exist and both
        // opening and creating fail.
        const std::string missing = dir.File(n.bytes + "/x.kvo");
        // Has to come before the runs, since info and fire read the file it makes.
        const auto copy = Kvo({"copy", show, path});
        ASSERT_EQ(copy.exitCode, 0) << copy.err;
        // The checks go by position: 0 is the info that succeeds, 1 the missing cue, and from 2 on
        // the runs that fail on the missing path.
        const std::vector<test::RunResult> runs = {
            Kvo({"info", path}),                    // "file:" line
            Kvo({"fire", path, "99"}),              // no cue
            Kvo({"info", missing}),                 // cannot open
            Kvo({"new", missing}),                  // cannot create
            Kvo({"load", missing, dir.File("o")}),  // the JSON cannot be opened
        };
        EXPECT_EQ(runs[0].exitCode, 0);
        EXPECT_NE(runs[0].out.find("file: " + shownPath + "\n"), std::string::npos) << runs[0].out;
        EXPECT_NE(runs[1].err.find(shownPath + ": no cue 99"), std::string::npos) << runs[1].err;
        for (std::size_t i = 2; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].exitCode, 1);
            // rfind with position 0 can match only at the start, so this checks that the message
            // begins with the escaped path.
            EXPECT_EQ(runs[i].err.rfind("kvo: " + dir.path() + "/" + n.shown + "/x.kvo: ", 0), 0u)
                << runs[i].err;
        }
        for (const auto& r : runs) {
            for (const std::string* out : {&r.out, &r.err}) {
                for (const unsigned char c : *out)
                    EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7F)) << int(c);
                // The loop above accepts bytes from 0x80 up, so the raw 9B is searched for
                // separately; this finds it alone and after C2.
                EXPECT_EQ(out->find("\x9b"), std::string::npos);
            }
        }
    }
}

TEST_F(KvoTest, UsageAndHelp) {
    const auto help = Kvo({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: kvo"), std::string::npos);
    // No command, a command without its file, an unknown command, and a copy without a target. All
    // give the usage on stderr with status 2, while --help prints it on stdout with status 0.
    for (const auto& args :
         std::vector<std::vector<std::string>>{{}, {"info"}, {"frobnicate", "x"}, {"copy", "a"}}) {
        const auto r = Kvo(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("usage: kvo"), std::string::npos);
    }
}

}  // namespace
}  // namespace kalvero
