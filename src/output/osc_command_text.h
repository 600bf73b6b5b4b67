// A cue's OSC command text "ADDRESS [ARGUMENT ...]": read into an address and typed
// arguments, and written as an OSC 1.0 message (Windows-1252 texts go out as UTF-8).
// Nothing here allocates.
#pragma once

#include <cstddef>
#include <string_view>

#include "output/osc_codec.h"

namespace kalvero {

// Room for the message of any command an OscSlot holds (80 bytes, with or without a
// terminator). The longest is "/" and sixteen blank-separated string arguments of bytes
// that take 3 bytes of UTF-8 (such as 0x80, the euro sign): one of three bytes (9 bytes,
// padded to 12) and fifteen of four (12 bytes, padded to 16). That is 4 bytes of
// address, 20 of type tags and 252 of strings. The encoder checks the room all the same.
inline constexpr std::size_t kOscMessageMaxSize = 276;

// Types one unquoted argument:
// - optional minus and decimal digits that fit 32 bits: int32 ("-12", "007");
// - a decimal number with a decimal point or an exponent that is finite and at most
//   float32's largest magnitude ("0.75", "1.", ".5", "-0.0", "2e3", "1e-50"): float32,
//   rounded to nearest (so a value below the smallest subnormal becomes a zero of its
//   sign), read without regard to the locale;
// - anything else is a string, among them "+5", "2147483648", "1e999" and "3.5e38"
//   (beyond float32), "nan", "inf" and hexadecimal numbers.
OscArgument TypeOscArgument(std::string_view text);

// A blank separates the address and the arguments of a command text.
constexpr bool IsOscBlank(char c) {
    return c == ' ' || c == '\t';
}

// Reads a command text. The address is the text up to the first blank; the arguments
// follow, separated by one or more blanks (a space or a tab). An argument that begins
// with a double quote is a string up to the next double quote, blanks included, or to
// the end of the text when the quote is left open; the next argument may start right
// after the closing quote.
class OscCommandText {
public:
    explicit OscCommandText(std::string_view command);

    std::string_view address() const { return address_; }
    // The next argument; false when none is left.
    bool NextArgument(OscArgument& argument);

private:
    std::string_view address_;
    std::string_view rest_;
};

// An OSC address pattern begins with "/".
bool IsOscAddress(std::string_view address);

// Writes the command as an OSC 1.0 message (address, type tag string, arguments; strings
// zero-terminated and zero-padded to a multiple of 4 bytes, numbers big-endian) into
// buffer. The command is Windows-1252, as a show holds it; the address and the strings
// go out as UTF-8. Returns the message's length, or 0 when the address does not begin
// with "/" (the empty command included) or the message would not fit in size bytes.
std::size_t EncodeOscMessage(std::string_view command, unsigned char* buffer, std::size_t size);

}  // namespace kalvero
