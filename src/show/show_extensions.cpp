#include "show/show_extensions.h"

#include <algorithm>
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

ShowExtensions ReadShowExtensions(const ShowHeader& header) {
    ShowExtensions extensions;
    if (ReadExtensionBlockState(header) != ExtensionBlockState::Present) return extensions;
    const unsigned char* r = header.reserved;
    extensions.osc10Ports = r[kExtensionOsc10PortsAt];
    extensions.flags = r[kExtensionFlagsAt];
    extensions.remotePort =
        static_cast<std::uint16_t>(r[kExtensionRemotePortAt] | (r[kExtensionRemotePortAt + 1] << 8));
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
    r[kExtensionRemotePortAt] = static_cast<unsigned char>(extensions.remotePort & 0xFF);
    r[kExtensionRemotePortAt + 1] = static_cast<unsigned char>(extensions.remotePort >> 8);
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

}  // namespace kalvero
