// The UDP sockets of the show's OSC port table and the sending of OSC slots as
// datagrams to the chosen adapter's broadcast address or to the local host.
#pragma once

#include <array>
#include <string>

#include "output/udp_socket.h"
#include "show/show_records.h"

namespace kalvero {

// (A AND M) OR (NOT M) of two dotted IPv4 texts parsed with inet_addr rules.
// What the setup dialog shows when the sockets cannot be opened or closed.
inline constexpr char kOscNetworkErrorText[] = "\nErreur Réseau.";

// Longest address text kept.
inline constexpr std::size_t kOscAddressTextLength = 23;

std::string ComputeBroadcastAddress(const std::string& address, const std::string& mask);

class OscOutput {
public:
    // The port table is read from header: when opening, and at every send.
    explicit OscOutput(const ShowHeader& header);
    ~OscOutput();

    bool OpenPorts(const std::string& address, const std::string& mask);
    bool ClosePorts();
    void CloseAllForced();
    bool HasSocket() const;
    void SendSlot(const OscSlot& slot);

    const std::string& adapterAddress() const;
    const std::string& adapterMask() const;
    const std::string& broadcastAddress() const;
    const std::string& localhostAddress() const;
    // The socket of port table entry i, or -1.
    int socketOf(int entry) const;

private:
    const ShowHeader& header_;
    // Entry i serves entry i of the port table as it stood when the sockets were opened.
    std::array<UdpSocket, kOscPortCount> sockets_;
    std::string adapterAddress_;
    std::string adapterMask_;
    std::string broadcastAddress_;
    std::string localhostAddress_;
};

}  // namespace kalvero
