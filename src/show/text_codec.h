// Texts in show records are single-byte Windows-1252 in fixed-width fields. This is
// the one place where they meet Unicode (UTF-8) and where fields are read and written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kalvero {

// The text of a field: its bytes up to the first NUL, or the whole field when it
// holds no NUL (never read past its width).
std::string_view FieldText(const char* field, std::size_t width);

template <std::size_t N>
std::string_view FieldText(const char (&field)[N]) {
    return FieldText(field, N);
}

// Writes text into a field of the given width: at most maxChars bytes (and never
// more than width - 1), then a NUL. Bytes of the field after the NUL keep what they
// held, as records carry them along.
void StoreFieldText(char* field, std::size_t width, std::size_t maxChars, std::string_view text);

// Windows-1252 bytes to UTF-8. Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D, which the code
// page leaves undefined, become U+0081 and so on, so that they survive a round trip.
std::string Cp1252ToUtf8(std::string_view bytes);

// One Windows-1252 byte as Cp1252ToUtf8 writes it: 1 to 3 bytes of UTF-8 into utf8;
// their count. Allocates nothing, for senders that run while a cue fires.
std::size_t Cp1252ByteToUtf8(unsigned char byte, char (&utf8)[3]);

// UTF-8 to Windows-1252. Characters the code page cannot hold become '?'; invalid
// UTF-8 sequences become '?' as well.
std::string Utf8ToCp1252(std::string_view utf8);

// True when Windows-1252 has a byte for the code point (U+0081 and the other four
// undefined bytes included, as Cp1252ToUtf8 reads them).
bool Cp1252Holds(char32_t codePoint);

}  // namespace kalvero
