/*
 * Exercises the block of settings kept in the 32 reserved bytes of a show header: when it counts
 * as present, how its fields are read and changed, and that bytes of unknown origin stay
 * untouched. Helpers turn short byte lists into headers and take the bytes back out, so the cases
 * can state complete images before and after a change. An exact tag at the start decides whether
 * the fields mean anything; without it they read as zero. The later tests pin the place of each
 * field, the texts of some values and the checksum.
 */
#include "show/show_extensions.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>

#include "show/show_records.h"
#include "test_support.h"

namespace kalvero {
namespace {

using Reserved = std::array<unsigned char, 32>;

// 32 reserved bytes: the given bytes from offset 0, then zeros; tail31 in the last byte.
Reserved Bytes(std::initializer_list<unsigned char> head, unsigned char tail31 = 0) {
    Reserved r{};
    // The list may hold at most 32 bytes. The last byte is set after the copy, so tail31 wins over
    // a value the list puts there.
    std::copy(head.begin(), head.end(), r.begin());
    r[31] = tail31;
    return r;
}

// The rest of the header gets its defaults, so two headers made from the same reserved bytes can
// be compared as a whole.
ShowHeader HeaderWith(const Reserved& reserved) {
    ShowHeader header;
    SetShowHeaderDefaults(header);
    std::memcpy(header.reserved, reserved.data(), reserved.size());
    return header;
}

Reserved ReservedOf(const ShowHeader& header) {
    Reserved r;
    std::memcpy(r.data(), header.reserved, r.size());
    return r;
}

std::string Hex(const Reserved& r) {
    return test::HexBytes({reinterpret_cast<const char*>(r.data()), r.size()});
}

const Reserved kZero{};
// Ports 1 and 3, remote control on 9000 (0x2328), an unknown flag bit 7 and a trailing
// byte that a later version may use.
const Reserved kBlock = Bytes({'K', 'V', 'X', '1', 0x05, 0x81, 0x28, 0x23}, 0x33);
const Reserved kTagOnly = Bytes({'K', 'V', 'X', '1'});
// Marked at both ends, so a write to the start or to the tail shows.
const Reserved kForeign = Bytes({0x5A}, 0xA5);

TEST(ShowExtensions, ReadsTheBlockOnlyBehindItsExactTag) {
    // Remote control counts as on when flag bit 0 is set and the port is not zero; two of the
    // cases have just one of these. The foreign cases with plausible bytes behind a wrong tag must
    // still read as all zero.
    struct Case {
        const char* name;
        Reserved reserved;
        ExtensionBlockState state;
        ShowExtensions fields;
        bool remoteOn;
    } cases[] = {
        {"all zero", kZero, ExtensionBlockState::Empty, {}, false},
        {"block", kBlock, ExtensionBlockState::Present, {0x05, 0x81, 9000}, true},
        {"tag with zero fields", kTagOnly, ExtensionBlockState::Present, {}, false},
        {"remote bit without port",
         Bytes({'K', 'V', 'X', '1', 0, 0x01}),
         ExtensionBlockState::Present,
         {0, 0x01, 0},
         false},
        {"port without remote bit",
         Bytes({'K', 'V', 'X', '1', 0, 0x02, 0x28, 0x23}),
         ExtensionBlockState::Present,
         {0, 0x02, 9000},
         false},
        {"foreign bytes", kForeign, ExtensionBlockState::Foreign, {}, false},
        {"other tag",
         Bytes({'K', 'V', 'X', '2', 0xFF, 0x01, 0x28, 0x23}),
         ExtensionBlockState::Foreign,
         {},
         false},
        {"tag in lower case", Bytes({'k', 'v', 'x', '1', 0xFF}), ExtensionBlockState::Foreign, {}, false},
        {"tag one byte late", Bytes({0, 'K', 'V', 'X', '1', 0xFF}), ExtensionBlockState::Foreign, {}, false},
        {"only the last byte set", Bytes({}, 0x01), ExtensionBlockState::Foreign, {}, false},
    };
    for (const Case& c : cases) {
        const ShowHeader header = HeaderWith(c.reserved);
        EXPECT_EQ(ReadExtensionBlockState(header), c.state) << c.name;
        EXPECT_EQ(ReadShowExtensions(header), c.fields) << c.name;
        EXPECT_EQ(RemoteControlOn(header), c.remoteOn) << c.name;
        for (int k = 0; k < kOscPortCount; ++k) {
            // Bit k stands for entry k: 0x05 is binary 101, so entries 0 and 2 send OSC 1.0 and
            // the others do not.
            EXPECT_EQ(SendsOsc10(header, k), ((c.fields.osc10Ports >> k) & 1) != 0)
                << c.name << " entry " << k;
        }
    }
    const ShowHeader block = HeaderWith(kBlock);
    // An entry outside 0 to kOscPortCount - 1 answers false, even in a block that has ports
    // switched on.
    EXPECT_FALSE(SendsOsc10(block, -1));
    EXPECT_FALSE(SendsOsc10(block, kOscPortCount));
}

TEST(ShowExtensions, SettersFollowTheRulesOfTheBlock) {
    using Change = std::function<bool(ShowHeader&)>;
    const Change osc10First = [](ShowHeader& h) { return SetOsc10Ports(h, 0x01); };
    const Change osc10Off = [](ShowHeader& h) { return SetOsc10Ports(h, 0); };
    const Change remote9000 = [](ShowHeader& h) { return SetRemoteControl(h, 9000); };
    // Port 0 means off. It clears flag bit 0 and both port bytes, so flags 0x81 become 0x80 and
    // the unknown bit 7 survives.
    const Change remoteOff = [](ShowHeader& h) { return SetRemoteControl(h, 0); };
    const Change allOff = [](ShowHeader& h) { return SetOsc10Ports(h, 0) && SetRemoteControl(h, 0); };
    // The result tells whether the header could take the setting, not whether a byte changed:
    // switching off what is already off answers true, while a foreign header answers false even
    // for that. Ports are stored low byte first, so 65534, or 0xFFFE, becomes FE FF.
    struct Case {
        const char* name;
        Reserved before;
        Change change;
        bool result;
        Reserved after;
    } cases[] = {
        // A zero header gets the block, tag included, when something is switched on...
        {"zero, OSC 1.0 on", kZero, osc10First, true, Bytes({'K', 'V', 'X', '1', 0x01})},
        {"zero, remote on", kZero, remote9000, true, Bytes({'K', 'V', 'X', '1', 0, 0x01, 0x28, 0x23})},
        {"zero, every bit", kZero, [](ShowHeader& h) { return SetOsc10Ports(h, 0xFF); }, true,
         Bytes({'K', 'V', 'X', '1', 0xFF})},
        // ...and stays all zero when nothing is.
        {"zero, OSC 1.0 off", kZero, osc10Off, true, kZero},
        {"zero, remote off", kZero, remoteOff, true, kZero},
        // A block changes only its fields; unknown flag bits and the tail stay as read.
        {"block, OSC 1.0 off", kBlock, osc10Off, true,
         Bytes({'K', 'V', 'X', '1', 0x00, 0x81, 0x28, 0x23}, 0x33)},
        {"block, remote off", kBlock, remoteOff, true, Bytes({'K', 'V', 'X', '1', 0x05, 0x80, 0, 0}, 0x33)},
        {"block, other remote port", kBlock, [](ShowHeader& h) { return SetRemoteControl(h, 65534); }, true,
         Bytes({'K', 'V', 'X', '1', 0x05, 0x81, 0xFE, 0xFF}, 0x33)},
        // Everything off again leaves the tag with zero fields.
        {"tag only, OSC 1.0 on then all off", kTagOnly,
         [&](ShowHeader& h) { return remote9000(h) && osc10First(h) && allOff(h); }, true, kTagOnly},
        {"block, all off", Bytes({'K', 'V', 'X', '1', 0x05, 0x01, 0x28, 0x23}), allOff, true, kTagOnly},
        // Foreign bytes are never overwritten.
        {"foreign, OSC 1.0 on", kForeign, osc10First, false, kForeign},
        {"foreign, OSC 1.0 off", kForeign, osc10Off, false, kForeign},
        {"foreign, remote on", kForeign, remote9000, false, kForeign},
        // 65535 is no usable port.
        {"zero, remote 65535", kZero, [](ShowHeader& h) { return SetRemoteControl(h, 65535); }, false, kZero},
        {"block, remote 65535", kBlock, [](ShowHeader& h) { return SetRemoteControl(h, 65535); }, false,
         kBlock},
    };
    for (const Case& c : cases) {
        ShowHeader header = HeaderWith(c.before);
        ShowHeader expected = HeaderWith(c.after);
        EXPECT_EQ(c.change(header), c.result) << c.name;
        // The hex texts make a difference readable; the comparison of whole headers below can only
        // say that there is one.
        EXPECT_EQ(Hex(ReservedOf(header)), Hex(c.after)) << c.name;
        // Nothing outside the reserved bytes is touched.
        EXPECT_EQ(std::memcmp(&header, &expected, sizeof header), 0) << c.name;
    }
}

TEST(ShowExtensions, TheNewerFieldsSitAtTheirOffsetsAndSurviveAnOlderWrite) {
    Reserved bytes{};
    // The bytes within each wider number differ, so a swapped order or a shifted field changes the
    // value read: F4 01 is 0x01F4 = 500, and 39 30 is 0x3039 = 12345.
    const unsigned char block[32] = {'K',  'V',  'X',  '1',
                                     0x01, 0x07, 0x28, 0x23,   // ports, flags, remote port
                                     0xF4, 0x01,               // goGuard 500
                                     0x39, 0x30,               // feedbackPort 12345
                                     0x78, 0x56, 0x34, 0x12,   // midiOutId
                                     10,   0,    0,    5,      // adapter 10.0.0.5
                                     0x04, 0x03, 0x02, 0x01,   // midiInId
                                     1,    9,    60,   127,    // note on, ch 10, note 60, MSC any
                                     0xAA, 0,    0,    0xBB};  // takeover 170 ms, tail
    std::memcpy(bytes.data(), block, sizeof block);
    ShowHeader header = HeaderWith(bytes);
    const ShowExtensions e = ReadShowExtensions(header);
    EXPECT_EQ(e.goGuard, 500);
    EXPECT_EQ(e.feedbackPort, 12345);
    EXPECT_EQ(e.midiOutId, 0x12345678u);
    // The address is kept in the order it is written, 10 first, so it is compared as bytes in
    // memory and not as a number.
    const unsigned char address[4] = {10, 0, 0, 5};
    EXPECT_EQ(std::memcmp(&e.adapterAddress, address, 4), 0);
    EXPECT_EQ(e.midiInId, 0x01020304u);
    EXPECT_EQ(e.midiGoKind, 1);
    EXPECT_EQ(e.midiGoChannel, 9);
    EXPECT_EQ(e.midiGoNumber, 60);
    EXPECT_EQ(e.mscDevice, 127);
    EXPECT_EQ(e.takeoverMs, 0xAA);
    EXPECT_EQ(GoGuardMs(header), 500);
    EXPECT_TRUE(ExtensionFlag(header, kExtensionReopenOutputs));
    EXPECT_TRUE(ExtensionFlag(header, kExtensionAutoCueStops));
    EXPECT_FALSE(ExtensionFlag(header, kExtensionMidiIn));

    // Writing the fields back changes no byte; a setter changes only its own.
    ASSERT_TRUE(WriteShowExtensions(header, e));
    // Bytes 30 and 31 belong to no field, so equality here also shows that the write left them
    // alone.
    EXPECT_EQ(ReservedOf(header), bytes);
    ASSERT_TRUE(SetExtensionFlag(header, kExtensionAutoCueStops, false));
    // The flags were 0x07; taking out the cleared flag, 0x04, leaves 0x03.
    bytes[kExtensionFlagsAt] = 0x03;
    EXPECT_EQ(ReservedOf(header), bytes);

    // A guard beyond the longest counts as the longest.
    header.reserved[kExtensionGoGuardAt] = 0xFF;
    header.reserved[kExtensionGoGuardAt + 1] = 0xFF;
    // The limit applies on reading: the bytes were put in directly and no setter saw them.
    EXPECT_EQ(GoGuardMs(header), kGoGuardMaxMs);
    // A flag on a foreign header is refused and writes nothing.
    ShowHeader foreign = HeaderWith(kForeign);
    EXPECT_FALSE(SetExtensionFlag(foreign, kExtensionReopenOutputs, true));
    EXPECT_EQ(ReservedOf(foreign), kForeign);
}

TEST(ShowExtensions, TheTakeoverTimeAndItsFlag) {
    // A stored 0 stands for the default time, and a value above the maximum reads as the maximum.
    // The setter stores both as given, so 0xFFFF stays FF FF in the header.
    const struct {
        std::uint16_t stored;
        std::uint16_t ms;
    } cases[] = {{0, kTakeoverDefaultMs},
                 {1, 1},
                 {170, 170},
                 {kTakeoverMaxMs, kTakeoverMaxMs},
                 {0xFFFF, kTakeoverMaxMs}};
    for (const auto& c : cases) {
        ShowHeader header = HeaderWith(kTagOnly);
        ASSERT_TRUE(SetTakeoverMs(header, c.stored));
        EXPECT_EQ(TakeoverMs(header), c.ms) << c.stored;
        // Little-endian at its offset; the block's last two bytes stay as they were.
        EXPECT_EQ(header.reserved[kExtensionTakeoverAt], c.stored & 0xFF);
        EXPECT_EQ(header.reserved[kExtensionTakeoverAt + 1], c.stored >> 8);
    }
    // Without a block: the default, and no flag.
    ShowHeader plain = HeaderWith(kZero);
    EXPECT_EQ(TakeoverMs(plain), kTakeoverDefaultMs);
    EXPECT_FALSE(ExtensionFlag(plain, kExtensionAutoTakeover));
    ShowHeader tail = HeaderWith(Bytes({'K', 'V', 'X', '1'}, 0x33));
    ASSERT_TRUE(SetExtensionFlag(tail, kExtensionAutoTakeover, true));
    // The fields were all zero before, so this is the flag's own bit and nothing else.
    EXPECT_EQ(tail.reserved[kExtensionFlagsAt], 0x20);
    EXPECT_EQ(tail.reserved[31], 0x33);
}

// The table is the block's layout: each field where the file format puts it, so a
// field moved in the table cannot move its bytes in every show unnoticed.
TEST(ShowExtensions, TheTableGivesEachFieldItsPlaceInTheFileFormat) {
    // Offsets start at 4, behind the tag, and each is the one before plus that field's size: flags
    // at 5 with 1 byte puts remotePort at 6, whose 2 bytes put goGuard at 8.
    const struct {
        const char* key;
        std::size_t at;
        std::size_t size;
    } layout[] = {{"osc10Ports", 4, 1},      {"flags", 5, 1},         {"remotePort", 6, 2},
                  {"goGuard", 8, 2},         {"feedbackPort", 10, 2}, {"midiOutId", 12, 4},
                  {"adapterAddress", 16, 4}, {"midiInId", 20, 4},     {"midiGoKind", 24, 1},
                  {"midiGoChannel", 25, 1},  {"midiGoNumber", 26, 1}, {"mscDevice", 27, 1},
                  {"takeoverMs", 28, 2}};
    // The loop uses one index for both arrays, so their lengths must agree before it starts.
    ASSERT_EQ(kExtensionFieldCount, std::size(layout));
    for (std::size_t i = 0; i < kExtensionFieldCount; ++i) {
        SCOPED_TRACE(layout[i].key);
        EXPECT_STREQ(kExtensionFields[i].key, layout[i].key);
        EXPECT_EQ(ExtensionFieldAt(i), layout[i].at);
        EXPECT_EQ(ExtensionFieldAt(layout[i].key), layout[i].at);
        EXPECT_EQ(kExtensionFields[i].size, layout[i].size);
    }
    // takeoverMs starts at 28 and takes 2 bytes, which leaves 30 and 31 as the tail.
    EXPECT_EQ(kExtensionTailAt, 30u);
}

// The texts of the values that have one, both ways.
TEST(ShowExtensions, AddressesAndGoKindsReadAsTheirTexts) {
    const ExtensionField& address = kExtensionFields[6];
    const ExtensionField& kind = kExtensionFields[8];
    // The fields are picked by index, so their keys are confirmed before the cases rely on them.
    ASSERT_STREQ(address.key, "adapterAddress");
    ASSERT_STREQ(kind.key, "midiGoKind");
    // A go kind without a name, such as 0 or 4, is shown as its number, and that number does not
    // read back. The address of all ones must read back although inet_addr returns the same value
    // for an error.
    const struct {
        const ExtensionField& field;
        std::uint32_t value;
        const char* text;
        bool named;  // the text reads back as the value
    } cases[] = {
        {address, 0, "0.0.0.0", true},
        {address, ::inet_addr("192.168.1.10"), "192.168.1.10", true},
        {address, 0xFFFFFFFFu, "255.255.255.255", true},
        {kind, 0, "0", false},
        {kind, 1, "noteOn", true},
        {kind, 2, "controlChange", true},
        {kind, 3, "programChange", true},
        {kind, 4, "4", false},
        {kExtensionFields[0], 5, "5", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ExtensionFieldText(c.field, c.value), c.text);
        // Differs from the value in every case, so a success that stores nothing is noticed.
        std::uint32_t back = 12345;
        EXPECT_EQ(ExtensionFieldFromText(c.field, c.text, back), c.named);
        if (c.named) {
            EXPECT_EQ(back, c.value);
        }
    }
    std::uint32_t unused = 0;
    // Each text is tried on both fields: too few parts, a blank at either end, a part above 255,
    // nothing at all, and a kind name in the wrong case.
    for (const char* text : {"10.0.0", "10.0.0.1 ", " 10.0.0.1", "10.0.0.256", "", "noteon"}) {
        EXPECT_FALSE(ExtensionFieldFromText(address, text, unused)) << text;
        EXPECT_FALSE(ExtensionFieldFromText(kind, text, unused)) << text;
    }
}

TEST(ShowExtensions, Crc32IsTheIeeeChecksum) {
    EXPECT_EQ(Crc32("", 0), 0u);
    // The well-known check value of CRC-32 for these nine digits.
    EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(Crc32("Midi Through Port-0", 19), 0xD5FB9273u);
    // In pieces, as a file is read.
    EXPECT_EQ(Crc32Update(Crc32Update(Crc32Update(0, "1234", 4), "", 0), "56789", 5), 0xCBF43926u);
}

}  // namespace
}  // namespace kalvero
