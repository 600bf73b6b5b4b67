/*
 * Checks the helpers behind the network setup against tables of inputs and expected results:
 * choosing an adapter, translating and naming its type, recognising reserved ports and reading
 * typed numbers. Most adapter records are built by hand, so the choices do not depend on the
 * machine running the tests. The system source is the exception: it lists real interfaces, so its
 * test asserts only what must hold for whatever list comes back. The two number readers differ on
 * purpose in strictness, one taking what it can from the start of a text and the other refusing
 * anything but a whole number in range.
 */
#include "setup/network_adapters.h"

#include <arpa/inet.h>

#include <QNetworkInterface>
#include <limits>
#include <set>

#include <gtest/gtest.h>

#include "setup/setup_osc_dialog.h"

namespace kalvero {
namespace {

// Names and addresses are the same in every record, so ProposeAdapter can tell rows apart only by
// type, flags, state and position.
NetworkAdapterRecord Adapter(std::uint32_t type, bool up, std::uint32_t flags = 0) {
    return {"n", "n", type, flags, up ? IF_OPER_STATUS_UP : IF_OPER_STATUS_DOWN, "", ""};
}

// An adapter that is up counts first if wireless, then if Ethernet with DHCP, then if other
// Ethernet. When none of these is up the answer is row 0, and -1 comes only from an empty table.
TEST(ProposeAdapter, FollowsTheOrderOfPreference) {
    const auto wifiUp = Adapter(IF_TYPE_IEEE80211, true);
    const auto wifiDown = Adapter(IF_TYPE_IEEE80211, false);
    const auto ethUp = Adapter(IF_TYPE_ETHERNET_CSMACD, true);
    const auto ethDhcp = Adapter(IF_TYPE_ETHERNET_CSMACD, true, IP_ADAPTER_DHCP_ENABLED);
    // Carries the DHCP flag although it is down, so its cases show that the flag does not help an
    // adapter that is not up.
    const auto ethDown = Adapter(IF_TYPE_ETHERNET_CSMACD, false, IP_ADAPTER_DHCP_ENABLED);
    const auto pppUp = Adapter(IF_TYPE_PPP, true);
    struct Case {
        const char* what;
        std::vector<NetworkAdapterRecord> records;
        int proposed;
    };
    const Case cases[] = {
        {"wireless after Ethernet", {ethUp, ethDhcp, wifiUp}, 2},
        {"wireless before Ethernet", {wifiUp, ethUp}, 0},
        {"second Ethernet with DHCP", {ethUp, ethDhcp}, 1},
        {"DHCP Ethernet that is down", {ethDown, ethUp}, 1},
        {"wireless down, Ethernet up", {wifiDown, pppUp, ethUp}, 2},
        {"none up", {ethDown, wifiDown}, 0},
        {"only other types up", {pppUp, pppUp}, 0},
        {"empty table", {}, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(ProposeAdapter(c.records), c.proposed) << c.what;
}

TEST(InterfaceTypeText, NamesTheKnownTypes) {
    // Numbers without a text of their own, such as 0, 15 and 243, share "Unknow", whereas 1 has
    // its own text, "Other".
    const std::pair<std::uint32_t, const char*> cases[] = {
        {1, "Other"}, {6, "Ethernet"}, {9, "TokenRing"},  {23, "PPP"},   {24, "LoopBack"}, {37, "ATM"},
        {71, "WiFi"}, {131, "Tunnel"}, {144, "Firewire"}, {0, "Unknow"}, {15, "Unknow"},   {243, "Unknow"},
    };
    for (const auto& [type, text] : cases)
        EXPECT_EQ(InterfaceTypeText(type), QString::fromUtf8(text)) << type;
}

TEST(IanaTypeOfQtType, MapsQtTypesToIanaNumbers) {
    // Qt types without a counterpart become 1, not 0, so they are later shown as "Other".
    const std::pair<QNetworkInterface::InterfaceType, std::uint32_t> cases[] = {
        {QNetworkInterface::Ethernet, 6},  {QNetworkInterface::Wifi, 71},
        {QNetworkInterface::Ppp, 23},      {QNetworkInterface::Loopback, 24},
        {QNetworkInterface::Virtual, 131}, {QNetworkInterface::Ieee1394, 144},
        {QNetworkInterface::Unknown, 1},   {QNetworkInterface::CanBus, 1},
    };
    for (const auto& [qt, iana] : cases) EXPECT_EQ(IanaTypeOfQtType(qt), iana) << qt;
}

TEST(ReservedPorts, AreExactlyTheListedOnes) {
    int count = 0;
    // Port is an int so that the loop can start below the port range and end after 65535; a 16-bit
    // counter would wrap and never stop.
    for (int port = -1; port <= 65535; ++port) count += IsReservedOscPort(port) ? 1 : 0;
    // The total catches a port added or dropped anywhere in the range, while the samples below pin
    // down particular ports.
    EXPECT_EQ(count, 135);
    for (int port : {1, 22, 80, 443, 3306, 6000, 33434}) EXPECT_TRUE(IsReservedOscPort(port)) << port;
    for (int port : {0, 2, 8000, 9000, 53000, 65534}) EXPECT_FALSE(IsReservedOscPort(port)) << port;
}

// Leading spaces and one sign directly before the digits are accepted, and reading stops at the
// first other character. Text without a number gives 0. Too large a value is clamped, not wrapped:
// 4294967296 gives 2147483647, where cutting it to 32 bits would give 0.
TEST(ReadPortNumber, ReadsLikeASignedDecimalAtTheStart) {
    const std::pair<const char*, std::int32_t> cases[] = {
        {"8000", 8000},
        {"  42", 42},
        {"-1", -1},
        {"+7", 7},
        {"12ab", 12},
        {"abc", 0},
        {"", 0},
        {"- 5", 0},
        {"4294967296", 2147483647},
        {"-99999999999", -2147483647 - 1},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(ReadPortNumber(QString::fromUtf8(text)), value) << text;
}

// Spaces around the number are allowed, but nothing else may be left over: "12ab", which
// ReadPortNumber reads as 12, is refused. Both bounds belong to the range, so 65534 is read and
// 65535 is not.
TEST(ReadWholeNumber, TakesOnlyAWholeNumberInTheRange) {
    struct Case {
        const char* text;
        bool read;
        std::int32_t value;  // when read
    };
    const Case cases[] = {
        {"8000", true, 8000},
        {" 42\t", true, 42},
        {"+7", true, 7},
        {"0", true, 0},
        {"65534", true, 65534},
        {"-0", true, 0},
        {"007", true, 7},
        {"65535", false, 0},
        {"-1", false, 0},
        {"", false, 0},
        {"  ", false, 0},
        {"+", false, 0},
        {"abc", false, 0},
        {"12ab", false, 0},
        {"1 2", false, 0},
        {"1.0", false, 0},
        {"0x10", false, 0},
        {"4294967296", false, 0},
        {"99999999999999999999999", false, 0},
        {"\u0661\u0662", false, 0},  // digits of another script
    };
    for (const Case& c : cases) {
        // Lies outside the range of 0 to 65534, so a refused text that still wrote to value would
        // be noticed.
        std::int32_t value = -99;
        EXPECT_EQ(ReadWholeNumber(QString::fromUtf8(c.text), 0, 65534, &value), c.read) << c.text;
        EXPECT_EQ(value, c.read ? c.value : -99) << c.text;
    }
    std::int32_t value = 0;
    // The lowest value has a magnitude one above the highest, so reading the digits as a positive
    // 32-bit number first would overflow.
    EXPECT_TRUE(ReadWholeNumber(QStringLiteral("-2147483648"), std::numeric_limits<std::int32_t>::min(),
                                std::numeric_limits<std::int32_t>::max(), &value));
    EXPECT_EQ(value, std::numeric_limits<std::int32_t>::min());
}

TEST(SystemAdapterSource, LeavesLoopbackOutAndReadsTheNeighbourTable) {
    SystemAdapterSource source;
    std::vector<NetworkAdapterRecord> records;
    const bool listed = source.Enumerate(records);
    // A machine with nothing but loopback gives false and an empty list, which is a valid result
    // here.
    EXPECT_EQ(listed, !records.empty());
    for (const NetworkAdapterRecord& record : records) {
        EXPECT_NE(record.ifType, IF_TYPE_SOFTWARE_LOOPBACK) << record.adapterName;
        // Also catches a loopback interface that was reported under another type.
        EXPECT_NE(record.adapterName, "lo");
    }
    EXPECT_TRUE(source.ProbeNeighbourTable());
}

TEST(NetworkAdapters, ReopenTakesTheRememberedAddressElseAnAdapterOnItsNetwork) {
    const auto record = [](const char* address, const char* mask) {
        NetworkAdapterRecord r;
        r.ipv4Address = address;
        r.ipv4Mask = mask;
        return r;
    };
    const std::vector<NetworkAdapterRecord> records = {
        record("", ""),  // no IPv4 address
        record("127.0.0.1", "255.0.0.0"),
        record("192.168.1.20", "255.255.255.0"),
        record("10.0.0.7", "255.255.0.0"),
        record("10.0.5.5", "255.255.255.0"),
        record("172.16.0.1", "0.0.0.0"),
    };
    const struct {
        const char* remembered;
        int row;
    } cases[] = {
        {"10.0.5.5", 4},       // its own address, though an earlier one is on its network
        {"192.168.1.21", 2},   // the second machine of the show network
        {"10.0.200.1", 3},     // the first on the network by that adapter's mask
        {"192.168.2.20", -1},  // another network
        {"172.16.9.9", -1},    // a mask of 0 puts nothing on one network
    };
    for (const auto& c : cases) {
        // inet_addr gives the address in network byte order, which is the form
        // FindRememberedAdapter gets here.
        EXPECT_EQ(FindRememberedAdapter(records, ::inet_addr(c.remembered)), c.row) << c.remembered;
    }
}

}  // namespace
}  // namespace kalvero
