// The network adapters the OSC setup offers: one record per IPv4 interface that is
// not a software loopback, from a source that tests can replace with a scripted one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QString>

namespace kalvero {

inline constexpr std::uint32_t IF_TYPE_OTHER = 1;
inline constexpr std::uint32_t IF_TYPE_ETHERNET_CSMACD = 6;
inline constexpr std::uint32_t IF_TYPE_ISO88025_TOKENRING = 9;
inline constexpr std::uint32_t IF_TYPE_PPP = 23;
inline constexpr std::uint32_t IF_TYPE_SOFTWARE_LOOPBACK = 24;
inline constexpr std::uint32_t IF_TYPE_ATM = 37;
inline constexpr std::uint32_t IF_TYPE_IEEE80211 = 71;
inline constexpr std::uint32_t IF_TYPE_TUNNEL = 131;
inline constexpr std::uint32_t IF_TYPE_IEEE1394 = 144;

inline constexpr std::uint32_t IP_ADAPTER_DHCP_ENABLED = 0x4;
inline constexpr std::uint32_t IF_OPER_STATUS_UP = 1;
inline constexpr std::uint32_t IF_OPER_STATUS_DOWN = 2;

inline constexpr std::size_t kAdapterNameChars = 259;
inline constexpr std::size_t kIpv4TextChars = 15;

struct NetworkAdapterRecord {
    std::string adapterName;   // the platform's internal name
    std::string friendlyName;  // the name shown to the user, Windows-1252
    std::uint32_t ifType = 0;  // IANA ifType number
    std::uint32_t flags = 0;   // IP_ADAPTER_DHCP_ENABLED when the address is leased
    std::uint32_t operStatus = 0;
    std::string ipv4Address;  // first IPv4 address, dotted decimal, or empty
    std::string ipv4Mask;     // its network mask, or empty
};

// Where the adapters come from. The system one reads the interfaces of the calling
// thread's network namespace; tests script their own.
class NetworkAdapterSource {
public:
    virtual ~NetworkAdapterSource() = default;
    // Fills records afresh, in the platform's order. False, with records empty,
    // when the adapters cannot be listed or there is none.
    virtual bool Enumerate(std::vector<NetworkAdapterRecord>& records) = 0;
    // Whether the IPv4 neighbour table can be read (its contents are not used).
    virtual bool ProbeNeighbourTable() = 0;
};

// QNetworkInterface for the adapters, /proc/net/arp for the neighbour table.
class SystemAdapterSource : public NetworkAdapterSource {
public:
    bool Enumerate(std::vector<NetworkAdapterRecord>& records) override;
    bool ProbeNeighbourTable() override;
};

// The source the OSC setup uses; nullptr restores the system source.
void SetNetworkAdapterSource(std::unique_ptr<NetworkAdapterSource> source);
NetworkAdapterSource& TheNetworkAdapterSource();

// The adapter table of the last opening of the OSC setup; list row i shows record i.
// It stays until the next opening, since the sockets are opened from it.
extern std::vector<NetworkAdapterRecord> adapters;

// The "Type" column text of an IANA interface type ("Unknow" for the rest).
QString InterfaceTypeText(std::uint32_t ifType);

// The row to propose: the first up wireless adapter, else the first up Ethernet
// adapter with DHCP, else the first up Ethernet adapter, else row 0 (-1 when empty).
int ProposeAdapter(const std::vector<NetworkAdapterRecord>& records);

// The adapter a show that reopens its outputs takes for the address it remembers
// (network byte order): the first whose address is that one, else the first on the
// same IPv4 network (its own address and mask), as a second machine or a new DHCP
// lease has it. -1 when none is.
int FindRememberedAdapter(const std::vector<NetworkAdapterRecord>& records, std::uint32_t address);

// The IANA type of a Qt interface type (QNetworkInterface::InterfaceType).
std::uint32_t IanaTypeOfQtType(int qtInterfaceType);

}  // namespace kalvero
