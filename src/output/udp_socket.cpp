/*
 * Wraps one IPv4 UDP descriptor, with -1 standing for none. A move hands the descriptor over, so a
 * single object closes it. SetReuseAddress must come before Bind to affect it. Failures come back
 * as false or a negative length, and receiving never blocks.
 */
#include "output/udp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace kalvero {

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    if (this != &other) {
        // The descriptor held so far would leak if it were overwritten unclosed.
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

UdpSocket UdpSocket::Create() {
    UdpSocket s;
    s.fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    return s;
}

bool UdpSocket::SetBroadcast() {
    const int on = 1;
    return ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0;
}

bool UdpSocket::SetReuseAddress() {
    const int on = 1;
    return ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
}

bool UdpSocket::Bind(std::uint32_t address, std::uint16_t port) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = address;
    return ::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

bool UdpSocket::Shutdown() {
    if (::shutdown(fd_, SHUT_RDWR) == 0) return true;
    // RemoteControl binds its sockets but never connects them, so without this its Close would
    // report a failure.
    return errno == ENOTCONN;
}

bool UdpSocket::Close() {
    if (fd_ < 0) return true;
    const int fd = fd_;
    // Cleared first, so a repeated Close cannot hit a descriptor number the system has since
    // reused.
    fd_ = -1;
    // On Linux the descriptor is released whatever close answers.
    return ::close(fd) == 0;
}

long UdpSocket::SendTo(const void* bytes, std::size_t length, std::uint32_t address,
                       std::uint16_t port) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = address;
    return ::sendto(fd_, bytes, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

// A 1500-byte datagram read with size 1024 answers 1500 with 1024 bytes stored, so compare before
// reading. 0 is an empty datagram, not an error.
long UdpSocket::Receive(void* buffer, std::size_t size) const {
    long length = -1;
    do {
        // MSG_TRUNC: the answer is the datagram's length even when it did not fit.
        length = ::recv(fd_, buffer, size, MSG_DONTWAIT | MSG_TRUNC);
    } while (length < 0 && errno == EINTR);
    return length;
}

long UdpSocket::ReceiveFrom(void* buffer, std::size_t size, std::uint32_t& from) const {
    long length = -1;
    sockaddr_in sender{};
    do {
        // recvfrom overwrites the size, so each retry sets it again.
        socklen_t senderSize = sizeof sender;
        length = ::recvfrom(fd_, buffer, size, MSG_DONTWAIT | MSG_TRUNC, reinterpret_cast<sockaddr*>(&sender),
                            &senderSize);
    } while (length < 0 && errno == EINTR);
    from = sender.sin_addr.s_addr;
    return length;
}

}  // namespace kalvero
