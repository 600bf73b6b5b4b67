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
    EXPECT_EQ(Utf8ToCp1252("\xC3\xA9\xC3"), "\xE9?");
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
    EXPECT_EQ(field[4], 'z');
    StoreFieldText(field, sizeof field, 8, "0123456789");
    EXPECT_EQ(FieldText(field), "01234567");
    StoreFieldText(field, sizeof field, 100, std::string(40, 'q'));
    EXPECT_EQ(FieldText(field), std::string(15, 'q'));
}

}  // namespace
}  // namespace kalvero
