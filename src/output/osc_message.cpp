#include "output/osc_message.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace kalvero {

namespace {

constexpr char kBlank = ' ';
constexpr char kQuote = '"';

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

// Writes into the caller's buffer and refuses, rather than overruns, what does not fit.
class MessageWriter {
public:
    MessageWriter(unsigned char* buffer, std::size_t size) : buffer_(buffer), size_(size) {}

    std::size_t length() const { return at_; }

    bool Byte(unsigned char byte) {
        if (at_ >= size_) return false;
        buffer_[at_++] = byte;
        return true;
    }

    // Ends the string that began at start: its zero terminator, then zeros up to a
    // multiple of 4 bytes.
    bool EndString(std::size_t start) {
        const std::size_t end = start + ((at_ - start + 4) & ~std::size_t{3});
        if (end > size_) return false;
        std::memset(buffer_ + at_, 0, end - at_);
        at_ = end;
        return true;
    }

    bool String(std::string_view text) {
        const std::size_t start = at_;
        if (text.size() > size_ - at_) return false;
        std::memcpy(buffer_ + at_, text.data(), text.size());
        at_ += text.size();
        return EndString(start);
    }

    bool BigEndian(std::uint32_t value) {
        return Byte(static_cast<unsigned char>(value >> 24)) &&
               Byte(static_cast<unsigned char>(value >> 16)) &&
               Byte(static_cast<unsigned char>(value >> 8)) && Byte(static_cast<unsigned char>(value));
    }

private:
    unsigned char* buffer_;
    std::size_t size_;
    std::size_t at_ = 0;
};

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
        // refuses values that float32 cannot hold, in either direction.
        float value = 0.0f;
        const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
        if (error == std::errc{} && end == last && std::isfinite(value)) {
            argument.type = 'f';
            argument.floatValue = value;
        }
    }
    return argument;
}

OscCommandText::OscCommandText(std::string_view command) {
    const std::size_t blank = command.find(kBlank);
    address_ = command.substr(0, blank);
    rest_ = blank == std::string_view::npos ? std::string_view{} : command.substr(blank);
}

bool OscCommandText::NextArgument(OscArgument& argument) {
    const std::size_t start = rest_.find_first_not_of(kBlank);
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
    const std::size_t end = rest_.find(kBlank);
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
    MessageWriter out(buffer, size);
    if (!out.String(text.address())) return 0;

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
        bool written = false;
        switch (argument.type) {
            case 'i': written = out.BigEndian(static_cast<std::uint32_t>(argument.intValue)); break;
            case 'f': written = out.BigEndian(std::bit_cast<std::uint32_t>(argument.floatValue)); break;
            default: written = out.String(argument.text);
        }
        if (!written) return 0;
    }
    return out.length();
}

}  // namespace kalvero
