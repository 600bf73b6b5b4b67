// The one MIDI input device of the process: lists the devices, opens the chosen one and
// turns what arrives into GO, GO with a cue and STOP for the cue engine. The back-end
// delivers messages on a thread of its own; they wait in a fixed ring here, wake the
// reader through an eventfd and are read by ReadMessages on the reader's thread (the
// cue engine's), a bounded number per call.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "output/midi_in_parser.h"

namespace kalvero {

// What a platform offers for MIDI input. The real one sits on RtMidi and libjack;
// tests use ScriptedMidiInputBackend.
class MidiInputBackend {
public:
    // Receives the bytes of one message as the device gave it, at once (a broken one
    // too; the parser reads the calls as one stream); called on the back-end's own
    // thread, from Open until Close returns.
    using Receiver = void (*)(void* user, const std::uint8_t* bytes, std::size_t size);

    virtual ~MidiInputBackend() = default;
    // Number of input devices; device indices are 0 .. count-1 in a fixed order.
    virtual int DeviceCount() = 0;
    // The name of a device (at most 31 characters); false when it cannot be read.
    virtual bool DeviceName(int index, std::string& name) = 0;
    // Closes the open device, then opens device index, delivering to receiver.
    virtual bool Open(int index, Receiver receiver, void* user) = 0;
    // After it returns, receiver is not called again.
    virtual void Close() = 0;
    // Closes every client of a server that has gone away (JACK), with the device open on
    // it; before anything in the process tries to join a server again. True when it
    // closed one.
    virtual bool LeaveGoneServers() { return false; }
};

// Messages read by one ReadMessages call. The reader then looks at its other inputs and
// its timer again, so a flood cannot hold up a chain's cue.
inline constexpr int kMidiInMessagesPerWakeUp = 64;

class MidiInput {
public:
    // Carries out a command; answers false when it does not apply (no such cue, a GO
    // the guard refused): the message then counts as ignored.
    using Handler = std::function<bool(const MidiInCommand&)>;

    // Bytes of one ring slot; a longer message takes consecutive slots.
    static constexpr std::size_t kSlotBytes = 32;
    // Slots of the ring; what does not fit is dropped whole.
    static constexpr std::size_t kSlots = 1024;

    explicit MidiInput(std::unique_ptr<MidiInputBackend> backend);
    ~MidiInput();
    MidiInput(const MidiInput&) = delete;
    MidiInput& operator=(const MidiInput&) = delete;

    // Receives the message learned.
    using Learner = std::function<void(const MidiInTrigger&)>;

    void SetHandler(Handler handler);
    void SetSettings(const MidiInSettings& settings);
    // Learning: nothing is acted on, and the first note on, control change or program
    // change that arrives goes to learner; learning ends before learner runs. An empty
    // learner ends learning; so do Open and Close.
    void Learn(Learner learner);
    const MidiInSettings& settings() const { return parser_.settings(); }

    // Device names; position i is device index i (empty text when unreadable).
    std::vector<std::string> ListDevices();
    // Closes the current device, then opens deviceIndex; false when it cannot be opened.
    bool Open(int deviceIndex);
    // Closes the device and forgets what it sent and nobody read yet.
    void Close();
    bool IsOpen() const { return open_; }

    // Readable while messages wait in the ring; -1 when it could not be made.
    int wakeFd() const { return eventFd_; }
    // Parses and acts on up to kMidiInMessagesPerWakeUp waiting messages; the handler
    // and the learner run on the calling thread. Not from inside the handler.
    void ReadMessages();

    // Messages acted on, messages that asked for nothing (or were refused), and
    // messages dropped because the ring was full, since this object was made.
    std::uint64_t acceptedCount() const { return accepted_.load(std::memory_order_relaxed); }
    std::uint64_t ignoredCount() const { return ignored_.load(std::memory_order_relaxed); }
    std::uint64_t droppedCount() const { return dropped_.load(std::memory_order_relaxed); }

    // Replaces the back-end (closing the current device first); for tests.
    void SetBackend(std::unique_ptr<MidiInputBackend> backend);
    MidiInputBackend& backend() { return *backend_; }

private:
    struct Slot {
        std::uint8_t size;
        std::uint8_t bytes[kSlotBytes];
    };

    static void Receive(void* user, const std::uint8_t* bytes, std::size_t size);
    void Push(const std::uint8_t* bytes, std::size_t size);
    bool Pop(Slot& slot);
    // Under mutex_: the eventfd is no longer readable.
    void ClearWake();
    void Act(const MidiInCommand& command);
    void Learned(const MidiInTrigger& trigger);

    std::unique_ptr<MidiInputBackend> backend_;
    Handler handler_;
    Learner learner_;
    MidiInParser parser_;
    bool open_ = false;

    // Shared with the back-end's thread, under mutex_.
    std::mutex mutex_;
    std::array<Slot, kSlots> ring_{};
    std::size_t head_ = 0;  // next slot to read
    std::size_t used_ = 0;
    bool accepting_ = false;
    bool wakePending_ = false;
    std::atomic<std::uint64_t> dropped_{0};

    int eventFd_ = -1;
    std::atomic<std::uint64_t> accepted_{0};
    std::atomic<std::uint64_t> ignored_{0};
};

// The system's MIDI inputs: the input ports of the ALSA sequencer through RtMidi (when
// its device is there), then JACK's MIDI output ports through libjack (when a server
// runs), each JACK event handed on whole. A back-end that cannot start contributes no
// devices and prints nothing.
std::unique_ptr<MidiInputBackend> MakeMidiInputBackend();

}  // namespace kalvero
