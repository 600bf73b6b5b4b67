/*
 * Converts control texts to integers and Windows-1252 bytes and back, with no error result: a text
 * that is no valid number reads as 0, and callers check the range themselves.
 */
#include "editor/dialog_text.h"

#include <QByteArray>
#include <climits>
#include <cstdint>

#include "show/text_codec.h"

namespace kalvero {

namespace {

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

}  // namespace

int ReadDialogInt(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < n && text[i] == u'-') {
        negative = true;
        ++i;
    }
    const qsizetype firstDigit = i;
    std::int64_t value = 0;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        value = value * 10 + (text[i].unicode() - u'0');
        // Stopping here keeps long digit strings from overflowing the 64-bit value. 2147483648
        // still passes, since with a minus sign it is INT_MIN; without one, the last check refuses
        // it.
        if (value > static_cast<std::int64_t>(INT_MAX) + 1) return 0;
        ++i;
    }
    if (i == firstDigit) return 0;
    while (i < n && IsBlank(text[i])) ++i;
    if (i != n) return 0;
    if (negative) value = -value;
    if (value > INT_MAX || value < INT_MIN) return 0;
    return static_cast<int>(value);
}

QString DialogIntText(int value) {
    return QString::number(value);
}

std::string ControlTextBytes(const QString& text, std::size_t maxChars) {
    const QByteArray utf8 = text.toUtf8();
    std::string bytes =
        Utf8ToCp1252(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    // Cut after the conversion, where each character is one byte.
    if (bytes.size() > maxChars) bytes.resize(maxChars);
    return bytes;
}

QString FieldToText(const char* field, std::size_t width) {
    const std::string utf8 = Cp1252ToUtf8(FieldText(field, width));
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace kalvero
