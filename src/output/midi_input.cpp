#include "output/midi_input.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "output/midi_output.h"

namespace kalvero {

namespace {

// A back-end with no devices, so that MidiInput always has one.
class NoMidiInputBackend final : public MidiInputBackend {
public:
    int DeviceCount() override { return 0; }
    bool DeviceName(int, std::string&) override { return false; }
    bool Open(int, Receiver, void*) override { return false; }
    void Close() override {}
};

// Collects what the bytes of one slot ask for, so that the parser has finished with
// them before any handler runs.
class CollectingSink final : public MidiInSink {
public:
    void OnCommand(const MidiInCommand& command) override {
        if (count < commands.size()) commands[count++] = command;
    }
    void OnIgnored() override { ++ignored; }
    void OnLearnable(const MidiInTrigger& trigger) override {
        if (!learned) learned = trigger;
    }

    // A slot of n bytes holds at most n complete messages.
    std::array<MidiInCommand, MidiInput::kSlotBytes> commands{};
    std::size_t count = 0;
    std::uint64_t ignored = 0;
    // The first learnable message; the slot's others are not counted.
    std::optional<MidiInTrigger> learned;
};

}  // namespace

MidiInput::MidiInput(std::unique_ptr<MidiInputBackend> backend)
    : backend_(backend ? std::move(backend) : std::make_unique<NoMidiInputBackend>()),
      eventFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

MidiInput::~MidiInput() {
    Close();
    if (eventFd_ >= 0) ::close(eventFd_);
}

void MidiInput::SetHandler(Handler handler) {
    handler_ = std::move(handler);
}

void MidiInput::SetSettings(const MidiInSettings& settings) {
    parser_.SetSettings(settings);
}

void MidiInput::Learn(Learner learner) {
    learner_ = std::move(learner);
    parser_.SetLearning(static_cast<bool>(learner_));
}

void MidiInput::Learned(const MidiInTrigger& trigger) {
    if (!learner_) return;
    Learner learner = std::move(learner_);
    Learn(nullptr);
    learner(trigger);
}

std::vector<std::string> MidiInput::ListDevices() {
    return ListMidiDeviceNames(*backend_);
}

bool MidiInput::Open(int deviceIndex) {
    Close();
    if (deviceIndex < 0 || eventFd_ < 0) return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        accepting_ = true;
    }
    if (!backend_->Open(deviceIndex, &MidiInput::Receive, this)) {
        Close();
        return false;
    }
    open_ = true;
    return true;
}

void MidiInput::Close() {
    Learn(nullptr);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        accepting_ = false;
    }
    backend_->Close();
    std::lock_guard<std::mutex> lock(mutex_);
    head_ = 0;
    used_ = 0;
    if (eventFd_ >= 0) ClearWake();
    parser_.Reset();
    open_ = false;
}

void MidiInput::SetBackend(std::unique_ptr<MidiInputBackend> backend) {
    Close();
    backend_ = backend ? std::move(backend) : std::make_unique<NoMidiInputBackend>();
}

void MidiInput::Receive(void* user, const std::uint8_t* bytes, std::size_t size) {
    static_cast<MidiInput*>(user)->Push(bytes, size);
}

void MidiInput::Push(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return;
    const std::size_t needed = (size + kSlotBytes - 1) / kSlotBytes;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!accepting_) return;
    if (needed > kSlots - used_) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // A long message goes in as consecutive pieces, which the parser reads as one.
    for (std::size_t offset = 0; offset < size; offset += kSlotBytes) {
        Slot& slot = ring_[(head_ + used_) % kSlots];
        slot.size = static_cast<std::uint8_t>(std::min(kSlotBytes, size - offset));
        std::memcpy(slot.bytes, bytes + offset, slot.size);
        ++used_;
    }
    // The eventfd stays readable while the ring holds messages, so that the reader comes
    // back for what one call left; one write per wake-up.
    if (!wakePending_) {
        wakePending_ = true;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(eventFd_, &one, sizeof one);
    }
}

bool MidiInput::Pop(Slot& slot) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (used_ == 0) {
        ClearWake();
        return false;
    }
    slot = ring_[head_];
    head_ = (head_ + 1) % kSlots;
    --used_;
    return true;
}

void MidiInput::ClearWake() {
    if (!wakePending_) return;
    wakePending_ = false;
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(eventFd_, &count, sizeof count);
}

void MidiInput::ReadMessages() {
    if (!open_) return;
    // The rest waits for the next call: the eventfd stays readable.
    for (int n = 0; n < kMidiInMessagesPerWakeUp; ++n) {
        Slot slot;
        if (!Pop(slot)) return;
        CollectingSink sink;
        parser_.Feed(slot.bytes, slot.size, sink);
        ignored_ += sink.ignored;
        if (sink.learned) Learned(*sink.learned);
        for (std::size_t i = 0; i < sink.count && open_; ++i) Act(sink.commands[i]);
        // A handler closed the input: what was read belongs to the old device.
        if (!open_) return;
    }
}

void MidiInput::Act(const MidiInCommand& command) {
    if (handler_ && handler_(command)) {
        ++accepted_;
    } else {
        ++ignored_;
    }
}

}  // namespace kalvero
