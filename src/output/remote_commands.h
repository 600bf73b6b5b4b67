// The remote commands: one table of their addresses, read from the datagrams that
// arrive on the remote control port and written by kvo remote. Nothing here allocates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "output/osc_codec.h"

namespace kalvero {

// A datagram longer than this is no remote command. An OSC 1.0 message "/kalvero/select"
// with a ten-digit string argument takes 32 bytes; a bare command sent by a cue's OSC row
// takes at most 81.
inline constexpr std::size_t kRemoteDatagramMaxSize = 256;

enum class RemoteAction : std::uint8_t {
    Ignored,   // not a remote command: nothing happens, the datagram is counted
    Go,        // what the GO button does, on the selected cue
    GoCue,     // select cueNumber, then GO
    Select,    // select cueNumber and show it
    Next,      // move the selection one row down
    Previous,  // move the selection one row up
    Stop,      // end every waiting AutoCue chain; nothing more fires
};

struct RemoteCommand {
    RemoteAction action = RemoteAction::Ignored;
    std::uint32_t cueNumber = 0;  // for GoCue and Select

    bool operator==(const RemoteCommand&) const = default;
};

// One form of a remote command: its message (no argument, or one cue number, "c") and
// what it does.
struct RemoteCommandForm {
    OscMessageForm message;
    RemoteAction action;
};

inline constexpr std::string_view kRemoteAddressPrefix = "/kalvero/";

// Every remote command, read and written through this one table. An address is
// compared exactly (an OSC address pattern with wildcards matches nothing here).
inline constexpr RemoteCommandForm kRemoteCommandForms[] = {
    {{"/kalvero/go", ""}, RemoteAction::Go},
    {{"/kalvero/go", "c"}, RemoteAction::GoCue},
    {{"/kalvero/select", "c"}, RemoteAction::Select},
    {{"/kalvero/next", ""}, RemoteAction::Next},
    {{"/kalvero/previous", ""}, RemoteAction::Previous},
    {{"/kalvero/stop", ""}, RemoteAction::Stop},
};

// A cue number is an int32 from 0 to 2147483647, or a string of decimal digits only (no
// sign, no blank, no point; leading zeros allowed) whose value fits 32 bits unsigned.
// Floats, negative numbers and any other type are no cue number. Whether the show holds
// that cue is the window's to decide.
//
// A datagram is read as one of two forms:
// - a bare command, as a cue's OSC row without OSC 1.0 sends it: the text and one zero
//   byte, which is the datagram's only zero byte and its last one. The text is read as
//   "ADDRESS [ARGUMENT ...]" by the command text rule above. Text without its zero byte
//   is no command.
// - otherwise an OSC 1.0 message: a multiple of 4 bytes; the address, then the type tag
//   string (",", ",i" or ",s"; a message of an older sender without a type tag string
//   has no arguments), then the argument; strings zero-terminated and zero-padded, every
//   padding byte zero, and nothing after the last argument.
// Anything else is Ignored: bundles (ReadRemoteDatagram opens them), datagrams longer than
// kRemoteDatagramMaxSize, bad padding, a missing terminator, type tags that do not match the data, an unknown
// address, a missing, extra or unusable argument.
RemoteCommand ParseRemoteDatagram(const void* bytes, std::size_t size);

// The commands of one datagram: of its one message, or of the messages of a bundle to
// act on at time now (an OSC time tag), in order (ReadOscPacket). Each message is read
// by ParseRemoteDatagram, so a bundle may hold bare commands too. What cannot act (a
// datagram longer than kRemoteDatagramMaxSize, a malformed bundle, a bundle timed for
// the future, an empty bundle) is counted in ignored; a message that is no command is
// an Ignored command.
struct RemoteCommands {
    std::array<RemoteCommand, kOscPacketMessagesMax> commands{};
    std::size_t count = 0;
    int ignored = 0;
};
RemoteCommands ReadRemoteDatagram(const void* bytes, std::size_t size, std::uint64_t now);

// Writes the command as the OSC 1.0 message that ParseRemoteDatagram reads back as it:
// a cue number as an int32, or as a string of digits beyond int32. Returns the length,
// or 0 for Ignored or when it would not fit.
std::size_t EncodeRemoteCommand(const RemoteCommand& command, unsigned char* buffer, std::size_t size);

// Writes the remote command named by its address without kRemoteAddressPrefix ("go",
// "select", ...) with the arguments given: an argument that reads as an int32 goes as
// one, any other as a string, unchanged. Returns the length, or 0 when no form of that
// name takes that many arguments or the message would not fit.
std::size_t EncodeRemoteCommand(std::string_view name, std::span<const std::string_view> arguments,
                                unsigned char* buffer, std::size_t size);

}  // namespace kalvero
