/*
 * Checks the conversion between Windows-1252 bytes and UTF-8, and the storing and reading of text
 * in fixed-width char fields. The conversion is tried in both directions on chosen strings, then
 * on the byte values 1 to 255. The field tests pair StoreFieldText with FieldText, so that what
 * one cuts or terminates is seen through the other.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "show/text_codec.h"

namespace kalvero {
namespace {

TEST(TextCodecTest, Cp1252ToUtf8) {
    struct Case {
        std::string cp1252;
        std::string utf8;
    };
    const Case cases[] = {
        {"Cue 1", "Cue 1"},
        {"R\xE9seau ind\xE9tectable", "Réseau indétectable"},
        {"\x80 \x85 \x99 \x9C \x9F", "€ … ™ œ Ÿ"},
        {"\xFF\xA0\xE0", "ÿ\u00A0à"},
        {"\x81\x8D\x8F\x90\x9D", "\u0081\u008D\u008F\u0090\u009D"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Cp1252ToUtf8(c.cp1252), c.utf8);
        EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252);
    }
}

TEST(TextCodecTest, EveryByteSurvivesTheRoundTrip) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
}

TEST(TextCodecTest, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    EXPECT_EQ(Utf8ToCp1252("Ω→😀"), "???");
    EXPECT_EQ(Utf8ToCp1252("a\xC3"), "a?");    // cut sequence
    EXPECT_EQ(Utf8ToCp1252("a\xE9z"), "a?z");  // Latin-1 byte, not UTF-8
    // The complete pair C3 A9 still becomes the one byte E9; just the lone lead byte after it
    // turns into a question mark.
    EXPECT_EQ(Utf8ToCp1252("\xC3\xA9\xC3"), "\xE9?");
}

TEST(TextCodecTest, HoldsExactlyTheCodePointsOfTheCodePage) {
    for (char32_t cp :
         {U'a', U'\0', U'\x7F', U'\xA0', U'\xE9', U'\xFF', U'\x20AC', U'\x0081', U'\x017E', U'\x2122'}) {
        EXPECT_TRUE(Cp1252Holds(cp)) << std::hex << static_cast<unsigned>(cp);
    }
    // 0x80..0x9F are Windows-1252's own characters, not the C1 controls (but 0x81...).
    for (char32_t cp : {U'\x0080', U'\x0099', U'\x0100', U'\x03A9', U'\x2192', U'\xD83D', U'\x1F600'}) {
        EXPECT_FALSE(Cp1252Holds(cp)) << std::hex << static_cast<unsigned>(cp);
    }
    // Every byte's character is held (each is one to three bytes of UTF-8).
    for (int b = 0; b < 256; ++b) {
        const std::string utf8 = Cp1252ToUtf8(std::string(1, static_cast<char>(b)));
        ASSERT_LE(utf8.size(), 3u);
        const auto byte = [&](std::size_t i) {
            // Goes through unsigned char because plain char may be signed, and a byte such as C3
            // would then widen to a huge code point.
            return static_cast<char32_t>(static_cast<unsigned char>(utf8[i]));
        };
        char32_t cp = byte(0);
        if (utf8.size() == 2) cp = ((cp & 0x1F) << 6) | (byte(1) & 0x3F);
        // For the euro sign, E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC.
        if (utf8.size() == 3) cp = ((cp & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        EXPECT_TRUE(Cp1252Holds(cp)) << b;
    }
}

TEST(TextCodecTest, FieldWithoutTerminatorIsCutAtItsWidth) {
    char field[8];
    std::memset(field, 'x', sizeof field);
    EXPECT_EQ(FieldText(field), "xxxxxxxx");
    field[3] = '\0';
    EXPECT_EQ(FieldText(field), "xxx");
}

TEST(TextCodecTest, StoreKeepsTheTailAndRespectsLimits) {
    char field[16];
    std::memset(field, 'z', sizeof field);
    StoreFieldText(field, sizeof field, 8, "abc");
    EXPECT_EQ(FieldText(field), "abc");
    // Three characters and the terminator fill indexes 0 to 3; index 4 shows that the rest is not
    // cleared.
    EXPECT_EQ(field[4], 'z');
    StoreFieldText(field, sizeof field, 8, "0123456789");
    EXPECT_EQ(FieldText(field), "01234567");
    // A limit above the field size gives way to it: 16 bytes hold 15 characters and the
    // terminator.
    StoreFieldText(field, sizeof field, 100, std::string(40, 'q'));
    EXPECT_EQ(FieldText(field), std::string(15, 'q'));
}

}  // namespace
}  // namespace kalvero
