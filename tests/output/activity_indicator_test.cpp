/*
 * Drives an activity indicator through its start, signal and stop cycle and checks the sequence of
 * images it shows, where true is a flash and false the ready image. The fixture's callback appends
 * to shown_ on the test's own thread, so a test has to pump Qt events until the expected entries
 * arrive. Gate holds a flash open where a test needs to act in the middle of one. The last tests
 * check a wait that dispatches events, with and without an event dispatcher on the thread.
 */
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "output/activity_indicator.h"
#include "output/wait_pumping.h"

namespace kalvero {
namespace {

// Dispatches events until pred holds or five seconds have passed.
template <typename Pred>
bool PumpUntil(Pred pred) {
    // pred is tested before the deadline, so a condition that already holds returns true without
    // dispatching anything.
    QDeadlineTimer deadline(5000);
    while (!pred()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // processEvents returns at once when nothing is pending; the pause keeps the loop from
        // spinning while other threads work.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A flash that stays open until the test lets it end.
class Gate {
public:
    // Counts the arrival before blocking, so waits() tells the test that a flash is being held.
    // The wait releases mutex_ while it sleeps, and once open_ is set later calls pass straight
    // through.
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        ++waits_;
        cv_.notify_all();
        cv_.wait(lock, [&] { return open_; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    int waits() {
        std::lock_guard<std::mutex> lock(mutex_);
        return waits_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
    int waits_ = 0;
};

class ActivityIndicatorTest : public ::testing::Test {
protected:
    bool StartIndicator() {
        // shown_ has no lock: the callback must run on the thread that reads it, which the first
        // check enforces.
        return indicator_.Start(context_, [this](bool flash) {
            EXPECT_EQ(std::this_thread::get_id(), uiThread_);
            shown_.push_back(flash);
        });
    }

    std::thread::id uiThread_ = std::this_thread::get_id();
    // Held by pointer so that a test can delete it during a flash; it must then be set to null, or
    // TearDown deletes it twice.
    QObject* context_ = new QObject;
    std::vector<bool> shown_;
    ActivityIndicator indicator_;

    void TearDown() override {
        indicator_.Stop();
        delete context_;
    }
};

TEST_F(ActivityIndicatorTest, ASignalFlashesOnceAndEndsOnTheReadyImage) {
    ASSERT_TRUE(StartIndicator());
    EXPECT_TRUE(indicator_.IsRunning());
    EXPECT_FALSE(StartIndicator()) << "already running";
    indicator_.Signal();
    ASSERT_TRUE(PumpUntil([&] { return shown_.size() == 2; }));
    EXPECT_EQ(shown_, (std::vector<bool>{true, false}));
    indicator_.Stop();
    EXPECT_FALSE(indicator_.IsRunning());
    // Delivers anything still queued, so a late image would show up as a third entry.
    QCoreApplication::processEvents();
    EXPECT_EQ(shown_.size(), 2u);
    indicator_.Stop();  // a second stop does nothing
}

TEST_F(ActivityIndicatorTest, SignalsDuringAFlashCoalesceIntoExactlyOneMoreFlash) {
    Gate gate;
    std::atomic<int> waits{0};
    indicator_.SetFlashWait([&] {
        // Only the first flash is held; the second runs through.
        if (++waits == 1) gate.Wait();
    });
    ASSERT_TRUE(StartIndicator());
    indicator_.Signal();
    // Both conditions together place the next five signals inside the first flash.
    ASSERT_TRUE(PumpUntil([&] { return gate.waits() == 1 && shown_.size() == 1; }));
    for (int i = 0; i < 5; ++i) indicator_.Signal();
    gate.Open();
    ASSERT_TRUE(PumpUntil([&] { return shown_.size() == 4; }));
    indicator_.Stop();
    QCoreApplication::processEvents();
    // Six signals give two flashes: four images and two waits.
    EXPECT_EQ(shown_, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(waits.load(), 2);
    EXPECT_EQ(indicator_.SignalCount(), 6u);
}

TEST_F(ActivityIndicatorTest, SignalsBeforeStartMakeOneFlash) {
    std::atomic<int> waits{0};
    indicator_.SetFlashWait([&] { ++waits; });
    for (int i = 0; i < 3; ++i) indicator_.Signal();
    ASSERT_TRUE(StartIndicator());
    ASSERT_TRUE(PumpUntil([&] { return shown_.size() == 2; }));
    indicator_.Stop();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown_.size(), 2u);
    EXPECT_EQ(waits.load(), 1);
}

TEST_F(ActivityIndicatorTest, StopDuringAFlashReturnsAndLeavesTheReadyImage) {
    ASSERT_TRUE(StartIndicator());
    indicator_.Signal();
    ASSERT_TRUE(PumpUntil([&] { return !shown_.empty(); }));
    indicator_.Stop();  // the flash is on screen, its end most likely still to come
    // No events are pumped after Stop, so the closing false must be recorded by the time it
    // returns.
    EXPECT_EQ(shown_, (std::vector<bool>{true, false}));
    QCoreApplication::processEvents();
    EXPECT_EQ(shown_, (std::vector<bool>{true, false})) << "nothing is shown after Stop returned";
}

TEST_F(ActivityIndicatorTest, StopWithTheWindowAlreadyGoneShowsNothingMore) {
    Gate gate;
    indicator_.SetFlashWait([&] { gate.Wait(); });
    ASSERT_TRUE(StartIndicator());
    indicator_.Signal();
    ASSERT_TRUE(PumpUntil([&] { return shown_.size() == 1; }));
    delete context_;  // the window goes in the middle of the flash
    context_ = nullptr;
    indicator_.Signal();  // the thread flashes on, with nowhere to show it
    gate.Open();
    indicator_.Stop();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown_, (std::vector<bool>{true}));
}

TEST_F(ActivityIndicatorTest, CanBeStartedAgainAfterStop) {
    ASSERT_TRUE(StartIndicator());
    indicator_.Stop();
    ASSERT_TRUE(StartIndicator());
    indicator_.Signal();
    ASSERT_TRUE(PumpUntil([&] { return shown_.size() == 2; }));
    EXPECT_FALSE(indicator_.Start(nullptr, [](bool) {}));
}

TEST(WaitPumping, DispatchesEventsWhileItWaits) {
    bool ran = false;
    // A zero timer fires only when events are dispatched, so ran proves that the wait did so.
    QTimer::singleShot(0, [&] { ran = true; });
    WaitPumping(30);
    EXPECT_TRUE(ran);
    WaitPumping(0);
    WaitPumping(-5);
}

TEST(WaitPumping, WaitsOnAThreadWithoutEventDispatcher) {
    std::atomic<bool> done{false};
    std::thread t([&] {
        WaitPumping(10);
        done = true;
    });
    t.join();
    EXPECT_TRUE(done);
}

}  // namespace
}  // namespace kalvero
