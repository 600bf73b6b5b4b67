// Two cue engines as a primary and its tracking backup, each on a clock of the test's
// own, their state feedback carried between them on loopback: the backup mirrors the
// primary and sends nothing; a primary that stops is taken over (by itself or by the
// operator) with no cue lost or doubled; a primary that comes back stands down.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "manual_engine_clock.h"
#include "note_cue.h"
#include "output/cue_engine.h"
#include "output/live_outputs.h"
#include "output/osc_codec.h"
#include "recording_midi_backend.h"
#include "show/cue_table.h"
#include "show/show_extensions.h"
#include "show/show_lock.h"
#include "show/show_records.h"
#include "show/show_state.h"
#include "udp_receiver.h"

namespace kalvero {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kShowDigest = 0x5EED5EED;

CueRecord Cue(std::uint32_t number, std::uint32_t autoTime) {
    return test::NoteCue(number, autoTime);
}

struct Firing {
    int number;
    char machine;
    double atMs;
};

// One machine: its show, its outputs (MIDI recorded), its engine, and a receiver where
// its state feedback arrives.
struct Machine {
    Machine(char name, std::uint32_t address) : name(name), address(address) {}

    void Start(bool backup, int cues, std::uint8_t flags, std::uint32_t digest = kShowDigest) {
        if (!table.Allocate()) ADD_FAILURE() << "no table";
        SetShowHeaderDefaults(header);
        ShowExtensions e;
        e.flags = flags;
        e.feedbackPort = feedback.port();
        WriteShowExtensions(header, e);
        state.showOpen = true;
        auto backend =
            std::make_unique<RecordingMidiBackend>(std::vector<RecordingMidiBackend::Device>{{"Out"}});
        midi = backend.get();
        outputs = std::make_unique<LiveOutputs>(header, std::move(backend));
        EXPECT_EQ(outputs->OpenMidi(0), nullptr);
        engine = std::make_unique<CueEngine>(table, header, state, *outputs, lock);
        engine->SetClock(&clock);
        clock.Attach(engine.get());
        engine->SetBackup(backup);
        engine->SetShowDigest(digest);
        {
            CueEngine::ShowEdit edit(*engine);
            table.Clear();
            // Cues 1..cues, 0.2 s apart.
            for (int n = 1; n <= cues; ++n) table.Insert(Cue(static_cast<std::uint32_t>(n), 2));
            edit.ShowReplaced();
        }
        EXPECT_TRUE(engine->Start());
        alive = true;
    }

    // The process ends at once: nothing more comes from it.
    void Kill() {
        alive = false;
        clock.Attach(nullptr);
        engine->Shutdown();
        while (feedback.Receive(0)) {
        }
    }

    void Collect(double atMs, std::vector<Firing>& fired) {
        const auto messages = midi->Messages();
        for (std::size_t i = seen; i < messages.size(); ++i) {
            if (messages[i].size() == 3 && messages[i][0] == 0x90)
                fired.push_back({messages[i][1], name, atMs});
        }
        seen = messages.size();
    }

    char name;
    std::uint32_t address;
    CueTable table;
    ShowHeader header{};
    ShowState state;
    PiMutex lock;
    RecordingMidiBackend* midi = nullptr;
    std::unique_ptr<LiveOutputs> outputs;
    test::ManualEngineClock clock;
    std::unique_ptr<CueEngine> engine;
    test::UdpReceiver feedback{"127.0.0.1"};
    std::size_t seen = 0;
    bool alive = false;
};

class BackupEngineTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (Machine* m : {&a, &b}) {
            if (m->engine) m->engine->Shutdown();
        }
    }

    // What one machine sent reaches the other, as the show network carries it.
    void Carry(Machine& from, Machine& to) {
        while (const auto datagram = from.feedback.Receive(0)) {
            if (!from.alive || !to.alive) continue;
            const FeedbackMessage message =
                ReadFeedbackMessage(datagram->bytes.data(), datagram->bytes.size());
            if (message.kind != FeedbackKind::None) to.engine->Hear(message, from.address);
        }
    }

    // Both clocks move by ms in 10 ms steps, the feedback carried after each.
    void Run(std::chrono::milliseconds ms) {
        for (auto done = 0ms; done < ms; done += 10ms) {
            elapsed += 10;
            for (Machine* m : {&a, &b}) {
                if (m->alive) m->clock.Advance(10ms);
            }
            for (int i = 0; i < 2; ++i) {
                Carry(a, b);
                Carry(b, a);
                for (Machine* m : {&a, &b}) {
                    if (m->alive) m->engine->WaitIdle();
                }
            }
            for (Machine* m : {&a, &b}) m->Collect(elapsed, fired);
        }
    }

    void GoOnPrimary(std::uint32_t number) {
        a.engine->GoCue(number, CueEngine::Source::Window);
        a.Collect(elapsed, fired);
    }

    std::vector<int> Numbers() const {
        std::vector<int> n;
        for (const Firing& f : fired) n.push_back(f.number);
        return n;
    }
    std::string Machines() const {
        std::string s;
        for (const Firing& f : fired) s += f.machine;
        return s;
    }

    Machine a{'A', 0x0A000001};
    Machine b{'B', 0x0A000002};
    std::vector<Firing> fired;
    double elapsed = 0;
};

TEST_F(BackupEngineTest, TheBackupMirrorsSelectionAndChainAndSendsNothing) {
    a.Start(false, 8, 0);
    b.Start(true, 8, 0);
    Run(200ms);
    EXPECT_TRUE(b.engine->view().heard);
    EXPECT_EQ(b.engine->view().primary, a.address);
    EXPECT_TRUE(b.engine->view().digestsAgree);

    a.engine->Select(4);
    Run(50ms);
    EXPECT_EQ(b.engine->selectedRow(), 4);

    GoOnPrimary(2);
    for (int step = 0; step < 10; ++step) {
        Run(70ms);
        const CueEngine::View primary = a.engine->view();
        const CueEngine::View backup = b.engine->view();
        EXPECT_EQ(backup.selectedRow, primary.selectedRow) << step;
        EXPECT_EQ(backup.waiting, primary.waiting) << step;
        EXPECT_FALSE(backup.lost);
    }
    // The operator's GO, a remote GO and a stop on the backup do nothing.
    EXPECT_EQ(b.engine->Go(CueEngine::Source::Window), CueEngine::GoResult::Nothing);
    EXPECT_EQ(b.engine->Go(CueEngine::Source::Remote), CueEngine::GoResult::Nothing);
    EXPECT_EQ(b.engine->GoCue(1, CueEngine::Source::Midi), CueEngine::GoResult::Nothing);
    b.engine->Stop();
    b.engine->Select(0);
    EXPECT_FALSE(b.engine->TakeOver());  // it still hears the primary
    Run(1000ms);
    EXPECT_TRUE(b.engine->view().backup);
    EXPECT_EQ(b.engine->selectedRow(), a.engine->selectedRow());
    // Every cue came from the primary; the backup sent no MIDI and no datagram.
    EXPECT_EQ(Numbers(), (std::vector<int>{2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Machines(), "AAAAAAA");
    EXPECT_FALSE(b.feedback.Receive(0));
    // Nor when it closes: the primary's notes on the shared MIDI line go on sounding.
    b.engine->Shutdown();
    b.outputs->CloseAll();
    EXPECT_TRUE(b.midi->Messages().empty());
}

TEST_F(BackupEngineTest, APrimaryThatStopsIsTakenOverWithNoCueLostOrDoubled) {
    struct Case {
        const char* name;
        std::chrono::milliseconds killAt;  // after the GO on cue 1
        bool automatic;
    } cases[] = {
        {"automatic, just after a cue", 20ms, true},
        {"automatic, in the middle of a wait", 330ms, true},
        {"automatic, just before a cue", 590ms, true},
        {"the operator's", 330ms, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fired.clear();
        elapsed = 0;
        a.seen = b.seen = 0;
        a.Start(false, 12, 0);
        b.Start(true, 12, c.automatic ? kExtensionAutoTakeover : 0);
        Run(150ms);
        GoOnPrimary(1);
        Run(c.killAt);
        a.Kill();
        const double killedAt = elapsed;
        if (!c.automatic) {
            // Nothing fires until the operator takes over.
            Run(2000ms);
            EXPECT_TRUE(b.engine->view().lost);
            EXPECT_TRUE(b.engine->view().mayTakeOver);
            EXPECT_EQ(Machines().find('B'), std::string::npos);
            EXPECT_EQ(b.engine->Go(CueEngine::Source::Window), CueEngine::GoResult::Nothing);
            Run(300ms);
            EXPECT_EQ(b.engine->Go(CueEngine::Source::Window), CueEngine::GoResult::Nothing);
            EXPECT_FALSE(b.engine->view().backup);
        }
        Run(3000ms);
        EXPECT_FALSE(b.engine->view().backup);
        EXPECT_TRUE(b.engine->view().tookOver);
        // Every cue exactly once, in order.
        std::vector<int> all;
        for (int n = 1; n <= 12; ++n) all.push_back(n);
        EXPECT_EQ(Numbers(), all);
        // The first cue of the backup comes at most the takeover time and one step after
        // the last cue of the primary (automatic), or at once on the takeover.
        double lastOfA = 0;
        double firstOfB = -1;
        for (const Firing& f : fired) {
            if (f.machine == 'A') lastOfA = f.atMs;
            if (f.machine == 'B' && firstOfB < 0) firstOfB = f.atMs;
        }
        ASSERT_GE(firstOfB, 0);
        EXPECT_GT(firstOfB, killedAt);
        if (c.automatic) {
            EXPECT_LE(firstOfB - lastOfA, 500 + 200 + 20);
        }
        b.engine->Shutdown();
        a.engine.reset();
        b.engine.reset();
        a.outputs.reset();
        b.outputs.reset();
    }
}

TEST_F(BackupEngineTest, APrimaryThatComesBackStandsDownAndFollowsTheNewOne) {
    a.Start(false, 20, 0);
    b.Start(true, 20, kExtensionAutoTakeover);
    Run(200ms);
    GoOnPrimary(1);
    Run(250ms);
    a.Kill();
    Run(1000ms);
    ASSERT_TRUE(b.engine->view().tookOver);

    // The old primary starts again, as a primary of the same show.
    a.engine.reset();
    a.outputs.reset();
    a.seen = 0;
    a.Start(false, 20, 0);
    Run(300ms);
    const CueEngine::View old = a.engine->view();
    EXPECT_TRUE(old.backup);
    EXPECT_TRUE(old.stoodDown);
    EXPECT_EQ(old.primary, b.address);
    EXPECT_FALSE(b.engine->view().backup);
    // It now mirrors the chain that goes on on the new primary, and fires nothing.
    Run(500ms);
    EXPECT_EQ(a.engine->view().selectedRow, b.engine->view().selectedRow);
    EXPECT_EQ(a.engine->view().waiting, b.engine->view().waiting);
    const std::string machines = Machines();
    EXPECT_EQ(machines.find('A', machines.find('B')), std::string::npos) << machines;
    // Never two primaries: no cue fired twice.
    std::vector<int> numbers = Numbers();
    for (std::size_t i = 1; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], numbers[i - 1] + 1);
}

TEST_F(BackupEngineTest, ABackupOfAnotherShowSaysSo) {
    a.Start(false, 4, 0);
    b.Start(true, 4, 0, kShowDigest + 1);
    Run(200ms);
    EXPECT_TRUE(b.engine->view().heard);
    EXPECT_FALSE(b.engine->view().digestsAgree);
    // A takeover of another show makes no primary stand down.
    FeedbackMessage takeover{FeedbackKind::Takeover, 0, kShowDigest + 1, 0, 0.0f};
    a.engine->Hear(takeover, b.address);
    EXPECT_FALSE(a.engine->view().backup);
}

}  // namespace
}  // namespace kalvero
