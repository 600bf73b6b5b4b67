// OSC 1.0 bytes spelt out for the tests: strings and big-endian 32-bit words.
#pragma once

#include <cstdint>
#include <string>

namespace kalvero::test {

// An OSC string: the text, its zero terminator and zeros up to a multiple of 4 bytes.
inline std::string Str(const std::string& text) {
    std::string out = text + '\0';
    while (out.size() % 4 != 0) out += '\0';
    return out;
}

// A 32-bit word, most significant byte first.
inline std::string Be(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

}  // namespace kalvero::test
