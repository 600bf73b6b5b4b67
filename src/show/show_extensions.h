// Per-show settings beyond the base file format, kept in the header's 32 reserved
// bytes behind the tag "KVX1", so that any reader of the base format carries them along.
#pragma once

#include <cstddef>
#include <cstdint>

#include "show/show_records.h"

namespace kalvero {

// Layout of the reserved bytes when they hold the extension block.
inline constexpr unsigned char kExtensionTag[4] = {'K', 'V', 'X', '1'};
inline constexpr int kExtensionOsc10PortsAt = 4;
inline constexpr int kExtensionFlagsAt = 5;
inline constexpr int kExtensionRemotePortAt = 6;  // 2 bytes, little-endian
// The bytes after the first eight, which the show's JSON form carries as one run.
inline constexpr int kExtensionRestAt = 8;
inline constexpr int kExtensionGoGuardAt = 8;          // 2 bytes, little-endian, milliseconds
inline constexpr int kExtensionFeedbackPortAt = 10;    // 2 bytes, little-endian
inline constexpr int kExtensionMidiOutIdAt = 12;       // 4 bytes, little-endian
inline constexpr int kExtensionAdapterAddressAt = 16;  // 4 bytes, network byte order
inline constexpr int kExtensionMidiInIdAt = 20;        // 4 bytes, little-endian
inline constexpr int kExtensionMidiGoKindAt = 24;
inline constexpr int kExtensionMidiGoChannelAt = 25;
inline constexpr int kExtensionMidiGoNumberAt = 26;
inline constexpr int kExtensionMscDeviceAt = 27;
inline constexpr int kExtensionTakeoverAt = 28;  // 2 bytes, little-endian, milliseconds
inline constexpr int kExtensionTailAt = 30;      // the block's last 2 bytes: zero, kept as read

// The block's flags.
inline constexpr std::uint8_t kExtensionRemoteControl = 0x01;    // remote control is on
inline constexpr std::uint8_t kExtensionReopenOutputs = 0x02;    // reopen the outputs with the show
inline constexpr std::uint8_t kExtensionAutoCueStops = 0x04;     // clearing AutoCue stops a waiting chain
inline constexpr std::uint8_t kExtensionMidiIn = 0x08;           // MIDI in is on
inline constexpr std::uint8_t kExtensionMidiShowControl = 0x10;  // MIDI Show Control in is on
inline constexpr std::uint8_t kExtensionAutoTakeover = 0x20;     // a tracking backup takes over by itself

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
    std::uint8_t flags = 0;       // kExtension... bits; bits 6-7 kept as read
    std::uint16_t remotePort = 0;
    std::uint16_t goGuard = 0;         // milliseconds, 0 = off
    std::uint16_t feedbackPort = 0;    // 0 = off
    std::uint32_t midiOutId = 0;       // CRC-32 of the remembered MIDI output's name, 0 = none
    std::uint32_t adapterAddress = 0;  // the remembered adapter's IPv4 address, network byte order
    std::uint32_t midiInId = 0;        // CRC-32 of the MIDI input's name, 0 = none
    std::uint8_t midiGoKind = 0;
    std::uint8_t midiGoChannel = 0;
    std::uint8_t midiGoNumber = 0;
    std::uint8_t mscDevice = 0;
    std::uint16_t takeoverMs = 0;  // milliseconds without a heartbeat, 0 = kTakeoverDefaultMs

    bool operator==(const ShowExtensions&) const = default;
};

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
