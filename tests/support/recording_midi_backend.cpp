/*
 * Keeps one list of events in call order, which Open, Close and SendBytes append to and the
 * readers copy out under the same mutex. Open sets the open device and later messages are stamped
 * with it, until Close puts it back to -1. The device list is fixed at construction, so
 * DeviceCount and DeviceName read it without the lock.
 */
#include "recording_midi_backend.h"

#include <algorithm>

namespace kalvero {

RecordingMidiBackend::RecordingMidiBackend(std::vector<Device> devices, std::size_t reserve)
    : devices_(std::move(devices)) {
    events_.reserve(reserve);
}

int RecordingMidiBackend::DeviceCount() {
    return static_cast<int>(devices_.size());
}

bool RecordingMidiBackend::DeviceName(int index, std::string& name) {
    if (index < 0 || index >= DeviceCount() || !devices_[index].readable) return false;
    name = devices_[index].name;
    return true;
}

bool RecordingMidiBackend::Open(int index) {
    std::lock_guard<std::mutex> lock(mutex_);
    // DeviceCount takes no lock, so it can be called here with the non-recursive mutex held.
    if (index < 0 || index >= DeviceCount() || devices_[index].refusesOpen) return false;
    openDevice_ = index;
    events_.push_back(Event{EventKind::Open, index, 0, {}});
    return true;
}

void RecordingMidiBackend::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded before the reset, so the event names the device being closed, or -1 when none was
    // open.
    events_.push_back(Event{EventKind::Close, openDevice_, 0, {}});
    openDevice_ = -1;
}

void RecordingMidiBackend::SendBytes(const std::uint8_t* bytes, std::size_t length) {
    // The length saturates at 255 instead of wrapping: 300 bytes are recorded as 255, not 44.
    Event event{EventKind::Send, -1, static_cast<std::uint8_t>(std::min<std::size_t>(length, 255)), {}};
    std::copy_n(bytes, std::min<std::size_t>(length, sizeof event.bytes), event.bytes);
    std::lock_guard<std::mutex> lock(mutex_);
    event.device = openDevice_;
    events_.push_back(event);
}

std::vector<RecordingMidiBackend::Event> RecordingMidiBackend::events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

std::size_t RecordingMidiBackend::eventCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_.size();
}

int RecordingMidiBackend::openDevice() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return openDevice_;
}

void RecordingMidiBackend::ClearEvents() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
}

std::vector<std::vector<std::uint8_t>> RecordingMidiBackend::Messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::vector<std::uint8_t>> messages;
    for (const Event& e : events_) {
        if (e.kind != EventKind::Send) continue;
        messages.emplace_back(e.bytes, e.bytes + std::min<std::size_t>(e.length, sizeof e.bytes));
    }
    return messages;
}

}  // namespace kalvero
