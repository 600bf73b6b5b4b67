#include "output/auto_cue.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <utility>

#include "output/wait_pumping.h"
#include "show/cue_table.h"

namespace kalvero {

AutoCueClock::Clock::time_point AutoCueClock::Now() {
    return Clock::now();
}

void AutoCueClock::Pump(int milliseconds) {
    WaitPumping(milliseconds);
}

void AutoCueClock::Nap(bool dispatch, std::chrono::microseconds duration) {
    if (dispatch) QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (duration.count() > 0) {
        std::this_thread::sleep_for(duration);
    } else {
        std::this_thread::yield();
    }
}

AutoCueChain::AutoCueChain(const CueTable& table, Callbacks callbacks, AutoCueClock* clock)
    : table_(table), callbacks_(std::move(callbacks)), clock_(clock != nullptr ? clock : &ownClock_) {}

int AutoCueChain::Go(int first, bool follow) {
    const unsigned epoch = epoch_;
    Clock::time_point lastFired = clock_->Now();
    callbacks_.fire(first);
    if (!follow) return first;

    int i = first + 1;
    while (i < callbacks_.rowCount()) {
        callbacks_.selectRow(i);
        if (i >= table_.count()) break;
        CueRecord cue;
        table_.Get(i, cue);
        const std::uint32_t t = cue.autoTime;
        if (t == 0) break;

        callbacks_.showWait(true);
        callbacks_.drawWait();
        // The auto-follow time runs from the moment the previous cue fired, so the
        // time spent firing and redrawing does not add up along the chain.
        const Clock::time_point due = lastFired + std::chrono::milliseconds(std::int64_t{t} * 100);
        if (!WaitUntil(due, epoch)) {
            // This chain fires nothing more and leaves the list to whoever ended it.
            callbacks_.showWait(false);
            callbacks_.drawWait();
            return kEnded;
        }
        // The plain picture goes back as the cue fires; it is drawn right after the
        // firing, so drawing never delays a cue (nor, through it, the rest of the chain).
        callbacks_.showWait(false);
        // A cue that fires a little late (timer and scheduling jitter) counts as fired
        // when it was due, so such delays do not add up along the chain; one held up
        // longer (a dialog opened during the wait) times the next cue from its real firing.
        const Clock::time_point now = clock_->Now();
        lastFired = now - due <= kJitterAllowance ? due : now;
        callbacks_.fire(i);
        callbacks_.drawWait();
        ++i;
    }
    return i;
}

bool AutoCueChain::WaitUntil(Clock::time_point deadline, unsigned epoch) {
    ++waiting_;
    bool goOn = true;
    for (;;) {
        if (epoch != epoch_) {
            goOn = false;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - clock_->Now());
        if (left.count() <= 0) break;
        if (left > kFinish) {
            const std::chrono::microseconds slice = std::min(left - kFinish, kWaitSlice);
            clock_->Pump(static_cast<int>(std::max<std::int64_t>(slice.count() / 1000, 1)));
            continue;
        }
        const std::chrono::microseconds nap =
            left > kSpin ? std::min(left / 2, kFinishSleep) : std::chrono::microseconds{0};
        clock_->Nap(left > kQuiet, nap);
    }
    --waiting_;
    return goOn;
}

}  // namespace kalvero
