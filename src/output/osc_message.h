// OSC 1.0 messages from command texts "ADDRESS [ARGUMENT ...]": reading the text into
// an address and typed arguments, and writing the message bytes into a caller's buffer.
// Neither step allocates, so both may run while a cue fires.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kalvero {

// Room for the message of any command an OscSlot holds: the longest, "/" and 39 empty
// or one-character arguments, take 204 bytes. The encoder checks the room all the same.
inline constexpr std::size_t kOscMessageMaxSize = 256;

// One argument of a command text, typed as the OSC 1.0 tag it is sent with.
struct OscArgument {
    char type = 's';  // 'i' int32, 'f' float32, 's' string
    std::int32_t intValue = 0;
    float floatValue = 0.0f;
    std::string_view text;  // the argument as written; for a quoted string, without its quotes
};

// Types one unquoted argument:
// - optional minus and decimal digits that fit 32 bits: int32 ("-12", "007");
// - a decimal number with a decimal point or an exponent whose value float32 can hold
//   ("0.75", "1.", ".5", "-0.0", "2e3"): float32, read without regard to the locale;
// - anything else is a string, among them "+5", "2147483648", "1e999" and "1e-50"
//   (beyond float32), "nan", "inf" and hexadecimal numbers.
OscArgument TypeOscArgument(std::string_view text);

// Reads a command text. The address is the text up to the first blank; the arguments
// follow, separated by one or more blanks (only the space character counts as a blank).
// An argument that begins with a double quote is a string up to the next double quote,
// blanks included, or to the end of the text when the quote is left open; the next
// argument may start right after the closing quote.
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
// buffer. Returns the message's length, or 0 when the address does not begin with "/"
// (the empty command included) or the message would not fit in size bytes.
std::size_t EncodeOscMessage(std::string_view command, unsigned char* buffer, std::size_t size);

}  // namespace kalvero
