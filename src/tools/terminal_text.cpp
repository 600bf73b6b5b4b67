/*
 * Turns text into a form a terminal prints without acting on it. EscapeControls does the rewriting
 * in one pass, and the other two public functions prepare its input: QuoteInput cuts at a
 * character boundary, while ShownName splits off bytes that are not UTF-8 and passes on only the
 * valid runs. No state is kept between calls.
 */
#include "tools/terminal_text.h"

#include <cstdio>

namespace kalvero {

namespace {

// The length of the valid UTF-8 sequence at the start of bytes, 0 when there is none
// (overlong forms, surrogates and code points past U+10FFFF are not valid).
std::size_t Utf8SequenceLength(std::string_view bytes) {
    // Needs at least one byte, which ShownName's loop condition ensures. The cast keeps bytes from
    // 0x80 up from comparing as negative where char is signed.
    const auto at = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = at(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The size test comes first, so a sequence cut off by the end of the text is never read past
    // it.
    if (bytes.size() < length || at(1) < low || at(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (at(i) < 0x80 || at(i) > 0xBF) return 0;
    }
    return length;
}

// The most characters of the input a refusal quotes.
constexpr std::size_t kQuotedCharacters = 60;

}  // namespace

std::string QuoteInput(std::string_view utf8) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
        // Cuts at the lead byte of the 61st character, so exactly 60 pass whole and no sequence is
        // split. Escapes are added afterwards and do not count.
        if (characters++ == kQuotedCharacters) return EscapeControls(utf8.substr(0, i), false) + "...";
    }
    return EscapeControls(utf8, false);
}

std::string EscapeControls(std::string_view utf8, bool quotes) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        unsigned int control = 0x100;  // none
        if (c < 0x20 || c == 0x7F) {
            control = c;
        } else if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
            control = static_cast<unsigned char>(utf8[++i]);  // U+0080..U+009F in UTF-8
        }
        if (c == '\\' || (c == '"' && quotes)) {
            out += '\\';
            out += static_cast<char>(c);
        } else if (control == '\n') {
            out += "\\n";
        } else if (control == '\r') {
            out += "\\r";
        } else if (control == '\t') {
            out += "\\t";
        } else if (control < 0x100) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", control);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string ShownName(std::string_view name) {
    std::string out;
    while (!name.empty()) {
        std::size_t valid = 0;
        while (valid < name.size()) {
            const std::size_t length = Utf8SequenceLength(name.substr(valid));
            if (length == 0) break;
            valid += length;
        }
        out += EscapeControls(name.substr(0, valid), false);
        name.remove_prefix(valid);
        // Drops just one bad byte, then looks for valid text again: 61 C3 28 gives a\xc3(. Real
        // backslashes come out doubled, so they cannot pass for this escape.
        if (!name.empty()) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(name.front()));
            out += hex;
            name.remove_prefix(1);
        }
    }
    return out;
}

}  // namespace kalvero
