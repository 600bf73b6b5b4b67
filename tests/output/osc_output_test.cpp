#include "output/osc_output.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "show/show_extensions.h"
#include "show/show_records.h"
#include "udp_receiver.h"

namespace kalvero {
namespace {

using test::LocalAddressOf;
using test::LocalPortOf;
using test::UdpReceiver;

OscSlot Slot(std::uint32_t port, std::uint32_t flags, const std::string& command) {
    OscSlot slot{};
    slot.enabled = 1;
    slot.port = port;
    slot.portFlags = flags;
    std::memcpy(slot.command, command.data(), std::min(command.size(), sizeof slot.command));
    return slot;
}

int OpenDescriptors() {
    int count = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d) != nullptr) ++count;
        ::closedir(d);
    }
    return count;
}

TEST(ComputeBroadcastAddress, CombinesAddressAndMask) {
    struct Case {
        const char* address;
        const char* mask;
        const char* broadcast;
    } cases[] = {
        {"192.168.1.20", "255.255.255.0", "192.168.1.255"},
        {"10.1.2.3", "255.255.0.0", "10.1.255.255"},
        {"127.0.0.1", "255.0.0.0", "127.255.255.255"},
        {"0.0.0.0", "0.0.0.0", "255.255.255.255"},
        {"", "", "255.255.255.255"},
        {"not an address", "255.255.255.0", "255.255.255.255"},
        {"172.16.5.4", "255.240.0.0", "172.31.255.255"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComputeBroadcastAddress(c.address, c.mask), c.broadcast) << c.address << " " << c.mask;
    }
}

// One port table on loopback that exercises every rule of socket opening and sending.
class OscOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(broadcastRx_.ok() && localRx_.ok() && zeroRx_.ok());
        broadcastPort_ = broadcastRx_.port();
        localPort_ = localRx_.port();
        {
            UdpReceiver spare("127.0.0.1");  // a port that is free again once spare is gone
            ASSERT_TRUE(spare.ok());
            bothPort_ = spare.port();
        }
        header_ = {};
        SetEntry(0, broadcastPort_, OSC_PORT_BROADCAST);
        SetEntry(1, localPort_, OSC_PORT_LOCALHOST);
        SetEntry(2, 65535, OSC_PORT_LOCALHOST);
        SetEntry(3, 0x10000, OSC_PORT_LOCALHOST);
        SetEntry(4, 0, OSC_PORT_LOCALHOST);
        SetEntry(5, bothPort_, OSC_PORT_BROADCAST | OSC_PORT_LOCALHOST);
        SetEntry(6, zeroRx_.port(), 0);
        SetEntry(7, localPort_, OSC_PORT_LOCALHOST);  // same as entry 1
    }

    void SetEntry(int i, std::uint32_t port, std::uint32_t flags) {
        header_.oscPorts[i] = port;
        header_.oscPortFlags[i] = flags;
    }

    ShowHeader header_{};
    UdpReceiver broadcastRx_{"127.255.255.255"};
    UdpReceiver localRx_{"127.0.0.1"};
    UdpReceiver zeroRx_{"127.0.0.1"};
    std::uint16_t broadcastPort_ = 0;
    std::uint16_t localPort_ = 0;
    std::uint16_t bothPort_ = 0;
};

TEST_F(OscOutputTest, OpensOneSocketPerUsableEntryWithTheRightOptions) {
    OscOutput osc(header_);
    EXPECT_FALSE(osc.HasSocket());
    ASSERT_TRUE(osc.OpenPorts("127.0.0.1", "255.0.0.0"));
    EXPECT_TRUE(osc.HasSocket());
    EXPECT_EQ(osc.adapterAddress(), "127.0.0.1");
    EXPECT_EQ(osc.adapterMask(), "255.0.0.0");
    EXPECT_EQ(osc.broadcastAddress(), "127.255.255.255");
    EXPECT_EQ(osc.localhostAddress(), "127.0.0.1");

    // Broadcast entry: permission, bound to the adapter's address and its own port.
    EXPECT_TRUE(test::BroadcastAllowed(osc.socketOf(0)));
    EXPECT_EQ(LocalAddressOf(osc.socketOf(0)), "127.0.0.1");
    EXPECT_EQ(LocalPortOf(osc.socketOf(0)), broadcastPort_);
    // Local host entries: neither permission nor binding.
    for (int i : {1, 6, 7}) {
        ASSERT_GE(osc.socketOf(i), 0) << i;
        EXPECT_FALSE(test::BroadcastAllowed(osc.socketOf(i))) << i;
        EXPECT_EQ(LocalPortOf(osc.socketOf(i)), 0) << i;
    }
    // 65535, low 16 bits 0, and 0: no socket.
    for (int i : {2, 3, 4}) EXPECT_EQ(osc.socketOf(i), -1) << i;
    // Both flags: permission, bound to the local host address.
    EXPECT_TRUE(test::BroadcastAllowed(osc.socketOf(5)));
    EXPECT_EQ(LocalAddressOf(osc.socketOf(5)), "127.0.0.1");
    EXPECT_EQ(LocalPortOf(osc.socketOf(5)), bothPort_);
    EXPECT_EQ(osc.socketOf(8), -1);
    EXPECT_EQ(osc.socketOf(-1), -1);

    EXPECT_TRUE(osc.ClosePorts());
    EXPECT_FALSE(osc.HasSocket());
    for (int i = 0; i < kOscPortCount; ++i) EXPECT_EQ(osc.socketOf(i), -1);
}

TEST_F(OscOutputTest, SendsEachSlotAsItsCommandAndOneZeroByte) {
    OscOutput osc(header_);
    ASSERT_TRUE(osc.OpenPorts("127.0.0.1", "255.0.0.0"));

    osc.SendSlot(Slot(broadcastPort_, OSC_PORT_BROADCAST, "/go"));
    auto d = broadcastRx_.Receive();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->bytes, std::string("/go\0", 4));
    EXPECT_EQ(d->fromAddress, "127.0.0.1");
    EXPECT_EQ(d->fromPort, broadcastPort_);

    // Command lengths around multiples of four: no padding, no type tags.
    const std::string commands[] = {"", "/cue/1", "/ab", "/abc", "/abcd", std::string(79, 'x')};
    for (const std::string& command : commands) {
        osc.SendSlot(Slot(localPort_, OSC_PORT_LOCALHOST, command));
        d = localRx_.Receive();
        ASSERT_TRUE(d) << command;
        EXPECT_EQ(d->bytes, command + std::string(1, '\0')) << command;
        // The first of two equal entries is used.
        EXPECT_EQ(d->fromPort, LocalPortOf(osc.socketOf(1)));
    }
    EXPECT_EQ(LocalPortOf(osc.socketOf(7)), 0) << "the second equal entry was never used";

    // A command that fills its field without a terminator: its 80 bytes and the zero.
    OscSlot full = Slot(localPort_, OSC_PORT_LOCALHOST, "");
    std::memset(full.command, 'y', sizeof full.command);
    osc.SendSlot(full);
    d = localRx_.Receive();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->bytes, std::string(80, 'y') + std::string(1, '\0'));

    // Flag word 0x500: bound to the local host and sent there, to its own port.
    osc.SendSlot(Slot(bothPort_, OSC_PORT_BROADCAST | OSC_PORT_LOCALHOST, "/both"));
    d = UdpReceiver::ReceiveOn(osc.socketOf(5), 5000);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->bytes, std::string("/both\0", 6));

    // A flag word without either address bit names no destination: nothing is sent
    // (to 0.0.0.0 it would reach the local host).
    for (const std::uint32_t flags : {0x0u, 0x200u, 0x1u}) {
        SetEntry(6, zeroRx_.port(), flags);
        osc.SendSlot(Slot(zeroRx_.port(), flags, "/zero"));
    }

    // No entry with this port and flag word: nothing is sent.
    osc.SendSlot(Slot(broadcastPort_, OSC_PORT_LOCALHOST, "/no"));
    osc.SendSlot(Slot(localPort_ + 0x10000u, OSC_PORT_LOCALHOST, "/no"));
    osc.SendSlot(Slot(localPort_, OSC_PORT_LOCALHOST | 0x1, "/no"));
    EXPECT_TRUE(broadcastRx_.Empty());
    EXPECT_TRUE(localRx_.Empty());
    EXPECT_TRUE(zeroRx_.Empty());
}

TEST_F(OscOutputTest, EntriesWithTheirOsc10BitSendOsc10Messages) {
    const std::string message("/fader\0\0,f\0\0\x3f\x40\0\0", 16);
    const std::string plain("/fader 0.75\0", 12);
    struct Case {
        const char* name;
        unsigned char reserved[8];  // the first bytes of the header's reserved field
        std::uint32_t port;
        std::uint32_t flags;
        const char* command;
        std::string expected;  // empty: nothing arrives
    } cases[] = {
        {"bit of the matching entry",
         {'K', 'V', 'X', '1', 0x02},
         0,
         OSC_PORT_LOCALHOST,
         "/fader 0.75",
         message},
        {"bit of the broadcast entry",
         {'K', 'V', 'X', '1', 0x01},
         1,
         OSC_PORT_BROADCAST,
         "/fader 0.75",
         message},
        {"bit of every other entry", {'K', 'V', 'X', '1', 0xFD}, 0, OSC_PORT_LOCALHOST, "/fader 0.75", plain},
        // Entry 7 equals entry 1, but the first matching entry decides.
        {"bit of the second equal entry",
         {'K', 'V', 'X', '1', 0x80},
         0,
         OSC_PORT_LOCALHOST,
         "/fader 0.75",
         plain},
        {"no block", {}, 0, OSC_PORT_LOCALHOST, "/fader 0.75", plain},
        {"foreign bytes", {'K', 'V', 'X', '2', 0xFF}, 0, OSC_PORT_LOCALHOST, "/fader 0.75", plain},
        {"no address", {'K', 'V', 'X', '1', 0x02}, 0, OSC_PORT_LOCALHOST, "", ""},
        {"plain empty command", {}, 0, OSC_PORT_LOCALHOST, "", std::string(1, '\0')},
    };
    for (const Case& c : cases) {
        std::memset(header_.reserved, 0, sizeof header_.reserved);
        std::memcpy(header_.reserved, c.reserved, sizeof c.reserved);
        OscOutput osc(header_);
        ASSERT_TRUE(osc.OpenPorts("127.0.0.1", "255.0.0.0"));
        const UdpReceiver& rx = c.flags == OSC_PORT_BROADCAST ? broadcastRx_ : localRx_;
        osc.SendSlot(Slot(c.flags == OSC_PORT_BROADCAST ? broadcastPort_ : localPort_, c.flags, c.command));
        if (c.expected.empty()) {
            EXPECT_TRUE(rx.Empty()) << c.name;
            continue;
        }
        const auto d = rx.Receive();
        ASSERT_TRUE(d) << c.name;
        EXPECT_EQ(d->bytes, c.expected) << c.name;
    }

    // A command that fills its field without a terminator is an 80-character address.
    SetOsc10Ports(header_, 0x02);
    OscOutput osc(header_);
    ASSERT_TRUE(osc.OpenPorts("127.0.0.1", "255.0.0.0"));
    OscSlot full = Slot(localPort_, OSC_PORT_LOCALHOST, "/");
    std::memset(full.command + 1, 'y', sizeof full.command - 1);
    osc.SendSlot(full);
    const auto d = localRx_.Receive();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->bytes, "/" + std::string(79, 'y') + std::string(4, '\0') + std::string(",\0\0\0", 4));
}

TEST_F(OscOutputTest, EntryWithoutSocketAfterTheTableChangedSendsNothing) {
    OscOutput osc(header_);
    ASSERT_TRUE(osc.OpenPorts("127.0.0.1", "255.0.0.0"));
    // Another show's table: entry 4 (no socket) now matches the local port.
    SetEntry(1, 1, OSC_PORT_LOCALHOST);
    SetEntry(7, 1, OSC_PORT_LOCALHOST);
    SetEntry(4, localPort_, OSC_PORT_LOCALHOST);
    osc.SendSlot(Slot(localPort_, OSC_PORT_LOCALHOST, "/x"));
    EXPECT_TRUE(localRx_.Empty());
}

TEST_F(OscOutputTest, AFailingBindLeavesNoSocketOpen) {
    const int before = OpenDescriptors();
    SetEntry(5, localRx_.port(), OSC_PORT_BROADCAST | OSC_PORT_LOCALHOST);  // port already taken
    OscOutput osc(header_);
    EXPECT_FALSE(osc.OpenPorts("127.0.0.1", "255.0.0.0"));
    EXPECT_FALSE(osc.HasSocket());
    for (int i = 0; i < kOscPortCount; ++i) EXPECT_EQ(osc.socketOf(i), -1);
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_TRUE(osc.ClosePorts());

    // An adapter address that is not this machine's cannot be bound either.
    header_.oscPortFlags[5] = OSC_PORT_BROADCAST;
    EXPECT_FALSE(osc.OpenPorts("192.0.2.1", "255.255.255.0"));
    EXPECT_FALSE(osc.HasSocket());
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(OscOutputTest, ClosingReleasesEverySocket) {
    const int before = OpenDescriptors();
    {
        OscOutput osc(header_);
        ASSERT_TRUE(osc.OpenPorts("127.0.0.1", "255.0.0.0"));
        EXPECT_EQ(OpenDescriptors(), before + 5);
        osc.CloseAllForced();
        EXPECT_FALSE(osc.HasSocket());
        EXPECT_EQ(OpenDescriptors(), before);
        ASSERT_TRUE(osc.OpenPorts("127.0.0.1", "255.0.0.0"));
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
}  // namespace kalvero
