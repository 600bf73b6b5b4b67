// The help system's entry point: HtmlHelpA opens the compiled manual (a Qt compressed
// help file) at a topic in the program's own help window. The help file is bound on
// first use; a file that cannot be read is recorded as a failure and never tried again.
#pragma once

#include <cstdint>

class QHelpEngineCore;
class QWidget;

namespace kalvero {

inline constexpr unsigned HH_DISPLAY_TOPIC = 0x0001;
inline constexpr unsigned HH_INITIALIZE = 0x001C;
inline constexpr unsigned HH_UNINITIALIZE = 0x001D;

// Handed by address to HH_INITIALIZE at start and by value to HH_UNINITIALIZE at exit.
extern std::uint32_t helpCookie;

// HH_INITIALIZE: data is the address of a 32-bit cookie, filled in; answers nullptr.
// HH_DISPLAY_TOPIC: file is a help location "FILE::TOPIC>WINDOW"; shows the topic in
//   the help window (created on first use, owned by caller) and answers that window,
//   or nullptr when the help file or the topic cannot be had. Never shows a message.
// HH_UNINITIALIZE: closes the help window and releases the help file; answers nullptr.
// Any other command answers nullptr.
QWidget* HtmlHelpA(QWidget* caller, const char* file, unsigned command, std::uintptr_t data);

// What the binding to the help file has done so far.
struct HtmlHelpBindingState {
    bool loaded = false;   // a help file is open
    bool failed = false;   // opening it failed; no further attempt is made
    int loadAttempts = 0;  // how often opening a help file was tried
};
HtmlHelpBindingState HtmlHelpBinding();

// The open help engine, nullptr while none is open.
QHelpEngineCore* HtmlHelpEngine();

// Returns the binding to its state at process start (closing any help window). For
// tests, which need each case to start unbound.
void ResetHtmlHelpBinding();

}  // namespace kalvero
