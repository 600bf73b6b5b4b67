// A MIDI back-end with scripted devices that records every open, close and message,
// for tests and benchmarks. The cue engine sends from its own thread while a test reads
// the record: every access takes the record's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "output/midi_output.h"

namespace kalvero {

class RecordingMidiBackend final : public MidiBackend {
public:
    struct Device {
        std::string name;
        bool readable = true;      // false: its name cannot be read
        bool refusesOpen = false;  // true: opening it fails
    };

    enum class EventKind : std::uint8_t { Open, Close, Send };

    // Trivially destructible, so that clearing the record costs nothing.
    struct Event {
        EventKind kind;
        int device;           // the device opened, or the one open at the time
        std::uint8_t length;  // bytes of a message (at most 3 are kept)
        std::uint8_t bytes[3];
    };

    explicit RecordingMidiBackend(std::vector<Device> devices = {}, std::size_t reserve = 4096);

    int DeviceCount() override;
    bool DeviceName(int index, std::string& name) override;
    bool Open(int index) override;
    void Close() override;
    void SendBytes(const std::uint8_t* bytes, std::size_t length) override;

    // A copy of the record.
    std::vector<Event> events() const;
    std::size_t eventCount() const;
    // The bytes of every message sent, in order.
    std::vector<std::vector<std::uint8_t>> Messages() const;
    int openDevice() const;
    void ClearEvents();

private:
    mutable std::mutex mutex_;
    std::vector<Device> devices_;
    std::vector<Event> events_;
    int openDevice_ = -1;
};

}  // namespace kalvero
