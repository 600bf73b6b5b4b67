// Firing one cue: its enabled MIDI slots on the MIDI output, then its enabled OSC
// slots on the OSC sockets.
#pragma once

namespace kalvero {

class CueTable;
class MidiOutput;
class OscOutput;

// Which kinds of output a fired cue handed something to, so that the caller can flash
// the matching activity indicators.
struct FiredKinds {
    bool midi = false;
    bool osc = false;
};

// Sends the cue at index of table: enabled MIDI slots (while the device is open), then
// enabled OSC slots with a port (while a socket is open). No allocation.
FiredKinds FireCue(const CueTable& table, int index, MidiOutput& midi, OscOutput& osc);

}  // namespace kalvero
