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
#include <tuple>

#include "output/live_outputs.h"
#include "output/osc_codec.h"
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
    outputs_.SetFollowHandler(
        [this](const FeedbackMessage& message, std::uint32_t from) { Hear(message, from); });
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
    outputs_.SetFollowHandler({});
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
        // A stop that came while the last wake-up was read has no wake-up left to wait for.
        if (stopping_) return;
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
        if (spinUntil_ != Clock::time_point{}) {
            const Clock::time_point until = spinUntil_;
            spinUntil_ = Clock::time_point{};
            while (clock_->Now() < until && !stopping_) {
            }
            continue;  // the cue is due: the next turn fires it
        }

        const int ready = ::poll(fds, static_cast<nfds_t>(n), -1);
        if (stopping_) return;
        if (ready < 0) continue;  // EINTR
        if (fds[0].revents != 0) Drain(wakeFd_);
        if (fds[1].revents != 0) Drain(timerFd_);
        // The inputs' change signal is among them: the set is asked for again at the top.
        for (int i = 2; i < n; ++i) inputReady = inputReady || (fds[i].revents & POLLIN) != 0;
        if (inputReady) {
            Guard guard(lock_);
            outputs_.ServiceInputs();
        }
    }
}

bool CueEngine::Evaluate(Clock::time_point& wakeAt) {
    bool timed = false;
    const auto consider = [&](Clock::time_point at) {
        if (!timed || at < wakeAt) wakeAt = at;
        timed = true;
    };
    Clock::time_point at{};
    const Clock::time_point now = clock_->Now();
    // A backup that takes over now goes on with the chain at once, in this turn.
    if (tracking_.backup()) {
        const bool wasLost = tracking_.lost();
        if (tracking_.Check(now, TakeoverTime(), ExtensionFlag(header_, kExtensionAutoTakeover))) {
            BecomePrimary(now);
        } else if (tracking_.lost() != wasLost) {
            Changed();
        }
        if (const auto next = tracking_.NextCheck(TakeoverTime())) consider(*next);
    }
    if (EvaluateChain(at)) consider(at);
    if (EvaluateTracking(clock_->Now(), at)) consider(at);
    return timed;
}

bool CueEngine::EvaluateTracking(Clock::time_point now, Clock::time_point& wakeAt) {
    if (tracking_.backup() || !outputs_.FeedbackOn()) return false;
    if (takeoverSends_ > 0 && now >= nextTakeoverSend_) {
        outputs_.SendTakeover(digest_);
        --takeoverSends_;
        nextTakeoverSend_ = now + kTakeoverRepeatInterval;
    }
    if (now >= nextBeat_) {
        CueRecord cue{};
        const std::uint32_t selected = selected_ >= 0 && table_.Get(selected_, cue) ? cue.number : 0;
        std::uint32_t waitCue = 0;
        float seconds = 0.0f;
        if (chain_.waiting && table_.Get(chain_.nextRow, cue)) {
            waitCue = cue.number;
            const Clock::time_point due =
                chain_.lastFired + std::chrono::milliseconds(std::int64_t{cue.autoTime} * 100);
            seconds = due > now ? std::chrono::duration<float>(due - now).count() : 0.0f;
        }
        outputs_.SendAlive(digest_, selected, waitCue, seconds);
        // Steady beats; after a long hold-up the next one is a whole interval away.
        nextBeat_ =
            now - nextBeat_ < kHeartbeatInterval ? nextBeat_ + kHeartbeatInterval : now + kHeartbeatInterval;
    }
    wakeAt = takeoverSends_ > 0 ? std::min(nextBeat_, nextTakeoverSend_) : nextBeat_;
    return true;
}

std::chrono::milliseconds CueEngine::TakeoverTime() const {
    return std::chrono::milliseconds(TakeoverMs(header_));
}

void CueEngine::BecomePrimary(Clock::time_point now) {
    outputs_.SetSending(true);
    // The show network hears the claim first, then the selection afresh.
    takeoverSends_ = kTakeoverRepeats;
    nextTakeoverSend_ = now;
    nextBeat_ = now;
    sentRow_ = -2;
    if (outputs_.FeedbackOn()) {
        outputs_.SendTakeover(digest_);
        --takeoverSends_;
        nextTakeoverSend_ = now + kTakeoverRepeatInterval;
    }
    PublishSelection();
    Changed();
}

void CueEngine::SetBackup(bool backup) {
    Guard guard(lock_);
    tracking_.Reset(backup);
    outputs_.SetSending(!backup);
}

void CueEngine::SetShowDigest(std::uint32_t digest) {
    {
        Guard guard(lock_);
        digest_ = digest;
        Changed();
    }
    Wake();
}

bool CueEngine::TakeOver() {
    bool took = false;
    {
        Guard guard(lock_);
        const Clock::time_point now = clock_->Now();
        if (tracking_.MayTakeOver(now, TakeoverTime())) {
            tracking_.TakeOver(now);
            BecomePrimary(now);
            took = true;
        }
    }
    Wake();
    return took;
}

void CueEngine::Hear(const FeedbackMessage& message, std::uint32_t from) {
    {
        Guard guard(lock_);
        const Clock::time_point now = clock_->Now();
        const auto shown = [this] {
            return std::tuple(tracking_.backup(), tracking_.heard(), tracking_.lost(),
                              tracking_.primaryAddress(), tracking_.digestsAgree(), tracking_.stoodDown());
        };
        const auto before = shown();
        switch (message.kind) {
            case FeedbackKind::Alive:
                // A primary that took over claims again against another that says it is one.
                if (tracking_.OnAlive(now, from, message.digest, digest_)) {
                    takeoverSends_ = kTakeoverRepeats;
                    nextTakeoverSend_ = now;
                }
                break;
            case FeedbackKind::Takeover:
                if (tracking_.OnTakeover(now, from, message.digest, digest_, outputs_.ownAddress())) {
                    // Stands down at once: nothing more leaves this machine, and its chain
                    // is the new primary's from now on.
                    outputs_.SetSending(false);
                    takeoverSends_ = 0;
                }
                break;
            default: break;
        }
        if (tracking_.backup()) Mirror(message, now);
        if (shown() != before) Changed();
    }
    Wake();
}

void CueEngine::Mirror(const FeedbackMessage& message, Clock::time_point now) {
    // The chain waits for row, due at due, as the primary's does.
    const auto waitFor = [&](int row, Clock::time_point due) {
        CueRecord cue;
        if (!table_.Get(row, cue) || cue.autoTime == 0) return;
        const bool was = chain_.waiting;
        chain_.waiting = true;
        chain_.nextRow = row;
        chain_.lastFired = due - std::chrono::milliseconds(std::int64_t{cue.autoTime} * 100);
        if (!was) Changed();
    };
    const auto endWait = [&] {
        if (!chain_.waiting) return;
        chain_.waiting = false;
        Changed();
    };
    const auto rowOf = [&](std::uint32_t number) { return number == 0 ? -1 : table_.IndexOf(number); };
    const auto in = [&](float seconds) {
        return now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    };
    switch (message.kind) {
        case FeedbackKind::Selected: SetSelected(rowOf(message.cueNumber)); break;
        case FeedbackKind::Fired: {
            const int row = table_.IndexOf(message.cueNumber);
            const bool chainGoesOn = chain_.waiting && row >= 0 && row == chain_.nextRow;
            mirroredFiredRow_ = row;
            endWait();
            chain_.lastFired = now;
            // A chain that fired the cue it waited for goes on from it, as the primary's
            // does; should the primary's wait never come, the backup still knows it.
            if (chainGoesOn) {
                CueRecord next;
                if (table_.Get(row + 1, next))
                    waitFor(row + 1, now + std::chrono::milliseconds(std::int64_t{next.autoTime} * 100));
            }
            break;
        }
        case FeedbackKind::Wait:
            if (message.seconds <= 0.0f) {
                endWait();
            } else if (mirroredFiredRow_ >= 0) {
                waitFor(mirroredFiredRow_ + 1, in(message.seconds));
            }
            break;
        case FeedbackKind::Alive: {
            SetSelected(rowOf(message.cueNumber));
            const int row = rowOf(message.waitCue);
            if (row >= 0) {
                waitFor(row, in(message.seconds));
            } else {
                endWait();
            }
            break;
        }
        default: break;
    }
}

bool CueEngine::EvaluateChain(Clock::time_point& wakeAt) {
    // A backup's chain mirrors the primary's and fires nothing.
    if (tracking_.backup()) return false;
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
        const Clock::time_point now = clock_->Now();
        if (now < due) {
            // The last stretch is waited out on the clock, outside the lock: a timer's
            // wake-up is late by a scheduling delay, which would be in every cue's time.
            if (clock_->Real() && due - now <= kEarlyWake) spinUntil_ = due;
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

CueEngine::GoResult CueEngine::Go(Source source) {
    GoResult result = GoResult::Nothing;
    if (shutDown_) return result;
    {
        Guard guard(lock_);
        if (tracking_.backup()) {
            // On a backup the operator's GO fires nothing: two within a short time, while
            // no primary is heard, are the takeover.
            const Clock::time_point now = clock_->Now();
            if (source == Source::Window && tracking_.OnGoPressed(now, TakeoverTime())) BecomePrimary(now);
        } else if (state_.showOpen) {
            result = GoRow(selected_);
        }
    }
    Wake();
    return result;
}

CueEngine::GoResult CueEngine::GoCue(std::uint32_t number, Source) {
    GoResult result = GoResult::Nothing;
    if (shutDown_) return result;
    {
        Guard guard(lock_);
        const int row = table_.IndexOf(number);
        if (state_.showOpen && row >= 0 && !tracking_.backup()) result = GoRow(row);
    }
    Wake();
    return result;
}

void CueEngine::Select(int row) {
    Guard guard(lock_);
    // A backup's selection is the primary's: the window is told to show it again.
    if (tracking_.backup()) {
        Changed();
        return;
    }
    SetSelected(row >= 0 && row < table_.count() ? row : -1);
}

void CueEngine::Stop() {
    {
        Guard guard(lock_);
        if (!tracking_.backup()) EndChain();
    }
    Wake();
}

void CueEngine::SetAutoCue(bool on) {
    {
        Guard guard(lock_);
        autoCue_ = on;
        // A show may ask for the cleared box to stop a chain that waits; otherwise it
        // only changes what the next GO does.
        if (!on && chain_.waiting && !tracking_.backup() && ExtensionFlag(header_, kExtensionAutoCueStops))
            EndChain();
    }
    Wake();
}

CueEngine::View CueEngine::view() const {
    Guard guard(lock_);
    View v;
    v.selectedRow = selected_;
    v.waiting = chain_.waiting;
    v.guardRefusals = guardRefusals_.load();
    v.backup = tracking_.backup();
    v.heard = tracking_.heard();
    v.lost = tracking_.lost();
    v.tookOver = tracking_.tookOver();
    v.stoodDown = tracking_.stoodDown();
    v.digestsAgree = tracking_.digestsAgree();
    v.mayTakeOver = tracking_.MayTakeOver(clock_->Now(), TakeoverTime());
    v.primary = tracking_.primaryAddress();
    v.listening = outputs_.Listening();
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
    // A backup tells nobody; once it takes over it tells afresh.
    if (!outputs_.FeedbackOn() || tracking_.backup()) return;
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
    // the network puts no box in front of the operator and is ignored instead. A
    // backup hears the primary's commands too: they are the primary's to carry out. Once
    // the window has ended, nothing is carried out.
    if (!state_.showOpen || shutDown_ || tracking_.backup()) return false;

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

void CueEngine::ShowEdit::HoldDueCue() {
    CueEngine& e = engine_;
    if (!e.chain_.waiting) return;
    CueRecord cue;
    // A cue that is gone or has time 0 ends the chain anyway, firing nothing.
    if (!e.table_.Get(e.chain_.nextRow, cue) || cue.autoTime == 0) return;
    const Clock::time_point due =
        e.chain_.lastFired + std::chrono::milliseconds(std::int64_t{cue.autoTime} * 100);
    if (e.clock_->Now() < due) return;
    e.selected_ = e.chain_.nextRow;
    e.EndChain();
}

}  // namespace kalvero
