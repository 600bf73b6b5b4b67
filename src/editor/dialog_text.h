// Texts of dialog controls: integers read and written the way the dialog manager
// does it, and record texts passed through the Windows-1252 conversion.
#pragma once

#include <QString>
#include <cstddef>
#include <string>

namespace kalvero {

// Reads a control's text as a signed decimal integer: leading blanks, an optional
// minus sign, then digits, and nothing but blanks after them. Empty text, text that
// does not begin with a number, text with anything else after the digits ("12abc")
// and numbers outside the 32-bit range all read as 0.
int ReadDialogInt(const QString& text);

// The text a control shows for an integer: signed decimal.
QString DialogIntText(int value);

// A control's text as Windows-1252 bytes, cut to its first maxChars characters.
// Characters the code page cannot hold become '?'.
std::string ControlTextBytes(const QString& text, std::size_t maxChars);

// The text of a record field (up to its NUL, never past width) for a control.
QString FieldToText(const char* field, std::size_t width);

template <std::size_t N>
QString FieldToText(const char (&field)[N]) {
    return FieldToText(field, N);
}

}  // namespace kalvero
