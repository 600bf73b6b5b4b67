// The outputs against real receivers: datagrams in a network namespace of the test's
// own, MIDI through a JACK server that the test starts, and kvo fire end to end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "jack_fixture.h"
#include "output/live_outputs.h"
#include "output/midi_output.h"
#include "output/osc_output.h"
#include "show/cue_table.h"
#include "show/show_file.h"
#include "test_support.h"
#include "udp_receiver.h"

namespace kalvero {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::RunProgram;
using test::UdpReceiver;

// The first path is taken only if it is executable; otherwise the second is returned without being
// checked.
const char* IpProgram() {
    return ::access("/usr/sbin/ip", X_OK) == 0 ? "/usr/sbin/ip" : "/sbin/ip";
}

// The first element is a placeholder that is replaced by the real path, so argv must not be empty.
// It is taken by value, which leaves the caller's list as it was. Anything but exit code 0 counts
// as failure.
bool Run(std::vector<std::string> argv) {
    argv[0] = IpProgram();
    return RunProgram(argv).exitCode == 0;
}

// Two network namespaces joined by a veth pair: 10.77.0.1/24 and 10.77.0.2/24.
class NetworkPair {
public:
    // Builds the pair step by step and leaves ok_ false at the first command that fails. The
    // process id in the names keeps test processes that run at the same time apart.
    NetworkPair() {
        const std::string id = std::to_string(::getpid() % 100000);
        a_ = "kalvero-test-" + id + "-a";
        b_ = "kalvero-test-" + id + "-b";
        // Linux limits interface names to 15 characters. The remainder by 100000 has at most five
        // digits, so "kva" plus the id stays within eight.
        const std::string va = "kva" + id;
        const std::string vb = "kvb" + id;
        // The order matters: both namespaces must exist before the veth pair can be laid between
        // them, and each end needs to exist before it gets an address and is set up. && skips the
        // remaining steps after a failure.
        ok_ = Run({"ip", "netns", "add", a_}) && Run({"ip", "netns", "add", b_}) &&
              Run({"ip", "-n", a_, "link", "add", va, "type", "veth", "peer", "name", vb, "netns", b_}) &&
              Run({"ip", "-n", a_, "addr", "add", "10.77.0.1/24", "dev", va}) &&
              Run({"ip", "-n", b_, "addr", "add", "10.77.0.2/24", "dev", vb}) &&
              Run({"ip", "-n", a_, "link", "set", va, "up"}) &&
              Run({"ip", "-n", b_, "link", "set", vb, "up"}) &&
              Run({"ip", "-n", a_, "link", "set", "lo", "up"}) &&
              Run({"ip", "-n", b_, "link", "set", "lo", "up"});
    }
    // Runs even when the constructor stopped half way, so both names are tried and the results
    // ignored. The veth ends need no command of their own, since they go with their namespaces.
    ~NetworkPair() {
        RunProgram({IpProgram(), "netns", "del", a_});
        RunProgram({IpProgram(), "netns", "del", b_});
    }
    bool ok() const { return ok_; }
    const std::string& a() const { return a_; }
    const std::string& b() const { return b_; }

private:
    std::string a_;
    std::string b_;
    bool ok_ = false;
};

// Runs work on a thread of its own that has joined namespace name; sockets made
// there stay in that namespace.
bool RunInNamespace(const std::string& name, const std::function<void()>& work) {
    // Written on the thread and read here only after join, so it needs no lock. It stays false
    // when the namespace cannot be opened or joined, and then work has not run.
    bool joined = false;
    std::thread t([&] {
        // ip netns add puts a file for each named namespace in this directory, and setns takes a
        // descriptor of it.
        const int fd = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        // setns moves only the calling thread. That is why a separate thread is used: the test's
        // own thread stays in its namespace with nothing to restore.
        joined = ::setns(fd, CLONE_NEWNET) == 0;
        ::close(fd);
        if (joined) work();
    });
    // Waiting here also keeps everything that work captured by reference alive while it runs.
    t.join();
    return joined;
}

// strncpy fills the rest of the field with zeros, but writes no terminator when command is as long
// as the field or longer.
OscSlot Slot(std::uint32_t port, std::uint32_t flags, const char* command) {
    OscSlot slot{1, port, flags, {}};
    std::strncpy(slot.command, command, sizeof slot.command);
    return slot;
}

TEST(OscNetwork, BroadcastLeavesThroughTheChosenAdapterAndReachesItsNetwork) {
    KALVERO_REQUIRE(::geteuid() == 0, "network namespaces need root");
    // Declared before the receiver and the output, so it is destroyed after them, when their
    // sockets no longer hold the namespaces.
    NetworkPair net;
    KALVERO_REQUIRE(net.ok(), "cannot make network namespaces with a veth pair");

    constexpr std::uint16_t kPort = 8000;
    std::unique_ptr<UdpReceiver> rx;
    // Bound to the wildcard address, because on Linux a socket bound to a unicast address does not
    // get broadcasts. The socket stays in namespace b, though the test's thread reads from it
    // later.
    ASSERT_TRUE(RunInNamespace(net.b(), [&] { rx = std::make_unique<UdpReceiver>("0.0.0.0", kPort); }));
    ASSERT_TRUE(rx->ok());

    ShowHeader header{};
    header.oscPorts[0] = kPort;
    header.oscPortFlags[0] = OSC_PORT_BROADCAST;
    OscOutput osc(header);
    bool opened = false;
    // Opening has to happen inside namespace a, the only one where the adapter address can be
    // bound. The datagram then waits in the receiver's socket until Receive is called below.
    ASSERT_TRUE(RunInNamespace(net.a(), [&] {
        opened = osc.OpenPorts("10.77.0.1", "255.255.255.0");
        osc.SendSlot(Slot(kPort, OSC_PORT_BROADCAST, "/go"));
    }));
    ASSERT_TRUE(opened);
    EXPECT_EQ(osc.broadcastAddress(), "10.77.0.255");

    auto d = rx->Receive();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->bytes, std::string("/go\0", 4));
    EXPECT_EQ(d->fromAddress, "10.77.0.1");
    // A broadcast socket is bound to its entry's port, so the source port is 8000 too. The
    // receiver can hold the same port because it is in another namespace.
    EXPECT_EQ(d->fromPort, kPort);
    EXPECT_TRUE(osc.ClosePorts());
}

// One cue with MIDI and OSC slots, in a table and in a show file.
CueRecord TestCue(std::uint16_t localPort, std::uint16_t broadcastPort) {
    CueRecord cue{};
    cue.number = 42;
    // The fields are enabled, channel counted from 0, status and two data bytes. Status and
    // channel are combined: 0x90 | 2 gives 0x92.
    cue.midi[0] = MidiSlot{1, 2, 0x90, 60, 100};  // Note On, channel 3
    cue.midi[1] = MidiSlot{1, 0, 0xF0, 0, 0};     // lone System Exclusive start: not sent
    cue.midi[2] = MidiSlot{0, 0, 0xB0, 7, 1};     // disabled
    cue.midi[3] = MidiSlot{1, 4, 0xC0, 12, 99};   // Program Change: two bytes
    // For status 0xF0 the channel field selects the system message instead: 0xF0 | 2 gives 0xF2.
    cue.midi[4] = MidiSlot{1, 2, 0xF0, 2, 0x01};  // Song Position Pointer: two data bytes
    cue.midi[5] = MidiSlot{1, 1, 0xE0, 0, 64};    // Pitch Bend
    // 0xF0 | 8 gives 0xF8, which has no data bytes, so the 2 and the 1 must not be sent.
    cue.midi[6] = MidiSlot{1, 8, 0xF0, 2, 0x01};  // Timing Clock: the status alone
    cue.osc[0] = Slot(localPort, OSC_PORT_LOCALHOST, "/cue/1");
    cue.osc[1] = Slot(broadcastPort, OSC_PORT_BROADCAST, "/abcd");
    return cue;
}

// What TestCue must put on the wire, in slot order. Slots 1 and 2 contribute nothing, which leaves
// five messages.
const std::vector<Bytes> kCueMidi = {{0x92, 60, 100}, {0xC4, 12}, {0xF2, 0x02, 0x01}, {0xE1, 0, 64}, {0xF8}};

// What closing the output must send after TestCue: a Note Off for its one sounding note, then All
// Notes Off (controller 123) and sustain pedal up (controller 64) on each of the 16 channels. That
// makes 1 + 32 = 33 messages, in this order.
std::vector<Bytes> SilencingAfterCue() {
    std::vector<Bytes> bytes = {{0x82, 60, 0}};
    for (std::uint8_t ch = 0; ch < 16; ++ch) {
        bytes.push_back({static_cast<std::uint8_t>(0xB0 | ch), 123, 0});
        bytes.push_back({static_cast<std::uint8_t>(0xB0 | ch), 64, 0});
    }
    return bytes;
}

// Listed names are cut to kMidiDeviceNameLength, so the full port name is cut the same way before
// comparing. The first match wins, and -1 means not listed.
int IndexOfDevice(const std::vector<std::string>& names, const std::string& name) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name.substr(0, kMidiDeviceNameLength)) return static_cast<int>(i);
    }
    return -1;
}

TEST(MidiJack, FiredCueAndSilencingReachAJackMidiInput) {
    test::JackServer server;
    KALVERO_REQUIRE(server.ready(), "cannot start a JACK server (jackd -d dummy)");
    test::JackMidiReceiver receiver("kalvero-rx");
    ASSERT_TRUE(receiver.ok());

    MidiOutput midi(MakeRtMidiBackend());
    const std::vector<std::string> names = midi.ListDevices();
    const int index = IndexOfDevice(names, receiver.portName());
    ASSERT_GE(index, 0) << "the receiver's port is not listed";
    ASSERT_EQ(midi.Open(index), nullptr);

    CueTable table;
    ASSERT_TRUE(table.Allocate());
    ASSERT_GE(table.Insert(TestCue(0, 0)), 0);
    // An empty port table that is never opened: the cue's OSC slots find no socket, and only MIDI
    // goes out.
    ShowHeader header{};
    OscOutput osc(header);
    FireCue(table, 0, midi, osc);
    EXPECT_EQ(receiver.WaitFor(kCueMidi.size()), kCueMidi);

    // Drops the cue's messages so that the next wait sees only what Close sends.
    receiver.Clear();
    midi.Close();
    const std::vector<Bytes> silencing = SilencingAfterCue();
    EXPECT_EQ(receiver.WaitFor(silencing.size()), silencing);
}

// The JACK server stopping in the middle of a show: nothing crashes or waits, GO goes
// on sending OSC, and the next listing shows what is there, a server started anew too.
TEST(MidiJack, ServerStoppingMidShowLeavesOscGoingAndTheListCurrent) {
    struct Case {
        const char* what;
        // SIGTERM lets the server shut down in order; SIGKILL cannot be caught, so its clients get
        // no goodbye.
        int signal;
    } cases[] = {{"server stopped", SIGTERM}, {"server crashed", SIGKILL}};
    for (const Case& c : cases) {
        test::JackServer server;
        KALVERO_REQUIRE(server.ready(), "cannot start a JACK server (jackd -d dummy)");
        auto receiver = std::make_unique<test::JackMidiReceiver>("kalvero-rx");
        ASSERT_TRUE(receiver->ok());
        // Copied now because the receiver is destroyed before the name is looked up again.
        const std::string oldPort = receiver->portName();

        UdpReceiver rx("127.0.0.1");
        ASSERT_TRUE(rx.ok());
        ShowHeader header{};
        header.oscPorts[0] = rx.port();
        header.oscPortFlags[0] = OSC_PORT_LOCALHOST;
        CueTable table;
        ASSERT_TRUE(table.Allocate());
        CueRecord cue{};
        cue.number = 1;
        std::vector<Bytes> cueMidi;
        // Uses every MIDI slot, with notes rising from 60, so a lost or reordered message shows up
        // in the comparison.
        for (std::uint8_t s = 0; s < kMidiSlotCount; ++s) {
            cue.midi[s] = MidiSlot{1, 0, 0x90, 60u + s, 100};
            cueMidi.push_back({0x90, static_cast<std::uint8_t>(60 + s), 100});
        }
        cue.osc[0] = Slot(rx.port(), OSC_PORT_LOCALHOST, "/go");
        ASSERT_GE(table.Insert(cue), 0);

        MidiOutput midi(MakeRtMidiBackend());
        OscOutput osc(header);
        ASSERT_TRUE(osc.OpenPorts("127.0.0.1", "255.0.0.0"));
        ASSERT_EQ(midi.Open(IndexOfDevice(midi.ListDevices(), oldPort)), nullptr) << c.what;
        FireCue(table, 0, midi, osc);
        EXPECT_EQ(receiver->WaitFor(cueMidi.size()), cueMidi) << c.what << ", before";
        // Takes this cue's datagram out of the socket, so that each Receive in the loop below
        // answers to its own FireCue.
        ASSERT_TRUE(rx.Receive());

        server.Kill(c.signal);
        // Many more messages than the output's buffer holds, which nobody empties now.
        for (int i = 0; i < 500; ++i) {
            FireCue(table, 0, midi, osc);
            const auto d = rx.Receive();
            ASSERT_TRUE(d) << c.what << ", cue " << i;
            ASSERT_EQ(d->bytes, std::string("/go\0", 4)) << c.what;
        }

        receiver.reset();  // the test's own client of the dead server goes first
        EXPECT_EQ(IndexOfDevice(midi.ListDevices(), oldPort), -1) << c.what << ": a stale device is listed";
        // With an ALSA sequencer present, other devices may rightly be listed, so an empty list is
        // demanded only without one.
        if (::access("/dev/snd/seq", F_OK) != 0) {
            EXPECT_TRUE(midi.ListDevices().empty()) << c.what;
        }

        // The server started again: its ports are listed and reached.
        server.Restart();
        ASSERT_TRUE(server.ready()) << c.what;
        receiver = std::make_unique<test::JackMidiReceiver>("kalvero-rx");
        ASSERT_TRUE(receiver->ok());
        // The index is looked up again, since positions in an earlier list say nothing about the
        // present one.
        const int index = IndexOfDevice(midi.ListDevices(), receiver->portName());
        ASSERT_GE(index, 0) << c.what << ": the new server's port is not listed";
        // No Close comes before this, so Open also has to replace the connection to the dead
        // server.
        ASSERT_EQ(midi.Open(index), nullptr) << c.what;
        FireCue(table, 0, midi, osc);
        EXPECT_EQ(receiver->WaitFor(cueMidi.size()), cueMidi) << c.what << ", after the new start";
        ASSERT_TRUE(rx.Receive());
        midi.Close();
        EXPECT_TRUE(osc.ClosePorts());
    }
}

TEST(KvoMidiDevices, WithoutAJackServerListsNothingAndPrintsNothing) {
    // The child process inherits this variable, and the process id makes it a server name that
    // nobody is expected to run.
    const std::string none = "kalvero-test-none-" + std::to_string(::getpid());
    ::setenv("JACK_DEFAULT_SERVER", none.c_str(), 1);
    const test::RunResult r = RunProgram({KVO_PATH, "midi-devices"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    if (::access("/dev/snd/seq", F_OK) != 0) {
        EXPECT_EQ(r.out, "");
    }
    const test::RunResult fired = RunProgram({KVO_PATH, "fire", "/nonexistent.kvo", "1", "--midi", "0"});
    EXPECT_EQ(fired.exitCode, 1);
}

TEST(KvoFire, PutsACueOnAJackMidiPortAndOnLoopback) {
    test::JackServer server;
    KALVERO_REQUIRE(server.ready(), "cannot start a JACK server (jackd -d dummy)");
    test::JackMidiReceiver receiver("kalvero-rx");
    ASSERT_TRUE(receiver.ok());

    UdpReceiver localRx("127.0.0.1");
    // Bound to the loopback broadcast address, it gets only datagrams sent to that address, which
    // tells the broadcast slot from the local one.
    UdpReceiver broadcastRx("127.255.255.255");
    ASSERT_TRUE(localRx.ok() && broadcastRx.ok());

    test::TempDir dir;
    const std::string path = dir.File("show.kvo");
    ShowHeader header;
    SetShowHeaderDefaults(header);
    header.oscPorts[0] = localRx.port();
    header.oscPortFlags[0] = OSC_PORT_LOCALHOST;
    header.oscPorts[1] = broadcastRx.port();
    header.oscPortFlags[1] = OSC_PORT_BROADCAST;
    CueTable table;
    ASSERT_TRUE(table.Allocate());
    ASSERT_GE(table.Insert(TestCue(localRx.port(), broadcastRx.port())), 0);
    ASSERT_TRUE(WriteShowFile(path, header, table, true, nullptr));

    const test::RunResult devices = RunProgram({KVO_PATH, "midi-devices"});
    ASSERT_EQ(devices.exitCode, 0) << devices.err;
    EXPECT_EQ(devices.err, "");
    // Each listed line is an index, two blanks and the cut name. The loop keeps the text before
    // the blanks of the line whose name matches, to hand it to kvo fire unchanged.
    const std::string prefix = receiver.portName().substr(0, kMidiDeviceNameLength);
    std::string index;
    for (std::size_t at = 0; at < devices.out.size();) {
        const std::size_t end = devices.out.find('\n', at);
        const std::string line = devices.out.substr(at, end - at);
        const std::size_t gap = line.find("  ");
        if (gap != std::string::npos && line.substr(gap + 2) == prefix) index = line.substr(0, gap);
        // Needed for a last line without a newline: npos + 1 wraps to 0, and the search would
        // start over without end.
        if (end == std::string::npos) break;
        at = end + 1;
    }
    ASSERT_FALSE(index.empty()) << devices.out;

    const test::RunResult fired =
        RunProgram({KVO_PATH, "fire", path, "42", "--midi", index, "--osc", "127.0.0.1", "255.0.0.0"});
    ASSERT_EQ(fired.exitCode, 0) << fired.err;
    EXPECT_EQ(fired.err, "");

    // The program silences the device before it ends, so one run yields the 5 cue messages
    // followed by the 33 silencing ones.
    std::vector<Bytes> expected = kCueMidi;
    for (const Bytes& b : SilencingAfterCue()) expected.push_back(b);
    EXPECT_EQ(receiver.WaitFor(expected.size()), expected);

    auto d = localRx.Receive();
    ASSERT_TRUE(d);
    // The explicit length keeps the zero byte, which a plain literal would lose: six characters
    // and the zero make 7.
    EXPECT_EQ(d->bytes, std::string("/cue/1\0", 7));
    EXPECT_EQ(d->fromAddress, "127.0.0.1");
    d = broadcastRx.Receive();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->bytes, std::string("/abcd\0", 6));
    EXPECT_EQ(d->fromPort, broadcastRx.port());

    // Failures print the program's texts and end non-zero.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--midi", "-1"}, "Midi Error\n"},
        {{"--midi", "9999"}, "Midi Error\n"},
        {{"--osc", "192.0.2.1", "255.255.255.0"}, "\nErreur Réseau.\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {KVO_PATH, "fire", path, "42"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const test::RunResult r = RunProgram(argv);
        EXPECT_EQ(r.exitCode, 1) << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
    }
    // The argument is a cue number, and the show holds only 42, so 7 fails with 1. An unknown
    // option gives 2, which keeps wrong usage apart from a failed run.
    EXPECT_EQ(RunProgram({KVO_PATH, "fire", path, "7"}).exitCode, 1);
    EXPECT_EQ(RunProgram({KVO_PATH, "fire", path, "42", "--bogus"}).exitCode, 2);
}

}  // namespace
}  // namespace kalvero
