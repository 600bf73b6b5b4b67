// A cue for tests whose one MIDI slot sends a note-on with the cue's number as its first
// data byte, so that what fired can be read back from the MIDI that left.
#pragma once

#include <cstdint>

#include "show/show_records.h"
#include "show/text_codec.h"

namespace kalvero::test {

inline CueRecord NoteCue(std::uint32_t number, std::uint32_t autoTime, const char* name = nullptr) {
    CueRecord cue = MakeDefaultCue(number);
    cue.autoTime = autoTime;
    if (name != nullptr) StoreFieldText(cue.name, sizeof cue.name, sizeof cue.name - 1, name);
    cue.midi[0].enabled = 1;
    cue.midi[0].message = 0x90;
    cue.midi[0].channel = 0;
    cue.midi[0].data1 = static_cast<std::uint8_t>(number & 0x7F);
    cue.midi[0].data2 = 100;
    return cue;
}

}  // namespace kalvero::test
