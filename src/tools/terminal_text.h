// Texts on their way to a terminal (kvo's output and refusals): escaped so that no
// text from a show, a JSON input or the system can send the terminal a control sequence.
#pragma once

#include <string>
#include <string_view>

namespace kalvero {

// A text from a show file as it may reach a terminal: backslashes and control
// characters (C0, DEL and the C1 range U+0080..U+009F) written as JSON escapes, so
// that a crafted name cannot move the cursor, clear the screen or retitle the window.
// quotes: '"' is escaped too, for a JSON string.
std::string EscapeControls(std::string_view utf8, bool quotes);

// A name from outside (a file name, a MIDI port name) as it may reach a terminal:
// escaped as the show's texts are, and each byte that is not part of valid UTF-8
// written as \xHH.
std::string ShownName(std::string_view name);

// A text from the input as a refusal quotes it: at most 60 characters, "..." where it
// was cut, control characters escaped.
std::string QuoteInput(std::string_view utf8);

}  // namespace kalvero
