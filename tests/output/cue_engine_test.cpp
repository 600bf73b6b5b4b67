// The cue engine on a clock of the test's own: what a chain fires and when, a GO during
// a wait from any source, one chain at a time, edits during a wait, stop, the guard;
// then on the real clock, with a remote GO read on the engine's own thread.
#include "output/cue_engine.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "manual_engine_clock.h"
#include "note_cue.h"
#include "output/live_outputs.h"
#include "recording_midi_backend.h"
#include "show/cue_table.h"
#include "show/show_extensions.h"
#include "show/show_lock.h"
#include "show/show_records.h"
#include "show/show_state.h"
#include "test_support.h"
#include "udp_receiver.h"

namespace kalvero {
namespace {

using namespace std::chrono_literals;
using test::ManualEngineClock;

CueRecord Cue(std::uint32_t number, std::uint32_t autoTime) {
    return test::NoteCue(number, autoTime);
}

struct Firing {
    int number;
    double atMs;
    bool operator==(const Firing&) const = default;
};

void PrintTo(const Firing& f, std::ostream* os) {
    *os << f.number << "@" << f.atMs;
}

class CueEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(table.Allocate());
        SetShowHeaderDefaults(header);
        state.showOpen = true;
        auto backend =
            std::make_unique<RecordingMidiBackend>(std::vector<RecordingMidiBackend::Device>{{"Out"}});
        midi = backend.get();
        outputs = std::make_unique<LiveOutputs>(header, std::move(backend));
        ASSERT_EQ(outputs->OpenMidi(0), nullptr);
        engine = std::make_unique<CueEngine>(table, header, state, *outputs, lock);
        engine->SetClock(&clock);
        clock.Attach(engine.get());
        ASSERT_TRUE(engine->Start());
    }

    void TearDown() override {
        engine->Shutdown();
        engine.reset();
    }

    // Cues numbered 1, 2, ... with these auto-follow times (tenths of a second).
    void SetCues(const std::vector<std::uint32_t>& times) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> cues;
        for (std::size_t i = 0; i < times.size(); ++i)
            cues.emplace_back(static_cast<std::uint32_t>(i + 1), times[i]);
        SetCues(cues);
    }
    // Cues given as (number, time).
    void SetCues(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& cues) {
        CueEngine::ShowEdit edit(*engine);
        table.Clear();
        for (const auto& [number, time] : cues) table.Insert(Cue(number, time));
        edit.ShowReplaced();
    }

    int RowOf(std::uint32_t number) { return table.IndexOf(number); }

    // Notes what fired since the last look, at the clock's time now.
    void Collect() {
        const auto messages = midi->Messages();
        for (std::size_t i = seen; i < messages.size(); ++i) {
            if (messages[i].size() == 3 && messages[i][0] == 0x90)
                fired.push_back({messages[i][1], clock.ElapsedMs()});
        }
        seen = messages.size();
    }
    // Moves the clock to atMs in 50 ms steps, noting each firing.
    void RunTo(double atMs) {
        Collect();
        while (clock.ElapsedMs() < atMs - 1e-6) {
            clock.Advance(std::chrono::microseconds(
                static_cast<long long>(std::min(50.0, atMs - clock.ElapsedMs()) * 1000)));
            Collect();
        }
    }
    void GoOn(std::uint32_t number) {
        engine->Select(RowOf(number));
        engine->Go(CueEngine::Source::Window);
        Collect();
    }
    std::vector<int> FiredNumbers() const {
        std::vector<int> numbers;
        for (const Firing& f : fired) numbers.push_back(f.number);
        return numbers;
    }

    CueTable table;
    ShowHeader header{};
    ShowState state;
    PiMutex lock;
    RecordingMidiBackend* midi = nullptr;
    std::unique_ptr<LiveOutputs> outputs;
    ManualEngineClock clock;
    std::unique_ptr<CueEngine> engine;
    std::vector<Firing> fired;
    std::size_t seen = 0;
};

TEST_F(CueEngineTest, WhatAChainFiresAndWhereItStops) {
    const struct {
        const char* name;
        std::vector<std::uint32_t> times;
        std::uint32_t first;
        bool autoCue;
        std::vector<Firing> fired;
        int selectedAfter;  // row, -1: none
    } cases[] = {
        {"AutoCue off", {0, 5, 5}, 2, false, {{2, 0}}, 1},
        // The first cue's own time plays no part; a time of 0 stops in front of its cue,
        // which is then the next GO's.
        {"stops before a time of 0", {30, 20, 5, 0, 5}, 1, true, {{1, 0}, {2, 2000}, {3, 2500}}, 3},
        {"next cue has time 0", {5, 0, 5}, 1, true, {{1, 0}}, 1},
        {"GO on the last cue", {0, 0}, 2, true, {{2, 0}}, -1},
        {"runs off the end", {0, 1, 1}, 1, true, {{1, 0}, {2, 100}, {3, 200}}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetCues(c.times);
        engine->SetAutoCue(c.autoCue);
        fired.clear();
        const double start = clock.ElapsedMs();
        GoOn(c.first);
        RunTo(start + 4000);
        for (Firing& f : fired) f.atMs -= start;
        EXPECT_EQ(fired, c.fired);
        EXPECT_EQ(engine->selectedRow(), c.selectedAfter);
        EXPECT_FALSE(engine->IsWaiting());
    }
}

// Cues 1 to 6, 0.5 s apart: a GO at 1.4 s, while the chain waits for cue 4, fires cue 4
// at once and the chain goes on from it; nothing fires twice.
TEST_F(CueEngineTest, AGoDuringAWaitFiresTheWaitingCueNowAndTheChainGoesOnFromIt) {
    const struct {
        const char* name;
        std::function<void(CueEngine&)> go;
    } sources[] = {
        {"GO on the selection", [](CueEngine& e) { e.Go(CueEngine::Source::Window); }},
        {"GO with the waiting cue's number", [](CueEngine& e) { e.GoCue(4, CueEngine::Source::Remote); }},
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(source.name);
        SetCues({0, 5, 5, 5, 5, 5});
        fired.clear();
        const double start = clock.ElapsedMs();
        GoOn(1);
        RunTo(start + 1400);
        ASSERT_TRUE(engine->IsWaiting());
        EXPECT_EQ(engine->selectedRow(), RowOf(4));
        source.go(*engine);
        RunTo(start + 5000);
        for (Firing& f : fired) f.atMs -= start;
        EXPECT_EQ(fired, (std::vector<Firing>{{1, 0}, {2, 500}, {3, 1000}, {4, 1400}, {5, 1900}, {6, 2400}}));
    }
}

// One chain at a time: a GO on another cue during a wait fires that cue, the waiting
// chain ends, and with AutoCue on a new chain goes on from the cue just fired.
TEST_F(CueEngineTest, AGoOnAnotherCueEndsTheWaitingChain) {
    for (const bool autoCue : {true, false}) {
        SCOPED_TRACE(autoCue ? "AutoCue on" : "AutoCue off");
        SetCues({{1, 0}, {2, 5}, {3, 5}, {4, 5}, {40, 0}, {41, 3}});
        fired.clear();
        const double start = clock.ElapsedMs();
        GoOn(1);
        RunTo(start + 700);
        engine->SetAutoCue(autoCue);
        engine->GoCue(40, CueEngine::Source::Midi);
        RunTo(start + 4000);
        for (Firing& f : fired) f.atMs -= start;
        if (autoCue) {
            EXPECT_EQ(fired, (std::vector<Firing>{{1, 0}, {2, 500}, {40, 700}, {41, 1000}}));
        } else {
            EXPECT_EQ(fired, (std::vector<Firing>{{1, 0}, {2, 500}, {40, 700}}));
        }
        engine->SetAutoCue(true);
    }
}

// The chain follows cues, not rows. Cues 10 .. 70, 0.5 s apart; the edit is made at
// 1.8 s, while the chain waits for cue 50 (due at 2 s).
TEST_F(CueEngineTest, EditsDuringAWaitKeepTheChainOnItsCues) {
    const struct {
        const char* name;
        std::function<void(CueTable&, CueEngine::ShowEdit&)> edit;
        std::vector<Firing> fired;
        std::uint32_t shownNext;  // the cue selected right after the edit
    } cases[] = {
        {"the first cue deleted",
         [](CueTable& t, CueEngine::ShowEdit& e) {
             t.Remove(0);
             e.Removed(0);
         },
         {{10, 0}, {20, 500}, {30, 1000}, {40, 1500}, {50, 2000}, {60, 2500}, {70, 3000}},
         50},
        {"a cue put in above",
         [](CueTable& t, CueEngine::ShowEdit& e) { e.Inserted(t.Insert(Cue(15, 5))); },
         {{10, 0}, {20, 500}, {30, 1000}, {40, 1500}, {50, 2000}, {60, 2500}, {70, 3000}},
         50},
        // The cue that now follows the last one fired, timed from that firing.
        {"the waiting cue deleted",
         [](CueTable& t, CueEngine::ShowEdit& e) {
             const int row = t.IndexOf(50);
             t.Remove(row);
             e.Removed(row);
         },
         {{10, 0}, {20, 500}, {30, 1000}, {40, 1500}, {60, 2000}, {70, 2500}},
         60},
        {"a cue put in just before the waiting one",
         [](CueTable& t, CueEngine::ShowEdit& e) { e.Inserted(t.Insert(Cue(45, 4))); },
         {{10, 0}, {20, 500}, {30, 1000}, {40, 1500}, {45, 1900}, {50, 2400}, {60, 2900}, {70, 3400}},
         50},
        // Measured from the last firing: due at once when that time has passed.
        {"the waiting cue's time shortened",
         [](CueTable& t, CueEngine::ShowEdit&) {
             CueRecord cue;
             t.Get(t.IndexOf(50), cue);
             cue.autoTime = 1;
             t.Replace(t.IndexOf(50), cue);
         },
         {{10, 0}, {20, 500}, {30, 1000}, {40, 1500}, {50, 1800}, {60, 2300}, {70, 2800}},
         60},
        {"the waiting cue's time lengthened",
         [](CueTable& t, CueEngine::ShowEdit&) {
             CueRecord cue;
             t.Get(t.IndexOf(50), cue);
             cue.autoTime = 10;
             t.Replace(t.IndexOf(50), cue);
         },
         {{10, 0}, {20, 500}, {30, 1000}, {40, 1500}, {50, 2500}, {60, 3000}, {70, 3500}},
         50},
        {"the waiting cue's time set to 0",
         [](CueTable& t, CueEngine::ShowEdit&) {
             CueRecord cue;
             t.Get(t.IndexOf(50), cue);
             cue.autoTime = 0;
             t.Replace(t.IndexOf(50), cue);
         },
         {{10, 0}, {20, 500}, {30, 1000}, {40, 1500}},
         50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetCues({{10, 0}, {20, 5}, {30, 5}, {40, 5}, {50, 5}, {60, 5}, {70, 5}});
        fired.clear();
        const double start = clock.ElapsedMs();
        GoOn(10);
        RunTo(start + 1800);
        {
            CueEngine::ShowEdit edit(*engine);
            c.edit(table, edit);
        }
        engine->WaitIdle();
        Collect();
        CueRecord next{};
        table.Get(engine->selectedRow(), next);
        EXPECT_EQ(next.number, c.shownNext);
        RunTo(start + 6000);
        for (Firing& f : fired) f.atMs -= start;
        EXPECT_EQ(fired, c.fired);
    }
}

TEST_F(CueEngineTest, StopAndTheClearedAutoCueBoxEndTheWait) {
    const struct {
        const char* name;
        bool stopFlag;
        std::function<void(CueEngine&)> act;
        std::vector<int> fired;
    } cases[] = {
        {"stop", false, [](CueEngine& e) { e.Stop(); }, {1, 2}},
        {"box cleared, show says stop", true, [](CueEngine& e) { e.SetAutoCue(false); }, {1, 2}},
        // Otherwise the box counts at the next GO only.
        {"box cleared", false, [](CueEngine& e) { e.SetAutoCue(false); }, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetExtensionFlag(header, kExtensionAutoCueStops, c.stopFlag);
        engine->SetAutoCue(true);
        SetCues({0, 5, 5, 5});
        fired.clear();
        const double start = clock.ElapsedMs();
        GoOn(1);
        RunTo(start + 700);
        c.act(*engine);
        RunTo(start + 3000);
        EXPECT_EQ(FiredNumbers(), c.fired);
        if (c.fired.size() == 2) {
            // The selection stays on the cue the chain waited for.
            EXPECT_EQ(engine->selectedRow(), RowOf(3));
            EXPECT_FALSE(engine->IsWaiting());
        }
    }
}

TEST_F(CueEngineTest, TheGuardRefusesGosTooSoonButNotTheChainsOwnCues) {
    ShowExtensions extensions = ReadShowExtensions(header);
    extensions.goGuard = 300;
    WriteShowExtensions(header, extensions);
    SetCues({0, 2, 0, 0});
    GoOn(1);
    RunTo(100);
    EXPECT_EQ(engine->Go(CueEngine::Source::Window), CueEngine::GoResult::Refused);
    EXPECT_EQ(engine->GoCue(4, CueEngine::Source::Remote), CueEngine::GoResult::Refused);
    EXPECT_EQ(engine->guardRefusals(), 2u);
    RunTo(250);  // cue 2 is the chain's, at 200 ms
    EXPECT_EQ(FiredNumbers(), (std::vector<int>{1, 2}));
    RunTo(300);
    EXPECT_EQ(engine->Go(CueEngine::Source::Window), CueEngine::GoResult::Fired);
    Collect();
    EXPECT_EQ(FiredNumbers(), (std::vector<int>{1, 2, 3}));
}

TEST_F(CueEngineTest, ACueALittleLateCountsAsDueAndOneHeldUpTimesTheNextFromItsFiring) {
    SetCues({0, 5, 5, 5});
    GoOn(1);
    // Cue 2 seen 5 ms late: cue 3 still 500 ms after cue 2's due time.
    clock.Advance(505ms);
    Collect();
    RunTo(960);
    EXPECT_EQ(FiredNumbers(), (std::vector<int>{1, 2}));
    // Cue 3 seen 40 ms late: cue 4 500 ms after its real firing.
    clock.Advance(80ms);
    Collect();
    RunTo(1500);
    EXPECT_EQ(FiredNumbers(), (std::vector<int>{1, 2, 3}));
    RunTo(1540);
    EXPECT_EQ(fired, (std::vector<Firing>{{1, 0}, {2, 505}, {3, 1040}, {4, 1540}}));
}

// The real clock and the real remote port: the engine's own thread fires a chain on its
// timer and reads a remote GO while the test's thread dispatches nothing.
TEST(CueEngineRealTime, AChainRunsOnItsTimerAndARemoteGoIsReadOnTheEnginesThread) {
    CueTable table;
    ASSERT_TRUE(table.Allocate());
    ShowHeader header{};
    SetShowHeaderDefaults(header);
    const std::uint16_t port = test::FreeLoopbackPort();
    ASSERT_TRUE(SetRemoteControl(header, port));
    ShowState state;
    state.showOpen = true;
    PiMutex lock;
    auto backend = std::make_unique<RecordingMidiBackend>(std::vector<RecordingMidiBackend::Device>{{"Out"}});
    RecordingMidiBackend* midi = backend.get();
    LiveOutputs outputs(header, std::move(backend));
    ASSERT_EQ(outputs.OpenMidi(0), nullptr);
    ASSERT_TRUE(outputs.OpenNetwork("127.0.0.1", "255.0.0.0"));
    for (const auto& [number, time] :
         std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 0}, {2, 1}, {3, 1}, {9, 0}}) {
        table.Insert(Cue(number, time));
    }
    CueEngine engine(table, header, state, outputs, lock);
    ASSERT_TRUE(engine.Start());
    const auto notes = [&] {
        std::vector<int> numbers;
        for (const auto& m : midi->Messages()) numbers.push_back(m[1]);
        return numbers;
    };
    const auto waitFor = [&](std::size_t count) {
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (notes().size() < count && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(1ms);
        return notes().size() >= count;
    };
    engine.Select(0);
    engine.Go(CueEngine::Source::Window);
    ASSERT_TRUE(waitFor(3));
    EXPECT_EQ(notes(), (std::vector<int>{1, 2, 3}));

    // "/kalvero/go" with cue 9, as an OSC 1.0 message.
    std::string datagram("/kalvero/go\0,i\0\0\0\0\0\x09", 20);
    test::UdpSender(port).Send(datagram);
    ASSERT_TRUE(waitFor(4));
    EXPECT_EQ(notes().back(), 9);
    EXPECT_EQ(outputs.remote().acceptedCount(), 1u);
    engine.Shutdown();
    outputs.CloseAll();
}

}  // namespace
}  // namespace kalvero
