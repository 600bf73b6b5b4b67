// The AutoCue chain on a clock of the test's own: which cues fire and when, where the
// chain stops, the order of what it asks of the window, and ending a waiting chain.
#include "output/auto_cue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "show/cue_table.h"
#include "show/show_records.h"

namespace kalvero {
namespace {

using namespace std::chrono_literals;
using Clock = AutoCueClock::Clock;

// Time moves only when the chain waits: a pump or a nap takes exactly as long as
// asked (a yield 10 us), plus whatever the test's hook adds to hold it up.
class FakeClock : public AutoCueClock {
public:
    Clock::time_point Now() override { return now; }
    void Pump(int milliseconds) override {
        pumps.push_back(milliseconds);
        now += std::chrono::milliseconds(milliseconds);
        if (onPump) onPump();
    }
    void Nap(bool, std::chrono::microseconds duration) override {
        now += duration.count() > 0 ? duration : 10us;
    }

    Clock::time_point now{};
    std::vector<int> pumps;
    std::function<void()> onPump;
};

class AutoCueChainTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(table.Allocate()); }

    // One cue per auto-follow time, numbered 1, 2, ...
    void SetTimes(const std::vector<std::uint32_t>& times) {
        table.Clear();
        for (std::size_t i = 0; i < times.size(); ++i) {
            CueRecord cue = MakeDefaultCue(static_cast<std::uint32_t>(i + 1));
            cue.autoTime = times[i];
            table.Insert(cue);
        }
        rows = static_cast<int>(times.size());
    }

    AutoCueChain& MakeChain() {
        AutoCueChain::Callbacks callbacks;
        callbacks.rowCount = [this] { return rows; };
        callbacks.selectRow = [this](int row) { log.push_back("select " + std::to_string(row)); };
        callbacks.showWait = [this](bool waiting) { log.push_back(waiting ? "waiting" : "plain"); };
        callbacks.drawWait = [this] { log.push_back("draw"); };
        callbacks.fire = [this](int index) {
            log.push_back("fire " + std::to_string(index));
            fired.push_back(index);
            firedAt.push_back(
                std::chrono::duration<double, std::milli>(clock.now - Clock::time_point{}).count());
        };
        chain = std::make_unique<AutoCueChain>(table, std::move(callbacks), &clock);
        return *chain;
    }

    CueTable table;
    int rows = 0;
    FakeClock clock;
    std::unique_ptr<AutoCueChain> chain;
    std::vector<std::string> log;
    std::vector<int> fired;
    std::vector<double> firedAt;  // milliseconds on the fake clock
};

TEST_F(AutoCueChainTest, WhatFiresAndWhereTheChainStops) {
    const struct {
        const char* name;
        std::vector<std::uint32_t> times;
        int first;
        bool follow;
        int extraRows;  // list rows beyond the table's cues
        std::vector<int> fired;
        std::vector<double> firedAt;
        int stopped;
    } cases[] = {
        {"AutoCue off", {0, 5, 5}, 1, false, 0, {1}, {0}, 1},
        // The first cue's own time plays no part; a time of 0 stops in front of its cue.
        {"stops before a time of 0", {30, 20, 5, 0, 5}, 0, true, 0, {0, 1, 2}, {0, 2000, 2500}, 3},
        {"next cue has time 0", {5, 0, 5}, 0, true, 0, {0}, {0}, 1},
        {"GO on the last row", {0, 0}, 1, true, 0, {1}, {0}, 2},
        {"runs off the end", {0, 1, 1}, 0, true, 0, {0, 1, 2}, {0, 100, 200}, 3},
        {"a row without a cue", {0, 1}, 0, true, 1, {0, 1}, {0, 100}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetTimes(c.times);
        rows += c.extraRows;
        clock.now = {};
        fired.clear();
        firedAt.clear();
        EXPECT_EQ(MakeChain().Go(c.first, c.follow), c.stopped);
        EXPECT_EQ(fired, c.fired);
        ASSERT_EQ(firedAt.size(), c.firedAt.size());
        for (std::size_t i = 0; i < firedAt.size(); ++i) EXPECT_NEAR(firedAt[i], c.firedAt[i], 0.05) << i;
        EXPECT_FALSE(chain->IsWaiting());
    }
}

TEST_F(AutoCueChainTest, EachStepSelectsShowsTheWaitThenFiresAndDraws) {
    SetTimes({0, 1, 0});
    bool waitingDuringPump = false;
    clock.onPump = [&] { waitingDuringPump = chain->IsWaiting(); };
    EXPECT_EQ(MakeChain().Go(0, true), 2);
    EXPECT_EQ(log, (std::vector<std::string>{"fire 0", "select 1", "waiting", "draw", "plain", "fire 1",
                                             "draw", "select 2"}));
    EXPECT_TRUE(waitingDuringPump);
    EXPECT_FALSE(chain->IsWaiting());
}

TEST_F(AutoCueChainTest, WaitsInSlicesAndTimesEachCueFromThePreviousFiring) {
    // 2 s, then 0.1 s four times. A hold-up at the first pump of a wait makes that
    // cue late by the given amount.
    SetTimes({0, 20, 1, 1, 1, 1});
    const std::vector<std::pair<std::size_t, std::chrono::milliseconds>> holdUps = {
        {2, 8ms},   // cue 2 fires 5 ms late (within the allowance): cue 3 still at its due time
        {4, 43ms},  // cue 4 fires 40 ms late: cue 5 is timed from its real firing
    };
    std::size_t lastWaitFor = 0;
    clock.onPump = [&] {
        const std::size_t waitingFor = fired.size();
        if (waitingFor == lastWaitFor) return;
        lastWaitFor = waitingFor;
        for (auto [cue, late] : holdUps) {
            if (cue == waitingFor) clock.now += late;
        }
    };
    EXPECT_EQ(MakeChain().Go(0, true), 6);
    EXPECT_EQ(fired, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    const std::vector<double> expected = {0, 2000, 2105, 2200, 2340, 2440};
    ASSERT_EQ(firedAt.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(firedAt[i], expected[i], 0.05) << i;
    // No single wait is longer than a slice, so an ended chain is noticed in time.
    EXPECT_LE(*std::max_element(clock.pumps.begin(), clock.pumps.end()), 100);
    EXPECT_GE(clock.pumps.size(), 20u);
}

TEST_F(AutoCueChainTest, EndingRunningChainsStopsAWaitingChainWithinOneSlice) {
    SetTimes({0, 30, 1});
    int pumpsAfterEnd = -1;
    clock.onPump = [&] {
        if (pumpsAfterEnd >= 0) {
            ++pumpsAfterEnd;
        } else if (clock.pumps.size() == 3) {
            chain->EndRunningChains();
            pumpsAfterEnd = 0;
        }
    };
    EXPECT_EQ(MakeChain().Go(0, true), AutoCueChain::kEnded);
    EXPECT_EQ(fired, std::vector<int>{0});
    EXPECT_EQ(pumpsAfterEnd, 0);
    // The wait picture is taken down and drawn; the list is left alone.
    EXPECT_EQ(log, (std::vector<std::string>{"fire 0", "select 1", "waiting", "draw", "plain", "draw"}));
    EXPECT_FALSE(chain->IsWaiting());

    // A chain started afterwards runs as usual.
    clock.onPump = nullptr;
    fired.clear();
    EXPECT_EQ(chain->Go(1, true), 3);
    EXPECT_EQ(fired, (std::vector<int>{1, 2}));
}

TEST_F(AutoCueChainTest, AChainStartedDuringAWaitRunsAndTheWaitingOneGoesOn) {
    SetTimes({0, 10, 0, 1, 0});
    bool nested = false;
    int innerStopped = 0;
    clock.onPump = [&] {
        if (nested) return;
        nested = true;
        innerStopped = chain->Go(2, true);  // GO on row 2 while row 1 waits
    };
    EXPECT_EQ(MakeChain().Go(0, true), 2);
    EXPECT_EQ(innerStopped, 4);
    // The inner chain fires 2 and 3; the outer one fires 1 at its own time.
    EXPECT_EQ(fired, (std::vector<int>{0, 2, 3, 1}));
    EXPECT_NEAR(firedAt.back(), 1000, 0.05);
    EXPECT_FALSE(chain->IsWaiting());
}

}  // namespace
}  // namespace kalvero
