#include "output/activity_indicator.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <mutex>
#include <system_error>

#include "output/wait_pumping.h"

namespace kalvero {

// What the indicator thread and the user-interface thread share.
struct ActivityIndicator::State {
    // The auto-reset event and the stop request.
    std::mutex mutex;
    std::condition_variable wake;
    bool signalled = false;
    bool stopRequested = false;

    // Guards posting to context against its destruction on the user-interface thread.
    std::mutex contextMutex;
    QObject* context = nullptr;
    bool contextAlive = false;
    QMetaObject::Connection destroyedConnection;

    std::function<void(bool)> show;
    // Touched only on the user-interface thread.
    bool stopped = false;
    bool flashOnScreen = false;
};

namespace {

using State = ActivityIndicator::State;

void Apply(const std::shared_ptr<State>& state, bool flash) {
    {
        std::lock_guard<std::mutex> lock(state->contextMutex);
        if (!state->contextAlive) return;
    }
    if (state->stopped) return;
    state->flashOnScreen = flash;
    state->show(flash);
}

// Hands an image change to the user-interface thread without waiting for it.
void Post(const std::shared_ptr<State>& state, bool flash) {
    std::lock_guard<std::mutex> lock(state->contextMutex);
    if (!state->contextAlive) return;
    QMetaObject::invokeMethod(
        state->context, [state, flash] { Apply(state, flash); }, Qt::QueuedConnection);
}

void Run(std::shared_ptr<State> state, std::function<void()> flashWait) {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(state->mutex);
            state->wake.wait(lock, [&] { return state->stopRequested || state->signalled; });
            if (state->stopRequested) return;
            state->signalled = false;  // auto-reset: signals that come now make one more flash
        }
        Post(state, true);
        if (flashWait) {
            flashWait();
        } else {
            WaitPumping(ActivityIndicator::kFlashMilliseconds);
        }
        Post(state, false);
    }
}

}  // namespace

ActivityIndicator::ActivityIndicator() : state_(std::make_shared<State>()) {}

ActivityIndicator::~ActivityIndicator() {
    Stop();
}

bool ActivityIndicator::Start(QObject* context, std::function<void(bool flash)> show) {
    if (thread_.joinable() || context == nullptr || !show) return false;
    std::shared_ptr<State> state = state_;
    state->show = std::move(show);
    {
        std::lock_guard<std::mutex> lock(state->contextMutex);
        state->context = context;
        state->contextAlive = true;
    }
    state->destroyedConnection = QObject::connect(context, &QObject::destroyed, [state] {
        std::lock_guard<std::mutex> lock(state->contextMutex);
        state->contextAlive = false;
    });
    try {
        thread_ = std::thread(Run, state, flashWait_);
    } catch (const std::system_error&) {
        QObject::disconnect(state->destroyedConnection);
        std::lock_guard<std::mutex> lock(state->contextMutex);
        state->contextAlive = false;
        return false;
    }
    return true;
}

void ActivityIndicator::Signal() {
    signalCount_.fetch_add(1, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->signalled = true;
    }
    state_->wake.notify_one();
}

void ActivityIndicator::Stop() {
    if (!thread_.joinable()) return;
    std::shared_ptr<State> state = state_;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->stopRequested = true;
    }
    state->wake.notify_one();
    // The thread never waits for the user-interface thread, so this ends within a flash.
    thread_.join();

    bool alive = false;
    {
        std::lock_guard<std::mutex> lock(state->contextMutex);
        alive = state->contextAlive;
        state->contextAlive = false;
    }
    if (alive) {
        QObject::disconnect(state->destroyedConnection);
        // A flash ends on the ready image; the queued call that would have put it
        // back is dropped below, so put it back here.
        if (state->flashOnScreen && !state->stopped && state->context->thread() == QThread::currentThread()) {
            state->flashOnScreen = false;
            state->show(false);
        }
    }
    state->stopped = true;
    // A fresh event for a later Start.
    state_ = std::make_shared<State>();
}

bool ActivityIndicator::IsRunning() const {
    return thread_.joinable();
}

void ActivityIndicator::SetFlashWait(std::function<void()> wait) {
    flashWait_ = std::move(wait);
}

}  // namespace kalvero
