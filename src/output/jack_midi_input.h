// MIDI input from JACK, read through libjack: the MIDI output ports of a running server
// as devices, and each JACK MIDI event handed on whole as it arrives, so that a broken
// message (a system exclusive without its end) neither holds nor merges the next.
#pragma once

#include <memory>

#include "output/midi_input.h"

namespace kalvero {

// The JACK server's MIDI output ports, named "client:port" and listed in the server's
// order. A server that is not running contributes no devices and prints nothing; one
// that went away is left, and joined afresh at the next listing.
std::unique_ptr<MidiInputBackend> MakeJackMidiInputBackend();

}  // namespace kalvero
