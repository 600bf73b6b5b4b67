// Per-show settings beyond the base file format, kept in the header's 32 reserved
// bytes behind the tag "KVX1", so that any reader of the base format carries them along.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "show/show_records.h"

namespace kalvero {

inline constexpr unsigned char kExtensionTag[4] = {'K', 'V', 'X', '1'};

// The block's flags.
inline constexpr std::uint8_t kExtensionRemoteControl = 0x01;    // remote control is on
inline constexpr std::uint8_t kExtensionReopenOutputs = 0x02;    // reopen the outputs with the show
inline constexpr std::uint8_t kExtensionAutoCueStops = 0x04;     // clearing AutoCue stops a waiting chain
inline constexpr std::uint8_t kExtensionMidiIn = 0x08;           // MIDI in is on
inline constexpr std::uint8_t kExtensionMidiShowControl = 0x10;  // MIDI Show Control in is on
inline constexpr std::uint8_t kExtensionAutoTakeover = 0x20;     // a tracking backup takes over by itself

// The flags by name, as `kvo info` lists the ones that are set.
struct ExtensionFlagName {
    std::uint8_t flag;
    const char* name;
};
inline constexpr ExtensionFlagName kExtensionFlagNames[] = {
    {kExtensionRemoteControl, "remoteControl"},     {kExtensionReopenOutputs, "reopenOutputs"},
    {kExtensionAutoCueStops, "autoCueStops"},       {kExtensionMidiIn, "midiIn"},
    {kExtensionMidiShowControl, "midiShowControl"}, {kExtensionAutoTakeover, "autoTakeover"},
};

// What a learned MIDI message must be to be a GO (the block's midiGoKind).
enum class MidiGoKind : std::uint8_t { None = 0, NoteOn = 1, ControlChange = 2, ProgramChange = 3 };
// The name of each kind but None, as the show's JSON form and `kvo info` give it.
inline constexpr const char* kMidiGoKindNames[] = {nullptr, "noteOn", "controlChange", "programChange"};

// The longest double-GO protection, in milliseconds.
inline constexpr std::uint16_t kGoGuardMaxMs = 5000;
// A tracking backup's takeover time: what 0 stands for, and the longest.
inline constexpr std::uint16_t kTakeoverDefaultMs = 500;
inline constexpr std::uint16_t kTakeoverMaxMs = 10000;

enum class ExtensionBlockState {
    Empty,    // all 32 reserved bytes zero: no block yet, every extension off
    Present,  // the tag is there
    Foreign,  // not zero and no tag: the bytes belong to something else and stay untouched
};

// The fields of the block; all zero when there is no block.
struct ShowExtensions {
    std::uint8_t osc10Ports = 0;  // bit k: port table entry k sends OSC 1.0 messages
    std::uint8_t flags = 0;       // kExtension... bits; the others kept as read
    std::uint16_t remotePort = 0;
    std::uint16_t goGuard = 0;         // milliseconds, 0 = off
    std::uint16_t feedbackPort = 0;    // 0 = off
    std::uint32_t midiOutId = 0;       // CRC-32 of the remembered MIDI output's name, 0 = none
    std::uint32_t adapterAddress = 0;  // the remembered adapter's IPv4 address, network byte order
    std::uint32_t midiInId = 0;        // CRC-32 of the MIDI input's name, 0 = none
    std::uint8_t midiGoKind = 0;       // a MidiGoKind
    std::uint8_t midiGoChannel = 0;
    std::uint8_t midiGoNumber = 0;
    std::uint8_t mscDevice = 0;
    std::uint16_t takeoverMs = 0;  // milliseconds without a heartbeat, 0 = kTakeoverDefaultMs

    bool operator==(const ShowExtensions&) const = default;
};

// How a field's bytes read.
enum class ExtensionValue : std::uint8_t {
    Number,   // unsigned, little-endian
    Address,  // an IPv4 address in network byte order, given as its dotted text
    GoKind,   // a MidiGoKind, given by name (a value without a name as its number)
};

// One field of the block. The table below is the block's only description: the
// fields lie one after the other behind the tag in its order, and the reader and
// writer of the header, the show's JSON form and `kvo info` all go through it, so a
// new field is one member of ShowExtensions and one line here.
struct ExtensionField {
    const char* key;
    std::size_t size;  // 1, 2 or 4 bytes
    ExtensionValue value;
    // Whether the JSON form always names it (the fields of the block's first version,
    // which every dump holds); the others are named only when not zero.
    bool alwaysNamed;
    std::uint32_t (*get)(const ShowExtensions&);
    void (*set)(ShowExtensions&, std::uint32_t);
};

namespace extension_detail {
template <auto Member>
constexpr std::uint32_t Get(const ShowExtensions& e) {
    return e.*Member;
}
template <auto Member>
constexpr void Set(ShowExtensions& e, std::uint32_t value) {
    using T = std::remove_reference_t<decltype(e.*Member)>;
    e.*Member = static_cast<T>(value);
}
template <auto Member>
constexpr ExtensionField Field(const char* key, ExtensionValue value = ExtensionValue::Number,
                               bool alwaysNamed = false) {
    using T = std::remove_reference_t<decltype(std::declval<ShowExtensions&>().*Member)>;
    return {key, sizeof(T), value, alwaysNamed, &Get<Member>, &Set<Member>};
}
}  // namespace extension_detail

inline constexpr ExtensionField kExtensionFields[] = {
    extension_detail::Field<&ShowExtensions::osc10Ports>("osc10Ports", ExtensionValue::Number, true),
    extension_detail::Field<&ShowExtensions::flags>("flags", ExtensionValue::Number, true),
    extension_detail::Field<&ShowExtensions::remotePort>("remotePort", ExtensionValue::Number, true),
    extension_detail::Field<&ShowExtensions::goGuard>("goGuard"),
    extension_detail::Field<&ShowExtensions::feedbackPort>("feedbackPort"),
    extension_detail::Field<&ShowExtensions::midiOutId>("midiOutId"),
    extension_detail::Field<&ShowExtensions::adapterAddress>("adapterAddress", ExtensionValue::Address),
    extension_detail::Field<&ShowExtensions::midiInId>("midiInId"),
    extension_detail::Field<&ShowExtensions::midiGoKind>("midiGoKind", ExtensionValue::GoKind),
    extension_detail::Field<&ShowExtensions::midiGoChannel>("midiGoChannel"),
    extension_detail::Field<&ShowExtensions::midiGoNumber>("midiGoNumber"),
    extension_detail::Field<&ShowExtensions::mscDevice>("mscDevice"),
    extension_detail::Field<&ShowExtensions::takeoverMs>("takeoverMs"),
};
inline constexpr std::size_t kExtensionFieldCount = std::size(kExtensionFields);

// Where field i of the table lies in the reserved bytes.
constexpr std::size_t ExtensionFieldAt(std::size_t i) {
    std::size_t at = sizeof kExtensionTag;
    for (std::size_t k = 0; k < i; ++k) at += kExtensionFields[k].size;
    return at;
}
// Where the field named key lies; the reserved bytes' size for a name not in the table.
constexpr std::size_t ExtensionFieldAt(std::string_view key) {
    for (std::size_t i = 0; i < kExtensionFieldCount; ++i) {
        if (key == kExtensionFields[i].key) return ExtensionFieldAt(i);
    }
    return sizeof(ShowHeader::reserved);
}

inline constexpr std::size_t kExtensionFlagsAt = ExtensionFieldAt("flags");
inline constexpr std::size_t kExtensionGoGuardAt = ExtensionFieldAt("goGuard");
inline constexpr std::size_t kExtensionTakeoverAt = ExtensionFieldAt("takeoverMs");
// The bytes after the first version's fields, which older dumps of the show's JSON form
// carry as one run.
inline constexpr std::size_t kExtensionRestAt = ExtensionFieldAt("goGuard");
// The bytes after the last field: zero, kept as read.
inline constexpr std::size_t kExtensionTailAt = ExtensionFieldAt(kExtensionFieldCount);
static_assert(kExtensionTailAt <= sizeof(ShowHeader::reserved), "the block fits the reserved bytes");

// A field's value as text: a number in decimal, an address dotted, a GO kind by name.
std::string ExtensionFieldText(const ExtensionField& field, std::uint32_t value);
// The value a text names for field (a GO kind's name or an address; a number is read by
// the caller); false when it names none.
bool ExtensionFieldFromText(const ExtensionField& field, std::string_view text, std::uint32_t& value);
// The value of field in the reserved bytes of a block, and the other way round.
std::uint32_t LoadExtensionField(const unsigned char* reserved, std::size_t i);
void StoreExtensionField(unsigned char* reserved, std::size_t i, std::uint32_t value);

ExtensionBlockState ReadExtensionBlockState(const ShowHeader& header);
ShowExtensions ReadShowExtensions(const ShowHeader& header);

// Stores the fields. A header without a block gets one (tag included) only when some
// field is non-zero; a header with a block keeps its tag also when every field is zero.
// The 2 trailing bytes are kept as they are. A foreign header is left untouched and
// the answer is false.
bool WriteShowExtensions(ShowHeader& header, const ShowExtensions& extensions);

// Whether port table entry (0..7) sends OSC 1.0 messages.
bool SendsOsc10(const ShowHeader& header, int entry);
bool SetOsc10Ports(ShowHeader& header, std::uint8_t ports);

// On when flags bit 0 is set and the port is not 0.
bool RemoteControlOn(const ShowHeader& header);
// The port remote control listens on: the block's port while it is on, otherwise 0.
std::uint16_t RemoteControlPort(const ShowHeader& header);
// Port 1..65534 sets flags bit 0 and the port; 0 clears both. Other flag bits stay.
// False for a foreign header or a port of 65535.
bool SetRemoteControl(ShowHeader& header, std::uint16_t port);

// The UDP port that state messages go to; 0 when there is no block or it is off.
std::uint16_t FeedbackPort(const ShowHeader& header);
bool SetFeedbackPort(ShowHeader& header, std::uint16_t port);

// Double-GO protection in milliseconds (0: off); a larger value in a file counts as
// the longest, kGoGuardMaxMs.
std::uint16_t GoGuardMs(const ShowHeader& header);
// How long a tracking backup waits without a heartbeat before it calls the primary
// lost: the block's time, kTakeoverDefaultMs for 0, at most kTakeoverMaxMs.
std::uint16_t TakeoverMs(const ShowHeader& header);
bool SetTakeoverMs(ShowHeader& header, std::uint16_t ms);

// Whether a flag of the block is set.
bool ExtensionFlag(const ShowHeader& header, std::uint8_t flag);
// Sets or clears a flag of the block; false for a foreign header.
bool SetExtensionFlag(ShowHeader& header, std::uint8_t flag, bool on);

// CRC-32 (IEEE 802.3, as zlib's crc32) of a text, as the block remembers device names.
std::uint32_t Crc32(const void* bytes, std::size_t size);
// The same checksum over bytes that come in pieces: start from 0, feed each piece in turn.
std::uint32_t Crc32Update(std::uint32_t crc, const void* bytes, std::size_t size);

}  // namespace kalvero
