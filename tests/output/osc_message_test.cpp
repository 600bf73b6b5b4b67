/*
 * Checks OSC messages at the level of single bytes, in both directions. Command texts go through
 * EncodeOscMessage, and forms with ready arguments go through WriteOscMessage; both results are
 * compared with datagrams built by hand from padded strings and big-endian words. OscCommandText
 * is also driven alone to show the address and typed arguments it yields one at a time. Feedback
 * messages are written and read back, and the heartbeat's layout is pinned as well. A refusal
 * shows up as length 0 from the writers and as FeedbackKind::None from the reader.
 */
#include "output/osc_command_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "osc_bytes.h"
#include "test_support.h"

namespace kalvero {
namespace {

using test::Be;
using test::Str;

// Gives the datagram as a string of exactly the returned length, so zero padding inside it is
// kept. A refused command returns length 0 and becomes an empty string, which is what the rows
// without a valid address expect.
std::string Encode(const std::string& command) {
    unsigned char buffer[kOscMessageMaxSize];
    const std::size_t n = EncodeOscMessage(command, buffer, sizeof buffer);
    return std::string(reinterpret_cast<const char*>(buffer), n);
}

// An unquoted argument that is an integer within int32 goes out as i, one with a point or exponent
// that float32 can take as f, and the rest as s. An integer too large for int32 becomes a string,
// not a rounded float. Sizes follow from padding with at least one zero: "/a 1 2 3" gives 4 bytes
// of address, 8 of tags (",iii" fills 4, so its terminator needs 4 more) and 12 of data, 24 in
// all.
TEST(EncodeOscMessage, CommandTextsToExactDatagrams) {
    // With the slash this makes a 79-byte address, which one terminator fills up to 80. The row
    // that appends "y" reaches 80 bytes, so its terminator costs four more and the address takes
    // 84.
    const std::string x78(78, 'x');
    struct Case {
        std::string command;
        // Rows with zeros in a literal pass an explicit length, because a std::string built from a
        // bare char pointer stops at the first zero. A wrong count would silently change the
        // expected datagram.
        std::string bytes;
    } cases[] = {
        // No argument; the zero terminator and padding around multiples of 4 bytes,
        // spelt out byte by byte.
        {"/go", std::string("/go\0,\0\0\0", 8)},
        {"/cue", std::string("/cue\0\0\0\0,\0\0\0", 12)},
        {"/cue1", std::string("/cue1\0\0\0,\0\0\0", 12)},
        {"/", std::string("/\0\0\0,\0\0\0", 8)},
        {"/eos/chan/1/full", Str("/eos/chan/1/full") + Str(",")},
        {"/cue/3/start", Str("/cue/3/start") + Str(",")},
        // Type tag strings of 3, 4 and 5 bytes.
        {"/a 1 2", std::string("/a\0\0,ii\0", 8) + Be(1) + Be(2)},
        {"/a 1 2 3", std::string("/a\0\0,iii\0\0\0\0", 12) + Be(1) + Be(2) + Be(3)},
        {"/a 1 2 3 4", std::string("/a\0\0,iiii\0\0\0", 12) + Be(1) + Be(2) + Be(3) + Be(4)},
        // int32.
        {"/n 42", Str("/n") + Str(",i") + Be(42)},
        {"/n -7", Str("/n") + Str(",i") + Be(0xFFFFFFF9u)},
        {"/n 007", Str("/n") + Str(",i") + Be(7)},
        {"/n -0", Str("/n") + Str(",i") + Be(0)},
        {"/n 2147483647", Str("/n") + Str(",i") + Be(0x7FFFFFFFu)},
        {"/n -2147483648", Str("/n") + Str(",i") + Be(0x80000000u)},
        // Beyond 32 bits: the text as a string.
        {"/n 2147483648", Str("/n") + Str(",s") + Str("2147483648")},
        {"/n -2147483649", Str("/n") + Str(",s") + Str("-2147483649")},
        {"/n 99999999999", Str("/n") + Str(",s") + Str("99999999999")},
        // float32, big-endian IEEE 754.
        {"/fader 0.75", std::string("/fader\0\0,f\0\0\x3f\x40\0\0", 16)},
        {"/f 1e3", Str("/f") + Str(",f") + Be(0x447A0000u)},
        {"/f 2.5E-1", Str("/f") + Str(",f") + Be(0x3E800000u)},
        {"/f 1e+2", Str("/f") + Str(",f") + Be(0x42C80000u)},
        {"/f 1.", Str("/f") + Str(",f") + Be(0x3F800000u)},
        {"/f .5", Str("/f") + Str(",f") + Be(0x3F000000u)},
        {"/f -.5", Str("/f") + Str(",f") + Be(0xBF000000u)},
        {"/f -0.0", Str("/f") + Str(",f") + Be(0x80000000u)},
        {"/f 3.4028235e38", Str("/f") + Str(",f") + Be(0x7F7FFFFFu)},
        {"/f 1e-45", Str("/f") + Str(",f") + Be(0x00000001u)},
        // Below float32's smallest magnitude: rounded to nearest, a zero of its sign.
        {"/f 1e-50", Str("/f") + Str(",f") + Be(0)},
        {"/f -1e-50", Str("/f") + Str(",f") + Be(0x80000000u)},
        {"/f 1e-46", Str("/f") + Str(",f") + Be(0)},
        {"/f 8e-46", Str("/f") + Str(",f") + Be(0x00000001u)},
        {"/f 1e-99999", Str("/f") + Str(",f") + Be(0)},
        {"/f 1e-000000000000000000000000050", Str("/f") + Str(",f") + Be(0)},
        {"/f 0." + std::string(60, '0') + "1", Str("/f") + Str(",f") + Be(0)},
        {"/f 0.0e99999", Str("/f") + Str(",f") + Be(0)},
        // Numbers beyond float32's largest magnitude, and what only looks like a
        // number: strings.
        {"/f 1e999", Str("/f") + Str(",s") + Str("1e999")},
        {"/f 3.5e38", Str("/f") + Str(",s") + Str("3.5e38")},
        {"/f 1e99999999999999999999", Str("/f") + Str(",s") + Str("1e99999999999999999999")},
        {"/f 0.00001e50", Str("/f") + Str(",s") + Str("0.00001e50")},
        {"/f nan", Str("/f") + Str(",s") + Str("nan")},
        {"/f inf", Str("/f") + Str(",s") + Str("inf")},
        {"/f -inf", Str("/f") + Str(",s") + Str("-inf")},
        {"/f +5", Str("/f") + Str(",s") + Str("+5")},
        {"/f +1.5", Str("/f") + Str(",s") + Str("+1.5")},
        {"/f 0x10", Str("/f") + Str(",s") + Str("0x10")},
        {"/f 0,75", Str("/f") + Str(",s") + Str("0,75")},
        {"/f 1e", Str("/f") + Str(",s") + Str("1e")},
        {"/f .", Str("/f") + Str(",s") + Str(".")},
        {"/f -", Str("/f") + Str(",s") + Str("-")},
        {"/f 1.5.2", Str("/f") + Str(",s") + Str("1.5.2")},
        {"/f 1-2", Str("/f") + Str(",s") + Str("1-2")},
        // Strings of 3, 4 and 5 characters.
        {"/s abc", std::string("/s\0\0,s\0\0abc\0", 12)},
        {"/s abcd", std::string("/s\0\0,s\0\0abcd\0\0\0\0", 16)},
        {"/s abcde", std::string("/s\0\0,s\0\0abcde\0\0\0", 16)},
        // Quoted strings: blanks kept, quotes dropped; an open quote takes the rest.
        {"/text \"two words\"", Str("/text") + Str(",s") + Str("two words")},
        {"/text \"two words", Str("/text") + Str(",s") + Str("two words")},
        {"/text \"open  ", Str("/text") + Str(",s") + Str("open  ")},
        {"/text \"\"", Str("/text") + Str(",s") + Str("")},
        {"/text \"12\"", Str("/text") + Str(",s") + Str("12")},
        {"/text \"x\"1", Str("/text") + Str(",si") + Str("x") + Be(1)},
        {"/text ab\"cd", Str("/text") + Str(",s") + Str("ab\"cd")},
        // Several blanks separate like one; leading and trailing ones make no argument.
        {"/a   1    2  ", Str("/a") + Str(",ii") + Be(1) + Be(2)},
        {"/a ", Str("/a") + Str(",")},
        // A tab is a blank, also between the address and the first argument; inside
        // quotes it is kept.
        {"/a\t1\t \t2\t", Str("/a") + Str(",ii") + Be(1) + Be(2)},
        {"/go\t", Str("/go") + Str(",")},
        {"/text\t\"a\tb\"\tx", Str("/text") + Str(",ss") + Str("a\tb") + Str("x")},
        {"/mix 3 -2 0.5 \"a b\" word",
         Str("/mix") + Str(",iifss") + Be(3) + Be(0xFFFFFFFEu) + Be(0x3F000000u) + Str("a b") + Str("word")},
        // The longest command the editor can hold, and more.
        {"/" + x78, Str("/" + x78) + Str(",")},
        {"/" + x78 + "y", Str("/" + x78 + "y") + Str(",")},
        {"/a " + std::string(77, 'z'), Str("/a") + Str(",s") + Str(std::string(77, 'z'))},
        // No address beginning with "/": no message.
        {"", ""},
        {"go", ""},
        {" /go", ""},
        {"cue/1 2", ""},
    };
    // The float rows are judged by value, not by the look of the exponent: 0.00001e50 is 1e45,
    // beyond float32, and stays text, while 0.0e99999 is simply zero. Near the bottom, 8e-46 lies
    // above half of the smallest subnormal (about 1.4e-45) and rounds up to it, but 1e-46 rounds
    // to zero.
    for (const Case& c : cases) {
        EXPECT_EQ(test::HexBytes(Encode(c.command)), test::HexBytes(c.bytes)) << "command: " << c.command;
    }
}

// The command text is Windows-1252; the address and the strings go out as UTF-8, padded
// by their UTF-8 length. Each group ends 3, 4 and 5 bytes past a multiple of 4.
TEST(EncodeOscMessage, AddressAndStringsGoOutAsUtf8) {
    // Padding has to be worked out after conversion. In "/s a\x80" the argument is two bytes of
    // the command but becomes 61 E2 82 AC, four bytes, so it takes four zeros and fills 8 bytes;
    // padding by the original length would give 4.
    struct Case {
        const char* what;
        std::string command;
        std::string bytes;
    } cases[] = {
        {"e acute (2 bytes)", "/s caf\xE9", Str("/s") + Str(",s") + Str("caf\xC3\xA9")},
        {"euro sign (3 bytes)", "/s \x80", Str("/s") + Str(",s") + Str("\xE2\x82\xAC")},
        {"undefined byte 0x81, kept as U+0081", "/s \x81", Str("/s") + Str(",s") + Str("\xC2\x81")},
        {"y diaeresis 0xFF", "/s \xFF", Str("/s") + Str(",s") + Str("\xC3\xBF")},
        {"quoted", "/s \"\xE0 la\"", Str("/s") + Str(",s") + Str("\xC3\xA0 la")},
        // Strings of 3, 4 and 5 bytes of UTF-8 from 2 or 3 bytes of the command.
        {"string of 3 bytes", "/s a\xE9", std::string("/s\0\0,s\0\0a\xC3\xA9\0", 12)},
        {"string of 4 bytes", "/s a\x80", std::string("/s\0\0,s\0\0a\xE2\x82\xAC\0\0\0\0", 16)},
        {"string of 5 bytes", "/s \xE9\x80", std::string("/s\0\0,s\0\0\xC3\xA9\xE2\x82\xAC\0\0\0", 16)},
        // Strings of 7, 8 and 9 bytes.
        {"string of 7 bytes",
         "/s \x80\x80"
         "a",
         Str("/s") + Str(",s") +
             std::string("\xE2\x82\xAC\xE2\x82\xAC"
                         "a\0",
                         8)},
        {"string of 8 bytes", "/s \x80\x80\xE9",
         Str("/s") + Str(",s") + std::string("\xE2\x82\xAC\xE2\x82\xAC\xC3\xA9\0\0\0\0", 12)},
        {"string of 9 bytes", "/s \x80\x80\x80",
         Str("/s") + Str(",s") + std::string("\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\0\0\0", 12)},
        // Addresses of 3, 4 and 5 bytes.
        {"address of 3 bytes", "/\xE9", std::string("/\xC3\xA9\0,\0\0\0", 8)},
        {"address of 4 bytes", "/\x80", std::string("/\xE2\x82\xAC\0\0\0\0,\0\0\0", 12)},
        {"address of 5 bytes", "/a\x80", std::string("/a\xE2\x82\xAC\0\0\0,\0\0\0", 12)},
    };
    for (const Case& c : cases) {
        // Failures are labelled with the row's description, since the commands here hold bytes
        // that are not valid UTF-8 and would print badly.
        EXPECT_EQ(test::HexBytes(Encode(c.command)), test::HexBytes(c.bytes)) << c.what;
    }
}

// A message of a form: the arguments must match its tags; texts go as they are, or
// from Windows-1252 as UTF-8 (the address included).
TEST(WriteOscMessage, ArgumentsMatchTheFormsTags) {
    OscArgument number;
    number.type = 'i';
    number.intValue = 7;
    OscArgument name;
    // The literal is split because a hex escape takes every hex digit that follows: "\xE9e" would
    // be read as one oversized character. The same split is needed wherever a letter from a to f
    // or a digit follows such an escape. The type is left at its default, which has to be s for
    // this argument to match the form's second tag.
    name.text =
        "Entr\xE9"
        "e";
    OscArgument digits;
    // Above int32's largest value, 2147483647, so a cue number of this size can travel only as
    // text.
    digits.text = "3000000000";
    OscArgument half;
    half.type = 'f';
    half.floatValue = 0.5f;
    const OscMessageForm fired{"/kalvero/fired", "is"};
    // The tag c does not go out itself. It accepts an i or an s argument and the message carries
    // that argument's own tag, as the two cue number rows show; an f argument makes the whole
    // message fail.
    const OscMessageForm cue{"/kalvero/go", "c"};
    const struct {
        const char* what;
        OscMessageForm form;
        std::vector<OscArgument> arguments;
        OscTexts texts;
        std::string bytes;
    } cases[] = {
        {"texts from Windows-1252",
         fired,
         {number, name},
         OscTexts::Cp1252,
         Str("/kalvero/fired") + Str(",is") + Be(7) +
             Str("Entr\xC3\xA9"
                 "e")},
        {"texts as they are",
         fired,
         {number, name},
         OscTexts::AsIs,
         Str("/kalvero/fired") + Str(",is") + Be(7) +
             Str("Entr\xE9"
                 "e")},
        {"address from Windows-1252", {"/caf\xE9", ""}, {}, OscTexts::Cp1252, Str("/caf\xC3\xA9") + Str(",")},
        {"a cue number as int32", cue, {number}, OscTexts::AsIs, Str("/kalvero/go") + Str(",i") + Be(7)},
        {"a cue number as digits",
         cue,
         {digits},
         OscTexts::AsIs,
         Str("/kalvero/go") + Str(",s") + Str("3000000000")},
        {"a float where a cue number goes", cue, {half}, OscTexts::AsIs, ""},
        {"arguments in the wrong order", fired, {name, number}, OscTexts::AsIs, ""},
        {"an argument missing", fired, {number}, OscTexts::AsIs, ""},
        {"an argument too many", cue, {number, number}, OscTexts::AsIs, ""},
    };
    for (const auto& c : cases) {
        unsigned char buffer[kOscMessageMaxSize];
        // A mismatch in type, order or count must give length 0, not a shortened message, so the
        // rows that expect no bytes compare with an empty string.
        const std::size_t n = WriteOscMessage(c.form, c.arguments, buffer, sizeof buffer, c.texts);
        EXPECT_EQ(test::HexBytes(std::string(reinterpret_cast<const char*>(buffer), n)),
                  test::HexBytes(c.bytes))
            << c.what;
    }
}

TEST(EncodeOscMessage, NeverWritesBeyondTheBuffer) {
    const std::string command = "/mix 3 0.5 \"a b\"";
    const std::string full = Encode(command);
    // 8 bytes of address, 8 for ",ifs" with its terminator, 4 for the int, 4 for the float and 4
    // for "a b". The loop below takes its upper bound from this length, so a wrong one ends the
    // test here.
    ASSERT_EQ(full.size(), 28u);
    for (std::size_t size = 0; size <= full.size(); ++size) {
        // The buffer is 8 bytes longer than the message while the encoder is told only size, so a
        // write past the stated end lands in memory the test owns and shows as a changed 0xEE.
        std::vector<unsigned char> buffer(full.size() + 8, 0xEE);
        const std::size_t n = EncodeOscMessage(command, buffer.data(), size);
        // All or nothing: 27 bytes of room give 0, and 28 give the complete message.
        EXPECT_EQ(n, size == full.size() ? full.size() : 0u) << size;
        // Checking starts at size, so what a refused call leaves inside the room it was given is
        // not examined.
        for (std::size_t i = size; i < buffer.size(); ++i) {
            ASSERT_EQ(buffer[i], 0xEE) << "size " << size << " byte " << i;
        }
    }

    // The most arguments an 80-character command can hold fit the fixed buffer.
    std::string many = "/ ";
    while (many.size() < 80) many += "\"\"";
    // After "/ " there is room for 39 empty quoted strings. That makes 4 bytes of address, 44 of
    // tags (a comma and 39 letters, then padding) and 39 times 4 for the strings: 204.
    EXPECT_EQ(Encode(many).size(), 204u);

    // The longest message a slot's 80 bytes make, with or without their terminator:
    // sixteen strings of bytes that take three bytes of UTF-8 each.
    std::string widest = "/ \x80\x80\x80";
    while (widest.size() < 80) widest += " \x80\x80\x80\x80";
    // The first string brings the text to 5 bytes and each round adds 5, so it lands on 80
    // exactly. Changing either literal can overshoot and upset the size expected next.
    ASSERT_EQ(widest.size(), 80u);
    // 4 bytes of address, 20 of tags for sixteen strings, 12 for the first string (9 bytes padded)
    // and 15 times 16 for the others (12 bytes plus a terminator, padded) make 276. Buffers
    // elsewhere in these tests are sized by this constant, so it must change together with the
    // command length or the encoding.
    EXPECT_EQ(Encode(widest).size(), kOscMessageMaxSize);
    const std::string fullAddress = "/" + std::string(79, '\x80');
    // One slash and 79 characters of three bytes make 238, padded to 240, and the empty tag string
    // adds 4.
    EXPECT_EQ(Encode(fullAddress).size(), 244u);
}

TEST(OscCommandText, GivesTheAddressAndTypedArgumentsWithTheirText) {
    OscCommandText text("/kalvero/go  12 \"A 1\" next 2.5");
    EXPECT_EQ(text.address(), "/kalvero/go");
    struct Expected {
        char type;
        std::string_view text;
    } expected[] = {{'i', "12"}, {'s', "A 1"}, {'s', "next"}, {'f', "2.5"}};
    // One object is reused for all calls, so each successful call must set the type and text
    // afresh.
    OscArgument argument;
    for (const Expected& e : expected) {
        ASSERT_TRUE(text.NextArgument(argument)) << e.text;
        EXPECT_EQ(argument.type, e.type) << e.text;
        EXPECT_EQ(argument.text, e.text);
    }
    // Read before the calls that find no more arguments, while the object still holds the last one
    // parsed. 2.5 is exact in binary, so plain equality is enough.
    EXPECT_EQ(argument.floatValue, 2.5f);
    EXPECT_FALSE(text.NextArgument(argument));
    // Asked again after the end, the parser must keep answering false and not start over.
    EXPECT_FALSE(text.NextArgument(argument));

    OscCommandText bare("/kalvero/next");
    EXPECT_EQ(bare.address(), "/kalvero/next");
    EXPECT_FALSE(bare.NextArgument(argument));
    EXPECT_TRUE(IsOscAddress("/"));
    EXPECT_FALSE(IsOscAddress(""));
    EXPECT_FALSE(IsOscAddress("kalvero/go"));
}

TEST(FeedbackMessages, TheBackupReadsBackWhatAPrimaryWrites) {
    // The values include numbers with the top bit set, such as 0xDEADBEEF, and a cue number of
    // 4000000000, beyond int32. They must come back unchanged and not negative or clipped.
    const FeedbackMessage cases[] = {
        {FeedbackKind::Alive, 12, 0xDEADBEEF, 13, 0.25f}, {FeedbackKind::Alive, 0, 1, 0, 0.0f},
        {FeedbackKind::Takeover, 0, 0x80000001, 0, 0.0f}, {FeedbackKind::Fired, 4000000000u, 0, 0, 0.0f},
        {FeedbackKind::Selected, 7, 0, 0, 0.0f},          {FeedbackKind::Wait, 0, 0, 0, 1.5f},
    };
    for (const FeedbackMessage& message : cases) {
        unsigned char bytes[kOscMessageMaxSize];
        const std::size_t length = WriteFeedbackMessage(message, bytes, sizeof bytes);
        // Besides catching a failed write, this keeps length - 4 below from wrapping: OSC lengths
        // are multiples of four, so one that is not zero is at least 4.
        ASSERT_GT(length, 0u);
        EXPECT_EQ(ReadFeedbackMessage(bytes, length), message) << static_cast<int>(message.kind);
        // Cut short, or one byte more, it is no message.
        EXPECT_EQ(ReadFeedbackMessage(bytes, length - 4).kind, FeedbackKind::None);
        bytes[length] = 0;
        EXPECT_EQ(ReadFeedbackMessage(bytes, length + 4).kind, FeedbackKind::None);
    }
    // The heartbeat as it goes on the network, byte for byte.
    unsigned char bytes[kOscMessageMaxSize];
    const std::size_t length =
        WriteFeedbackMessage({FeedbackKind::Alive, 2, 0x01020304, 3, 0.5f}, bytes, sizeof bytes);
    // The order on the wire differs from the order in the struct: the third member, 0x01020304,
    // goes first, then 2, 3 and the float 0.5 as 3F 00 00 00. Both ends must agree on this. The
    // size is 16 bytes of address, 8 of tags and 16 of data.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), length),
              std::string("/kalvero/alive\0\0,iiif\0\0\0\x01\x02\x03\x04\0\0\0\x02\0\0\0\x03\x3f\0\0\0", 40));
    // Other tags, or a remote command, are not feedback.
    const std::string wrongTags("/kalvero/alive\0\0,iii\0\0\0\0\0\0\0\x01\0\0\0\x02\0\0\0\x03", 36);
    // The address is right and the message is well formed, with three ints and no float, so it is
    // the tag string alone that must cause the refusal.
    EXPECT_EQ(ReadFeedbackMessage(wrongTags.data(), wrongTags.size()).kind, FeedbackKind::None);
    const std::string go("/kalvero/go\0,\0\0\0", 16);
    EXPECT_EQ(ReadFeedbackMessage(go.data(), go.size()).kind, FeedbackKind::None);
}

}  // namespace
}  // namespace kalvero
