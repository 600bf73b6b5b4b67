// Remote commands: what a datagram that arrives on the remote control port asks the
// window to do. Reading a datagram allocates nothing, so every datagram of a flood costs
// the same few steps.
#pragma once

#include <cstddef>
#include <cstdint>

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
};

struct RemoteCommand {
    RemoteAction action = RemoteAction::Ignored;
    std::uint32_t cueNumber = 0;  // for GoCue and Select

    bool operator==(const RemoteCommand&) const = default;
};

// The addresses:
//   /kalvero/go                 no argument: Go; one cue number: GoCue
//   /kalvero/select             one cue number: Select
//   /kalvero/next, /kalvero/previous   no argument
// compared exactly (an OSC address pattern with wildcards matches nothing here).
//
// A cue number is an int32 from 0 to 2147483647, or a string of decimal digits only (no
// sign, no blank, no point; leading zeros allowed) whose value fits 32 bits unsigned.
// Floats, negative numbers and any other type are no cue number. Whether the show holds
// that cue is the window's to decide.
//
// A datagram is read as one of two forms:
// - a bare command, as a cue's OSC row without OSC 1.0 sends it: the text and one zero
//   byte, which is the datagram's only zero byte and its last one. The text is read as
//   "ADDRESS [ARGUMENT ...]" by the same rule the OSC 1.0 rows use (osc_message.h).
//   Text without its zero byte is no command.
// - otherwise an OSC 1.0 message: a multiple of 4 bytes; the address, then the type tag
//   string (",", ",i" or ",s"; a message of an older sender without a type tag string
//   has no arguments), then the argument; strings zero-terminated and zero-padded, every
//   padding byte zero, and nothing after the last argument.
// Anything else is Ignored: bundles, datagrams longer than kRemoteDatagramMaxSize, bad
// padding, a missing terminator, type tags that do not match the data, an unknown
// address, a missing, extra or unusable argument.
RemoteCommand ParseRemoteDatagram(const void* bytes, std::size_t size);

}  // namespace kalvero
