// The activity indicators: each flashes one picture of the main window from a thread
// of its own whenever a fired cue sent something of its kind.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class QObject;

namespace kalvero {

// Flashes one indicator of the main window from a thread of its own. Signals that
// arrive during a flash coalesce into exactly one more flash.
class ActivityIndicator {
public:
    ActivityIndicator();
    ~ActivityIndicator();  // stops the thread if it still runs

    ActivityIndicator(const ActivityIndicator&) = delete;
    ActivityIndicator& operator=(const ActivityIndicator&) = delete;

    // Starts the thread. show(true) puts the flash image, show(false) the ready
    // image; show is always called on context's thread (the user-interface thread)
    // as a queued call, and never after context is gone or Stop has returned.
    bool Start(QObject* context, std::function<void(bool flash)> show);
    void Signal();
    // Ends the thread and waits for it; never hangs, even during a flash. Called on
    // context's thread, it puts the ready image back itself when a flash was on screen.
    void Stop();
    bool IsRunning() const;

    // How many times Signal has been called since construction.
    std::uint64_t SignalCount() const { return signalCount_.load(std::memory_order_relaxed); }
    // Replaces the 80 ms wait of a flash (tests hold a flash open with it); set before Start.
    void SetFlashWait(std::function<void()> wait);

    static constexpr int kFlashMilliseconds = 80;

    struct State;

private:
    std::shared_ptr<State> state_;
    std::thread thread_;
    std::function<void()> flashWait_;
    std::atomic<std::uint64_t> signalCount_{0};
};

}  // namespace kalvero
