/*
 * Watches a JACK server through a client of its own and paces MIDI output by the server's frame
 * clock. Open reads the rate and buffer size; RoomFor then counts the bytes handed over against a
 * budget, waiting for cycles to pass when it is full. Stalled compares the running frame time with
 * the last cycle's start.
 */
#include "output/jack_watch.h"

#include <jack/jack.h>

#include <thread>

#include "output/jack_clients.h"

namespace kalvero {

namespace {

// The watch's own client on the server; the server's end is noticed by jack_clients.
class LibJackServer final : public JackServerLink {
public:
    ~LibJackServer() override { Leave(); }

    bool Join() override {
        // jack_clients refuses to join while a client of a gone server is open, so the old one
        // goes first.
        Leave();
        client_ = jack_clients::Join("Kalvero watch");
        return client_ != nullptr;
    }

    void Leave() override {
        jack_clients::Leave(client_);
        client_ = nullptr;
    }

    bool Gone() const override { return client_ != nullptr && jack_clients::ServerGone(); }
    std::uint32_t SampleRate() override { return client_ != nullptr ? jack_get_sample_rate(client_) : 0; }
    std::uint32_t BufferSize() override { return client_ != nullptr ? jack_get_buffer_size(client_) : 0; }
    std::uint32_t LastFrameTime() override { return client_ != nullptr ? jack_last_frame_time(client_) : 0; }
    std::uint32_t FrameTime() override { return client_ != nullptr ? jack_frame_time(client_) : 0; }

private:
    jack_client_t* client_ = nullptr;
};

}  // namespace

void JackWatchClock::Sleep(std::chrono::microseconds duration) {
    std::this_thread::sleep_for(duration);
}

// A null server or clock selects the real one. A clock passed in is not owned and must outlive the
// watch.
JackWatch::JackWatch(std::unique_ptr<JackServerLink> server, JackWatchClock* clock)
    : server_(server ? std::move(server) : std::make_unique<LibJackServer>()),
      clock_(clock != nullptr ? clock : &ownClock_) {}

JackWatch::~JackWatch() {
    Close();
}

bool JackWatch::Open(std::chrono::microseconds& period) {
    Close();
    if (!server_->Join()) return false;
    open_ = true;
    const std::uint32_t rate = server_->SampleRate();
    frames_ = server_->BufferSize();
    // 256 frames at 48000 Hz give 5333 microseconds. The LL keeps the product in 64 bits; 8192
    // frames would overflow 32. With rate 0 the caller's period stays as it was.
    if (rate > 0) period = std::chrono::microseconds(1000000LL * frames_ / rate);
    pending_ = 0;
    stalled_ = false;
    return true;
}

void JackWatch::Close() {
    if (!open_) return;
    server_->Leave();
    open_ = false;
}

bool JackWatch::Stalled() {
    if (!open_ || frames_ == 0) return false;
    // Unsigned subtraction stays right when the frame counter wraps: 10 minus 4294967290 is 16.
    const std::uint32_t behind = server_->FrameTime() - server_->LastFrameTime();
    return behind > kStalledCycles * frames_;
}

bool JackWatch::RoomFor(std::size_t length) {
    // With a four-byte int, a three-byte note counts as 7.
    const std::size_t need = length + sizeof(int);  // RtMidi stores a length with each
    JackWatchClock::Clock::time_point deadline{};
    for (;;) {
        if (!open_ || server_->Gone()) return false;
        // The start of the current cycle: two cycles after the first byte still
        // waiting was handed over, RtMidi's callback has run and emptied the buffer.
        const std::uint32_t cycle = server_->LastFrameTime();
        if (stalled_) {
            // After one wait that timed out, calls are refused at once until a new cycle starts,
            // so a stuck server does not cost a full wait per message.
            if (cycle == stalledAt_) return false;
            stalled_ = false;
        }
        if (pending_ > 0 && cycle - pendingSince_ >= 2 * frames_) pending_ = 0;
        if (pending_ == 0) pendingSince_ = cycle;
        if (pending_ + need <= kBudget) {
            pending_ += need;
            return true;
        }
        const auto now = clock_->Now();
        // The zero time point means no deadline yet; it is set on the first pass that finds no
        // room.
        if (deadline == JackWatchClock::Clock::time_point{}) deadline = now + kStallLimit;
        if (now >= deadline) {
            stalled_ = true;
            stalledAt_ = cycle;
            return false;
        }
        clock_->Sleep(std::chrono::milliseconds(1));
    }
}

}  // namespace kalvero
