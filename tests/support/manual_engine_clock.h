// A clock for the cue engine that moves only when the test says so. Each move wakes the
// engine and waits until it has looked at the new time, so what was due has fired when
// Advance returns.
#pragma once

#include <chrono>
#include <mutex>

#include "output/cue_engine.h"

namespace kalvero::test {

class ManualEngineClock final : public EngineClock {
public:
    Clock::time_point Now() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return now_;
    }
    bool Real() const override { return false; }

    // The engine that Advance wakes.
    void Attach(CueEngine* engine) { engine_ = engine; }

    void Advance(std::chrono::microseconds by) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            now_ += by;
        }
        if (engine_ != nullptr) {
            engine_->Poke();
            engine_->WaitIdle();
        }
    }
    // Moves in steps of step until by has passed, as a real clock would be seen by a
    // sleeping engine.
    void AdvanceInSteps(std::chrono::microseconds by, std::chrono::microseconds step) {
        for (std::chrono::microseconds done{0}; done < by; done += step) Advance(std::min(step, by - done));
    }

    // Milliseconds since the clock was made.
    double ElapsedMs() { return std::chrono::duration<double, std::milli>(Now() - start_).count(); }

private:
    std::mutex mutex_;
    // Far from the steady clock's epoch, so that nothing looks "before any GO".
    Clock::time_point start_ = Clock::time_point{} + std::chrono::hours(1000);
    Clock::time_point now_ = start_;
    CueEngine* engine_ = nullptr;
};

}  // namespace kalvero::test
