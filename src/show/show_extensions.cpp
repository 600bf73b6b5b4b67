/*
 * Reads and writes a show's optional settings in the header's reserved bytes, and computes CRC-32
 * checksums. The header is the only store: each getter decodes the block afresh, and the setters
 * decode it whole, change their part and write the fields back through kExtensionFields. Without
 * the tag every field reads as zero, so getters need no error path; WriteShowExtensions is where a
 * header with foreign bytes is refused. Nothing here takes a lock, so a caller that shares the
 * header between threads must hold one.
 */
#include "show/show_extensions.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

namespace kalvero {

// The tag decides first, so a block whose fields are all zero still counts as present; without it,
// a single non-zero byte makes the block foreign.
ExtensionBlockState ReadExtensionBlockState(const ShowHeader& header) {
    if (std::memcmp(header.reserved, kExtensionTag, sizeof kExtensionTag) == 0) {
        return ExtensionBlockState::Present;
    }
    const bool zero = std::all_of(std::begin(header.reserved), std::end(header.reserved),
                                  [](unsigned char b) { return b == 0; });
    return zero ? ExtensionBlockState::Empty : ExtensionBlockState::Foreign;
}

std::uint32_t LoadExtensionField(const unsigned char* reserved, std::size_t i) {
    const ExtensionField& field = kExtensionFields[i];
    const unsigned char* at = reserved + ExtensionFieldAt(i);
    if (field.value == ExtensionValue::Address) {
        // Kept in the byte order it has on the network.
        std::uint32_t address = 0;
        std::memcpy(&address, at, sizeof address);
        return address;
    }
    std::uint32_t value = 0;
    // Built byte by byte, so the result does not depend on the host's byte order: 0x40, 0x1F in a
    // two-byte field give 0x1F40, which is 8000.
    for (std::size_t b = 0; b < field.size; ++b) value |= std::uint32_t{at[b]} << (8 * b);
    return value;
}

void StoreExtensionField(unsigned char* reserved, std::size_t i, std::uint32_t value) {
    const ExtensionField& field = kExtensionFields[i];
    unsigned char* at = reserved + ExtensionFieldAt(i);
    if (field.value == ExtensionValue::Address) {
        // Copied as it lies in memory, to match the load; shifting it out would reverse the
        // address on a big-endian host.
        std::memcpy(at, &value, sizeof value);
        return;
    }
    for (std::size_t b = 0; b < field.size; ++b) at[b] = static_cast<unsigned char>(value >> (8 * b));
}

std::string ExtensionFieldText(const ExtensionField& field, std::uint32_t value) {
    switch (field.value) {
        case ExtensionValue::Number: break;
        case ExtensionValue::Address: {
            char text[INET_ADDRSTRLEN] = {};
            in_addr address{};
            address.s_addr = value;
            if (::inet_ntop(AF_INET, &address, text, sizeof text) != nullptr) return text;
            break;
        }
        case ExtensionValue::GoKind:
            // Entry 0 of the names is a null pointer, from which no string may be built, so 0 is
            // excluded along with values past the end: 0 comes out as "0" and 7 as "7".
            if (value > 0 && value < std::size(kMidiGoKindNames)) return kMidiGoKindNames[value];
            break;
    }
    return std::to_string(value);
}

bool ExtensionFieldFromText(const ExtensionField& field, std::string_view text, std::uint32_t& value) {
    switch (field.value) {
        case ExtensionValue::Number: return false;
        case ExtensionValue::Address: {
            // Four decimal parts and nothing else, as inet_pton reads them.
            const std::string copy(text);
            in_addr address{};
            if (copy.size() != text.size() || ::inet_pton(AF_INET, copy.c_str(), &address) != 1) return false;
            value = address.s_addr;
            return true;
        }
        case ExtensionValue::GoKind:
            for (std::uint32_t kind = 1; kind < std::size(kMidiGoKindNames); ++kind) {
                if (text == kMidiGoKindNames[kind]) {
                    value = kind;
                    return true;
                }
            }
            return false;
    }
    return false;
}

ShowExtensions ReadShowExtensions(const ShowHeader& header) {
    ShowExtensions extensions;
    if (ReadExtensionBlockState(header) != ExtensionBlockState::Present) return extensions;
    for (std::size_t i = 0; i < kExtensionFieldCount; ++i) {
        kExtensionFields[i].set(extensions, LoadExtensionField(header.reserved, i));
    }
    return extensions;
}

bool WriteShowExtensions(ShowHeader& header, const ShowExtensions& extensions) {
    // The state is taken before anything is written, so a foreign header returns unchanged. An
    // empty header that needs a block gets its tag first and then has its fields stored like a
    // present one.
    switch (ReadExtensionBlockState(header)) {
        case ExtensionBlockState::Foreign: return false;
        case ExtensionBlockState::Empty:
            // Nothing switched on: the header stays as any reader of the base format made it.
            if (extensions == ShowExtensions{}) return true;
            std::memcpy(header.reserved, kExtensionTag, sizeof kExtensionTag);
            break;
        case ExtensionBlockState::Present: break;
    }
    for (std::size_t i = 0; i < kExtensionFieldCount; ++i) {
        StoreExtensionField(header.reserved, i, kExtensionFields[i].get(extensions));
    }
    return true;
}

bool SendsOsc10(const ShowHeader& header, int entry) {
    // The range check also keeps the shift count valid. With osc10Ports at 0x05, entries 0 and 2
    // answer true and entry 1 false.
    if (entry < 0 || entry >= kOscPortCount) return false;
    return (ReadShowExtensions(header).osc10Ports >> entry) & 1u;
}

bool SetOsc10Ports(ShowHeader& header, std::uint8_t ports) {
    ShowExtensions extensions = ReadShowExtensions(header);
    extensions.osc10Ports = ports;
    return WriteShowExtensions(header, extensions);
}

bool RemoteControlOn(const ShowHeader& header) {
    return RemoteControlPort(header) != 0;
}

std::uint16_t RemoteControlPort(const ShowHeader& header) {
    const ShowExtensions extensions = ReadShowExtensions(header);
    // A set flag with port 0 also gives 0, which lets RemoteControlOn test the port alone.
    return (extensions.flags & kExtensionRemoteControl) ? extensions.remotePort : 0;
}

bool SetRemoteControl(ShowHeader& header, std::uint16_t port) {
    if (port == 0xFFFF) return false;
    ShowExtensions extensions = ReadShowExtensions(header);
    if (port == 0) {
        extensions.flags &= static_cast<std::uint8_t>(~kExtensionRemoteControl);
    } else {
        extensions.flags |= kExtensionRemoteControl;
    }
    extensions.remotePort = port;
    return WriteShowExtensions(header, extensions);
}

std::uint16_t FeedbackPort(const ShowHeader& header) {
    return ReadShowExtensions(header).feedbackPort;
}

bool SetFeedbackPort(ShowHeader& header, std::uint16_t port) {
    ShowExtensions extensions = ReadShowExtensions(header);
    extensions.feedbackPort = port;
    return WriteShowExtensions(header, extensions);
}

std::uint16_t GoGuardMs(const ShowHeader& header) {
    return std::min(ReadShowExtensions(header).goGuard, kGoGuardMaxMs);
}

std::uint16_t TakeoverMs(const ShowHeader& header) {
    const std::uint16_t ms = ReadShowExtensions(header).takeoverMs;
    // Zero is tested before the cap because it stands for the default, not for no wait: 0 gives
    // 500, 800 stays 800 and 20000 gives 10000. SetTakeoverMs stores its argument unlimited, so
    // the limit is applied here.
    return ms == 0 ? kTakeoverDefaultMs : std::min(ms, kTakeoverMaxMs);
}

bool SetTakeoverMs(ShowHeader& header, std::uint16_t ms) {
    ShowExtensions extensions = ReadShowExtensions(header);
    extensions.takeoverMs = ms;
    return WriteShowExtensions(header, extensions);
}

bool ExtensionFlag(const ShowHeader& header, std::uint8_t flag) {
    return (ReadShowExtensions(header).flags & flag) != 0;
}

bool SetExtensionFlag(ShowHeader& header, std::uint8_t flag, bool on) {
    ShowExtensions extensions = ReadShowExtensions(header);
    if (on) {
        extensions.flags |= flag;
    } else {
        extensions.flags &= static_cast<std::uint8_t>(~flag);
    }
    return WriteShowExtensions(header, extensions);
}

std::uint32_t Crc32(const void* bytes, std::size_t size) {
    return Crc32Update(0, bytes, size);
}

std::uint32_t Crc32Update(std::uint32_t crc, const void* bytes, std::size_t size) {
    // A table of the 256 byte steps, so that a whole show file is summed quickly.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            // The mask is all ones when the low bit is set and zero otherwise, so the polynomial
            // is applied without a branch. For i = 128, seven steps only shift it down to 1 and
            // the eighth leaves 0xEDB88320.
            for (int bit = 0; bit < 8; ++bit) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
            t[i] = c;
        }
        return t;
    }();
    const auto* p = static_cast<const unsigned char*>(bytes);
    // Undoes the final inversion of the previous call, so pieces chain as if summed in one go; a
    // start value of 0 becomes all ones, and a size of 0 returns crc unchanged.
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = (crc >> 8) ^ table[(crc ^ p[i]) & 0xFFu];
    return ~crc;
}

}  // namespace kalvero
