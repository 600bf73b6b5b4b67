// Firing one cue, and waiting while the window stays alive.
#pragma once

// The callers of FireCue hand it the indicators it signals.
#include "output/activity_indicator.h"

namespace kalvero {

class CueTable;
class MidiOutput;
class OscOutput;

// Sends the cue at index of table: enabled MIDI slots, then enabled OSC slots with a
// port; each kind that sent something signals its indicator once. No allocation.
void FireCue(const CueTable& table, int index, MidiOutput& midi, OscOutput& osc,
             ActivityIndicator* midiIndicator, ActivityIndicator* oscIndicator);

// Dispatches the calling thread's events until milliseconds have passed.
void WaitPumping(int milliseconds);

}  // namespace kalvero
