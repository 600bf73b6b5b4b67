#include "output/cue_engine.h"

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "output/live_outputs.h"
#include "show/cue_table.h"
#include "show/show_extensions.h"
#include "show/show_lock.h"
#include "show/show_records.h"
#include "show/show_state.h"

namespace kalvero {

namespace {

using Guard = std::lock_guard<PiMutex>;

void Signal(int fd) {
    if (fd < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
}

void Drain(int fd) {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(fd, &count, sizeof count);
}

// The steady clock is CLOCK_MONOTONIC, the clock the timer waits on.
itimerspec AbsoluteTimer(EngineClock::Clock::time_point at) {
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
    itimerspec spec{};
    // 0 would disarm the timer: a time in the past fires at once as 1 ns does.
    const long long ns = std::max<long long>(since, 1);
    spec.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    spec.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    return spec;
}

}  // namespace

CueEngine::CueEngine(CueTable& table, const ShowHeader& header, const ShowState& state, LiveOutputs& outputs,
                     PiMutex& lock)
    : table_(table), header_(header), state_(state), outputs_(outputs), lock_(lock) {}

CueEngine::~CueEngine() {
    Shutdown();
}

void CueEngine::SetClock(EngineClock* clock) {
    clock_ = clock != nullptr ? clock : &realClock_;
}

void CueEngine::SetListeners(std::function<void()> changed, std::function<void(Activity)> activity) {
    changed_ = std::move(changed);
    activity_ = std::move(activity);
}

bool CueEngine::Start() {
    if (thread_.joinable() || shutDown_) return thread_.joinable();
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    timerFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (wakeFd_ < 0 || timerFd_ < 0) {
        Shutdown();
        return false;
    }
    outputs_.SetRemoteHandler([this](const RemoteCommand& command) { return OnRemoteCommand(command); });
    outputs_.SetMidiInHandler([this](const MidiInCommand& command) { return OnMidiInCommand(command); });
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        Shutdown();
        return false;
    }
    return true;
}

void CueEngine::Shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    {
        Guard guard(lock_);
        EndChain();
    }
    outputs_.SetRemoteHandler({});
    outputs_.SetMidiInHandler({});
    stopping_ = true;
    Signal(wakeFd_);
    if (thread_.joinable()) thread_.join();
    if (wakeFd_ >= 0) ::close(wakeFd_);
    if (timerFd_ >= 0) ::close(timerFd_);
    wakeFd_ = timerFd_ = -1;
    // Nobody waits for a thread that is gone.
    std::lock_guard<std::mutex> idle(idleMutex_);
    handled_ = asked_.load();
    idle_.notify_all();
}

void CueEngine::RaisePriority() {
    // A sleeping timer is not put off to gather wake-ups.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    const int highest = ::sched_get_priority_max(SCHED_FIFO);
    int wanted = std::min(kRealTimePriority, highest);
    sched_param param{};
    param.sched_priority = wanted;
    if (::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param) == 0) {
        priority_ = wanted;
        return;
    }
    // Without CAP_SYS_NICE the limit the system grants (the audio group's) is the most.
    rlimit limit{};
    if (::getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur == 0) return;
    if (limit.rlim_cur != RLIM_INFINITY) wanted = std::min<int>(wanted, static_cast<int>(limit.rlim_cur));
    param.sched_priority = wanted;
    if (wanted >= 1 && ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param) == 0) priority_ = wanted;
}

void CueEngine::Run() {
    RaisePriority();
    pollfd fds[2 + LiveOutputs::kMaxInputFds];
    for (;;) {
        int inputs[LiveOutputs::kMaxInputFds];
        const int inputCount = outputs_.InputFds(inputs);
        int n = 0;
        fds[n++] = {wakeFd_, POLLIN, 0};
        fds[n++] = {timerFd_, POLLIN, 0};
        for (int i = 0; i < inputCount; ++i) fds[n++] = {inputs[i], POLLIN, 0};
        const std::uint64_t asked = asked_.load();

        // Everything asked for before this turn is dealt with in it.
        bool inputReady = false;
        {
            Guard guard(lock_);
            Clock::time_point wakeAt{};
            const bool timed = Evaluate(wakeAt);
            if (clock_->Real()) {
                const itimerspec spec = timed ? AbsoluteTimer(wakeAt) : itimerspec{};
                ::timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &spec, nullptr);
            }
        }
        {
            std::lock_guard<std::mutex> idle(idleMutex_);
            handled_ = asked;
        }
        idle_.notify_all();

        const int ready = ::poll(fds, static_cast<nfds_t>(n), -1);
        if (stopping_) return;
        if (ready < 0) continue;  // EINTR
        if (fds[0].revents != 0) Drain(wakeFd_);
        if (fds[1].revents != 0) Drain(timerFd_);
        // The first input descriptor is the change signal; InputFds reads it.
        for (int i = 3; i < n; ++i) inputReady = inputReady || (fds[i].revents & POLLIN) != 0;
        if (inputReady) {
            Guard guard(lock_);
            outputs_.ServiceInputs();
        }
    }
}

bool CueEngine::Evaluate(Clock::time_point& wakeAt) {
    while (chain_.waiting) {
        CueRecord cue;
        if (!table_.Get(chain_.nextRow, cue) || cue.autoTime == 0) {
            // The cue waited for is gone with none after it, or its time was set to 0
            // during the wait: the chain stops in front of it.
            EndChain();
            return false;
        }
        // The auto-follow time runs from the moment the previous cue fired, so the time
        // spent firing does not add up along the chain; it is read afresh each time, so
        // an edited time counts at once.
        const Clock::time_point due =
            chain_.lastFired + std::chrono::milliseconds(std::int64_t{cue.autoTime} * 100);
        Clock::time_point now = clock_->Now();
        if (now < due && clock_->Real() && due - now <= kEarlyWake) {
            // The last stretch is waited out here: a timer's wake-up is late by a
            // scheduling delay, which would be in every cue's time.
            while (now < due) now = clock_->Now();
        }
        if (now < due) {
            wakeAt = clock_->Real() ? due - kEarlyWake : due;
            return true;
        }
        // A cue that fires a little late counts as fired when it was due; one held up
        // longer times the next cue from its real firing.
        chain_.lastFired = now - due <= kJitterAllowance ? due : now;
        const int row = chain_.nextRow;
        chain_.waiting = false;
        FireRow(row);
        // The wait that ended is reported once the cue has left.
        outputs_.SendWait(0.0f);
        PlanAfter(row);
        Changed();
    }
    return false;
}

void CueEngine::FireRow(int row) {
    Flash(outputs_.Fire(table_, row));
}

void CueEngine::Flash(const FiredKinds& fired) {
    if (!activity_) return;
    if (fired.midi) activity_(Activity::Midi);
    if (fired.osc) activity_(Activity::Osc);
}

void CueEngine::PlanAfter(int row) {
    const int next = row + 1;
    if (next >= table_.count()) {
        // Past the last cue nothing stays selected, so the next GO does nothing.
        SetSelected(-1);
        return;
    }
    // The cue that follows is ready for the next GO.
    SetSelected(next);
    CueRecord cue;
    if (!table_.Get(next, cue) || cue.autoTime == 0) return;
    chain_.waiting = true;
    chain_.nextRow = next;
    outputs_.SendWait(static_cast<float>(cue.autoTime) / 10.0f);
}

void CueEngine::EndChain() {
    if (!chain_.waiting) return;
    chain_.waiting = false;
    outputs_.SendWait(0.0f);
    Changed();
}

bool CueEngine::RefuseByGuard(Clock::time_point now) {
    const std::uint16_t guard = GoGuardMs(header_);
    if (guard == 0 || !anyGo_) return false;
    if (now - lastGo_ >= std::chrono::milliseconds(guard)) return false;
    ++guardRefusals_;
    Changed();
    return true;
}

CueEngine::GoResult CueEngine::GoRow(int row) {
    if (row < 0 || row >= table_.count()) return GoResult::Nothing;
    const Clock::time_point now = clock_->Now();
    if (RefuseByGuard(now)) return GoResult::Refused;
    // Cues that a chain fires are no GOs: only this moment starts the guard.
    lastGo_ = now;
    anyGo_ = true;

    // A GO on the cue the chain waits for is that cue's moment come early: the chain
    // goes on from it. Any other GO ends the chain; with AutoCue on (as it is now) a
    // new one goes on from the cue it fires. One chain at a time.
    const bool wasWaiting = chain_.waiting;
    const bool follow = (wasWaiting && row == chain_.nextRow) || autoCue_;
    chain_.waiting = false;
    SetSelected(row);
    chain_.lastFired = now;
    FireRow(row);
    // A wait that ended with this GO is reported once the cue has left.
    if (wasWaiting) outputs_.SendWait(0.0f);
    if (follow) PlanAfter(row);
    Changed();
    return GoResult::Fired;
}

CueEngine::GoResult CueEngine::Go(Source) {
    GoResult result = GoResult::Nothing;
    {
        Guard guard(lock_);
        if (state_.showOpen) result = GoRow(selected_);
    }
    Wake();
    return result;
}

CueEngine::GoResult CueEngine::GoCue(std::uint32_t number, Source) {
    GoResult result = GoResult::Nothing;
    {
        Guard guard(lock_);
        const int row = table_.IndexOf(number);
        if (state_.showOpen && row >= 0) result = GoRow(row);
    }
    Wake();
    return result;
}

void CueEngine::Select(int row) {
    Guard guard(lock_);
    SetSelected(row >= 0 && row < table_.count() ? row : -1);
}

void CueEngine::Stop() {
    {
        Guard guard(lock_);
        EndChain();
    }
    Wake();
}

void CueEngine::SetAutoCue(bool on) {
    {
        Guard guard(lock_);
        autoCue_ = on;
        // A show may ask for the cleared box to stop a chain that waits; otherwise it
        // only changes what the next GO does.
        if (!on && chain_.waiting && ExtensionFlag(header_, kExtensionAutoCueStops)) EndChain();
    }
    Wake();
}

CueEngine::View CueEngine::view() const {
    Guard guard(lock_);
    View v;
    v.selectedRow = selected_;
    v.waiting = chain_.waiting;
    v.guardRefusals = guardRefusals_.load();
    return v;
}

int CueEngine::selectedRow() const {
    Guard guard(lock_);
    return selected_;
}

bool CueEngine::IsWaiting() const {
    Guard guard(lock_);
    return chain_.waiting;
}

void CueEngine::SetSelected(int row) {
    if (row == selected_) {
        PublishSelection();
        return;
    }
    selected_ = row;
    PublishSelection();
    Changed();
}

void CueEngine::ResendSelection() {
    Guard guard(lock_);
    sentRow_ = -2;
    PublishSelection();
}

void CueEngine::PublishSelection() {
    if (!outputs_.FeedbackOn()) return;
    CueRecord cue{};
    const bool any = selected_ >= 0 && table_.Get(selected_, cue);
    if (selected_ == sentRow_ && cue.number == sentNumber_) return;
    sentRow_ = selected_;
    sentNumber_ = cue.number;
    outputs_.SendSelected(any ? cue.number : 0, any ? std::string_view(cue.name, sizeof cue.name) : "");
}

void CueEngine::Changed() {
    if (changed_) changed_();
}

void CueEngine::Wake() {
    Signal(wakeFd_);
}

void CueEngine::Poke() {
    asked_.fetch_add(1);
    Wake();
}

bool CueEngine::WaitIdle(std::chrono::milliseconds timeout) {
    if (!thread_.joinable()) return true;
    const std::uint64_t target = asked_.fetch_add(1) + 1;
    Wake();
    std::unique_lock<std::mutex> idle(idleMutex_);
    return idle_.wait_for(idle, timeout, [&] { return handled_ >= target; });
}

bool CueEngine::OnRemoteCommand(const RemoteCommand& command) {
    return CarryOut(command, Activity::Osc);
}

bool CueEngine::OnMidiInCommand(const MidiInCommand& command) {
    switch (command.action) {
        case MidiInAction::Go: return CarryOut(RemoteCommand{RemoteAction::Go, 0}, Activity::Midi);
        case MidiInAction::GoCue:
            return CarryOut(RemoteCommand{RemoteAction::GoCue, command.cueNumber}, Activity::Midi);
        case MidiInAction::Stop: return CarryOut(RemoteCommand{RemoteAction::Stop, 0}, Activity::Midi);
    }
    return false;
}

bool CueEngine::CarryOut(const RemoteCommand& command, Activity activity) {
    Guard guard(lock_);
    // Without an open show the GO button answers with a message box; a command from
    // the network puts no box in front of the operator and is ignored instead.
    if (!state_.showOpen) return false;

    const int rows = table_.count();
    int row = -1;  // the row to select first, if any
    switch (command.action) {
        case RemoteAction::Go: break;
        case RemoteAction::GoCue:
        case RemoteAction::Select:
            row = table_.IndexOf(command.cueNumber);
            if (row < 0 || row >= rows) return false;
            break;
        // From no selection, next is the first row and previous the last; at either
        // end the selection stays where it is.
        case RemoteAction::Next:
            if (rows == 0) return false;
            row = selected_ < 0 ? 0 : std::min(selected_ + 1, rows - 1);
            break;
        case RemoteAction::Previous:
            if (rows == 0) return false;
            row = selected_ < 0 ? rows - 1 : std::max(selected_ - 1, 0);
            break;
        case RemoteAction::Stop:
            // Ends the chain that waits; the selection stays where it left it.
            if (activity_) activity_(activity);
            EndChain();
            return true;
        case RemoteAction::Ignored: return false;
    }
    const bool go = command.action == RemoteAction::Go || command.action == RemoteAction::GoCue;
    // A refused GO selects nothing either, so the next GO fires what it would have.
    if (go && RefuseByGuard(clock_->Now())) return false;

    // The operator sees that a command arrived, before the cue goes.
    if (activity_) activity_(activity);
    if (row >= 0) SetSelected(row);
    if (!go) return true;
    if (selected_ < 0) return true;
    return GoRow(selected_) != GoResult::Refused;
}

// ShowEdit

CueEngine::ShowEdit::ShowEdit(CueEngine& engine) : engine_(engine), lock_(engine.lock_) {}

CueEngine::ShowEdit::~ShowEdit() {
    // A cue may have become due, or its time changed: the engine looks again.
    engine_.PublishSelection();
    lock_.unlock();
    engine_.Wake();
}

void CueEngine::ShowEdit::Inserted(int row) {
    CueEngine& e = engine_;
    if (e.selected_ >= row) ++e.selected_;
    // A cue that went in above the one waited for moves it down; one that went in just
    // where it was now follows the last cue fired, so it is the one waited for.
    if (e.chain_.waiting && row < e.chain_.nextRow) ++e.chain_.nextRow;
    e.Changed();
}

void CueEngine::ShowEdit::Removed(int row) {
    CueEngine& e = engine_;
    const int count = e.table_.count();
    if (e.chain_.waiting) {
        // The chain waits for the cue that now follows the last one it fired (the one
        // that took the removed cue's place when that was the one waited for), timed
        // from that firing; it shows that cue as next.
        if (row < e.chain_.nextRow) --e.chain_.nextRow;
        if (e.chain_.nextRow >= count) {
            e.chain_.waiting = false;
            e.outputs_.SendWait(0.0f);
            e.selected_ = -1;
        } else {
            e.selected_ = e.chain_.nextRow;
        }
    } else if (e.selected_ > row || (e.selected_ == row && row >= count)) {
        // The row below takes the removed one's place; after the last row, the one above.
        e.selected_ = count == 0 ? -1 : e.selected_ - 1;
    }
    e.Changed();
}

void CueEngine::ShowEdit::ShowReplaced() {
    CueEngine& e = engine_;
    e.EndChain();
    e.selected_ = e.table_.count() > 0 ? 0 : -1;
    e.sentRow_ = -2;
    e.Changed();
}

void CueEngine::ShowEdit::Select(int row) {
    CueEngine& e = engine_;
    e.selected_ = row >= 0 && row < e.table_.count() ? row : -1;
    e.Changed();
}

}  // namespace kalvero
