// The UDP sockets of the show's OSC port table and the sending of OSC slots as
// datagrams to the chosen adapter's broadcast address or to the local host.
#pragma once

#include <string>

#include "show/show_records.h"

namespace kalvero {

// (A AND M) OR (NOT M) of two dotted IPv4 texts parsed with inet_addr rules.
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
};

// The process-wide OSC output, on the process-wide show header.
OscOutput& TheOscOutput();

}  // namespace kalvero
