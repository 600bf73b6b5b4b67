// MIDI in: reading the raw bytes a MIDI input delivers (in pieces of any size) into the
// actions a show asks for: a GO on a learned note, controller or program change, and
// MIDI Show Control GO and STOP. Reading allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "show/show_extensions.h"

namespace kalvero {

// What messages act, as the show's extension block holds it.
struct MidiInSettings {
    bool triggerOn = false;                // the learned trigger (flags bit 3)
    std::uint8_t triggerKind = 0;          // a MidiGoKind
    std::uint8_t triggerChannel = 0;       // 0..15
    std::uint8_t triggerNumber = 0;        // note or controller number
    bool showControlOn = false;            // MIDI Show Control (flags bit 4)
    std::uint8_t showControlDevice = 127;  // the device ID answered besides 127 (all-call); 127: any
};

enum class MidiInAction : std::uint8_t {
    Go,     // what the GO button does, on the selected cue
    GoCue,  // select cueNumber, then GO
    Stop,   // end every waiting AutoCue chain
};

struct MidiInCommand {
    MidiInAction action = MidiInAction::Go;
    std::uint32_t cueNumber = 0;  // for GoCue

    bool operator==(const MidiInCommand&) const = default;
};

// A message that can be learned as the GO trigger, in the form the show stores it.
struct MidiInTrigger {
    std::uint8_t kind = 0;     // a MidiGoKind other than None
    std::uint8_t channel = 0;  // 0..15
    std::uint8_t number = 0;   // note or controller number; 0 for a program change

    bool operator==(const MidiInTrigger&) const = default;
};

// A complete message as MIDI 1.0 frames it, seen by what it asks for.
class MidiInSink {
public:
    virtual ~MidiInSink() = default;
    virtual void OnCommand(const MidiInCommand& command) = 0;
    // A complete message that asks for nothing, or a malformed one.
    virtual void OnIgnored() = 0;
    // While learning: a note on, control change or program change that could be the
    // trigger. It is not reported as ignored.
    virtual void OnLearnable(const MidiInTrigger& trigger) = 0;
};

// Reads a byte stream with running status, real-time bytes between data bytes, and
// system exclusive messages split across pieces. Messages that carry no action
// (clock, active sensing, other channels, other notes) are reported as ignored only
// when they are channel or system exclusive messages; real-time bytes are skipped.
class MidiInParser {
public:
    // Longest system exclusive message acted on, F0 and F7 included: the length MIDI
    // Show Control allows. A longer one is ignored whole.
    static constexpr std::size_t kSysExMessageMax = 128;
    // The bytes of such a message between F0 and F7, which the parser keeps.
    static constexpr std::size_t kSysExMax = kSysExMessageMax - 2;

    explicit MidiInParser(const MidiInSettings& settings = {}) : settings_(settings) {}

    void SetSettings(const MidiInSettings& settings) { settings_ = settings; }
    const MidiInSettings& settings() const { return settings_; }
    // While learning nothing acts: a note on with a velocity, a control change with a
    // value above 0 and a program change are reported as learnable, everything else as
    // ignored.
    void SetLearning(bool on) { learning_ = on; }

    // Reads bytes that follow those read before; forgets nothing between calls.
    void Feed(const std::uint8_t* bytes, std::size_t size, MidiInSink& sink);
    // Forgets a message begun but not ended (a device that was closed).
    void Reset();

private:
    void ChannelMessage(MidiInSink& sink);
    void SystemExclusive(MidiInSink& sink);

    MidiInSettings settings_;
    bool learning_ = false;
    std::uint8_t status_ = 0;  // running status of channel messages, 0 when none
    std::uint8_t data_[2] = {};
    std::size_t have_ = 0;  // data bytes of the current channel message
    bool inSysEx_ = false;
    bool sysExTooLong_ = false;
    std::uint8_t sysEx_[kSysExMax] = {};
    std::size_t sysExSize_ = 0;
};

}  // namespace kalvero
