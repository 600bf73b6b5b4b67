/*
 * Lists the machine's network interfaces as plain records and picks rows from such a list. A
 * source object held in a function static does the listing and can be swapped at run time.
 * InterfaceTypeText, ProposeAdapter and FindRememberedAdapter use only what they are passed, so a
 * row number they return holds only for the list it came from. Interface types are turned into
 * IANA numbers when a record is made, and the pickers and the display text work on those numbers.
 */
#include "setup/network_adapters.h"

#include <arpa/inet.h>

#include <QFile>
#include <QHostAddress>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>

#include "show/text_codec.h"

namespace kalvero {

std::vector<NetworkAdapterRecord> adapters;

namespace {

// Stays null until a source is set or TheNetworkAdapterSource first needs one.
std::unique_ptr<NetworkAdapterSource>& CurrentSource() {
    static std::unique_ptr<NetworkAdapterSource> source;
    return source;
}

std::string Cut(std::string text, std::size_t maxChars) {
    if (text.size() > maxChars) text.resize(maxChars);
    return text;
}

// An address the adapter can be reached at: it parses and is neither the
// unspecified nor the limited-broadcast address.
bool IsUsableIpv4(const QHostAddress& address) {
    bool ok = false;
    const quint32 value = address.toIPv4Address(&ok);
    return ok && value != 0 && value != 0xFFFFFFFFu;
}

}  // namespace

// An interface without any IPv4 address still gets a record, with address and mask left empty.
bool SystemAdapterSource::Enumerate(std::vector<NetworkAdapterRecord>& records) {
    records.clear();
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        if (!iface.isValid()) continue;
        if (iface.type() == QNetworkInterface::Loopback || (iface.flags() & QNetworkInterface::IsLoopBack)) {
            continue;
        }
        NetworkAdapterRecord record;
        record.adapterName = Cut(iface.name().toStdString(), kAdapterNameChars);
        // Converted before the cut: Windows-1252 has one byte per character, so cutting at 259
        // bytes cannot split a character as it could in UTF-8.
        record.friendlyName =
            Cut(Utf8ToCp1252(iface.humanReadableName().toUtf8().toStdString()), kAdapterNameChars);
        record.ifType = IanaTypeOfQtType(iface.type());
        const auto qtFlags = iface.flags();
        // An interface that is enabled but not running counts as down, so ProposeAdapter can reach
        // it only through its row 0 fallback.
        const bool up = (qtFlags & QNetworkInterface::IsUp) && (qtFlags & QNetworkInterface::IsRunning);
        record.operStatus = up ? IF_OPER_STATUS_UP : IF_OPER_STATUS_DOWN;
        // The break ends the search at the first IPv4 entry even if that one is unusable. An
        // address whose lifetime is limited marks the adapter as leased.
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol) continue;
            // Only the first IPv4 address counts, for the address as for the lease.
            if (!entry.isPermanent()) record.flags |= IP_ADAPTER_DHCP_ENABLED;
            if (IsUsableIpv4(entry.ip())) {
                record.ipv4Address = Cut(entry.ip().toString().toStdString(), kIpv4TextChars);
                record.ipv4Mask = Cut(entry.netmask().toString().toStdString(), kIpv4TextChars);
            }
            break;
        }
        records.push_back(std::move(record));
    }
    return !records.empty();
}

bool SystemAdapterSource::ProbeNeighbourTable() {
    QFile table(QStringLiteral("/proc/net/arp"));
    if (!table.open(QIODevice::ReadOnly)) return false;
    // A readable table answers at least its heading line.
    return !table.readLine().isEmpty();
}

// Destroys the previous source, so a reference obtained earlier from TheNetworkAdapterSource must
// not be used afterwards.
void SetNetworkAdapterSource(std::unique_ptr<NetworkAdapterSource> source) {
    CurrentSource() = std::move(source);
}

NetworkAdapterSource& TheNetworkAdapterSource() {
    auto& source = CurrentSource();
    if (!source) source = std::make_unique<SystemAdapterSource>();
    return *source;
}

// The bare numbers IanaTypeOfQtType returns for Slip, Fddi, Ieee802154 and Ieee80216 have no case
// here and get the default text.
QString InterfaceTypeText(std::uint32_t ifType) {
    switch (ifType) {
        case IF_TYPE_OTHER: return QStringLiteral("Other");
        case IF_TYPE_ETHERNET_CSMACD: return QStringLiteral("Ethernet");
        case IF_TYPE_ISO88025_TOKENRING: return QStringLiteral("TokenRing");
        case IF_TYPE_PPP: return QStringLiteral("PPP");
        case IF_TYPE_SOFTWARE_LOOPBACK: return QStringLiteral("LoopBack");
        case IF_TYPE_ATM: return QStringLiteral("ATM");
        case IF_TYPE_IEEE80211: return QStringLiteral("WiFi");
        case IF_TYPE_TUNNEL: return QStringLiteral("Tunnel");
        case IF_TYPE_IEEE1394: return QStringLiteral("Firewire");
        default: return QStringLiteral("Unknow");
    }
}

int FindRememberedAdapter(const std::vector<NetworkAdapterRecord>& records, std::uint32_t address) {
    const auto read = [](const std::string& text, std::uint32_t& value) {
        in_addr a{};
        if (text.empty() || ::inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
        value = ntohl(a.s_addr);
        return true;
    };
    // Both sides are compared in host byte order, which read also delivers.
    const std::uint32_t remembered = ntohl(address);
    int sameNetwork = -1;
    for (std::size_t i = 0; i < records.size(); ++i) {
        std::uint32_t own = 0;
        std::uint32_t mask = 0;
        if (!read(records[i].ipv4Address, own)) continue;
        if (own == remembered) return static_cast<int>(i);
        // A mask of 0 would put every address on one network.
        if (sameNetwork < 0 && read(records[i].ipv4Mask, mask) && mask != 0 &&
            (own & mask) == (remembered & mask)) {
            sameNetwork = static_cast<int>(i);
        }
    }
    return sameNetwork;
}

int ProposeAdapter(const std::vector<NetworkAdapterRecord>& records) {
    // Each call scans the whole list, so a wireless adapter in the last row still beats an
    // Ethernet adapter in row 0.
    auto first = [&](auto&& test) -> int {
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (records[i].operStatus == IF_OPER_STATUS_UP && test(records[i])) return static_cast<int>(i);
        }
        return -1;
    };
    int row = first([](const NetworkAdapterRecord& r) { return r.ifType == IF_TYPE_IEEE80211; });
    if (row < 0) {
        row = first([](const NetworkAdapterRecord& r) {
            return r.ifType == IF_TYPE_ETHERNET_CSMACD && (r.flags & IP_ADAPTER_DHCP_ENABLED);
        });
    }
    if (row < 0)
        row = first([](const NetworkAdapterRecord& r) { return r.ifType == IF_TYPE_ETHERNET_CSMACD; });
    // This fallback ignores type and status, so the proposed row may be an adapter that is down.
    if (row < 0 && !records.empty()) row = 0;
    return row;
}

std::uint32_t IanaTypeOfQtType(int qtInterfaceType) {
    switch (static_cast<QNetworkInterface::InterfaceType>(qtInterfaceType)) {
        case QNetworkInterface::Loopback: return IF_TYPE_SOFTWARE_LOOPBACK;
        case QNetworkInterface::Virtual: return IF_TYPE_TUNNEL;
        case QNetworkInterface::Ethernet: return IF_TYPE_ETHERNET_CSMACD;
        case QNetworkInterface::Slip: return 28;
        case QNetworkInterface::Ppp: return IF_TYPE_PPP;
        case QNetworkInterface::Fddi: return 15;
        case QNetworkInterface::Ieee80211: return IF_TYPE_IEEE80211;
        case QNetworkInterface::Ieee802154: return 259;
        case QNetworkInterface::Ieee80216: return 237;
        case QNetworkInterface::Ieee1394: return IF_TYPE_IEEE1394;
        default: return IF_TYPE_OTHER;  // unknown, CAN bus, Phonet, 6LoWPAN: no IANA number of their own
    }
}

}  // namespace kalvero
