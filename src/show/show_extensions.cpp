#include "show/show_extensions.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

namespace kalvero {

ExtensionBlockState ReadExtensionBlockState(const ShowHeader& header) {
    if (std::memcmp(header.reserved, kExtensionTag, sizeof kExtensionTag) == 0) {
        return ExtensionBlockState::Present;
    }
    const bool zero = std::all_of(std::begin(header.reserved), std::end(header.reserved),
                                  [](unsigned char b) { return b == 0; });
    return zero ? ExtensionBlockState::Empty : ExtensionBlockState::Foreign;
}

namespace {

std::uint16_t Read16(const unsigned char* r, int at) {
    return static_cast<std::uint16_t>(r[at] | (r[at + 1] << 8));
}
std::uint32_t Read32(const unsigned char* r, int at) {
    return std::uint32_t{r[at]} | (std::uint32_t{r[at + 1]} << 8) | (std::uint32_t{r[at + 2]} << 16) |
           (std::uint32_t{r[at + 3]} << 24);
}
void Write16(unsigned char* r, int at, std::uint16_t value) {
    r[at] = static_cast<unsigned char>(value & 0xFF);
    r[at + 1] = static_cast<unsigned char>(value >> 8);
}
void Write32(unsigned char* r, int at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) r[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

ShowExtensions ReadShowExtensions(const ShowHeader& header) {
    ShowExtensions extensions;
    if (ReadExtensionBlockState(header) != ExtensionBlockState::Present) return extensions;
    const unsigned char* r = header.reserved;
    extensions.osc10Ports = r[kExtensionOsc10PortsAt];
    extensions.flags = r[kExtensionFlagsAt];
    extensions.remotePort = Read16(r, kExtensionRemotePortAt);
    extensions.goGuard = Read16(r, kExtensionGoGuardAt);
    extensions.feedbackPort = Read16(r, kExtensionFeedbackPortAt);
    extensions.midiOutId = Read32(r, kExtensionMidiOutIdAt);
    // Kept in the byte order it has on the network.
    std::memcpy(&extensions.adapterAddress, r + kExtensionAdapterAddressAt, 4);
    extensions.midiInId = Read32(r, kExtensionMidiInIdAt);
    extensions.midiGoKind = r[kExtensionMidiGoKindAt];
    extensions.midiGoChannel = r[kExtensionMidiGoChannelAt];
    extensions.midiGoNumber = r[kExtensionMidiGoNumberAt];
    extensions.mscDevice = r[kExtensionMscDeviceAt];
    extensions.takeoverMs = Read16(r, kExtensionTakeoverAt);
    return extensions;
}

bool WriteShowExtensions(ShowHeader& header, const ShowExtensions& extensions) {
    switch (ReadExtensionBlockState(header)) {
        case ExtensionBlockState::Foreign: return false;
        case ExtensionBlockState::Empty:
            // Nothing switched on: the header stays as any reader of the base format made it.
            if (extensions == ShowExtensions{}) return true;
            std::memcpy(header.reserved, kExtensionTag, sizeof kExtensionTag);
            break;
        case ExtensionBlockState::Present: break;
    }
    unsigned char* r = header.reserved;
    r[kExtensionOsc10PortsAt] = extensions.osc10Ports;
    r[kExtensionFlagsAt] = extensions.flags;
    Write16(r, kExtensionRemotePortAt, extensions.remotePort);
    Write16(r, kExtensionGoGuardAt, extensions.goGuard);
    Write16(r, kExtensionFeedbackPortAt, extensions.feedbackPort);
    Write32(r, kExtensionMidiOutIdAt, extensions.midiOutId);
    std::memcpy(r + kExtensionAdapterAddressAt, &extensions.adapterAddress, 4);
    Write32(r, kExtensionMidiInIdAt, extensions.midiInId);
    r[kExtensionMidiGoKindAt] = extensions.midiGoKind;
    r[kExtensionMidiGoChannelAt] = extensions.midiGoChannel;
    r[kExtensionMidiGoNumberAt] = extensions.midiGoNumber;
    r[kExtensionMscDeviceAt] = extensions.mscDevice;
    Write16(r, kExtensionTakeoverAt, extensions.takeoverMs);
    return true;
}

bool SendsOsc10(const ShowHeader& header, int entry) {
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
            for (int bit = 0; bit < 8; ++bit) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
            t[i] = c;
        }
        return t;
    }();
    const auto* p = static_cast<const unsigned char*>(bytes);
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = (crc >> 8) ^ table[(crc ^ p[i]) & 0xFFu];
    return ~crc;
}

}  // namespace kalvero
