/*
 * Stands in for MIDI input devices: Open stores a receiver, Deliver calls it on the caller's own
 * thread, and the device index, -1 while closed, decides whether bytes get through.
 */
#include "scripted_midi_input_backend.h"

#include <utility>

namespace kalvero {

ScriptedMidiInputBackend::ScriptedMidiInputBackend(std::vector<Device> devices)
    : devices_(std::move(devices)) {}

int ScriptedMidiInputBackend::DeviceCount() {
    return static_cast<int>(devices_.size());
}

bool ScriptedMidiInputBackend::DeviceName(int index, std::string& name) {
    if (index < 0 || index >= DeviceCount()) return false;
    name = devices_[index].name;
    return true;
}

bool ScriptedMidiInputBackend::Open(int index, Receiver receiver, void* user) {
    // Closing first means that even a refused open ends the previous one and counts its close.
    Close();
    if (index < 0 || index >= DeviceCount() || devices_[index].refusesOpen) return false;
    receiver_ = receiver;
    user_ = user;
    ++openCount_;
    // Stored last, so that a thread that sees the index in Deliver also sees the receiver and user
    // set above.
    openDevice_ = index;
    return true;
}

void ScriptedMidiInputBackend::Close() {
    if (openDevice_ < 0) return;
    openDevice_ = -1;
    ++closeCount_;
}

bool ScriptedMidiInputBackend::Deliver(const std::vector<std::uint8_t>& bytes) {
    return Deliver(bytes.data(), bytes.size());
}

bool ScriptedMidiInputBackend::Deliver(const std::uint8_t* bytes, std::size_t size) {
    if (openDevice_ < 0) return false;
    receiver_(user_, bytes, size);
    return true;
}

}  // namespace kalvero
