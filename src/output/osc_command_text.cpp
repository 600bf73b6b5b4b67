#include "output/osc_command_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace kalvero {

namespace {

constexpr char kQuote = '"';
constexpr std::string_view kBlanks = " \t";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Optional minus, then one or more decimal digits.
bool IsDecimalInteger(std::string_view text) {
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    if (text.empty()) return false;
    for (char c : text) {
        if (!IsDigit(c)) return false;
    }
    return true;
}

// Digits, decimal point, exponent and signs only (so no "nan", "inf" or hexadecimal),
// with a decimal point or an exponent, and no leading plus.
bool LooksLikeDecimalFloat(std::string_view text) {
    if (text.empty() || text.front() == '+') return false;
    bool pointOrExponent = false;
    for (char c : text) {
        if (c == '.' || c == 'e' || c == 'E') {
            pointOrExponent = true;
        } else if (!IsDigit(c) && c != '-' && c != '+') {
            return false;
        }
    }
    return pointOrExponent;
}

// Whether a decimal number that float32 cannot hold lies below its smallest magnitude
// rather than beyond its largest: the power of ten of its first significant digit is
// negative. The two cases are hundreds of powers apart, so the sign alone decides.
bool BelowFloatRange(std::string_view number) {
    const std::size_t e = number.find_first_of("eE");
    const std::string_view mantissa = number.substr(0, e);
    long long power = 0;
    const std::size_t point = mantissa.find('.');
    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos) return true;  // a zero: only its exponent is too large
    const std::size_t integerEnd = point == std::string_view::npos ? mantissa.size() : point;
    power = first < integerEnd ? static_cast<long long>(integerEnd - first - 1)
                               : -static_cast<long long>(first - integerEnd);
    if (e != std::string_view::npos) {
        std::string_view exponent = number.substr(e + 1);
        const bool negative = !exponent.empty() && exponent.front() == '-';
        if (!exponent.empty() && (exponent.front() == '-' || exponent.front() == '+'))
            exponent.remove_prefix(1);
        long long value = 0;
        for (const char c : exponent) value = std::min(value * 10 + (c - '0'), 1000000LL);
        power += negative ? -value : value;
    }
    return power < 0;
}

}  // namespace

OscArgument TypeOscArgument(std::string_view text) {
    OscArgument argument;
    argument.text = text;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (IsDecimalInteger(text)) {
        std::int32_t value = 0;
        const auto [end, error] = std::from_chars(first, last, value);
        if (error == std::errc{} && end == last) {
            argument.type = 'i';
            argument.intValue = value;
        }
        // Beyond 32 bits: a string, as written.
        return argument;
    }
    if (LooksLikeDecimalFloat(text)) {
        // from_chars reads the C locale's format whatever the process locale is, and
        // rounds to nearest; it refuses values that float32 cannot hold, in either
        // direction. Those below its smallest magnitude round to a zero of their sign.
        float value = 0.0f;
        const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
        if (end != last) return argument;
        if (error == std::errc{} && std::isfinite(value)) {
            argument.type = 'f';
            argument.floatValue = value;
        } else if (error == std::errc::result_out_of_range && BelowFloatRange(text)) {
            argument.type = 'f';
            argument.floatValue = text.front() == '-' ? -0.0f : 0.0f;
        }
    }
    return argument;
}

OscCommandText::OscCommandText(std::string_view command) {
    const std::size_t blank = command.find_first_of(kBlanks);
    address_ = command.substr(0, blank);
    rest_ = blank == std::string_view::npos ? std::string_view{} : command.substr(blank);
}

bool OscCommandText::NextArgument(OscArgument& argument) {
    const std::size_t start = rest_.find_first_not_of(kBlanks);
    if (start == std::string_view::npos) {
        rest_ = {};
        return false;
    }
    rest_.remove_prefix(start);
    if (rest_.front() == kQuote) {
        const std::size_t close = rest_.find(kQuote, 1);
        argument = OscArgument{};
        if (close == std::string_view::npos) {
            // A quote left open takes the rest of the text, trailing blanks included.
            argument.text = rest_.substr(1);
            rest_ = {};
        } else {
            argument.text = rest_.substr(1, close - 1);
            rest_.remove_prefix(close + 1);
        }
        return true;
    }
    const std::size_t end = rest_.find_first_of(kBlanks);
    argument = TypeOscArgument(rest_.substr(0, end));
    rest_ = end == std::string_view::npos ? std::string_view{} : rest_.substr(end);
    return true;
}

bool IsOscAddress(std::string_view address) {
    return !address.empty() && address.front() == '/';
}

std::size_t EncodeOscMessage(std::string_view command, unsigned char* buffer, std::size_t size) {
    OscCommandText text(command);
    if (!IsOscAddress(text.address())) return 0;
    OscWriter out(buffer, size);
    if (!out.Text(text.address(), OscTexts::Cp1252)) return 0;

    // The type tag string; the arguments are read twice rather than kept anywhere.
    const std::size_t tagsAt = out.length();
    if (!out.Byte(',')) return 0;
    OscCommandText tags = text;
    OscArgument argument;
    while (tags.NextArgument(argument)) {
        if (!out.Byte(static_cast<unsigned char>(argument.type))) return 0;
    }
    if (!out.EndString(tagsAt)) return 0;

    while (text.NextArgument(argument)) {
        if (!out.Argument(argument, OscTexts::Cp1252)) return 0;
    }
    return out.length();
}

}  // namespace kalvero
