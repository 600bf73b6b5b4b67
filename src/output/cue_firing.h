// Firing one cue, waiting while the window stays alive, and the activity indicators.
#pragma once

#include <functional>

class QObject;

namespace kalvero {

class CueTable;
class MidiOutput;
class OscOutput;

// Flashes one indicator of the main window from a thread of its own. Signals that
// arrive during a flash coalesce into exactly one more flash.
class ActivityIndicator {
public:
    ActivityIndicator();
    ~ActivityIndicator();  // stops the thread if it still runs

    // Starts the thread. show(true) puts the flash image, show(false) the ready
    // image; show is always called on context's thread (the user-interface thread)
    // as a queued call, and never after context is gone or Stop has returned.
    bool Start(QObject* context, std::function<void(bool flash)> show);
    void Signal();
    // Ends the thread and waits for it; never hangs, even during a flash.
    void Stop();
    bool IsRunning() const;
};

// Sends the cue at index of table: enabled MIDI slots, then enabled OSC slots with a
// port; each kind that sent something signals its indicator once. No allocation.
void FireCue(const CueTable& table, int index, MidiOutput& midi, OscOutput& osc, ActivityIndicator* midiIndicator,
             ActivityIndicator* oscIndicator);

// Dispatches the calling thread's events until milliseconds have passed.
void WaitPumping(int milliseconds);

}  // namespace kalvero
