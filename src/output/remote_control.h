// Remote control: UDP sockets on the show's remote port, bound to the chosen adapter's
// address and to the local host address, whose datagrams are read on the thread that
// owns them and handed on as RemoteCommands. Nothing is ever sent back.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "output/remote_commands.h"
#include "output/udp_socket.h"

class QSocketNotifier;

namespace kalvero {

// Datagrams read from a socket each time it wakes the event loop. The loop then gets
// its turn again, so a flood cannot keep the window from drawing or from its keys;
// what the socket's buffer cannot hold meanwhile, the system drops.
inline constexpr int kRemoteDatagramsPerWakeUp = 64;

// How many handlers may run inside one another. A GO during an AutoCue wait runs inside
// that wait's event loop and may start a wait of its own, where the next datagram is
// read; at this depth the sockets are left unread until a handler returns, and what
// arrives meanwhile waits in their buffers.
inline constexpr int kRemoteNestingLimit = 8;

class RemoteControl {
public:
    // Carries out a command. Answers false when it does not apply (say, a cue the show
    // does not hold): the datagram then counts as ignored.
    using Handler = std::function<bool(const RemoteCommand&)>;

    RemoteControl();
    explicit RemoteControl(Handler handler);
    // Not from inside its own handler.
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

    // Datagrams carried out and datagrams ignored since this object was made.
    std::uint64_t acceptedCount() const { return accepted_; }
    std::uint64_t ignoredCount() const { return ignored_; }

    // The descriptor of listening socket i (0: the adapter's, 1: the local host's when
    // that is another address), or -1.
    int socketOf(int i) const;

private:
    void CloseAllForced();
    void ReadDatagrams(int which);
    void Handle(const RemoteCommand& command);
    void SetReading(bool on);

    Handler handler_;
    std::array<UdpSocket, 2> sockets_;
    std::array<std::unique_ptr<QSocketNotifier>, 2> notifiers_;
    std::vector<std::unique_ptr<QSocketNotifier>> retired_;
    // Changes at every Open and Close, so that a read loop notices when a handler
    // closed or reopened the sockets under it.
    std::uint64_t generation_ = 0;
    int depth_ = 0;
    bool throttled_ = false;
    std::uint16_t port_ = 0;
    std::uint64_t accepted_ = 0;
    std::uint64_t ignored_ = 0;
};

}  // namespace kalvero
