// The mido sender (mido_sender.py, mido on python-rtmidi's JACK API) as a child process
// of a test: a MIDI source on a JACK server that nobody here wrote.
#pragma once

#include "jack_fixture.h"

namespace kalvero::test {

inline constexpr char kPython[] = "/usr/bin/python3";
inline constexpr char kSenderClient[] = "kalvero-mido";
inline constexpr char kSenderPort[] = "desk";

// Each Send writes one line ("92 3c 64") to its stdin; the end of its input ends it.
class MidoSender : public PythonMidiSender {
public:
    MidoSender() : PythonMidiSender(KALVERO_MIDO_SENDER, kSenderClient, kSenderPort) {}
};

}  // namespace kalvero::test
