// The cue engine: the show's time. It owns the selection that GO fires, the running
// AutoCue chain (the cue it waits for and when that cue is due), the GO guard and stop,
// and it is the one entry that every trigger calls: the GO button, the Space bar, a
// double-click, the remote control port, the MIDI input and MIDI Show Control.
//
// Its thread sleeps on a monotonic timer and on the input sockets, at real-time
// priority where the system allows it, so that nothing the window does (a dialog, a
// repaint, a busy X server) delays, repeats or skips a cue. The window calls in and is
// told of changes through a callback that only posts; the engine never calls into it.
//
// Everything here is guarded by the show lock, which the window holds while it changes
// the cue table or the header: a cue fires from a consistent show, and an edit lands
// between two firings, never inside one.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "output/tracking_backup.h"

namespace kalvero {

class CueTable;
class LiveOutputs;
class PiMutex;
struct FeedbackMessage;
struct FiredKinds;
struct MidiInCommand;
struct RemoteCommand;
struct ShowHeader;
struct ShowState;

// Where the engine's time comes from. The real one is the steady clock, waited on with
// a timer; a test puts a clock in its place that only moves when the test says so.
class EngineClock {
public:
    using Clock = std::chrono::steady_clock;
    virtual ~EngineClock() = default;
    virtual Clock::time_point Now() { return Clock::now(); }
    // False for a clock that the engine's timer cannot wait on: the engine then looks at
    // it only when poked (CueEngine::Poke).
    virtual bool Real() const { return true; }
};

class CueEngine {
public:
    using Clock = EngineClock::Clock;

    // Who asked for a GO; the window's own asks are the ones it answers with a message.
    enum class Source { Window, Remote, Midi };
    // What a GO did.
    enum class GoResult { Fired, Refused, Nothing };

    // What the window shows of the engine.
    struct View {
        int selectedRow = -1;  // -1: nothing selected
        bool waiting = false;  // a chain waits for its next cue
        std::uint64_t guardRefusals = 0;
        // The tracking backup's role.
        bool backup = false;        // follows a primary: fires and sends nothing
        bool heard = false;         // a backup has heard a primary
        bool lost = false;          // a backup that heard a primary no longer hears it
        bool tookOver = false;      // a primary that took over
        bool stoodDown = false;     // a backup that was the primary until another took over
        bool digestsAgree = true;   // the primary heard last has this show
        bool mayTakeOver = false;   // the operator's takeover would act now
        std::uint32_t primary = 0;  // the other machine's address, host byte order
        bool listening = false;     // the feedback of other machines can be heard
    };

    // Which kind of activity indicator a moment asks to flash.
    enum class Activity { Midi, Osc };

    // A cue that fires up to this late counts as fired when it was due, so timer and
    // scheduling jitter do not add up along a chain.
    static constexpr std::chrono::milliseconds kJitterAllowance{10};
    // The timer wakes the engine this long before a cue is due; it waits out the rest
    // reading the clock, so the cue leaves at its time and not a wake-up later (a wake-up
    // of an idle virtual machine can be more than a millisecond late). At ten cues a second
    // that is at most 2 % of one processor.
    static constexpr std::chrono::microseconds kEarlyWake{2000};
    // The real-time priority asked for; clamped to what the system grants.
    static constexpr int kRealTimePriority = 70;
    // A primary's heartbeat, and the takeover message's repeats.
    static constexpr std::chrono::milliseconds kHeartbeatInterval{100};
    static constexpr int kTakeoverRepeats = 3;
    static constexpr std::chrono::milliseconds kTakeoverRepeatInterval{20};

    // All references must outlive the engine. lock guards table, header and the engine.
    CueEngine(CueTable& table, const ShowHeader& header, const ShowState& state, LiveOutputs& outputs,
              PiMutex& lock);
    ~CueEngine();
    CueEngine(const CueEngine&) = delete;
    CueEngine& operator=(const CueEngine&) = delete;

    // Before Start: a clock of the caller's (it must outlive the engine).
    void SetClock(EngineClock* clock);
    // Before Start: changed runs (on any thread, the engine's own included) whenever what
    // View shows has changed; activity whenever an indicator should flash. Both must only
    // post or signal: they run with the show lock held.
    void SetListeners(std::function<void()> changed, std::function<void(Activity)> activity);

    // Before Start: the run is a tracking backup (Kalvero --backup), which follows the
    // primary on the show network and sends nothing until it takes over.
    void SetBackup(bool backup);
    // The show digest (CRC-32 of the show file's bytes as opened or last saved) that
    // the heartbeat carries and a backup compares.
    void SetShowDigest(std::uint32_t digest);
    // The operator's takeover button: a backup that hears no primary becomes the
    // primary; false when it does nothing (a primary, or one that is still heard).
    bool TakeOver();
    // A feedback message of another machine (from: its address, host byte order), as
    // the show network brings it. Public for tests, which play a primary.
    void Hear(const FeedbackMessage& message, std::uint32_t from);

    // Starts the thread and takes the remote control port's and the MIDI input's
    // commands. False when the thread cannot be had.
    bool Start();
    // Ends any chain, gives the commands back and ends the thread; no GO fires after it.
    // Runs once.
    void Shutdown();
    bool running() const { return thread_.joinable(); }
    // The priority the engine's thread runs at; 0 when it runs at normal priority.
    int realTimePriority() const { return priority_.load(); }

    // GO on the selected cue. A GO on the cue a chain waits for fires it at once and the
    // chain goes on from it; a GO on any other cue ends the chain and, with AutoCue on,
    // starts a new one from the cue it fired. The GO guard refuses a GO too soon after
    // the last one.
    GoResult Go(Source source);
    // GO on the first cue with this number, selected first (remote, MIDI, MSC).
    GoResult GoCue(std::uint32_t number, Source source);
    // The operator (or the remote port) selects a row: the next GO fires it.
    void Select(int row);
    // Ends the chain at once: nothing more fires, the selection stays.
    void Stop();
    // The AutoCue box: counted at each GO. Clearing it stops a waiting chain when the
    // show asks for that.
    void SetAutoCue(bool on);
    // The feedback destinations changed (the OSC sockets opened): the feedback port hears
    // the selection again, even though it has not moved since it was last told.
    void ResendSelection();

    View view() const;
    int selectedRow() const;
    bool IsWaiting() const;
    std::uint64_t guardRefusals() const { return guardRefusals_.load(); }

    // A change of the show made by the window, inside the lock. The engine follows the
    // change at once (the chain waits for the cue that follows the last one it fired)
    // and looks at the clock again when the edit ends.
    class ShowEdit {
    public:
        explicit ShowEdit(CueEngine& engine);
        ~ShowEdit();
        ShowEdit(const ShowEdit&) = delete;
        ShowEdit& operator=(const ShowEdit&) = delete;

        // A cue went in at row / came out of row.
        void Inserted(int row);
        void Removed(int row);
        // The whole show was replaced (New Show, Open Show): the chain ends, the first
        // row is selected, and the feedback port hears the selection afresh.
        void ShowReplaced();
        // Selects row as the operator's next cue.
        void Select(int row);
        // The edit fires nothing (undo, redo): a chain whose cue is due by now stops in
        // front of it, that cue selected, instead of firing it late when the edit ends.
        void HoldDueCue();

    private:
        CueEngine& engine_;
        std::unique_lock<PiMutex> lock_;
    };

    // Makes the engine look at the clock and the show now (after a cue's time changed,
    // or a test clock moved).
    void Poke();
    // Waits until the engine's thread has dealt with everything asked of it before the
    // call; false after timeout. For tests and benchmarks.
    bool WaitIdle(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));

private:
    struct Chain {
        bool waiting = false;
        int nextRow = -1;  // the cue the chain waits for
        Clock::time_point lastFired{};
    };

    void Run();
    void RaisePriority();
    // Under the lock.
    GoResult GoRow(int row);
    bool RefuseByGuard(Clock::time_point now);
    void FireRow(int row);
    // After the cue at row fired in a chain: selects the cue that follows and waits for
    // it, or ends the chain at a cue with time 0 or past the last cue.
    void PlanAfter(int row);
    void EndChain();
    // Fires the waiting cue when it is due; answers when the engine must look again.
    bool Evaluate(Clock::time_point& wakeAt);
    void SetSelected(int row);
    void PublishSelection();
    void Changed();
    bool OnRemoteCommand(const RemoteCommand& command);
    bool OnMidiInCommand(const MidiInCommand& command);
    // The tracking backup's turn on the engine's thread: heartbeat, takeover repeats and
    // the check for a lost primary; answers when it must look again.
    bool EvaluateTracking(Clock::time_point now, Clock::time_point& wakeAt);
    bool EvaluateChain(Clock::time_point& wakeAt);
    // A backup becomes the primary: from now on it sends, and its mirrored chain goes on.
    void BecomePrimary(Clock::time_point now);
    std::chrono::milliseconds TakeoverTime() const;
    // A backup mirrors what the primary says it does.
    void Mirror(const FeedbackMessage& message, Clock::time_point now);
    bool CarryOut(const RemoteCommand& command, Activity activity);
    void Flash(const FiredKinds& fired);
    void Wake();

    CueTable& table_;
    const ShowHeader& header_;
    const ShowState& state_;
    LiveOutputs& outputs_;
    PiMutex& lock_;
    EngineClock realClock_;
    EngineClock* clock_ = &realClock_;
    std::function<void()> changed_;
    std::function<void(Activity)> activity_;

    // Under lock_.
    int selected_ = -1;
    bool autoCue_ = true;
    Chain chain_;
    Clock::time_point lastGo_{};
    bool anyGo_ = false;
    // The selection the feedback port was last told of: row and cue number.
    int sentRow_ = -2;
    std::uint32_t sentNumber_ = 0;
    // The tracking backup.
    TrackingBackup tracking_;
    std::uint32_t digest_ = 0;
    Clock::time_point nextBeat_{};
    int takeoverSends_ = 0;
    Clock::time_point nextTakeoverSend_{};
    // The row of the cue the followed primary reported fired last, -1 none.
    int mirroredFiredRow_ = -1;

    std::atomic<std::uint64_t> guardRefusals_{0};
    // Set by the chain when its cue is due within kEarlyWake: the thread waits for it
    // on the clock, without the lock, then fires it. Only the engine's thread uses it.
    Clock::time_point spinUntil_{};
    std::atomic<int> priority_{0};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> shutDown_{false};
    int wakeFd_ = -1;
    int timerFd_ = -1;
    std::thread thread_;

    // WaitIdle: pokes asked for and pokes dealt with.
    std::atomic<std::uint64_t> asked_{0};
    std::uint64_t handled_ = 0;
    std::mutex idleMutex_;
    std::condition_variable idle_;
};

}  // namespace kalvero
