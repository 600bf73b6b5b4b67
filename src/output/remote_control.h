// Remote control: UDP sockets on the show's remote port, bound to the chosen adapter's
// address and to the local host address, whose datagrams are read by ReadAvailable on
// the reader's thread (the cue engine's) and handed on as RemoteCommands. Nothing is
// ever sent back.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "output/remote_commands.h"
#include "output/udp_socket.h"

namespace kalvero {

// Datagrams read from each socket by one ReadAvailable call. The reader then looks at
// its other inputs and its timer again, so a flood cannot hold up a chain's cue; what
// the socket's buffer cannot hold meanwhile, the system drops.
inline constexpr int kRemoteDatagramsPerWakeUp = 64;

class RemoteControl {
public:
    // Carries out a command. Answers false when it does not apply (say, a cue the show
    // does not hold): the datagram then counts as ignored.
    using Handler = std::function<bool(const RemoteCommand&)>;

    RemoteControl();
    explicit RemoteControl(Handler handler);
    ~RemoteControl();
    RemoteControl(const RemoteControl&) = delete;
    RemoteControl& operator=(const RemoteControl&) = delete;

    void SetHandler(Handler handler);

    // Closes what is open, then listens on port at adapterAddress and at
    // localhostAddress (dotted IPv4 texts, as OscOutput keeps them), with one socket
    // when both are the same address. Port 0 (remote control off) listens nowhere and
    // answers true. Answers false, with everything closed, for a port of 65535, an
    // address that is no unicast IPv4 address (the any address above all), or a socket
    // that cannot be bound (a port in use).
    bool Open(const std::string& adapterAddress, const std::string& localhostAddress, std::uint16_t port);
    // Closes the sockets; false when the system reports a failure (they are closed all
    // the same).
    bool Close();
    bool IsOpen() const;
    // The port listened on, 0 while closed.
    std::uint16_t port() const { return IsOpen() ? port_ : 0; }

    // Reads up to kRemoteDatagramsPerWakeUp waiting datagrams from each socket and
    // hands their commands to the handler, on the calling thread. Not from inside the
    // handler.
    void ReadAvailable();

    // Datagrams carried out and datagrams ignored since this object was made.
    std::uint64_t acceptedCount() const { return accepted_.load(std::memory_order_relaxed); }
    std::uint64_t ignoredCount() const { return ignored_.load(std::memory_order_relaxed); }

    // The descriptor of listening socket i (0: the adapter's, 1: the local host's when
    // that is another address), or -1.
    int socketOf(int i) const;

private:
    void CloseAllForced();
    void ReadDatagrams(int which);
    void Handle(const RemoteCommand& command);

    Handler handler_;
    std::array<UdpSocket, 2> sockets_;
    std::uint16_t port_ = 0;
    std::atomic<std::uint64_t> accepted_{0};
    std::atomic<std::uint64_t> ignored_{0};
};

}  // namespace kalvero
