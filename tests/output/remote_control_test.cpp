// The remote control port on loopback: where it listens, real datagrams from peers
// nobody here wrote (liblo's oscsend) and from kvo, what is ignored and counted, and a
// flood that each read takes only a portion of.
#include "output/remote_control.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "osc_bytes.h"
#include "output/osc_output.h"
#include "output/udp_socket.h"
#include "show/cue_table.h"
#include "show/show_file.h"
#include "show/show_records.h"
#include "test_support.h"
#include "udp_receiver.h"

namespace kalvero {
namespace {

using test::Be;
using test::FreeLoopbackPort;
using test::LocalAddressOf;
using test::LocalPortOf;
using test::RunProgram;
using test::Str;
using test::UdpReceiver;
using test::UdpSender;

constexpr char kOscSendPath[] = "/usr/bin/oscsend";

// A listener on loopback that records every command it is handed; the handler applies
// every command except those naming cue 99, which "the show does not hold".
class RemoteControlTest : public ::testing::Test {
protected:
    RemoteControlTest() {
        remote.SetHandler([this](const RemoteCommand& command) {
            received.push_back(command);
            return command.cueNumber != 99;
        });
    }

    void OpenOnLoopback() {
        port = FreeLoopbackPort();
        ASSERT_NE(port, 0);
        ASSERT_TRUE(remote.Open("127.0.0.1", "127.0.0.1", port));
    }

    std::uint64_t Handled() const { return remote.acceptedCount() + remote.ignoredCount(); }

    // Reads as the cue engine does, whenever a socket says so, until done answers true
    // (within timeoutMs).
    bool ReadUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            pollfd p[2] = {{remote.socketOf(0), POLLIN, 0}, {remote.socketOf(1), POLLIN, 0}};
            if (::poll(p, 2, 10) > 0) remote.ReadAvailable();
        }
        return true;
    }
    // Waits until count datagrams in all have been handled or ignored.
    bool WaitForHandled(std::uint64_t count) {
        return ReadUntil([&] { return Handled() >= count; });
    }

    RemoteControl remote;
    std::uint16_t port = 0;
    std::vector<RemoteCommand> received;
};

TEST_F(RemoteControlTest, ListensOnTheAdapterAndTheLocalHostAddressOnly) {
    port = FreeLoopbackPort();
    // Two addresses: two sockets, each bound to its address and the port.
    ASSERT_TRUE(remote.Open("127.0.0.2", "127.0.0.1", port));
    EXPECT_TRUE(remote.IsOpen());
    EXPECT_EQ(LocalAddressOf(remote.socketOf(0)), "127.0.0.2");
    EXPECT_EQ(LocalAddressOf(remote.socketOf(1)), "127.0.0.1");
    EXPECT_EQ(LocalPortOf(remote.socketOf(0)), port);
    EXPECT_EQ(LocalPortOf(remote.socketOf(1)), port);
    // The same address twice: one socket.
    ASSERT_TRUE(remote.Open("127.0.0.1", "127.0.0.1", port));
    EXPECT_EQ(LocalAddressOf(remote.socketOf(0)), "127.0.0.1");
    EXPECT_EQ(remote.socketOf(1), -1);
    // Opening again released the port on 127.0.0.2.
    EXPECT_TRUE(UdpReceiver("127.0.0.2", port).ok());
    // Port 0 is remote control off: nothing listens, and that is no failure.
    EXPECT_TRUE(remote.Open("127.0.0.1", "127.0.0.1", 0));
    EXPECT_FALSE(remote.IsOpen());
    EXPECT_TRUE(UdpReceiver("127.0.0.1", port).ok());
    EXPECT_TRUE(remote.Close());
}

TEST_F(RemoteControlTest, RefusesAddressesBeyondOneInterfaceAndPortsInUse) {
    port = FreeLoopbackPort();
    struct Case {
        const char* adapter;
        const char* localhost;
        std::uint16_t port;
    } refused[] = {
        {"0.0.0.0", "127.0.0.1", port},  // the any address
        {"127.0.0.1", "0.0.0.0", port},
        {"255.255.255.255", "127.0.0.1", port},  // broadcast
        {"224.0.0.1", "127.0.0.1", port},        // multicast
        {"", "127.0.0.1", port},                 // an adapter without an IPv4 address
        {"127.0.0.1", "", port},                 // "localhost" that did not resolve
        {"not an address", "127.0.0.1", port},
        {"127.0.0.1", "127.0.0.1", 65535},
        {"192.0.2.1", "127.0.0.1", port},  // no interface has it
    };
    for (const Case& c : refused) {
        ASSERT_TRUE(remote.Open("127.0.0.1", "127.0.0.1", port));
        EXPECT_FALSE(remote.Open(c.adapter, c.localhost, c.port)) << c.adapter << " " << c.localhost;
        EXPECT_FALSE(remote.IsOpen()) << c.adapter << " " << c.localhost;
        EXPECT_EQ(remote.socketOf(0), -1);
    }

    // A port in use on the second address fails the whole open.
    UdpReceiver holder("127.0.0.1", port);
    ASSERT_TRUE(holder.ok());
    EXPECT_FALSE(remote.Open("127.0.0.2", "127.0.0.1", port));
    EXPECT_FALSE(remote.IsOpen());
    EXPECT_TRUE(UdpReceiver("127.0.0.2", port).ok());
}

TEST_F(RemoteControlTest, HandsOnCommandsAndCountsWhatItIgnores) {
    OpenOnLoopback();
    UdpSender sender(port);
    sender.Send(Str("/kalvero/go") + Str(",i") + Be(20));     // GoCue 20
    sender.Send(std::string("/kalvero/next") + '\0');         // bare
    sender.Send("");                                          // empty
    sender.Send(std::string(2000, '/'));                      // oversized
    sender.Send(Str("#bundle") + std::string(8, '\0'));       // bundle
    sender.Send(Str("/kalvero/go") + Str(",s") + Str("99"));  // not in the show
    sender.Send(Str("/kalvero/previous") + Str(","));
    ASSERT_TRUE(WaitForHandled(7));
    const std::vector<RemoteCommand> expected = {{RemoteAction::GoCue, 20},
                                                 {RemoteAction::Next, 0},
                                                 {RemoteAction::GoCue, 99},
                                                 {RemoteAction::Previous, 0}};
    EXPECT_EQ(received, expected);
    EXPECT_EQ(remote.acceptedCount(), 3u);
    EXPECT_EQ(remote.ignoredCount(), 4u);

    // Nothing is ever sent back.
    EXPECT_TRUE(sender.NothingCameBack());

    // Closed, the port is free again and the counts stay.
    EXPECT_TRUE(remote.Close());
    EXPECT_TRUE(UdpReceiver("127.0.0.1", port).ok());
    EXPECT_EQ(Handled(), 7u);
}

// A bundle due now acts, message by message in order; one timed a minute ahead is
// ignored and counted.
TEST_F(RemoteControlTest, ABundleDueNowActsAndAFutureOneIsCounted) {
    OpenOnLoopback();
    UdpSender sender(port);
    const std::string go40 = Str("/kalvero/go") + Str(",i") + Be(40);
    const std::string next = Str("/kalvero/next") + Str(",");
    const auto bundle = [&](std::uint64_t timeTag) {
        return Str("#bundle") + Be(static_cast<std::uint32_t>(timeTag >> 32)) +
               Be(static_cast<std::uint32_t>(timeTag)) + Be(static_cast<std::uint32_t>(go40.size())) + go40 +
               Be(static_cast<std::uint32_t>(next.size())) + next;
    };
    sender.Send(bundle(OscTimeTagNow() + (std::uint64_t{60} << 32)));
    sender.Send(bundle(kOscImmediately));
    ASSERT_TRUE(WaitForHandled(3));
    const std::vector<RemoteCommand> expected = {{RemoteAction::GoCue, 40}, {RemoteAction::Next, 0}};
    EXPECT_EQ(received, expected);
    EXPECT_EQ(remote.acceptedCount(), 2u);
    EXPECT_EQ(remote.ignoredCount(), 1u);
}

TEST_F(RemoteControlTest, OscsendReachesTheHandler) {
    KALVERO_REQUIRE(::access(kOscSendPath, X_OK) == 0, "no oscsend (Debian package liblo-tools)");
    OpenOnLoopback();
    const std::string p = std::to_string(port);
    const std::vector<std::vector<std::string>> messages = {
        {"/kalvero/go"},
        {"/kalvero/go", "i", "20"},
        {"/kalvero/select", "s", "12"},
        {"/kalvero/next"},
        {"/kalvero/previous"},
        {"/kalvero/stop"},
        {"/kalvero/go", "f", "20.0"},     // a float is no cue number
        {"/kalvero/go", "ii", "1", "2"},  // one argument too many
        {"/kalvero/select"},              // no cue
        {"/kalvero/pause"},               // unknown address
        {"/kalvero/go", "s", "20"},
    };
    for (const auto& m : messages) {
        std::vector<std::string> argv = {kOscSendPath, "127.0.0.1", p};
        argv.insert(argv.end(), m.begin(), m.end());
        const test::RunResult r = RunProgram(argv);
        ASSERT_EQ(r.exitCode, 0) << m[0] << ": " << r.err;
    }
    ASSERT_TRUE(WaitForHandled(messages.size()));
    const std::vector<RemoteCommand> expected = {{RemoteAction::Go, 0},       {RemoteAction::GoCue, 20},
                                                 {RemoteAction::Select, 12},  {RemoteAction::Next, 0},
                                                 {RemoteAction::Previous, 0}, {RemoteAction::Stop, 0},
                                                 {RemoteAction::GoCue, 20}};
    EXPECT_EQ(received, expected);
    EXPECT_EQ(remote.acceptedCount(), 7u);
    EXPECT_EQ(remote.ignoredCount(), 4u);
}

TEST_F(RemoteControlTest, KvoRemoteAndABareCommandFiredByKvoReachTheHandler) {
    OpenOnLoopback();
    const std::string p = std::to_string(port);
    const std::vector<std::vector<std::string>> sent = {
        {"go"},   {"go", "20"}, {"go", "0020"}, {"select", "3000000000"},
        {"next"}, {"previous"}, {"stop"},       {"go", "1.5"},
    };
    for (const auto& args : sent) {
        std::vector<std::string> argv = {KVO_PATH, "remote", "127.0.0.1", p};
        argv.insert(argv.end(), args.begin(), args.end());
        const test::RunResult r = RunProgram(argv);
        ASSERT_EQ(r.exitCode, 0) << args[0] << ": " << r.err;
    }

    // One Kalvero driving another: a show whose cue 1 sends "/kalvero/go 20" through a
    // local host entry on this port, as bare text (the entry's OSC 1.0 bit is clear).
    test::TempDir dir;
    ShowHeader header;
    SetShowHeaderDefaults(header);
    header.oscPorts[0] = port;
    header.oscPortFlags[0] = OSC_PORT_LOCALHOST;
    CueTable table;
    ASSERT_TRUE(table.Allocate());
    CueRecord cue = MakeDefaultCue(1);
    cue.osc[0] = {1, port, OSC_PORT_LOCALHOST, {}};
    std::strcpy(cue.osc[0].command, "/kalvero/go 20");
    table.Insert(cue);
    const std::string show = dir.File("driver.kvo");
    ASSERT_TRUE(WriteShowFile(show, header, table, true));
    const test::RunResult fired =
        RunProgram({KVO_PATH, "fire", show, "1", "--osc", "127.0.0.1", "255.0.0.0"});
    ASSERT_EQ(fired.exitCode, 0) << fired.err;

    ASSERT_TRUE(WaitForHandled(sent.size() + 1));
    const std::vector<RemoteCommand> expected = {
        {RemoteAction::Go, 0},     {RemoteAction::GoCue, 20},
        {RemoteAction::GoCue, 20}, {RemoteAction::Select, 3000000000u},
        {RemoteAction::Next, 0},   {RemoteAction::Previous, 0},
        {RemoteAction::Stop, 0},   {RemoteAction::GoCue, 20}};
    EXPECT_EQ(received, expected);
    EXPECT_EQ(remote.ignoredCount(), 1u);  // "1.5" goes as a string, no cue number
}

TEST(KvoRemote, WrongUsageSendsNothing) {
    UdpReceiver rx("127.0.0.1");
    ASSERT_TRUE(rx.ok());
    const std::string p = std::to_string(rx.port());
    const std::vector<std::vector<std::string>> wrong = {
        {"127.0.0.1", p},
        {"127.0.0.1", p, "pause"},
        {"127.0.0.1", p, "go", "1", "2"},
        {"127.0.0.1", p, "select"},
        {"127.0.0.1", p, "next", "1"},
        {"127.0.0.1", p, "go", "a\"b"},
        {"127.0.0.1", p, "go", std::string(300, '1')},
        {"127.0.0.1", "0", "go"},
        {"127.0.0.1", "65536", "go"},
        {"127.0.0.1", "x", "go"},
        {"localhost", p, "go"},
        {"127.0.0", p, "go"},
    };
    for (const auto& args : wrong) {
        std::vector<std::string> argv = {KVO_PATH, "remote"};
        argv.insert(argv.end(), args.begin(), args.end());
        const test::RunResult r = RunProgram(argv);
        EXPECT_EQ(r.exitCode, 2) << args.back();
        EXPECT_NE(r.err.find("usage: kvo"), std::string::npos) << args.back();
    }
    EXPECT_TRUE(rx.Empty());
}

// A flood that is already waiting is read in portions: one read takes at most
// kRemoteDatagramsPerWakeUp from a socket, so the reader gets back to its timer.
TEST_F(RemoteControlTest, AWaitingFloodIsReadInPortions) {
    OpenOnLoopback();
    // Room for the whole flood in the socket's buffer (root may go beyond the system's
    // limit for everyone).
    const int room = 1 << 20;
    ::setsockopt(remote.socketOf(0), SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    ::setsockopt(remote.socketOf(0), SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room);
    UdpSender sender(port);
    constexpr int kTotal = 10 * kRemoteDatagramsPerWakeUp;
    for (int i = 0; i < kTotal; ++i) sender.Send(std::string("/kalvero/go") + '\0');

    for (int portion = 1; portion <= 10; ++portion) {
        remote.ReadAvailable();
        EXPECT_EQ(Handled(), static_cast<std::uint64_t>(portion * kRemoteDatagramsPerWakeUp));
    }
    EXPECT_TRUE(test::NothingWaitingOn(remote.socketOf(0)));
    EXPECT_EQ(remote.acceptedCount(), static_cast<std::uint64_t>(kTotal));
}

// 10,000 datagrams in about a second from another thread while the reader reads: every
// datagram that arrived is counted once.
TEST_F(RemoteControlTest, AFloodFromAnotherThreadIsCountedOnce) {
    OpenOnLoopback();
    constexpr int kTotal = 10000;
    test::UdpFlood flood(port, Str("/kalvero/go") + Str(",i") + Be(1), kTotal);
    // Done once the sender has finished and nothing is left to read.
    const bool drained =
        ReadUntil([&] { return flood.sent() && test::NothingWaitingOn(remote.socketOf(0)); }, 60000);
    flood.Join();
    ASSERT_TRUE(drained);
    const std::uint64_t handled = Handled();
    EXPECT_GT(handled, 0u);
    EXPECT_LE(handled, static_cast<std::uint64_t>(kTotal));  // what the system dropped is lost
    EXPECT_EQ(remote.ignoredCount(), 0u);
    EXPECT_EQ(received.size(), handled);
}

// A handler that closes the port (the window closing in the middle of a command) ends
// the reading at once; the listener opens again afterwards.
TEST_F(RemoteControlTest, AHandlerMayCloseThePort) {
    OpenOnLoopback();
    int calls = 0;
    remote.SetHandler([&](const RemoteCommand&) {
        ++calls;
        EXPECT_TRUE(remote.Close());
        return true;
    });
    UdpSender sender(port);
    for (int i = 0; i < 3; ++i) sender.Send(std::string("/kalvero/next") + '\0');
    ASSERT_TRUE(ReadUntil([&] { return calls > 0; }));
    remote.ReadAvailable();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(remote.IsOpen());

    ASSERT_TRUE(remote.Open("127.0.0.1", "127.0.0.1", port));
    remote.SetHandler([&](const RemoteCommand&) { return ++calls, true; });
    sender.Send(std::string("/kalvero/previous") + '\0');
    ASSERT_TRUE(ReadUntil([&] { return calls == 2; }));
}

}  // namespace
}  // namespace kalvero
