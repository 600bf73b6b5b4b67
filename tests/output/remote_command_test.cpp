#include "output/osc_command_text.h"
#include "output/remote_commands.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "allocation_counter.h"
#include "osc_bytes.h"
#include "test_support.h"

namespace kalvero {
namespace {

using test::Be;
using test::Str;

// A bare command as a cue's OSC row sends it: the text and one zero byte.
std::string Bare(const std::string& text) {
    // Adding the character '\0' makes the zero a counted byte of the string. The literal "\0"
    // would add nothing, because a C string ends at its first zero. "/kalvero/go" thus becomes 12
    // bytes.
    return text + '\0';
}

// What the parser must return for a datagram it turns down. The cue number is compared too, so a
// refused datagram may not leave a half-read number in the result.
constexpr RemoteCommand kIgnored{};
// Go without a cue and GoCue(0) both carry the number 0, so the action alone tells them apart.
constexpr RemoteCommand kGo{RemoteAction::Go, 0};
constexpr RemoteCommand kNext{RemoteAction::Next, 0};
constexpr RemoteCommand kPrevious{RemoteAction::Previous, 0};
constexpr RemoteCommand kStop{RemoteAction::Stop, 0};
constexpr RemoteCommand GoCue(std::uint32_t n) {
    return {RemoteAction::GoCue, n};
}
constexpr RemoteCommand Select(std::uint32_t n) {
    return {RemoteAction::Select, n};
}

struct Case {
    const char* what;
    std::string bytes;
    RemoteCommand expected;
};

// Passes the size along with the data, because OSC messages hold zero bytes in their middle and
// strlen would cut them short.
RemoteCommand Parse(const std::string& bytes) {
    return ParseRemoteDatagram(bytes.data(), bytes.size());
}

// Puts both fields into one text, so a single comparison covers action and number and a failure
// prints them readably. Cue 20 ends in "/20".
std::string Show(const RemoteCommand& c) {
    return std::to_string(static_cast<int>(c.action)) + "/" + std::to_string(c.cueNumber);
}

// Taking the array by reference lets the compiler deduce N, so a new row needs no count to be
// updated.
template <std::size_t N>
void CheckAll(const Case (&cases)[N]) {
    for (const Case& c : cases) {
        // EXPECT rather than ASSERT: a failing row is reported with its name and bytes, and the
        // rows after it still run.
        EXPECT_EQ(Show(Parse(c.bytes)), Show(c.expected)) << c.what << ": " << test::HexBytes(c.bytes);
    }
}

// Addresses already padded to a multiple of 4, so a message is made by appending the type tags and
// the arguments, each padded in turn.
const std::string kGoAddress = Str("/kalvero/go");          // 11 characters: 12 bytes
const std::string kSelectAddress = Str("/kalvero/select");  // 15 characters: 16 bytes
const std::string kNextAddress = Str("/kalvero/next");      // 13 characters: 16 bytes
// 17 characters and the zero make 18, padded to 20 bytes.
const std::string kPreviousAddress = Str("/kalvero/previous");
const std::string kStopAddress = Str("/kalvero/stop");  // 13 characters: 16 bytes
// An argument whose message would be longer than any remote datagram.
const std::string kLongArgument(kRemoteDatagramMaxSize, '1');

// The rows spelt out as literals give their length to std::string, which would otherwise stop at
// the first zero. They also check the helpers: 12 address bytes, 4 of tags and 4 of number make
// the 20 bytes of "go int32, spelt out".
TEST(ParseRemoteDatagram, Osc10MessagesFromRealBytes) {
    const Case cases[] = {
        {"go", kGoAddress + Str(","), kGo},
        {"go, spelt out", std::string("/kalvero/go\0,\0\0\0", 16), kGo},
        {"go int32", kGoAddress + Str(",i") + Be(20), GoCue(20)},
        {"go int32, spelt out", std::string("/kalvero/go\0,i\0\0\0\0\0\x14", 20), GoCue(20)},
        {"go int32 0", kGoAddress + Str(",i") + Be(0), GoCue(0)},
        {"go int32 largest", kGoAddress + Str(",i") + Be(0x7FFFFFFF), GoCue(2147483647)},
        // String arguments of 3, 4 and 5 characters around the padding.
        {"go string 3", kGoAddress + Str(",s") + Str("123"), GoCue(123)},
        {"go string 4", kGoAddress + Str(",s") + Str("1234"), GoCue(1234)},
        {"go string 5", kGoAddress + Str(",s") + Str("12345"), GoCue(12345)},
        {"go string leading zeros", kGoAddress + Str(",s") + Str("007"), GoCue(7)},
        {"go string beyond int32", kGoAddress + Str(",s") + Str("4294967295"), GoCue(4294967295u)},
        {"select int32", kSelectAddress + Str(",i") + Be(5), Select(5)},
        {"select string", kSelectAddress + Str(",s") + Str("12"), Select(12)},
        {"next", kNextAddress + Str(","), kNext},
        {"previous", kPreviousAddress + Str(","), kPrevious},
        {"stop", kStopAddress + Str(","), kStop},
        // An older sender that leaves the type tag string out.
        {"next without type tags", kNextAddress, kNext},
        {"previous without type tags", kPreviousAddress, kPrevious},
        // The largest datagram read: 12 + 4 + a string of 239 characters in 240 bytes.
        {"256 bytes", kGoAddress + Str(",s") + Str(std::string(238, '0') + "5"), GoCue(5)},
    };
    CheckAll(cases);
}

// The text is not padded, so its length need not be a multiple of 4: "/kalvero/stop" and its zero
// are 14 bytes. "/kalvero/go" and its zero are 12, the same bytes as the padded address without
// type tags, and both readings must give Go.
TEST(ParseRemoteDatagram, BareCommandsAsACueRowSendsThem) {
    const Case cases[] = {
        {"go", Bare("/kalvero/go"), kGo},
        {"go cue", Bare("/kalvero/go 20"), GoCue(20)},
        {"go cue, blanks", Bare("/kalvero/go   20  "), GoCue(20)},
        {"go trailing blank", Bare("/kalvero/go "), kGo},
        {"go quoted cue", Bare("/kalvero/go \"20\""), GoCue(20)},
        {"go cue beyond int32", Bare("/kalvero/go 3000000000"), GoCue(3000000000u)},
        {"go cue leading zeros", Bare("/kalvero/go 0042"), GoCue(42)},
        {"select", Bare("/kalvero/select 7"), Select(7)},
        {"next", Bare("/kalvero/next"), kNext},
        {"previous", Bare("/kalvero/previous"), kPrevious},
        {"stop", Bare("/kalvero/stop"), kStop},
        // A tab is a blank.
        {"go cue, tab", Bare("/kalvero/go\t20"), GoCue(20)},
        {"go cue, tabs and spaces", Bare("/kalvero/go \t 20\t"), GoCue(20)},
        {"go trailing tab", Bare("/kalvero/go\t"), kGo},
        // A row's command that fills its 80 bytes, sent with the zero byte.
        {"81 bytes", Bare("/kalvero/go" + std::string(68, ' ') + "5"), GoCue(5)},
    };
    CheckAll(cases);
}

TEST(ParseRemoteDatagram, WhatIsNoCommandIsIgnored) {
    // A well-formed bundle: 8 bytes of tag, 8 of time tag, the element size 16, then a go message
    // of 12 + 4 bytes. That message alone would be accepted, so the row shows that bundles are not
    // unpacked.
    const std::string bundle =
        std::string("#bundle\0", 8) + std::string(7, '\0') + '\1' + Be(16) + kGoAddress + Str(",");
    // Most rows break one rule and keep the others, so that the intended check has to refuse them.
    // "/kalvero/go1" is 12 bytes, so its length cannot be the reason. In "260 bytes" the 240
    // digits and their zero pad to 244, and 12 + 4 + 244 is the first multiple of 4 above the
    // limit of 256. 4294967296 is 2 to the power 32 and would wrap to cue 0. The int32 0xFFFFFFFF
    // must be refused as negative, although the string "4294967295" is a valid cue number.
    const Case cases[] = {
        // Not a message at all.
        {"empty datagram", "", kIgnored},
        {"text without its zero byte", "/kalvero/go", kIgnored},
        {"text without its zero byte, 12 bytes", "/kalvero/go1", kIgnored},
        {"bundle holding a go", bundle, kIgnored},
        {"bundle tag alone", Bare("#bundle"), kIgnored},
        {"260 bytes", kGoAddress + Str(",s") + Str(std::string(239, '0') + "5"), kIgnored},
        {"not a multiple of 4", kGoAddress + Str(",") + std::string(1, '\0'), kIgnored},
        {"zeros only", std::string(8, '\0'), kIgnored},
        {"no leading slash", Str("kalvero/next") + Str(","), kIgnored},
        // Padding and terminators.
        {"address padding not zero", std::string("/kalvero/next\0\0x", 16) + Str(","), kIgnored},
        {"tag padding not zero", kGoAddress + std::string(",i\0x", 4) + Be(1), kIgnored},
        {"string padding not zero", kGoAddress + Str(",s") + std::string("12\0x", 4), kIgnored},
        {"tags without terminator", kGoAddress + ",iii", kIgnored},
        {"string without terminator", kGoAddress + Str(",s") + "1234", kIgnored},
        {"tags without comma", kGoAddress + Str("i") + Be(1), kIgnored},
        // Type tags that do not match the data.
        {"int32 missing", kGoAddress + Str(",i"), kIgnored},
        {"int32 and more", kGoAddress + Str(",i") + Be(1) + Be(2), kIgnored},
        {"data without a tag", kGoAddress + Str(",") + Be(20), kIgnored},
        {"string tag, int data", kGoAddress + Str(",s") + Be(20), kIgnored},
        // Types that are no cue number, and extra arguments.
        {"float", kGoAddress + Str(",f") + Be(0x41A00000), kIgnored},
        {"int64", kGoAddress + Str(",h") + Be(0) + Be(20), kIgnored},
        {"true", kGoAddress + Str(",T"), kIgnored},
        {"nil", kGoAddress + Str(",N"), kIgnored},
        {"blob", kGoAddress + Str(",b") + Be(1) + std::string("\x14\0\0\0", 4), kIgnored},
        {"two ints", kGoAddress + Str(",ii") + Be(1) + Be(2), kIgnored},
        // Addresses, compared exactly.
        {"unknown address", Str("/kalvero/pause") + Str(","), kIgnored},
        {"letter case", Str("/kalvero/Go") + Str(","), kIgnored},
        {"trailing slash", Str("/kalvero/go/") + Str(","), kIgnored},
        {"wildcard", Str("/kalvero/*") + Str(","), kIgnored},
        {"short address", Str("/go") + Str(","), kIgnored},
        // Arguments that are no cue number, missing or extra.
        {"negative int32", kGoAddress + Str(",i") + Be(0xFFFFFFFF), kIgnored},
        {"empty string", kGoAddress + Str(",s") + Str(""), kIgnored},
        {"plus sign", kGoAddress + Str(",s") + Str("+5"), kIgnored},
        {"minus sign", kGoAddress + Str(",s") + Str("-5"), kIgnored},
        {"blank in front", kGoAddress + Str(",s") + Str(" 5"), kIgnored},
        {"letters", kGoAddress + Str(",s") + Str("5a"), kIgnored},
        {"decimal point", kGoAddress + Str(",s") + Str("1.0"), kIgnored},
        {"beyond 32 bits", kGoAddress + Str(",s") + Str("4294967296"), kIgnored},
        {"select without cue", kSelectAddress + Str(","), kIgnored},
        {"select without type tags", kSelectAddress, kIgnored},
        {"next with an argument", kNextAddress + Str(",i") + Be(1), kIgnored},
        {"previous with an argument", kPreviousAddress + Str(",s") + Str("1"), kIgnored},
        // Bare commands.
        {"bare float", Bare("/kalvero/go 20.0"), kIgnored},
        {"bare negative", Bare("/kalvero/go -1"), kIgnored},
        {"bare word", Bare("/kalvero/go x"), kIgnored},
        {"bare beyond 32 bits", Bare("/kalvero/go 4294967296"), kIgnored},
        {"bare extra argument", Bare("/kalvero/go 1 2"), kIgnored},
        {"bare select without cue", Bare("/kalvero/select"), kIgnored},
        {"bare next with an argument", Bare("/kalvero/next 1"), kIgnored},
        {"bare leading blank", Bare(" /kalvero/go"), kIgnored},
        {"bare zero inside", std::string("/kalvero/go\0 20\0", 16), kIgnored},
        {"bare without slash", Bare("kalvero/go"), kIgnored},
    };
    CheckAll(cases);
}

// The encoder beside the parser writes every command as a message the parser reads
// back as that command, with the cue number as an int32 while one can hold it.
TEST(EncodeRemoteCommand, WritesWhatTheParserReadsBack) {
    // The rows sit on both sides of the int32 limit. 2147483647 is the last number sent as an
    // int32; 2147483648 would be read back as negative and ignored, so it goes as a string.
    const struct {
        RemoteCommand command;
        std::string bytes;
    } cases[] = {
        {kGo, kGoAddress + Str(",")},
        {GoCue(0), kGoAddress + Str(",i") + Be(0)},
        {GoCue(20), kGoAddress + Str(",i") + Be(20)},
        {GoCue(2147483647), kGoAddress + Str(",i") + Be(0x7FFFFFFF)},
        {GoCue(2147483648u), kGoAddress + Str(",s") + Str("2147483648")},
        {Select(4294967295u), kSelectAddress + Str(",s") + Str("4294967295")},
        {Select(7), kSelectAddress + Str(",i") + Be(7)},
        {kNext, kNextAddress + Str(",")},
        {kPrevious, kPreviousAddress + Str(",")},
        {kStop, kStopAddress + Str(",")},
    };
    for (const auto& c : cases) {
        unsigned char buffer[kRemoteDatagramMaxSize];
        const std::size_t n = EncodeRemoteCommand(c.command, buffer, sizeof buffer);
        // Built from the returned length, since the message contains zeros and the buffer beyond n
        // was never written.
        const std::string bytes(reinterpret_cast<const char*>(buffer), n);
        // The round trip below cannot replace this check: cue 20 parses the same from an int32 and
        // from a string, and only the bytes show which form was chosen.
        EXPECT_EQ(test::HexBytes(bytes), test::HexBytes(c.bytes)) << Show(c.command);
        EXPECT_EQ(Show(Parse(bytes)), Show(c.command));
        // Too little room: nothing.
        EXPECT_EQ(EncodeRemoteCommand(c.command, buffer, c.bytes.size() - 1), 0u) << Show(c.command);
    }
    unsigned char buffer[kRemoteDatagramMaxSize];
    // The buffer has full room here, so the 0 comes from the command having no message, not from
    // lack of space.
    EXPECT_EQ(EncodeRemoteCommand(kIgnored, buffer, sizeof buffer), 0u);
}

// By name and argument texts, as a terminal gives them: an int32 goes as one, any other
// argument as the string it is; a name or a count no form has gives nothing.
TEST(EncodeRemoteCommand, ByNameAndArgumentTexts) {
    using Args = std::vector<std::string_view>;
    // Empty bytes stand for a refused call. These rows are not parsed back, because this form also
    // encodes arguments the parser ignores: "-3" goes out as the int32 0xFFFFFFFD and "1.5" as a
    // string. The long argument cannot fit, since the address and tags take 16 bytes before it.
    const struct {
        const char* name;
        Args arguments;
        std::string bytes;
    } cases[] = {
        {"go", {}, kGoAddress + Str(",")},
        {"go", {"20"}, kGoAddress + Str(",i") + Be(20)},
        {"go", {"-3"}, kGoAddress + Str(",i") + Be(0xFFFFFFFD)},
        {"go", {"1.5"}, kGoAddress + Str(",s") + Str("1.5")},
        {"go", {"3000000000"}, kGoAddress + Str(",s") + Str("3000000000")},
        {"go", {"caf\xC3\xA9"}, kGoAddress + Str(",s") + Str("caf\xC3\xA9")},
        {"select", {"12"}, kSelectAddress + Str(",i") + Be(12)},
        {"next", {}, kNextAddress + Str(",")},
        {"previous", {}, kPreviousAddress + Str(",")},
        {"stop", {}, kStopAddress + Str(",")},
        {"select", {}, ""},
        {"next", {"1"}, ""},
        {"go", {"1", "2"}, ""},
        {"pause", {}, ""},
        {"stop", {"1"}, ""},
        {"", {}, ""},
        {"Go", {}, ""},
        {"/kalvero/go", {}, ""},
        {"go", {std::string_view(kLongArgument)}, ""},
    };
    for (const auto& c : cases) {
        unsigned char buffer[kRemoteDatagramMaxSize];
        const std::size_t n = EncodeRemoteCommand(c.name, c.arguments, buffer, sizeof buffer);
        EXPECT_EQ(test::HexBytes(std::string(reinterpret_cast<const char*>(buffer), n)),
                  test::HexBytes(c.bytes))
            << c.name << " " << c.arguments.size();
    }
}

TEST(ParseRemoteDatagram, AllocatesNothing) {
    // Built before counting starts, because making these strings allocates. The third and fourth
    // are refused, so the error paths are measured too.
    const std::string datagrams[] = {
        kGoAddress + Str(",i") + Be(20),
        kSelectAddress + Str(",s") + Str("12"),
        Bare("/kalvero/go \"20\" x"),
        Bare("/kalvero/go 1.5"),
        kGoAddress + Str(",s") + Str(std::string(238, '0') + "5"),
    };
    long accepted = 0;
    test::StartCountingAllocations();
    for (int round = 0; round < 100; ++round) {
        for (const std::string& d : datagrams) accepted += Parse(d).action != RemoteAction::Ignored;
    }
    // Counting stops before the checks, so that allocations made by the test framework are not
    // charged to the parser.
    test::StopCountingAllocations();
    // Three of the five datagrams are commands, and 100 rounds give 300.
    EXPECT_EQ(accepted, 300);
    EXPECT_EQ(test::CountedAllocations(), 0);
}

// The encoders run while a cue fires: neither the UTF-8 texts nor the numbers, nor the
// remote commands, cost an allocation.
TEST(OscCodec, EncodersAllocateNothing) {
    // Starts at 5 bytes and grows by 5 in each of 15 rounds, ending at exactly 80, the longest
    // command a row holds. After the slash come 16 short words of non-ASCII bytes.
    std::string widest = "/ \x80\x80\x80";
    while (widest.size() < 80) widest += " \x80\x80\x80\x80";
    // The second text mixes words, integers, fractions and a quoted text with a tab; the third is
    // one unbroken word of 80 bytes.
    const std::string commands[] = {widest, "/caf\xE9 1 -2 0.75 1e-50 \"two\twords\" \xFF",
                                    "/" + std::string(79, '\xE9')};
    // A plain array of views, so the argument list needs no vector. The number is above the int32
    // range, which takes the encoders through their string form.
    const std::string_view cue[] = {"3000000000"};
    std::size_t bytes = 0;
    unsigned char buffer[kOscMessageMaxSize];
    test::StartCountingAllocations();
    for (int round = 0; round < 100; ++round) {
        for (const std::string& c : commands) bytes += EncodeOscMessage(c, buffer, sizeof buffer);
        bytes += EncodeRemoteCommand(GoCue(3000000000u), buffer, sizeof buffer);
        bytes += EncodeRemoteCommand("select", cue, buffer, sizeof buffer);
    }
    test::StopCountingAllocations();
    // Encoders that refused everything would allocate nothing either, so some output must have
    // been written.
    EXPECT_GT(bytes, 0u);
    EXPECT_EQ(test::CountedAllocations(), 0);
}

}  // namespace
}  // namespace kalvero

namespace kalvero {
namespace {

// A bundle: "#bundle", the time tag, then each element behind its size.
std::string Bundle(std::uint64_t timeTag, const std::vector<std::string>& elements) {
    std::string bytes = test::Str("#bundle") + test::Be(static_cast<std::uint32_t>(timeTag >> 32)) +
                        test::Be(static_cast<std::uint32_t>(timeTag));
    for (const std::string& element : elements)
        bytes += test::Be(static_cast<std::uint32_t>(element.size())) + element;
    return bytes;
}

std::string Message(const RemoteCommand& command) {
    unsigned char buffer[64];
    const std::size_t length = EncodeRemoteCommand(command, buffer, sizeof buffer);
    return std::string(reinterpret_cast<const char*>(buffer), length);
}

// Bundles, as senders built on many OSC libraries wrap every message: acted on in order
// when due, nested up to four deep; a bundle timed for the future is left out and counted.
TEST(RemoteDatagram, BundlesDueNowActInOrderAndFutureOnesAreCounted) {
    constexpr std::uint64_t kNow = (std::uint64_t{3900000000u} << 32) | 0x80000000u;
    const std::string go40 = Message({RemoteAction::GoCue, 40});
    const std::string next = Message({RemoteAction::Next, 0});
    const std::string stop = Message({RemoteAction::Stop, 0});
    const auto nested = [](int depth, const std::string& inner) {
        std::string b = inner;
        for (int d = 0; d < depth; ++d) b = Bundle(kOscImmediately, {b});
        return b;
    };
    std::string cut = Bundle(kOscImmediately, {go40, next});
    cut.resize(cut.size() - 4);
    std::string badSize = Bundle(kOscImmediately, {go40});
    badSize[19] = 2;                                     // the element's size: no multiple of 4
    const std::string bareGo = Bare("/kalvero/go  40");  // 16 bytes, a size a bundle takes

    const struct Case {
        const char* what;
        std::string bytes;
        std::vector<RemoteCommand> commands;
        int ignored;
    } cases[] = {
        {"a message, as ever", go40, {GoCue(40)}, 0},
        {"immediately", Bundle(kOscImmediately, {go40}), {GoCue(40)}, 0},
        {"in order", Bundle(kOscImmediately, {go40, next, stop}), {GoCue(40), kNext, kStop}, 0},
        {"a time in the past", Bundle(kNow - (std::uint64_t{5} << 32), {go40}), {GoCue(40)}, 0},
        {"time tag 0, long past", Bundle(0, {go40}), {GoCue(40)}, 0},
        {"exactly now", Bundle(kNow, {go40}), {GoCue(40)}, 0},
        {"a moment in the future", Bundle(kNow + 1, {go40}), {}, 1},
        {"an hour ahead", Bundle(kNow + (std::uint64_t{3600} << 32), {go40, next}), {}, 1},
        {"nested: messages in the order given",
         Bundle(kOscImmediately, {next, Bundle(kOscImmediately, {go40, stop}), next}),
         {kNext, GoCue(40), kStop, kNext},
         0},
        {"a future bundle inside a due one",
         Bundle(kOscImmediately, {next, Bundle(kNow + (std::uint64_t{1} << 32), {go40}), stop}),
         {kNext, kStop},
         1},
        {"four deep", nested(4, go40), {GoCue(40)}, 0},
        {"five deep", nested(5, go40), {}, 1},
        {"an empty bundle", Bundle(kOscImmediately, {}), {}, 1},
        {"cut short", cut, {}, 1},
        {"an element of a bad size", badSize, {}, 1},
        {"a time tag cut short", test::Str("#bundle") + test::Be(0), {}, 1},
        {"an element that is no command",
         Bundle(kOscImmediately, {test::Str("/kalvero/jump"), go40}),
         {kIgnored, GoCue(40)},
         0},
        {"a bare command inside", Bundle(kOscImmediately, {bareGo}), {GoCue(40)}, 0},
        {"over 256 bytes", Bundle(kOscImmediately, std::vector<std::string>(12, go40)), {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RemoteCommands read = ReadRemoteDatagram(c.bytes.data(), c.bytes.size(), kNow);
        EXPECT_EQ(std::vector<RemoteCommand>(read.commands.begin(), read.commands.begin() + read.count),
                  c.commands);
        EXPECT_EQ(read.ignored, c.ignored);
    }
}

TEST(RemoteDatagram, TheClockIsAnOscTimeTag) {
    // Seconds since 1900 in the upper half: the system's seconds since 1970, 70 years on.
    const std::uint64_t before = static_cast<std::uint64_t>(std::time(nullptr)) + 2208988800u;
    const std::uint64_t now = OscTimeTagNow() >> 32;
    const std::uint64_t after = static_cast<std::uint64_t>(std::time(nullptr)) + 2208988800u;
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

}  // namespace
}  // namespace kalvero
