// The watch on the JACK server that RtMidi's JACK output talks to: it notices a server
// that went away or stands still, and keeps messages from waiting inside RtMidi.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kalvero {

// What the watch asks of a JACK server. The real one is a client of its own on the
// server (libjack); tests put a scripted server in its place.
class JackServerLink {
public:
    virtual ~JackServerLink() = default;
    // Joins the server if one runs, without starting one; false otherwise.
    virtual bool Join() = 0;
    // Leaves the server (also one that has gone).
    virtual void Leave() = 0;
    // True once the server has shut down since Join; may be set from another thread.
    virtual bool Gone() const = 0;
    virtual std::uint32_t SampleRate() = 0;
    virtual std::uint32_t BufferSize() = 0;
    // The frame at which the current process cycle started.
    virtual std::uint32_t LastFrameTime() = 0;
    // The frame the server's clock says it is now, read from shared memory and the system
    // clock: it goes on when the server stands still.
    virtual std::uint32_t FrameTime() = 0;
};

// Where the watch's time comes from and how it waits; tests use a clock of their own.
class JackWatchClock {
public:
    using Clock = std::chrono::steady_clock;
    virtual ~JackWatchClock() = default;
    virtual Clock::time_point Now() { return Clock::now(); }
    virtual void Sleep(std::chrono::microseconds duration);
};

// RtMidi keeps each JACK message in a ring buffer of 16 KiB that its process callback
// empties once per cycle; a message that does not fit waits for room there, for ever
// once the server is gone and nobody empties the buffer. RtMidi's own client is not told
// when the server goes; the watch is. RtMidi is handed no more than kBudget bytes before
// its callback has run again, so that no message ever waits inside RtMidi, and a
// message that finds no room waits here, on the thread that sends, for at most kStallLimit.
class JackWatch {
public:
    static constexpr std::size_t kBudget = 4096;
    // The longest a send waits for a server that stands still. Sends happen on the
    // thread that fires (the cue engine's, or the window's for a GO), which must never be
    // held longer than this.
    static constexpr std::chrono::milliseconds kStallLimit{50};

    // server: null for the real one on libjack; clock: null for the real one, otherwise
    // it must outlive the watch.
    explicit JackWatch(std::unique_ptr<JackServerLink> server = nullptr, JackWatchClock* clock = nullptr);
    ~JackWatch();
    JackWatch(const JackWatch&) = delete;
    JackWatch& operator=(const JackWatch&) = delete;

    // Joins the server if one runs; false otherwise. period is set to the length of
    // one process cycle.
    bool Open(std::chrono::microseconds& period);
    // Every client of a server that has gone must be closed before this process tries
    // to join a server again: libjack crashes closing such a client after a failed
    // attempt.
    void Close();
    bool IsOpen() const { return open_; }
    bool ServerGone() const { return open_ && server_->Gone(); }
    // True when the server's last process cycle began more than kStalledCycles cycles
    // ago by its own clock: it stands still (stopped, or dead before libjack says so).
    // Reads shared memory and the system clock only, never asks the server.
    bool Stalled();
    static constexpr std::uint32_t kStalledCycles = 4;

    // Whether RtMidi may take a message of length bytes now. Beyond the budget this
    // waits for the next cycles; it answers false (the message is not sent) when the
    // server has gone or stands still. Once a wait has run out, every further message
    // is refused at once until the server's cycle moves again.
    bool RoomFor(std::size_t length);

private:
    std::unique_ptr<JackServerLink> server_;
    JackWatchClock ownClock_;
    JackWatchClock* clock_;
    bool open_ = false;
    std::uint32_t frames_ = 0;
    // Bytes handed to RtMidi since the cycle that started at frame pendingSince_.
    std::size_t pending_ = 0;
    std::uint32_t pendingSince_ = 0;
    // The cycle at which the server was found standing still, while it still does.
    bool stalled_ = false;
    std::uint32_t stalledAt_ = 0;
};

}  // namespace kalvero
