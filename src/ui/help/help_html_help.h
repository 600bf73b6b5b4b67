// The help system's entry points: start-up starts help, HtmlHelpA opens the compiled
// manual (a Qt compressed help file) at a topic in the program's own help window, and
// shut-down stops help. The help file is bound on first use; a file that cannot be read
// is recorded as a failure and never tried again in that run.
#pragma once

class QWidget;

namespace kalvero {

// Starts help for a run: no help file bound, no failure recorded. Start-up calls it
// once, before the main window exists.
void StartHelp();

// Shows the topic of location, a help location "FILE::TOPIC>WINDOW", in the help window
// (created on first use, owned by caller) and answers that window, or nullptr when the
// help file or the topic cannot be had. Never shows a message.
QWidget* HtmlHelpA(QWidget* caller, const char* location);

// Closes the help window and releases the help file while the application still runs.
// A recorded failure stays recorded. Shut-down calls it once.
void StopHelp();

// What the binding to the help file has done so far.
struct HtmlHelpBindingState {
    bool loaded = false;   // a help file is open
    bool failed = false;   // opening it failed; no further attempt is made
    int loadAttempts = 0;  // how often opening a help file was tried
};
HtmlHelpBindingState HtmlHelpBinding();

}  // namespace kalvero
