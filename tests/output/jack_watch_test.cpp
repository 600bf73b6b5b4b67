// The JACK server watch against a scripted server and a clock of the test's own, so
// that a server that stands still or goes away can be played without a real one.
#include "output/jack_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace kalvero {
namespace {

using std::chrono::milliseconds;

// A server whose cycle moves only when the test says so (or, with advanceOnSleep, each
// time the watch sleeps: a healthy server).
struct Script {
    bool running = true;
    std::atomic<bool> gone{false};
    std::uint32_t frame = 1000;
    std::uint32_t sinceCycle = 0;  // frames the server's clock has run since the cycle began
    std::uint32_t frames = 256;
    bool advanceOnSleep = false;
    int joins = 0;
    int leaves = 0;
};

class ScriptedServer final : public JackServerLink {
public:
    explicit ScriptedServer(Script& script) : script_(script) {}
    bool Join() override {
        ++script_.joins;
        return script_.running;
    }
    void Leave() override { ++script_.leaves; }
    bool Gone() const override { return script_.gone.load(); }
    std::uint32_t SampleRate() override { return 48000; }
    std::uint32_t BufferSize() override { return script_.frames; }
    std::uint32_t LastFrameTime() override { return script_.frame; }
    std::uint32_t FrameTime() override { return script_.frame + script_.sinceCycle; }

private:
    Script& script_;
};

// Time passes only by the watch's own sleeps.
class TestClock final : public JackWatchClock {
public:
    explicit TestClock(Script& script) : script_(script) {}
    Clock::time_point Now() override { return now; }
    void Sleep(std::chrono::microseconds duration) override {
        now += duration;
        slept += duration;
        if (script_.advanceOnSleep) script_.frame += script_.frames;
    }
    Clock::time_point now{std::chrono::seconds(1)};
    std::chrono::microseconds slept{0};

private:
    Script& script_;
};

class JackWatchTest : public ::testing::Test {
protected:
    bool Open() {
        std::chrono::microseconds period{};
        const bool opened = watch.Open(period);
        if (opened) {
            EXPECT_EQ(period.count(), 1000000LL * 256 / 48000);
        }
        return opened;
    }
    // Hands over messages of 3 bytes (7 with RtMidi's length) until the budget is used.
    void FillBudget() {
        for (std::size_t used = 0; used + 7 <= JackWatch::kBudget; used += 7) ASSERT_TRUE(watch.RoomFor(3));
    }

    Script script;
    TestClock clock{script};
    JackWatch watch{std::make_unique<ScriptedServer>(script), &clock};
};

TEST_F(JackWatchTest, NoServerNoWatchAndNothingSent) {
    script.running = false;
    EXPECT_FALSE(Open());
    EXPECT_FALSE(watch.IsOpen());
    EXPECT_FALSE(watch.RoomFor(3));
}

TEST_F(JackWatchTest, AHealthyServerTakesABurstBeyondTheBudgetCycleByCycle) {
    ASSERT_TRUE(Open());
    script.advanceOnSleep = true;
    for (int i = 0; i < 3000; ++i) ASSERT_TRUE(watch.RoomFor(3)) << i;
    // It waited for cycles to pass, never near the limit.
    EXPECT_GT(clock.slept.count(), 0);
    EXPECT_EQ(clock.now - TestClock::Clock::time_point{std::chrono::seconds(1)}, clock.slept);
}

// A server whose last cycle began more than four cycles ago by its own clock stands
// still (stopped, or dead before libjack says so); the counters may wrap.
TEST_F(JackWatchTest, AServerWhoseLastCycleIsFourCyclesOldHasStalled) {
    EXPECT_FALSE(watch.Stalled());  // not joined
    ASSERT_TRUE(Open());
    const struct {
        std::uint32_t frame;
        std::uint32_t sinceCycle;
        bool stalled;
    } cases[] = {
        {1000, 0, false},          {1000, 255, false},
        {1000, 4 * 256, false},    {1000, 4 * 256 + 1, true},
        {1000, 100000, true},      {0xFFFFFF00u, 4 * 256 + 1, true},  // the clock wrapped past 2^32
        {0xFFFFFF00u, 300, false},
    };
    for (const auto& c : cases) {
        script.frame = c.frame;
        script.sinceCycle = c.sinceCycle;
        EXPECT_EQ(watch.Stalled(), c.stalled) << c.frame << " + " << c.sinceCycle;
    }
}

TEST_F(JackWatchTest, AServerThatStandsStillHoldsAGoForAtMostTheStallLimit) {
    ASSERT_TRUE(Open());
    FillBudget();
    // A GO of eight MIDI messages while the server stands still: the first waits out
    // the limit, the others are refused at once.
    for (int slot = 0; slot < 8; ++slot) EXPECT_FALSE(watch.RoomFor(3)) << slot;
    EXPECT_LE(clock.slept, std::chrono::microseconds(JackWatch::kStallLimit));
    EXPECT_GE(clock.slept, std::chrono::microseconds(JackWatch::kStallLimit) - milliseconds(1));

    // A second GO while it still stands still costs no wait at all.
    const auto before = clock.slept;
    for (int slot = 0; slot < 8; ++slot) EXPECT_FALSE(watch.RoomFor(3));
    EXPECT_EQ(clock.slept, before);

    // Once its cycles move again, messages go out as before.
    script.frame += 2 * script.frames;
    EXPECT_TRUE(watch.RoomFor(3));
}

TEST_F(JackWatchTest, AServerThatWentAwayTakesNothingAndIsLeft) {
    ASSERT_TRUE(Open());
    EXPECT_TRUE(watch.RoomFor(3));
    script.gone = true;
    EXPECT_TRUE(watch.ServerGone());
    EXPECT_FALSE(watch.RoomFor(3));
    EXPECT_EQ(clock.slept.count(), 0);
    watch.Close();
    EXPECT_EQ(script.leaves, 1);
    EXPECT_FALSE(watch.ServerGone());
    EXPECT_FALSE(watch.RoomFor(3));
}

}  // namespace
}  // namespace kalvero
