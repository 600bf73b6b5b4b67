#include "output/osc_output.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "output/osc_command_text.h"
#include "show/show_extensions.h"

namespace kalvero {

namespace {

std::string CutAddressText(const std::string& text) {
    return text.substr(0, kOscAddressTextLength);
}

std::string DottedText(std::uint32_t address) {
    in_addr a{};
    a.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &a, text, sizeof text) == nullptr) return {};
    return text;
}

// The first IPv4 address of "localhost" as dotted text, or empty.
std::string ResolveLocalhost() {
    addrinfo* results = nullptr;
    if (::getaddrinfo("localhost", nullptr, nullptr, &results) != 0) return {};
    std::string text;
    for (const addrinfo* r = results; r != nullptr; r = r->ai_next) {
        if (r->ai_family == AF_INET && r->ai_addr != nullptr) {
            text = DottedText(reinterpret_cast<const sockaddr_in*>(r->ai_addr)->sin_addr.s_addr);
            break;
        }
    }
    ::freeaddrinfo(results);
    return text;
}

bool UsablePort(std::uint32_t port) {
    const std::uint32_t low = port & 0xFFFFu;
    return low >= 1 && low <= 65534;
}

// The command as an OSC 1.0 message, built on the stack. A command that makes no
// message (its address does not begin with "/") sends nothing: receivers drop it.
void SendOsc10Message(const UdpSocket& socket, std::string_view command, std::uint32_t address,
                      std::uint16_t port) {
    unsigned char message[kOscMessageMaxSize];
    const std::size_t length = EncodeOscMessage(command, message, sizeof message);
    if (length > 0) socket.SendTo(message, length, address, port);
}

}  // namespace

std::string ComputeBroadcastAddress(const std::string& address, const std::string& mask) {
    const std::uint32_t a = ::inet_addr(address.c_str());
    const std::uint32_t m = ::inet_addr(mask.c_str());
    return DottedText((a & m) | ~m);
}

OscOutput::OscOutput(const ShowHeader& header) : header_(header) {}

OscOutput::~OscOutput() {
    CloseAllForced();
}

bool OscOutput::OpenPorts(const std::string& address, const std::string& mask) {
    // Sockets left from an earlier opening would otherwise be replaced unseen.
    CloseAllForced();
    adapterAddress_ = CutAddressText(address);
    adapterMask_ = CutAddressText(mask);
    broadcastAddress_ = CutAddressText(ComputeBroadcastAddress(adapterAddress_, adapterMask_));
    localhostAddress_ = CutAddressText(ResolveLocalhost());

    for (int i = 0; i < kOscPortCount; ++i) {
        const std::uint32_t port = header_.oscPorts[i];
        const std::uint32_t flags = header_.oscPortFlags[i];
        if (!UsablePort(port)) continue;
        sockets_[i] = UdpSocket::Create();
        if (!sockets_[i].valid()) {
            CloseAllForced();
            return false;
        }
        if (flags & OSC_PORT_BROADCAST) {
            if (!sockets_[i].SetBroadcast()) {
                CloseAllForced();
                return false;
            }
            const std::string& local = (flags & OSC_PORT_LOCALHOST) ? localhostAddress_ : adapterAddress_;
            if (!sockets_[i].Bind(::inet_addr(local.c_str()), static_cast<std::uint16_t>(port & 0xFFFFu))) {
                CloseAllForced();
                return false;
            }
        }
    }
    return true;
}

bool OscOutput::ClosePorts() {
    for (UdpSocket& socket : sockets_) {
        if (!socket.valid()) continue;
        if (!socket.Shutdown()) {
            CloseAllForced();
            return false;
        }
        if (!socket.Close()) {
            CloseAllForced();
            return false;
        }
    }
    return true;
}

void OscOutput::CloseAllForced() {
    for (UdpSocket& socket : sockets_) socket.Close();
}

bool OscOutput::HasSocket() const {
    for (const UdpSocket& socket : sockets_) {
        if (socket.valid()) return true;
    }
    return false;
}

void OscOutput::SendSlot(const OscSlot& slot) {
    int entry = -1;
    for (int j = 0; j < kOscPortCount; ++j) {
        if (header_.oscPorts[j] == slot.port && header_.oscPortFlags[j] == slot.portFlags) {
            entry = j;
            break;
        }
    }
    if (entry < 0) return;
    // The port table may have changed since the sockets were opened; with no socket
    // at this position the send fails, silently.
    const UdpSocket& socket = sockets_[entry];
    if (!socket.valid()) return;

    // A flag word with neither address bit (only a damaged or foreign file has one)
    // names no destination. Sent to 0.0.0.0 it would reach programs on this machine.
    if ((slot.portFlags & (OSC_PORT_BROADCAST | OSC_PORT_LOCALHOST)) == 0) return;
    std::uint32_t address = INADDR_ANY;
    if (slot.portFlags & OSC_PORT_BROADCAST) address = ::inet_addr(broadcastAddress_.c_str());
    if (slot.portFlags & OSC_PORT_LOCALHOST) address = ::inet_addr(localhostAddress_.c_str());
    const auto port = static_cast<std::uint16_t>(slot.port & 0xFFFFu);

    if (SendsOsc10(header_, entry)) {
        SendOsc10Message(socket, std::string_view(slot.command, ::strnlen(slot.command, kOscCommandSize)),
                         address, port);
        return;
    }
    // The datagram is the command up to its NUL, and one zero byte. A command that
    // fills its whole field without a NUL is sent as its 80 bytes and the zero byte.
    const std::size_t length = ::strnlen(slot.command, kOscCommandSize);
    if (length < kOscCommandSize) {
        socket.SendTo(slot.command, length + 1, address, port);
    } else {
        char datagram[kOscCommandSize + 1];
        std::memcpy(datagram, slot.command, kOscCommandSize);
        datagram[kOscCommandSize] = '\0';
        socket.SendTo(datagram, sizeof datagram, address, port);
    }
}

const std::string& OscOutput::adapterAddress() const {
    return adapterAddress_;
}
const std::string& OscOutput::adapterMask() const {
    return adapterMask_;
}
const std::string& OscOutput::broadcastAddress() const {
    return broadcastAddress_;
}
const std::string& OscOutput::localhostAddress() const {
    return localhostAddress_;
}

int OscOutput::socketOf(int entry) const {
    if (entry < 0 || entry >= kOscPortCount) return -1;
    return sockets_[entry].fd();
}

}  // namespace kalvero
