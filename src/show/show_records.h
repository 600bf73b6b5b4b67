// The records of a show: cues with their MIDI and OSC slots, and the show header.
// Their byte layouts are those of the show file, so every width and offset is fixed.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace kalvero {

// Flag bits of an OSC port table entry and of OscSlot::portFlags.
inline constexpr std::uint32_t OSC_PORT_BROADCAST = 0x100;
inline constexpr std::uint32_t OSC_PORT_LOCALHOST = 0x400;

inline constexpr int kMidiSlotCount = 8;
inline constexpr int kOscSlotCount = 8;
inline constexpr int kChannelCount = 16;
inline constexpr int kOscPortCount = 8;

inline constexpr std::size_t kCueNameSize = 64;
inline constexpr std::size_t kOscCommandSize = 80;
inline constexpr std::size_t kHeaderNameSize = 16;

inline constexpr char kShowMagic[] = "KALVERO_FILE";
inline constexpr char kShowVersion[] = "1.0.0.1";

struct MidiSlot {
    std::uint32_t enabled;
    std::uint32_t channel;  // 0..15
    std::uint32_t message;  // status value of the kind: 0x80 .. 0xF0, 0 = none chosen
    std::uint32_t data1;
    std::uint32_t data2;
};

struct OscSlot {
    std::uint32_t enabled;
    std::uint32_t port;       // copied from the chosen port table entry; 0 = none
    std::uint32_t portFlags;  // the flag word of that same entry
    char command[kOscCommandSize];
};

struct CueRecord {
    std::uint32_t number;
    char name[kCueNameSize];
    std::uint32_t autoTime;  // tenths of a second; 0 stops an AutoCue chain before this cue
    MidiSlot midi[kMidiSlotCount];
    OscSlot osc[kOscSlotCount];
};

struct ShowHeader {
    char magic[32];
    char version[32];
    unsigned char reserved[32];
    char channelNames[kChannelCount][kHeaderNameSize];
    std::uint32_t oscPorts[kOscPortCount];
    std::uint32_t oscPortFlags[kOscPortCount];
    char oscPortNames[kOscPortCount][kHeaderNameSize];
};

static_assert(sizeof(MidiSlot) == 20);
static_assert(offsetof(MidiSlot, channel) == 4);
static_assert(offsetof(MidiSlot, message) == 8);
static_assert(offsetof(MidiSlot, data1) == 12);
static_assert(offsetof(MidiSlot, data2) == 16);

static_assert(sizeof(OscSlot) == 92);
static_assert(offsetof(OscSlot, port) == 4);
static_assert(offsetof(OscSlot, portFlags) == 8);
static_assert(offsetof(OscSlot, command) == 12);

static_assert(sizeof(CueRecord) == 968);
static_assert(offsetof(CueRecord, name) == 4);
static_assert(offsetof(CueRecord, autoTime) == 68);
static_assert(offsetof(CueRecord, midi) == 72);
static_assert(offsetof(CueRecord, osc) == 232);

static_assert(sizeof(ShowHeader) == 544);
static_assert(offsetof(ShowHeader, version) == 32);
static_assert(offsetof(ShowHeader, reserved) == 64);
static_assert(offsetof(ShowHeader, channelNames) == 96);
static_assert(offsetof(ShowHeader, oscPorts) == 352);
static_assert(offsetof(ShowHeader, oscPortFlags) == 384);
static_assert(offsetof(ShowHeader, oscPortNames) == 416);

// Records are written to disk exactly as they lie in memory.
static_assert(std::endian::native == std::endian::little);

// Fills the header with the defaults a run of the program starts with.
void SetShowHeaderDefaults(ShowHeader& header);

// A new cue as the New Cue command makes it: all zero, its number, the name
// "Cue  No  <number>" and message 0x80 in every MIDI slot.
CueRecord MakeDefaultCue(std::uint32_t number);

}  // namespace kalvero
