/*
 * Converts between the single-byte texts of show records and UTF-8, and cuts texts to fit their
 * fields. Both directions share one table for bytes 0x80 to 0x9F, read by index when decoding and
 * searched by value when encoding, which is what makes a round trip return the same bytes. No
 * function keeps state between calls.
 */
#include "show/text_codec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kalvero {

namespace {

// Code points of bytes 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The first byte carries the length mark and the top bits, later bytes six bits each. U+20AC takes
// the three-byte branch and becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The byte of a code point, or -1 when the code page has none.
int ByteOf(char32_t cp) {
    // U+0080 to U+009F must not pass as themselves: U+0080 is not in the table and gives -1, while
    // U+0081 is found at index 1 and gives 0x81.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (int i = 0; i < 32; ++i) {
        if (kHighControls[i] == cp) return 0x80 + i;
    }
    return -1;
}

char ByteForCodePoint(char32_t cp) {
    const int byte = ByteOf(cp);
    return byte >= 0 ? static_cast<char>(byte) : '?';
}

}  // namespace

bool Cp1252Holds(char32_t codePoint) {
    return ByteOf(codePoint) >= 0;
}

std::string_view FieldText(const char* field, std::size_t width) {
    const void* nul = std::memchr(field, 0, width);
    const std::size_t length = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : width;
    return {field, length};
}

void StoreFieldText(char* field, std::size_t width, std::size_t maxChars, std::string_view text) {
    // With width 0 there is no room even for the terminator, and width - 1 below would wrap to a
    // huge size.
    if (width == 0) return;
    const std::size_t n = std::min({text.size(), maxChars, width - 1});
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char b : bytes) {
        const char32_t cp = (b >= 0x80 && b < 0xA0) ? kHighControls[b - 0x80] : b;
        AppendUtf8(out, cp);
    }
    return out;
}

// Three bytes are enough because the highest code point in the table is U+2122, written as E2 84
// A2.
std::size_t Cp1252ByteToUtf8(unsigned char byte, char (&utf8)[3]) {
    const char32_t cp = (byte >= 0x80 && byte < 0xA0) ? kHighControls[byte - 0x80] : byte;
    if (cp < 0x80) {
        utf8[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        utf8[0] = static_cast<char>(0xC0 | (cp >> 6));
        utf8[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    utf8[0] = static_cast<char>(0xE0 | (cp >> 12));
    utf8[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    utf8[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
}

std::string Utf8ToCp1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        int extra = 0;
        char32_t cp = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            cp = lead & 0x07;
        } else {
            out += '?';
            ++i;
            continue;
        }
        // The last byte of the sequence must lie inside the text: a three-byte sequence starting
        // at 5 needs a size of at least 8.
        bool valid = i + static_cast<std::size_t>(extra) < utf8.size();
        for (int k = 1; valid && k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
            if ((c & 0xC0) != 0x80) {
                valid = false;
            } else {
                cp = (cp << 6) | (c & 0x3F);
            }
        }
        // Only the lead byte is skipped, so reading resumes at the very next byte. A text ending
        // in a cut-off E2 82 therefore gives two question marks.
        if (!valid) {
            out += '?';
            ++i;
            continue;
        }
        out += ByteForCodePoint(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

}  // namespace kalvero
