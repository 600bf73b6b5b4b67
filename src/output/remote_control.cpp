#include "output/remote_control.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <utility>

namespace kalvero {

namespace {

// A dotted IPv4 text that names one interface address; the any address, broadcast and
// multicast addresses would let datagrams in from more than that address.
bool ReadListenAddress(const std::string& text, std::uint32_t& address) {
    in_addr a{};
    if (::inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
    const std::uint32_t host = ntohl(a.s_addr);
    if (host == INADDR_ANY || host == INADDR_BROADCAST || IN_MULTICAST(host)) return false;
    address = a.s_addr;
    return true;
}

}  // namespace

RemoteControl::RemoteControl() = default;

RemoteControl::RemoteControl(Handler handler) : handler_(std::move(handler)) {}

RemoteControl::~RemoteControl() {
    CloseAllForced();
}

void RemoteControl::SetHandler(Handler handler) {
    handler_ = std::move(handler);
}

bool RemoteControl::Open(const std::string& adapterAddress, const std::string& localhostAddress,
                         std::uint16_t port) {
    CloseAllForced();
    if (port == 0) return true;
    std::uint32_t addresses[2] = {};
    if (port == 65535 || !ReadListenAddress(adapterAddress, addresses[0]) ||
        !ReadListenAddress(localhostAddress, addresses[1])) {
        return false;
    }
    const int count = addresses[0] == addresses[1] ? 1 : 2;
    for (int i = 0; i < count; ++i) {
        // No SO_REUSEADDR: a port that another socket holds fails the open.
        sockets_[i] = UdpSocket::Create();
        if (!sockets_[i].valid() || !sockets_[i].Bind(addresses[i], port)) {
            CloseAllForced();
            return false;
        }
    }
    port_ = port;
    return true;
}

bool RemoteControl::Close() {
    bool closed = true;
    for (UdpSocket& socket : sockets_) {
        if (socket.valid() && !(socket.Shutdown() && socket.Close())) closed = false;
    }
    CloseAllForced();
    return closed;
}

void RemoteControl::CloseAllForced() {
    for (UdpSocket& socket : sockets_) socket.Close();
}

bool RemoteControl::IsOpen() const {
    return sockets_[0].valid();
}

int RemoteControl::socketOf(int i) const {
    if (i < 0 || i >= static_cast<int>(sockets_.size())) return -1;
    return sockets_[i].fd();
}

void RemoteControl::ReadAvailable() {
    for (int i = 0; i < static_cast<int>(sockets_.size()); ++i) {
        if (sockets_[i].valid()) ReadDatagrams(i);
    }
}

void RemoteControl::ReadDatagrams(int which) {
    for (int n = 0; n < kRemoteDatagramsPerWakeUp; ++n) {
        unsigned char buffer[kRemoteDatagramMaxSize];
        const long length = sockets_[which].Receive(buffer, sizeof buffer);
        if (length < 0) return;
        // A datagram cut short by the buffer is too long to be a command, which the
        // reader sees from its length.
        const RemoteCommands commands =
            ReadRemoteDatagram(buffer, static_cast<std::size_t>(length), OscTimeTagNow());
        for (int i = 0; i < commands.ignored; ++i) Handle(RemoteCommand{});
        for (std::size_t i = 0; i < commands.count; ++i) {
            Handle(commands.commands[i]);
            // A handler closed the port: the rest belongs to a listener that is gone.
            if (!sockets_[which].valid()) return;
        }
    }
}

void RemoteControl::Handle(const RemoteCommand& command) {
    if (command.action == RemoteAction::Ignored || !handler_) {
        ++ignored_;
        return;
    }
    if (handler_(command)) {
        ++accepted_;
    } else {
        ++ignored_;
    }
}

}  // namespace kalvero
