// UDP sockets on loopback for the tests: a receiver with a time limit on every wait,
// a sender with a socket of its own, and a flood of datagrams from a thread.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace kalvero::test {

// True when nothing waits to be read on the socket right now.
inline bool NothingWaitingOn(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;
}

struct Datagram {
    std::string bytes;
    std::string fromAddress;
    std::uint16_t fromPort = 0;
};

class UdpReceiver {
public:
    // Binds to address:port (port 0: the system chooses); check ok().
    explicit UdpReceiver(const char* address, std::uint16_t port = 0) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = ::inet_addr(address);
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            socklen_t len = sizeof a;
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
            port_ = ntohs(a.sin_port);
        }
    }
    ~UdpReceiver() {
        if (fd_ >= 0) ::close(fd_);
    }
    UdpReceiver(const UdpReceiver&) = delete;
    UdpReceiver& operator=(const UdpReceiver&) = delete;

    bool ok() const { return port_ != 0; }
    std::uint16_t port() const { return port_; }
    int fd() const { return fd_; }

    // The next datagram, or nothing when none came within timeoutMs.
    std::optional<Datagram> Receive(int timeoutMs = 5000) const { return ReceiveOn(fd_, timeoutMs); }

    // The bytes of the next datagram, or an empty text when none came within timeoutMs.
    std::string ReceiveBytes(int timeoutMs = 5000) const {
        std::optional<Datagram> d = Receive(timeoutMs);
        return d ? std::move(d->bytes) : std::string();
    }

    static std::optional<Datagram> ReceiveOn(int fd, int timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) != 1) return std::nullopt;
        char buffer[2048];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) return std::nullopt;
        Datagram d;
        d.bytes.assign(buffer, static_cast<std::size_t>(n));
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        d.fromAddress = text;
        d.fromPort = ntohs(from.sin_port);
        return d;
    }

    // True when nothing is waiting right now (everything sent before has been delivered
    // on loopback by the time sendto returned).
    bool Empty() const { return NothingWaitingOn(fd_); }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// Sends datagrams to 127.0.0.1:port from a socket of its own on loopback, where it
// would receive whatever came back.
class UdpSender {
public:
    explicit UdpSender(std::uint16_t port) : port_(port) {}
    void Send(const std::string& bytes) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port_);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::sendto(own_.fd(), bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                           sizeof to),
                  static_cast<long>(bytes.size()));
    }
    bool NothingCameBack() const { return own_.Empty(); }

private:
    std::uint16_t port_;
    UdpReceiver own_{"127.0.0.1"};
};

// Sends `total` copies of a datagram to 127.0.0.1:port from a thread of its own, about
// ten thousand a second (a pause of 10 ms after every hundred), and calls halfWay on
// that thread right after the copy in the middle. sent() is true once all are sent.
class UdpFlood {
public:
    UdpFlood(std::uint16_t port, std::string datagram, int total, std::function<void()> halfWay = {})
        : thread_([this, port, datagram = std::move(datagram), total, halfWay = std::move(halfWay)] {
              UdpSender sender(port);
              for (int i = 0; i < total; ++i) {
                  sender.Send(datagram);
                  if (i == total / 2 && halfWay) halfWay();
                  if (i % 100 == 99) std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
              sent_ = true;
          }) {}
    ~UdpFlood() { Join(); }
    UdpFlood(const UdpFlood&) = delete;
    UdpFlood& operator=(const UdpFlood&) = delete;

    bool sent() const { return sent_; }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> sent_{false};
    std::thread thread_;
};

// A port on 127.0.0.1 that was free a moment ago.
inline std::uint16_t FreeLoopbackPort() {
    return UdpReceiver("127.0.0.1").port();
}

inline std::uint16_t LocalPortOf(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
    return ntohs(a.sin_port);
}

inline std::string LocalAddressOf(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return {};
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return text;
}

inline bool BroadcastAllowed(int fd) {
    int on = 0;
    socklen_t len = sizeof on;
    return ::getsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, &len) == 0 && on != 0;
}

}  // namespace kalvero::test
