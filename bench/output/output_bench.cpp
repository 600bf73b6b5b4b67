// Firing a full cue (8 MIDI slots on the recording back-end, 8 OSC slots to loopback)
// against 8 plain sendto calls of the same datagrams on the same sockets; firing a cue
// of 8 OSC slots on OSC 1.0 entries, whose commands carry arguments, against 8 plain
// sendto calls of the same messages; the encoding alone; and the heap allocations made
// during FireCue, counted by a replaced operator new.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "allocation_counter.h"
#include "output/activity_indicator.h"
#include "output/live_outputs.h"
#include "output/midi_output.h"
#include "output/osc_command_text.h"
#include "output/osc_output.h"
#include "recording_midi_backend.h"
#include "show/cue_table.h"
#include "show/show_extensions.h"

namespace kalvero {
namespace {

// Eight local-host port entries, each with a receiver on loopback that is drained
// now and then so that nothing is dropped for lack of room. With osc10 every entry
// sends OSC 1.0 messages, each command has an int, a float and a quoted string (with
// Windows-1252 letters, which go out as UTF-8), and
// the cue's MIDI slots are off, so that only the OSC sending is compared.
struct Rig {
    explicit Rig(bool osc10) {
        table.Allocate();
        CueRecord cue{};
        cue.number = 1;
        for (int i = 0; i < 8; ++i) {
            receivers[i] = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::bind(receivers[i], reinterpret_cast<sockaddr*>(&a), sizeof a);
            socklen_t len = sizeof a;
            ::getsockname(receivers[i], reinterpret_cast<sockaddr*>(&a), &len);
            header.oscPorts[i] = ntohs(a.sin_port);
            header.oscPortFlags[i] = OSC_PORT_LOCALHOST;
            cue.midi[i] = MidiSlot{osc10 ? 0u : 1u, static_cast<std::uint32_t>(i), 0x90, 60u + i, 100};
            cue.osc[i] = OscSlot{1, header.oscPorts[i], OSC_PORT_LOCALHOST, {}};
            // The command, and the bytes FireCue sends for it, for the plain sendto comparison.
            if (osc10) {
                std::snprintf(cue.osc[i].command, sizeof cue.osc[i].command,
                              "/cue/%d/go %d 0.75 \"two w\xF6rds \x80\"", i, i);
                unsigned char message[kOscMessageMaxSize];
                const std::size_t n = EncodeOscMessage(cue.osc[i].command, message, sizeof message);
                datagrams[i].assign(reinterpret_cast<const char*>(message), n);
            } else {
                std::snprintf(cue.osc[i].command, sizeof cue.osc[i].command, "/cue/%d/go", i);
                datagrams[i].assign(cue.osc[i].command, std::strlen(cue.osc[i].command) + 1);
            }
        }
        if (osc10) SetOsc10Ports(header, 0xFF);
        table.Insert(cue);
        midi.SetBackend(std::make_unique<RecordingMidiBackend>(
            std::vector<RecordingMidiBackend::Device>{{"Out"}}, 1 << 16));
        midi.Open(0);
        osc.OpenPorts("127.0.0.1", "255.0.0.0");
    }
    ~Rig() {
        osc.ClosePorts();
        for (int fd : receivers) ::close(fd);
    }
    // Fires once and checks that each receiver got the datagram the comparison sends.
    bool FiresTheComparedDatagrams() {
        FireCue(table, 0, midi, osc);
        bool same = true;
        for (int i = 0; i < 8; ++i) {
            char buffer[kOscMessageMaxSize];
            const ssize_t n = ::recv(receivers[i], buffer, sizeof buffer, 0);
            same = same && n >= 0 && std::string(buffer, static_cast<std::size_t>(n)) == datagrams[i];
        }
        Drain();
        return same;
    }

    void Drain() {
        char buffer[kOscMessageMaxSize];
        for (int fd : receivers) {
            while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
            }
        }
        auto& rec = static_cast<RecordingMidiBackend&>(midi.backend());
        rec.ClearEvents();
    }

    ShowHeader header{};
    CueTable table;
    MidiOutput midi{nullptr};
    OscOutput osc{header};
    ActivityIndicator midiIndicator;
    ActivityIndicator oscIndicator;
    int receivers[8] = {};
    std::string datagrams[8];
};

void FireCueLoop(benchmark::State& state, bool osc10) {
    Rig rig(osc10);
    if (!rig.FiresTheComparedDatagrams()) {
        state.SkipWithError("FireCue does not send the datagrams of the comparison");
        return;
    }
    long fired = 0;
    long allocations = 0;
    for (auto _ : state) {
        kalvero::test::StartCountingAllocations();
        const FiredKinds sent = FireCue(rig.table, 0, rig.midi, rig.osc);
        if (sent.midi) rig.midiIndicator.Signal();
        if (sent.osc) rig.oscIndicator.Signal();
        kalvero::test::StopCountingAllocations();
        allocations += kalvero::test::CountedAllocations();
        if (++fired % 64 == 0) {
            state.PauseTiming();
            rig.Drain();
            state.ResumeTiming();
        }
    }
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["allocations_per_cue"] = fired ? static_cast<double>(allocations) / fired : 0.0;
}

void PlainSendtoLoop(benchmark::State& state, bool osc10) {
    Rig rig(osc10);
    const std::uint32_t loopback = ::inet_addr("127.0.0.1");
    long sent = 0;
    for (auto _ : state) {
        for (int i = 0; i < 8; ++i) {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(static_cast<std::uint16_t>(rig.header.oscPorts[i]));
            to.sin_addr.s_addr = loopback;
            ::sendto(rig.osc.socketOf(i), rig.datagrams[i].data(), rig.datagrams[i].size(), 0,
                     reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
        if (++sent % 64 == 0) {
            state.PauseTiming();
            rig.Drain();
            state.ResumeTiming();
        }
    }
}

void BM_FireCue(benchmark::State& state) {
    FireCueLoop(state, false);
}
void BM_PlainSendto(benchmark::State& state) {
    PlainSendtoLoop(state, false);
}
void BM_FireCueOsc10(benchmark::State& state) {
    FireCueLoop(state, true);
}
void BM_PlainSendtoOsc10(benchmark::State& state) {
    PlainSendtoLoop(state, true);
}

// A cue of eight plain OSC slots fired through the owner of the outputs, with state
// feedback off (0) and on (1). The feedback message is written and sent after the cue's
// own datagrams, so the time until they have left is the same either way: "cue" times
// Fire told to leave the feedback out, "whole" times Fire with its feedback.
void BM_LiveFire(benchmark::State& state) {
    const bool feedback = state.range(1) != 0;
    const bool whole = state.range(0) != 0;
    Rig rig(false);
    const int listener = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    if (feedback) SetFeedbackPort(rig.header, ntohs(a.sin_port));
    LiveOutputs outputs(rig.header, nullptr);
    outputs.OpenCuePorts("127.0.0.1", "255.0.0.0");
    long fired = 0;
    for (auto _ : state) {
        if (whole) {
            outputs.Fire(rig.table, 0);
        } else {
            outputs.Fire(rig.table, 0, false);
        }
        if (++fired % 64 == 0) {
            state.PauseTiming();
            rig.Drain();
            char buffer[kOscMessageMaxSize];
            while (::recv(listener, buffer, sizeof buffer, 0) > 0) {
            }
            state.ResumeTiming();
        }
    }
    outputs.CloseAll();
    ::close(listener);
}

// The encoding alone, of a command with an int, a float and a quoted string.
void BM_EncodeOscMessage(benchmark::State& state) {
    unsigned char message[kOscMessageMaxSize];
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            EncodeOscMessage("/cue/7/go 7 0.75 \"two w\xF6rds \x80\"", message, sizeof message));
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_FireCue);
BENCHMARK(BM_PlainSendto);
BENCHMARK(BM_FireCueOsc10);
BENCHMARK(BM_PlainSendtoOsc10);
BENCHMARK(BM_EncodeOscMessage);
BENCHMARK(BM_LiveFire)
    ->ArgNames({"whole", "feedback"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1});

}  // namespace
}  // namespace kalvero

BENCHMARK_MAIN();
