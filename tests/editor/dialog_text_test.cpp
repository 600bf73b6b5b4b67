// Reading integers and auto-follow times from control texts, and the texts shown.
#include <gtest/gtest.h>

#include <QString>
#include <climits>

#include "editor/dialog_text.h"
#include "editor/edit_cue_dialog.h"

namespace kalvero {
namespace {

// Spaces and tabs around the number are skipped, but a plus sign, a gap inside, trailing letters
// or non-ASCII digits spoil the whole text. Overflow is not clamped: 2147483648 gives 0. A result
// of 0 therefore does not tell a typed zero from an unreadable text.
TEST(ReadDialogInt, ReadsSignedDecimalsAndEverythingElseAsZero) {
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"0", 0},
        {"1", 1},
        {"10000", 10000},
        {"-3", -3},
        {"  42", 42},
        {"\t7", 7},
        {"42  ", 42},
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"12abc", 0},
        {"1 2", 0},
        {"+5", 0},
        {"- 5", 0},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", 0},
        {"99999999999999999999", 0},
        {"١٢", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadDialogInt(QString::fromUtf8(c.text)), c.value) << '"' << c.text << '"';
    }
}

TEST(ControlTextBytes, ConvertsToWindows1252AndCuts) {
    // The literal is split after \xC9 because c is a hex digit and would otherwise be read as part
    // of the escape.
    EXPECT_EQ(ControlTextBytes(QString::fromUtf8("Éclairage € fin"), 100),
              "\xC9"
              "clairage \x80 fin");
    EXPECT_EQ(ControlTextBytes(QString::fromUtf8("a→b"), 100), "a?b");
    // The limit counts bytes after conversion, one per character in this code page, so three of
    // the four letters remain.
    EXPECT_EQ(ControlTextBytes(QString::fromUtf8("äöüß"), 3), "\xE4\xF6\xFC");
    // Reading stops at the first NUL; the letters behind it stand for an older, longer text.
    const char field[8] = {'\xE9', 't', '\xE9', '\0', 'x', 'y', 'z', '\0'};
    EXPECT_EQ(FieldToText(field), QString::fromUtf8("été"));
}

TEST(AutoTimeText, ShowsSecondsWithoutATrailingZeroDecimal) {
    const struct {
        std::uint32_t tenths;
        const char* text;
    } cases[] = {{0, ""}, {25, "2.5"}, {20, "2"}, {5, "0.5"}, {1200, "120"}, {1, "0.1"}, {1199, "119.9"}};
    for (const auto& c : cases) EXPECT_EQ(AutoTimeText(c.tenths), QString::fromLatin1(c.text)) << c.tenths;
}

// 100.25 is cut to 100.2 and gives 1002. Exponents count, so 1e2 is 100 seconds, and values beyond
// the int range end at INT_MAX or INT_MIN.
TEST(ReadAutoTime, ReadsTheFirstFiveCharactersRoundedToTenths) {
    const struct {
        const char* text;
        int tenths;
    } cases[] = {
        {"2.55", 25},       {"2.56", 26},       {"120", 1200},     {"120.0", 1200},   {"120.1", 1201},
        {"-1", -10},        {"abc", 0},         {"100.25", 1002},  {"", 0},           {"  2.5", 25},
        {"2.5s", 25},       {"0.25", 2},        {"1e2", 1000},     {"1e", 10},        {".5", 5},
        {"-0.04", 0},       {"0x10", 0},        {"inf", 0},        {"nan", 0},        {"+3", 30},
        {"1e999", INT_MAX}, {"-1e99", INT_MIN}, {"9e38", INT_MAX}, {"99999", 999990},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadAutoTimeText(QString::fromLatin1(c.text)), c.tenths) << '"' << c.text << '"';
    }
}

TEST(ReadAutoTime, EveryTimeUpTo120SecondsReadsBackExactly) {
    // The longest text in this range is 120.0, exactly five characters, so the cut loses nothing.
    for (std::uint32_t tenths = 0; tenths <= 1200; ++tenths) {
        // As shown on opening, and as typed with one decimal.
        ASSERT_EQ(ReadAutoTimeText(AutoTimeText(tenths)), static_cast<int>(tenths)) << tenths;
        const QString typed = QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
        ASSERT_EQ(ReadAutoTimeText(typed), static_cast<int>(tenths)) << typed.toStdString();
    }
}

}  // namespace
}  // namespace kalvero
