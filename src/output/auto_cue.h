// The AutoCue chain: after GO has fired a cue, the following cues fire one after the
// other, each when its auto-follow time has passed since the cue before it fired,
// until a cue with time 0 or the end of the list. The chain keeps the timing; what
// is shown on screen and how a cue is sent is left to its callbacks.
#pragma once

#include <chrono>
#include <functional>

namespace kalvero {

class CueTable;

// Where a chain's time comes from and how it waits. The real one reads the steady
// clock and keeps the calling thread's events dispatched while it waits; tests put
// a clock of their own in its place.
class AutoCueClock {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~AutoCueClock() = default;
    virtual Clock::time_point Now();
    // Dispatches the calling thread's events for this many milliseconds.
    virtual void Pump(int milliseconds);
    // One short step near the deadline: dispatches the events waiting now (dispatch),
    // then sleeps for duration, or only yields the processor when duration is 0.
    virtual void Nap(bool dispatch, std::chrono::microseconds duration);
};

class AutoCueChain {
public:
    using Clock = AutoCueClock::Clock;

    // What the chain asks of the window that runs it.
    struct Callbacks {
        std::function<int()> rowCount;               // rows of the cue list, read afresh each time
        std::function<void(int row)> selectRow;      // select the row and scroll it fully into view
        std::function<void(bool waiting)> showWait;  // the waiting or the plain picture, not drawn yet
        std::function<void()> drawWait;              // draw the wait picture now
        std::function<void(int index)> fire;         // send the cue at this CueTable position
    };

    // Go's answer when the chain was ended before it stopped by itself.
    static constexpr int kEnded = -1;

    // The longest single wait: a chain that must end notices it within this time.
    static constexpr std::chrono::microseconds kWaitSlice{100'000};
    // The event loop's timers wake up a millisecond or two late, and along a chain
    // every late start would delay all later cues. The last stretch of a wait is
    // therefore finished in short sleeps that keep dispatching the window's events.
    static constexpr std::chrono::microseconds kFinish{3'000};
    static constexpr std::chrono::microseconds kFinishSleep{200};
    // Events are no longer dispatched in the last millisecond, where a repaint could
    // make the cue late; in the last 100 us the chain only yields.
    static constexpr std::chrono::microseconds kQuiet{1'000};
    static constexpr std::chrono::microseconds kSpin{100};
    // A cue that fires up to this late counts as fired when it was due.
    static constexpr std::chrono::milliseconds kJitterAllowance{10};

    // clock: null for the real one; otherwise it must outlive the chain.
    AutoCueChain(const CueTable& table, Callbacks callbacks, AutoCueClock* clock = nullptr);

    AutoCueChain(const AutoCueChain&) = delete;
    AutoCueChain& operator=(const AutoCueChain&) = delete;

    // Fires the cue at row first; with follow set, goes on down the list by the
    // auto-follow times. Answers the row at which the chain stopped (the row after
    // the last one when it ran off the end; first when follow is not set), or kEnded
    // when EndRunningChains ended it during a wait. May run nested inside a wait of
    // another chain (through the events it dispatches); each keeps its own place.
    int Go(int first, bool follow);

    // Every chain that is running now fires nothing more; it ends at its next look
    // at the clock, within one wait slice.
    void EndRunningChains() { ++epoch_; }
    // True while at least one chain waits for an auto-follow time.
    bool IsWaiting() const { return waiting_ > 0; }

private:
    // Waits until deadline; false when the chain of this epoch has been ended.
    bool WaitUntil(Clock::time_point deadline, unsigned epoch);

    const CueTable& table_;
    Callbacks callbacks_;
    AutoCueClock ownClock_;
    AutoCueClock* clock_;
    // Changes whenever running chains must stop.
    unsigned epoch_ = 0;
    // Nesting depth of auto-follow waits.
    int waiting_ = 0;
};

}  // namespace kalvero
