// The byte layer of OSC 1.0, in one place so that every message Kalvero writes or reads
// pads alike: strings, numbers and messages written into a caller's buffer and read
// back with every byte checked, packets opened into their messages (bundles included),
// and the state feedback messages. Command texts (osc_command_text.h) and the remote
// commands (remote_commands.h) are built on it. Nothing here allocates, so every step
// may run while a cue fires or a flood arrives.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "show/text_codec.h"

namespace kalvero {

// ---- the padding rule ----

// The bytes an OSC string of `length` bytes takes: the bytes, a zero terminator and
// zeros up to the next multiple of 4.
constexpr std::size_t OscStringSize(std::size_t length) {
    return (length + 4) & ~std::size_t{3};
}

// One argument of a message, typed as the OSC 1.0 tag it is sent with.
struct OscArgument {
    char type = 's';  // 'i' int32, 'f' float32, 's' string
    std::int32_t intValue = 0;
    float floatValue = 0.0f;
    std::string_view text;  // the argument as written; for a quoted string, without its quotes
};

// How a message's address and string arguments are sent.
enum class OscTexts : std::uint8_t {
    AsIs,    // the bytes unchanged (texts that are UTF-8 already)
    Cp1252,  // texts of a show, in Windows-1252, sent as UTF-8
};

// A message Kalvero reads or writes: its address and the type tags of its arguments,
// where 'c' stands for a cue number (an int32, or a string of digits for a number
// beyond int32). A new message is one line, such as {"/kalvero/fired", "is"}.
struct OscMessageForm {
    std::string_view address;
    std::string_view tags;
};

// Writes a message of the form with the arguments, which must match its tags in number
// and type ('c' takes 'i' or 's'). Returns its length, or 0 when they do not match or
// the message would not fit in size bytes.
std::size_t WriteOscMessage(const OscMessageForm& form, std::span<const OscArgument> arguments,
                            unsigned char* buffer, std::size_t size, OscTexts texts = OscTexts::AsIs);

// ---- writing and reading bytes ----

// Writes into the caller's buffer and refuses, rather than overruns, what does not fit.
class OscWriter {
public:
    OscWriter(unsigned char* buffer, std::size_t size) : buffer_(buffer), size_(size) {}

    std::size_t length() const { return at_; }

    bool Byte(unsigned char byte) {
        if (at_ >= size_) return false;
        buffer_[at_++] = byte;
        return true;
    }

    // Ends the string that began at start: its zero terminator, then zeros up to a
    // multiple of 4 bytes.
    bool EndString(std::size_t start) {
        const std::size_t end = start + OscStringSize(at_ - start);
        if (end > size_) return false;
        std::memset(buffer_ + at_, 0, end - at_);
        at_ = end;
        return true;
    }

    // The bytes as they are.
    bool String(std::string_view text) {
        const std::size_t start = at_;
        if (text.size() > size_ - at_) return false;
        // An empty text may have no bytes at all to point at.
        if (!text.empty()) std::memcpy(buffer_ + at_, text.data(), text.size());
        at_ += text.size();
        return EndString(start);
    }

    // Windows-1252 bytes as UTF-8.
    bool Utf8String(std::string_view cp1252) {
        const std::size_t start = at_;
        for (const char c : cp1252) {
            char utf8[3];
            const std::size_t n = Cp1252ByteToUtf8(static_cast<unsigned char>(c), utf8);
            if (n > size_ - at_) return false;
            std::memcpy(buffer_ + at_, utf8, n);
            at_ += n;
        }
        return EndString(start);
    }

    bool BigEndian(std::uint32_t value) {
        return Byte(static_cast<unsigned char>(value >> 24)) &&
               Byte(static_cast<unsigned char>(value >> 16)) &&
               Byte(static_cast<unsigned char>(value >> 8)) && Byte(static_cast<unsigned char>(value));
    }

    // A text as it is, or Windows-1252 as UTF-8.
    bool Text(std::string_view text, OscTexts texts) {
        return texts == OscTexts::Cp1252 ? Utf8String(text) : String(text);
    }

    // The argument's data: a number big-endian, a string as a text.
    bool Argument(const OscArgument& argument, OscTexts texts) {
        switch (argument.type) {
            case 'i': return BigEndian(static_cast<std::uint32_t>(argument.intValue));
            case 'f': return BigEndian(std::bit_cast<std::uint32_t>(argument.floatValue));
            default: return Text(argument.text, texts);
        }
    }

private:
    unsigned char* buffer_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Reads an OSC 1.0 message, checking every byte it covers.
class OscReader {
public:
    OscReader(const unsigned char* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

    bool AtEnd() const { return at_ == size_; }
    unsigned char Peek() const { return bytes_[at_]; }

    // A zero-terminated string padded with zeros to a multiple of 4 bytes.
    bool String(std::string_view& text) {
        const void* zero = std::memchr(bytes_ + at_, 0, size_ - at_);
        if (zero == nullptr) return false;
        const auto length =
            static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - (bytes_ + at_));
        const std::size_t end = at_ + OscStringSize(length);
        if (end > size_) return false;
        for (std::size_t i = at_ + length; i < end; ++i) {
            if (bytes_[i] != 0) return false;
        }
        text = std::string_view(reinterpret_cast<const char*>(bytes_ + at_), length);
        at_ = end;
        return true;
    }

    bool Int32(std::int32_t& value) {
        if (size_ - at_ < 4) return false;
        const std::uint32_t bits = (std::uint32_t{bytes_[at_]} << 24) |
                                   (std::uint32_t{bytes_[at_ + 1]} << 16) |
                                   (std::uint32_t{bytes_[at_ + 2]} << 8) | std::uint32_t{bytes_[at_ + 3]};
        value = static_cast<std::int32_t>(bits);
        at_ += 4;
        return true;
    }

private:
    const unsigned char* bytes_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// ---- packets and bundles ----

// A bundle's time tag that means "immediately".
inline constexpr std::uint64_t kOscImmediately = 1;
// Bundles inside one another, the outermost counted, that a packet may hold.
inline constexpr int kOscBundleDepthMax = 4;
// The most messages one packet is opened into: in the largest datagram Kalvero reads
// (256 bytes), a bundle of messages of 4 bytes, each behind its 4-byte size, holds 30.
inline constexpr std::size_t kOscPacketMessagesMax = 32;

// The current time as an OSC time tag: seconds since 1900 (the upper 32 bits) and their
// fraction (the lower 32).
std::uint64_t OscTimeTagNow();

// What a packet holds to act on now.
struct OscPacketMessages {
    // The messages, in the order the packet holds them, each a part of its bytes.
    std::array<std::span<const unsigned char>, kOscPacketMessagesMax> messages{};
    std::size_t count = 0;
    // Parts left out: a bundle timed for the future (with what it holds), an empty
    // bundle, or the whole packet when it is no well-formed bundle.
    int ignored = 0;
};

// Opens a packet (OSC 1.0: a message or a bundle) into the messages to act on at time
// now. A packet that does not begin with "#bundle" is one message, whatever it holds
// (its reader checks it). A bundle is "#bundle", a time tag and elements, each a size
// (a positive multiple of 4, big-endian) and that many bytes of a message or a bundle;
// its messages are taken, in order, when its time tag is kOscImmediately or not after
// now, and inside nested bundles up to kOscBundleDepthMax deep. A bundle timed for the
// future is left out and counted, the rest of the packet still counts. A bundle that is
// cut short, nested too deep, holds an element of a bad size or more than
// kOscPacketMessagesMax messages gives no message at all and counts once.
OscPacketMessages ReadOscPacket(std::span<const unsigned char> packet, std::uint64_t now);

// ---- state feedback ----

// What Kalvero tells a feedback port, each after the action it reports.
inline constexpr OscMessageForm kFeedbackFired{"/kalvero/fired", "is"};        // cue number, name
inline constexpr OscMessageForm kFeedbackSelected{"/kalvero/selected", "is"};  // 0 and "" for none
inline constexpr OscMessageForm kFeedbackWait{"/kalvero/wait", "f"};           // seconds, 0 when it ends
inline constexpr OscMessageForm kFeedbackShow{"/kalvero/show", "s"};           // file name, no folder
// A tracking backup's messages on the same port. The heartbeat: show digest, selected
// cue (0 none), the cue a chain waits for (0 none), seconds until it is due.
inline constexpr OscMessageForm kFeedbackAlive{"/kalvero/alive", "iiif"};
// Sent by a machine that has just become the primary: its show digest.
inline constexpr OscMessageForm kFeedbackTakeover{"/kalvero/takeover", "i"};

// A state feedback message as a tracking backup reads it back.
enum class FeedbackKind : std::uint8_t { None, Fired, Selected, Wait, Show, Alive, Takeover };
struct FeedbackMessage {
    FeedbackKind kind = FeedbackKind::None;
    std::uint32_t cueNumber = 0;  // Fired, Selected; Alive: the selected cue
    std::uint32_t digest = 0;     // Alive, Takeover
    std::uint32_t waitCue = 0;    // Alive: the cue a chain waits for, 0 none
    float seconds = 0.0f;         // Wait; Alive: until the waited-for cue is due

    bool operator==(const FeedbackMessage&) const = default;
};

// Reads one of the feedback messages above, checked as ParseRemoteDatagram checks an
// OSC 1.0 message (padding, type tags, nothing after the last argument); kind None for
// anything else. Integers carry cue numbers and digests as their 32 bits.
FeedbackMessage ReadFeedbackMessage(const void* bytes, std::size_t size);
// Writes a feedback message of the given kind (not None or Show) from its fields.
// Returns its length, or 0 when it does not fit.
std::size_t WriteFeedbackMessage(const FeedbackMessage& message, unsigned char* buffer, std::size_t size);

}  // namespace kalvero
