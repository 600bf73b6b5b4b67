// Per-show settings beyond the base file format, kept in the header's 32 reserved
// bytes behind the tag "KVX1", so that any reader of the base format carries them along.
#pragma once

#include <cstdint>

#include "show/show_records.h"

namespace kalvero {

// Layout of the reserved bytes when they hold the extension block.
inline constexpr unsigned char kExtensionTag[4] = {'K', 'V', 'X', '1'};
inline constexpr int kExtensionOsc10PortsAt = 4;
inline constexpr int kExtensionFlagsAt = 5;
inline constexpr int kExtensionRemotePortAt = 6;  // 2 bytes, little-endian
inline constexpr int kExtensionRestAt = 8;        // the block's last 24 bytes: zero, kept as read

// Bit 0 of the block's flags: remote control is on.
inline constexpr std::uint8_t kExtensionRemoteControl = 0x01;

enum class ExtensionBlockState {
    Empty,    // all 32 reserved bytes zero: no block yet, every extension off
    Present,  // the tag is there
    Foreign,  // not zero and no tag: the bytes belong to something else and stay untouched
};

// The fields of the block; all zero when there is no block.
struct ShowExtensions {
    std::uint8_t osc10Ports = 0;  // bit k: port table entry k sends OSC 1.0 messages
    std::uint8_t flags = 0;       // bit 0: remote control; other bits kept as read
    std::uint16_t remotePort = 0;

    bool operator==(const ShowExtensions&) const = default;
};

ExtensionBlockState ReadExtensionBlockState(const ShowHeader& header);
ShowExtensions ReadShowExtensions(const ShowHeader& header);

// Stores the fields. A header without a block gets one (tag included) only when some
// field is non-zero; a header with a block keeps its tag also when every field is zero.
// The 24 trailing bytes are kept as they are. A foreign header is left untouched and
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

}  // namespace kalvero
