// kvo load: every show comes back byte for byte from its dump, and JSON that does not
// describe a show is refused with its path and reason, leaving no file behind.
#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "kvo_fixture.h"
#include "show/show_extensions.h"

namespace kalvero {
namespace {

// A text written over a longer one, as the editor leaves it: the longer one's end
// stays behind the new terminator.
template <std::size_t N>
void Overwrite(char (&field)[N], const char* longer, const char* shorter) {
    // N comes from the array itself, so a plain pointer does not compile here. Storing
    // "Projection" and then "FX" leaves "FX", a zero and "jection", and those seven bytes are what
    // the dump has to carry as a tail.
    StoreFieldText(field, N, N - 1, longer);
    StoreFieldText(field, N, N - 1, shorter);
}

// make receives a header at its defaults and an allocated, empty table. plain is compared with the
// dump in both directions, so a case that says false must really produce a tail or a reserved run.
struct ShowCase {
    const char* name;
    bool plain;  // its dump has neither tails nor reserved bytes
    std::function<void(ShowHeader&, CueTable&)> make;
};

// Each case goes from memory to a show file, through dump to JSON and through load to a second
// file, which must equal the first.
TEST_F(KvoTest, DumpThenLoadGivesEveryShowBackByteForByte) {
    const ShowCase cases[] = {
        {"an empty show", true, [](ShowHeader&, CueTable&) {}},
        {"the usual show", true,
         [](ShowHeader& h, CueTable& t) {
             StoreFieldText(h.channelNames[0], 16, 8, "Lumi\xE8re");
             h.oscPorts[1] = 9000;
             h.oscPortFlags[1] = OSC_PORT_LOCALHOST;
             CueRecord cue = MakeDefaultCue(10);
             cue.autoTime = 25;
             cue.midi[0] = {1, 2, 0x90, 60, 100};
             cue.osc[0] = {1, 9000, OSC_PORT_LOCALHOST, {}};
             StoreFieldText(cue.osc[0].command, 80, 77, "/cue/go 1 \"a b\"");
             t.Insert(cue);
         }},
        {"bytes after the end of every kind of text", false,
         [](ShowHeader& h, CueTable& t) {
             // KALVERO_FILE takes bytes 0 to 11 and its terminator byte 12, so byte 13 is the
             // first one behind the text. The version's 7 characters end long before byte 31, so
             // that tail begins with zeros, which must keep the 0x7F in its place.
             std::memcpy(h.magic + 13, "\x01z", 2);
             std::memcpy(h.version + 31, "\x7f", 1);
             Overwrite(h.channelNames[2], "Projection", "FX");
             Overwrite(h.oscPortNames[7], "Monitor left", "Mon");
             CueRecord cue = MakeDefaultCue(3);
             Overwrite(cue.name, "Blackout then the long fade", "Go");
             Overwrite(cue.osc[5].command, "/video/clip/12/play", "/v");
             cue.osc[6].command[79] = '\xff';  // the very last byte of an empty text
             t.Insert(cue);
         }},
        {"texts that fill their fields", true,
         [](ShowHeader& h, CueTable& t) {
             // memset fills the last byte too, so these texts have no terminator and reading them
             // must stop at the field's size. With no byte behind the text there is no tail, which
             // is why the case is plain.
             std::memset(h.channelNames[15], 'c', 16);
             std::memset(h.oscPortNames[0], 'p', 16);
             CueRecord cue = MakeDefaultCue(1);
             std::memset(cue.name, 'n', sizeof cue.name);
             std::memset(cue.osc[7].command, '/', sizeof cue.osc[7].command);
             t.Insert(cue);
         }},
        {"every Windows-1252 byte in names", true,
         [](ShowHeader&, CueTable& t) {
             // Five cues cover bytes 1 to 63, 64 to 126, 127 to 189, 190 to 252 and 253 to 255. A
             // step of 63 leaves one byte of the 64-byte name for the terminator, and 0 is left
             // out because it would end the text. The last cue gets three bytes, with the rest of
             // its default name following them, so it has no tail either.
             for (int first = 1, number = 1; first < 256; first += 63, ++number) {
                 CueRecord cue = MakeDefaultCue(static_cast<std::uint32_t>(number));
                 for (int b = first; b < first + 63 && b < 256; ++b)
                     cue.name[b - first] = static_cast<char>(b);
                 t.Insert(cue);
             }
         }},
        {"reserved bytes of another program", false,
         [](ShowHeader& h, CueTable&) {
             // One byte near the start and the very last of the 32 are set, without copying in an
             // extension tag, so the dump has to give them as a plain reserved run that keeps the
             // distance between them.
             h.reserved[3] = 0x07;
             h.reserved[31] = 0xFF;
         }},
        {"an extension block with bytes after its fields", false,
         [](ShowHeader& h, CueTable&) {
             ASSERT_TRUE(WriteShowExtensions(h, {0x85, 0x81, 9000}));
             // Set after WriteShowExtensions, over the block it wrote. Byte 20 is the low byte of
             // midiInId, so it reads as the value 66, while byte 31 lies behind the last named
             // field and makes the dump carry a reserved run.
             h.reserved[20] = 0x42;
             h.reserved[31] = 0x01;
         }},
        {"values only a damaged file holds", true,
         [](ShowHeader& h, CueTable& t) {
             // These values exceed what a network port can be, yet they are data to keep: the dump
             // writes them as plain numbers, and load accepts 0 to 4294967295 here.
             h.oscPorts[3] = 0xFFFFFFFF;
             h.oscPortFlags[4] = 0x12345678;
             CueRecord low{}, high{};
             std::memset(&low, 0, sizeof low);
             std::memset(&high, 0, sizeof high);
             high.number = 0xFFFFFFFF;
             high.autoTime = 0xFFFFFFFF;
             high.midi[7] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
             t.Insert(low);
             t.Insert(high);
         }},
        {"cues out of order and sharing a number, as the file reader takes them", true,
         [](ShowHeader&, CueTable& t) {
             const char* names[] = {"twenty", "five", "five again", "zero"};
             const std::uint32_t numbers[] = {20, 5, 5, 0};
             for (int i = 0; i < 4; ++i) {
                 // The records are written directly and counted with SetCountFromFile instead of
                 // going through Insert, so the file holds them as 20, 5, 5, 0. Load must neither
                 // sort them nor merge the two cues numbered 5.
                 t.records()[i] = MakeDefaultCue(numbers[i]);
                 // Without this, "five" would be stored over the longer default name, whose end
                 // would stay behind the terminator, and the case would no longer be plain.
                 std::memset(t.records()[i].name, 0, kCueNameSize);
                 StoreFieldText(t.records()[i].name, kCueNameSize, 61, names[i]);
             }
             t.SetCountFromFile(4);
         }},
        {"8192 cues", false,
         [](ShowHeader&, CueTable& t) {
             // The table is filled to its capacity, and the remainders spread values over the
             // slots: cue 9 uses slot 1 with MIDI channel 9, note 9 and OSC port 8001. Every third
             // cue gets a name with a tail, which is why this case is not plain.
             for (std::uint32_t n = 1; n <= kCueTableCapacity; ++n) {
                 CueRecord cue = MakeDefaultCue(n);
                 cue.autoTime = n % 1201;
                 cue.midi[n % 8] = {1, n % 16, 0x90, n % 128, 100};
                 cue.osc[n % 8] = {1, 8000 + n % 8, OSC_PORT_BROADCAST, {}};
                 StoreFieldText(cue.osc[n % 8].command, 80, 77, "/cue/" + std::to_string(n));
                 if (n % 3 == 0) Overwrite(cue.name, "A name that was longer", "Short");
                 t.Insert(cue);
             }
         }},
    };
    for (const ShowCase& c : cases) {
        SCOPED_TRACE(c.name);
        ShowHeader header;
        SetShowHeaderDefaults(header);
        CueTable table;
        ASSERT_TRUE(table.Allocate());
        c.make(header, table);
        const std::string show = dir.File("show.kvo"), json = dir.File("show.json"),
                          out = dir.File("out.kvo");
        ASSERT_TRUE(WriteShowFile(show, header, table, true));

        const auto dump = Kvo({"dump", show});
        ASSERT_EQ(dump.exitCode, 0) << dump.err;
        // Members such as nameTail and commandTail share the word "Tail", so one search finds
        // them. The whole dump is searched, so no text stored by a plain case may contain either
        // word.
        EXPECT_EQ(
            dump.out.find("Tail") == std::string::npos && dump.out.find("reserved") == std::string::npos,
            c.plain);
        test::WriteFileBytes(json, dump.out);
        const auto load = Kvo({"load", json, out});
        ASSERT_EQ(load.exitCode, 0) << load.err;
        EXPECT_EQ(load.err, "");
        // Comparing inside EXPECT_TRUE keeps a failure from printing two whole show files.
        EXPECT_TRUE(test::ReadFileBytes(out) == test::ReadFileBytes(show));
        // Empties the result so that the next case cannot pass on the file this one left. It also
        // makes each load after the first replace an existing file.
        test::WriteFileBytes(out, "");
    }
}

// Every field of the extension block after the first three has its own member in
// "extensions" when it is not 0, and its bytes are then zero in the block's run; a dump
// written before the member existed, with the field's bytes in the run, still loads to
// the same show.
TEST_F(KvoTest, ExtensionFieldsAreNamedWhenNotZeroAndTheOlderDumpStillLoads) {
    const std::string first = R"("osc10Ports": 0, "flags": 0, "remotePort": 0)";
    struct Case {
        const char* name;
        std::function<void(ShowExtensions&)> set;
        unsigned char last;  // byte 31 of the reserved bytes
        std::string named;   // the members after the first three, as dump writes them
        // The run starts at reserved byte 8, behind the first three fields. Counted from there,
        // goGuard is at 0, feedbackPort at 2, midiOutId at 4, adapterAddress at 8, midiInId at 12,
        // midiGoKind at 16, midiGoChannel at 17, midiGoNumber at 18 and mscDevice at 19. Numbers
        // have their low byte first, so 500, which is 0x01F4, gives f401; an address reads in
        // dotted order. Zeros at the end may be left off.
        std::string run;     // the block's run as an older dump gives the same bytes
    } cases[] = {
        {"a GO guard", [](ShowExtensions& e) { e.goGuard = 500; }, 0, R"(, "goGuard": 500)", "f401"},
        {"port alone", [](ShowExtensions& e) { e.feedbackPort = 9100; }, 0, R"(, "feedbackPort": 9100)",
         "00008c23"},
        {"port of only a high byte, beside a guard and a last byte",
         [](ShowExtensions& e) {
             // 256 is 0x0100, so its low byte is zero and a check of that byte alone would miss
             // the port. The named fields leave zeros in the run, so 46 zero digits stand before
             // a5: 24 bytes in all, up to reserved byte 31.
             e.goGuard = 500;
             e.feedbackPort = 256;
         },
         0xA5, R"(, "goGuard": 500, "feedbackPort": 256, "reserved": ")" + std::string(46, '0') + "a5\"",
         "f401000100000000000000000000000000000000000000a5"},
        {"the highest port", [](ShowExtensions& e) { e.feedbackPort = 65535; }, 0,
         R"(, "feedbackPort": 65535)", "0000ffff"},
        {"a MIDI output", [](ShowExtensions& e) { e.midiOutId = 0x11223344; }, 0,
         R"(, "midiOutId": 287454020)", "0000000044332211"},
        {"an adapter", [](ShowExtensions& e) { e.adapterAddress = ::inet_addr("192.168.1.10"); }, 0,
         R"(, "adapterAddress": "192.168.1.10")", "0000000000000000c0a8010a"},
        {"the highest address", [](ShowExtensions& e) { e.adapterAddress = 0xFFFFFFFFu; }, 0,
         R"(, "adapterAddress": "255.255.255.255")", "0000000000000000ffffffff"},
        {"a MIDI input", [](ShowExtensions& e) { e.midiInId = 0xDEADBEEF; }, 0, R"(, "midiInId": 3735928559)",
         "000000000000000000000000efbeadde"},
        {"a learned note and MIDI Show Control for any device",
         [](ShowExtensions& e) {
             // The four single-byte fields sit side by side as 01, 09, 24 and 7f, since 36 is 0x24
             // and 127 is 0x7F. Kinds 1 to 3 are dumped by name; 255 has none and stays a number.
             e.midiGoKind = 1;
             e.midiGoChannel = 9;
             e.midiGoNumber = 36;
             e.mscDevice = 127;
         },
         0, R"(, "midiGoKind": "noteOn", "midiGoChannel": 9, "midiGoNumber": 36, "mscDevice": 127)",
         "000000000000000000000000000000000109247f"},
        {"a controller", [](ShowExtensions& e) { e.midiGoKind = 2; }, 0, R"(, "midiGoKind": "controlChange")",
         "0000000000000000000000000000000002"},
        {"program changes", [](ShowExtensions& e) { e.midiGoKind = 3; }, 0,
         R"(, "midiGoKind": "programChange")", "0000000000000000000000000000000003"},
        {"a GO kind without a name", [](ShowExtensions& e) { e.midiGoKind = 0xFF; }, 0,
         R"(, "midiGoKind": 255)", "00000000000000000000000000000000ff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowHeader header;
        SetShowHeaderDefaults(header);
        ShowExtensions extensions;
        c.set(extensions);
        // The first three fields stay 0 in these cases, yet the dump must still show the block,
        // whose tag stands at the start of the reserved bytes.
        std::memcpy(header.reserved, kExtensionTag, sizeof kExtensionTag);
        ASSERT_TRUE(WriteShowExtensions(header, extensions));
        header.reserved[31] = c.last;
        CueTable table;
        ASSERT_TRUE(table.Allocate());
        table.Insert(MakeDefaultCue(1));
        const std::string show = dir.File("fields.kvo"), json = dir.File("fields.json"),
                          out = dir.File("fields-out.kvo");
        ASSERT_TRUE(WriteShowFile(show, header, table, true));

        const auto dump = Kvo({"dump", show});
        ASSERT_EQ(dump.exitCode, 0) << dump.err;
        // The closing brace and comma are part of the text searched for, so an extra member or a
        // needless run of zeros makes the find fail.
        const std::string member = "  \"extensions\": {" + first + c.named + "},\n";
        const std::size_t at = dump.out.find(member);
        ASSERT_NE(at, std::string::npos) << dump.out;
        std::string older = dump.out;
        older.replace(at, member.size(),
                      "  \"extensions\": {" + first + R"(, "reserved": ")" + c.run + "\"},\n");
        for (const std::string& text : {dump.out, older}) {
            test::WriteFileBytes(json, text);
            const auto load = Kvo({"load", json, out});
            ASSERT_EQ(load.exitCode, 0) << load.err << "\n" << text;
            EXPECT_TRUE(test::ReadFileBytes(out) == test::ReadFileBytes(show)) << text;
        }
    }
}

TEST_F(KvoTest, LoadReadsAPipe) {
    const std::string show = MakeShow(), out = dir.File("piped.kvo");
    const auto dump = Kvo({"dump", show});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    // The dump is fed to standard input, where load cannot rely on a file size or seek back, so it
    // has to read on to the end of the stream.
    const auto load = Kvo({"load", "/dev/stdin", out}, dump.out);
    ASSERT_EQ(load.exitCode, 0) << load.err;
    EXPECT_EQ(test::ReadFileBytes(out), test::ReadFileBytes(show));
}

// Each case changes the dump of a two-cue show (10 and 20) at the first place its text
// is found, and names the one line kvo prints after "kvo: FILE: ".
struct Refusal {
    // Looked up as plain text, so the first match decides which field is changed: "autoTime": 0
    // first occurs in cue 10, hence $.cues[0] in the reasons.
    const char* from;
    std::string to;
    std::string reason;
};

TEST_F(KvoTest, LoadRefusesWithThePathAndTheReasonAndWritesNothing) {
    ShowHeader header;
    SetShowHeaderDefaults(header);
    CueTable table;
    ASSERT_TRUE(table.Allocate());
    table.Insert(MakeDefaultCue(10));
    table.Insert(MakeDefaultCue(20));
    const std::string show = dir.File("base.kvo");
    ASSERT_TRUE(WriteShowFile(show, header, table, true));
    const std::string base = Kvo({"dump", show}).out;
    ASSERT_NE(base.find("\"number\": 20"), std::string::npos) << base;

    // Replaces the version line and leaves the object and its comma to the case, so an extensions
    // member lands right behind the version.
    const std::string ext = "\"version\": \"1.0.0.1\",\n  \"extensions\": ";
    std::string manyCues = "\"cues\": [";
    // The condition is <=, so 8193 entries come before the two cues already there. They are
    // numbers, not cue objects, and the expected reason still speaks of the count, so load must
    // check the count before the cues themselves.
    for (int i = 0; i <= kCueTableCapacity; ++i) manyCues += "0, ";
    // "abc" and its terminator leave 60 of the 64 name bytes, so 122 hexadecimal digits, 61 bytes,
    // are too many. In the extension cases the run's digits hit the named field: 00008c23 is port
    // 9100 at offset 2, and 19 zero bytes put 01 on mscDevice. A feedbackPort of 0 is refused as
    // well when the run is not zero there. Of an overlong unknown name 60 characters are quoted;
    // for a repeated one the path's 10 characters count too, which leaves 50.
    const Refusal cases[] = {
        {"{", "[", "line 2, column 12: missing value separator"},
        {"\"cues\": [", "\"cues\": [,", "line 15, column 13: illegal value"},
        {"{\n  \"magic\"", "{\"magic\": 1, \"magic2\"", "$.magic2: unknown member"},
        {"\"magic\": \"KALVERO_FILE\"", "\"magic\": \"KALVERO_FILD\"", "$.magic: not \"KALVERO_FILE\""},
        {"\"version\": \"1.0.0.1\"", "\"version\": \"1.0.0.2\"", "$.version: not \"1.0.0.1\""},
        {"\"channelNames\": [\"Channel\", ", "\"channelNames\": [", "$.channelNames: not an array of 16"},
        {"\"name\": \"Port 2\"", "\"name\": 2", "$.oscPorts[1].name: not a string"},
        {", \"autoTime\": 0", "", "$.cues[0].autoTime: missing"},
        {"\"autoTime\": 0", "\"autoTime\": 0, \"autotime\": 1", "$.cues[0].autotime: unknown member"},
        {"\"autoTime\": 0", "\"a\\u001b[2Jb\": 0", "$.cues[0].a\\u001b[2Jb: unknown member"},
        {"\"number\": 10", "\"number\": 4294967296", "$.cues[0].number: not an integer in 0..4294967295"},
        {"\"autoTime\": 0", "\"autoTime\": 2.5", "$.cues[0].autoTime: not an integer in 0..4294967295"},
        {"\"data1\": 0", "\"data1\": -1", "$.cues[0].midi[0].data1: not an integer in 0..4294967295"},
        {"\"enabled\": 0, \"port\": 0", "\"enabled\": \"1\", \"port\": 0",
         "$.cues[0].osc[0].enabled: not an integer in 0..4294967295"},
        {"\"midi\": [{\"enabled\": 0, \"channel\": 0, \"message\": 128, \"data1\": 0, \"data2\": 0}, ",
         "\"midi\": [", "$.cues[0].midi: not an array of 8"},
        {"\"name\": \"Cue  No  10\"", "\"name\": \"" + std::string(65, 'x') + "\"",
         "$.cues[0].name: 65 bytes, more than the field's 64"},
        {"\"name\": \"Cue  No  10\"", "\"name\": \"Snow \\u2603\"",
         "$.cues[0].name: U+2603 cannot be stored in Windows-1252"},
        {"\"name\": \"Cue  No  10\"", "\"name\": \"a\\u0000b\"", "$.cues[0].name: holds a NUL character"},
        {"\"name\": \"Cue  No  10\"", "\"name\": \"abc\", \"nameTail\": \"" + std::string(122, '1') + "\"",
         "$.cues[0].nameTail: 61 bytes, more than the 60 there"},
        {"\"name\": \"Cue  No  10\"", "\"name\": \"abc\", \"nameTail\": \"0g\"",
         "$.cues[0].nameTail: not bytes in hexadecimal"},
        {"\"command\": \"\"", "\"command\": \"/go\", \"commandTail\": \"123\"",
         "$.cues[0].osc[0].commandTail: not bytes in hexadecimal"},
        {"\"version\": \"1.0.0.1\",",
         "\"version\": \"1.0.0.1\", \"reserved\": \"" + std::string(66, 'f') + "\",",
         "$.reserved: 33 bytes, more than the 32 there"},
        {"\"version\": \"1.0.0.1\",",
         "\"version\": \"1.0.0.1\", \"reserved\": \"01\", \"extensions\": "
         "{\"osc10Ports\": 1, \"flags\": 1, \"remotePort\": 9000},",
         "$.reserved: not allowed beside $.extensions, which holds these bytes"},
        {"\"version\": \"1.0.0.1\",", ext + "{\"osc10Ports\": 1, \"flags\": 1, \"remotePort\": 65536},",
         "$.extensions.remotePort: not an integer in 0..65535"},
        {"\"version\": \"1.0.0.1\",", ext + "{\"osc10Ports\": 256, \"flags\": 1, \"remotePort\": 1},",
         "$.extensions.osc10Ports: not an integer in 0..255"},
        {"\"version\": \"1.0.0.1\",", ext + "{\"osc10Ports\": 1, \"flags\": 1},",
         "$.extensions.remotePort: missing"},
        // The feedback port is given by its member or in the run, never by both.
        {"\"version\": \"1.0.0.1\",",
         ext +
             R"({"osc10Ports": 0, "flags": 0, "remotePort": 0, "feedbackPort": 9100, "reserved": "00008c23"},)",
         "$.extensions.feedbackPort: not allowed beside $.extensions.reserved, which holds these bytes too "
         "(not zero)"},
        {"\"version\": \"1.0.0.1\",",
         ext +
             R"({"osc10Ports": 0, "flags": 0, "remotePort": 0, "feedbackPort": 0, "reserved": "00000001"},)",
         "$.extensions.feedbackPort: not allowed beside $.extensions.reserved, which holds these bytes too "
         "(not zero)"},
        {"\"version\": \"1.0.0.1\",",
         ext + R"({"osc10Ports": 0, "flags": 0, "remotePort": 0, "feedbackPort": 65536},)",
         "$.extensions.feedbackPort: not an integer in 0..65535"},
        {"\"version\": \"1.0.0.1\",",
         ext + R"({"osc10Ports": 0, "flags": 0, "remotePort": 0, "feedbackPort": -1},)",
         "$.extensions.feedbackPort: not an integer in 0..65535"},
        // Any field after the first three, likewise; and the named values are checked.
        {"\"version\": \"1.0.0.1\",",
         ext + R"({"osc10Ports": 0, "flags": 0, "remotePort": 0, "mscDevice": 127, "reserved": ")" +
             std::string(38, '0') + "01\"},",
         "$.extensions.mscDevice: not allowed beside $.extensions.reserved, which holds these bytes too "
         "(not zero)"},
        {"\"version\": \"1.0.0.1\",",
         ext + R"({"osc10Ports": 0, "flags": 0, "remotePort": 0, "adapterAddress": "10.0.0.1", "reserved": )"
               R"("00000000000000000a"},)",
         "$.extensions.adapterAddress: not allowed beside $.extensions.reserved, which holds these bytes too "
         "(not zero)"},
        {"\"version\": \"1.0.0.1\",",
         ext + R"({"osc10Ports": 0, "flags": 0, "remotePort": 0, "midiGoKind": "noteOff"},)",
         "$.extensions.midiGoKind: not one of \"noteOn\", \"controlChange\", \"programChange\" or an "
         "integer in 0..255"},
        {"\"version\": \"1.0.0.1\",",
         ext + R"({"osc10Ports": 0, "flags": 0, "remotePort": 0, "midiGoKind": 256},)",
         "$.extensions.midiGoKind: not an integer in 0..255"},
        {"\"version\": \"1.0.0.1\",",
         ext + R"({"osc10Ports": 0, "flags": 0, "remotePort": 0, "adapterAddress": "10.0.0"},)",
         "$.extensions.adapterAddress: not an IPv4 address in dotted decimal"},
        {"\"version\": \"1.0.0.1\",",
         ext + R"({"osc10Ports": 0, "flags": 0, "remotePort": 0, "adapterAddress": "10.0.0.1 "},)",
         "$.extensions.adapterAddress: not an IPv4 address in dotted decimal"},
        {"\"version\": \"1.0.0.1\",",
         ext + R"({"osc10Ports": 0, "flags": 0, "remotePort": 0, "adapterAddress": 167772161},)",
         "$.extensions.adapterAddress: not an IPv4 address in dotted decimal"},
        {"\"version\": \"1.0.0.1\",",
         ext + R"({"osc10Ports": 0, "flags": 0, "remotePort": 0, "midiInId": 4294967296},)",
         "$.extensions.midiInId: not an integer in 0..4294967295"},
        // A member named twice, however its name is written, is refused wherever it is.
        {"{\n  \"magic\"", "{\"cues\": [],\n  \"magic\"", "$.cues: repeated member"},
        {"\"autoTime\": 0", "\"autoTime\": 0, \"autoTime\": 0", "$.cues[0].autoTime: repeated member"},
        {"{\n  \"magic\"", "\xEF\xBB\xBF{\"cues\": [],\n  \"magic\"", "$.cues: repeated member"},
        {"\"data2\": 0}", "\"data2\": 0, \"d\\u0061ta2\": 1}", "$.cues[0].midi[0].data2: repeated member"},
        // A refusal quotes at most 60 characters of the input.
        {"\"autoTime\": 0", "\"" + std::string(1 << 20, 'k') + "\": 0",
         "$.cues[0]." + std::string(60, 'k') + "...: unknown member"},
        {"\"autoTime\": 0",
         "\"autoTime\": 0, \"" + std::string(1 << 20, 'k') + "\": 1, \"" + std::string(1 << 20, 'k') +
             "\": 2",
         "$.cues[0]." + std::string(50, 'k') + "...: repeated member"},
        {"\"cues\": [", manyCues, "$.cues: more than 8192 cues"},
    };
    const std::string json = dir.File("refused.json"), out = dir.File("refused.kvo");
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.reason);
        std::string text = base;
        const std::size_t at = text.find(c.from);
        // A text that is no longer in the dump stops the test here; otherwise the unchanged base
        // would be loaded and the failure would look like load's.
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, std::strlen(c.from), c.to);
        test::WriteFileBytes(json, text);
        const auto r = Kvo({"load", json, out});
        EXPECT_EQ(r.exitCode, 1);
        // The whole of standard error is compared, so a second line or an unescaped control byte
        // from the input fails the case too.
        EXPECT_EQ(r.err, "kvo: " + json + ": " + c.reason + "\n");
        EXPECT_FALSE(test::FileExists(out));
    }

    // A file that cannot be read, and a show that is in the way stays as it was.
    test::WriteFileBytes(out, "keep");
    const auto missing = Kvo({"load", dir.File("missing.json"), out});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "kvo: " + dir.File("missing.json") + ": cannot open the file\n");
    // The old contents show that load does not empty the output before it has a show to write.
    EXPECT_EQ(test::ReadFileBytes(out), "keep");
}

}  // namespace
}  // namespace kalvero
