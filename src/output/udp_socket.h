// An IPv4 UDP socket that closes itself: the one place where the OSC output and the
// remote control meet the POSIX socket calls.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kalvero {

class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket() { Close(); }
    UdpSocket(UdpSocket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    UdpSocket& operator=(UdpSocket&& other) noexcept;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // A new IPv4 datagram socket; an invalid one when the system refuses.
    static UdpSocket Create();

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    bool SetBroadcast();
    // Lets other listeners that ask the same bind the same port (a surface beside Kalvero).
    bool SetReuseAddress();
    // address in network byte order, port in host byte order.
    bool Bind(std::uint32_t address, std::uint16_t port);
    // Shuts both directions down; a socket that was never connected counts as shut down.
    bool Shutdown();
    // Closes the socket; it is released even when the system reports a failure.
    bool Close();
    // One datagram; address in network byte order, port in host byte order.
    long SendTo(const void* bytes, std::size_t length, std::uint32_t address, std::uint16_t port) const;
    // The next datagram that is waiting, without waiting for one: its bytes, cut to size,
    // into buffer. Answers the datagram's whole length, which may exceed size, or -1
    // when none is waiting.
    long Receive(void* buffer, std::size_t size) const;
    // Receive, and the sender's address (network byte order).
    long ReceiveFrom(void* buffer, std::size_t size, std::uint32_t& from) const;

private:
    int fd_ = -1;
};

}  // namespace kalvero
