// A MIDI input back-end with scripted devices: records every open and close, and
// delivers the bytes a test gives it as the device's thread would (from any thread).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "output/midi_input.h"

namespace kalvero {

class ScriptedMidiInputBackend final : public MidiInputBackend {
public:
    struct Device {
        std::string name;
        bool refusesOpen = false;  // true: opening it fails
    };

    explicit ScriptedMidiInputBackend(std::vector<Device> devices = {});

    int DeviceCount() override;
    bool DeviceName(int index, std::string& name) override;
    bool Open(int index, Receiver receiver, void* user) override;
    void Close() override;

    // Hands bytes to the receiver as one message; false while no device is open.
    bool Deliver(const std::vector<std::uint8_t>& bytes);
    bool Deliver(const std::uint8_t* bytes, std::size_t size);

    int openDevice() const { return openDevice_.load(); }
    int openCount() const { return openCount_; }
    int closeCount() const { return closeCount_; }

private:
    std::vector<Device> devices_;
    std::atomic<int> openDevice_{-1};
    Receiver receiver_ = nullptr;
    void* user_ = nullptr;
    int openCount_ = 0;
    int closeCount_ = 0;
};

}  // namespace kalvero
