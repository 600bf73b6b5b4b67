// The one MIDI output device of the process: lists the devices, opens the chosen one,
// turns MIDI slots into short messages on it, and silences it when it closes.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "show/show_records.h"

namespace kalvero {

inline constexpr char kMidiErrorText[] = "Midi Error";
inline constexpr char kMidiInvalidInterfaceText[] = "Midi Error\nInvalid interface.";

// What a platform offers for MIDI output. The real one sits on RtMidi; tests use
// RecordingMidiBackend.
class MidiBackend {
public:
    virtual ~MidiBackend() = default;
    // Number of output devices; device indices are 0 .. count-1 in a fixed order.
    virtual int DeviceCount() = 0;
    // The product name of a device (at most 31 characters); false when it cannot be read.
    virtual bool DeviceName(int index, std::string& name) = 0;
    virtual bool Open(int index) = 0;
    virtual void Close() = 0;
    // Puts the bytes of one complete message on the open device.
    virtual void SendBytes(const std::uint8_t* bytes, std::size_t length) = 0;
    // Closes every client of a server that has gone away (JACK), with the device open on
    // it; before anything in the process tries to join a server again. True when it
    // closed one.
    virtual bool LeaveGoneServers() { return false; }
    // True when the open device's server (JACK) has run no process cycle since the last
    // call: a server that has stopped, or died before its clients were told. Never
    // asks the server anything, so a server that stands still cannot hold the caller.
    virtual bool ServerStalled() { return false; }
};

// The 32-bit short message word of a slot: status = low bytes of message + channel,
// carry dropped; data1 in bits 8-15, data2 in bits 16-23.
std::uint32_t PackMidiShortMessage(const MidiSlot& slot);

// The bytes a device transmits for a short message word, as MIDI 1.0 counts them for
// its status: 3, 2 or 1. A status that cannot stand as a message of its own (below
// 0x80, a lone 0xF0 System Exclusive start or 0xF7 end), or a message whose data bytes
// include one of 0x80 or more, gives 0: nothing is sent.
std::size_t MidiMessageBytes(std::uint32_t word, std::uint8_t bytes[3]);

// The names of a back-end's devices (of either direction); position i is device index
// i, an empty text where the name cannot be read, each cut to kMidiDeviceNameLength.
template <typename Backend>
std::vector<std::string> ListMidiDeviceNames(Backend& backend);

// The device name that is never accepted as the output, compared without case.
inline constexpr char kMidiRefusedDeviceName[] = "Microsoft GS Wavetable Synth";

// Longest device name kept, as the 32-byte name field of the device list holds it.
inline constexpr std::size_t kMidiDeviceNameLength = 31;

class MidiOutput {
public:
    explicit MidiOutput(std::unique_ptr<MidiBackend> backend);
    ~MidiOutput();

    // Device names; position i is device index i (empty text when unreadable).
    std::vector<std::string> ListDevices();
    bool LeaveGoneServers() { return backend_->LeaveGoneServers(); }
    // See MidiBackend::ServerStalled; false while no device is open.
    bool ServerStalled() { return IsOpen() && backend_->ServerStalled(); }
    // Closes the current device, then opens deviceIndex (-1: none chosen).
    // nullptr on success, else the error text to show.
    const char* Open(int deviceIndex);
    void Close();
    // Whether Close silences the device first (on unless set): a tracking backup shares
    // the MIDI line with the primary and must not cut its notes.
    void SetSilenceOnClose(bool on) { silenceOnClose_ = on; }
    bool IsOpen() const;
    void Send(const MidiSlot& slot);

    // Replaces the back-end (closing the current device first); for tests.
    void SetBackend(std::unique_ptr<MidiBackend> backend);
    MidiBackend& backend();

private:
    void Transmit(std::uint32_t word);

    std::unique_ptr<MidiBackend> backend_;
    bool open_ = false;
    // Notes this program turned on and did not turn off, per channel, so that Close
    // can turn them off again.
    std::array<std::bitset<128>, 16> sounding_{};
    bool silenceOnClose_ = true;
};

// The back-end on RtMidi: the output ports of the ALSA sequencer, then those of JACK.
// A back-end that cannot start contributes no devices and prints nothing.
std::unique_ptr<MidiBackend> MakeRtMidiBackend();

template <typename Backend>
std::vector<std::string> ListMidiDeviceNames(Backend& backend) {
    std::vector<std::string> names;
    const int count = backend.DeviceCount();
    for (int i = 0; i < count; ++i) {
        std::string name;
        if (!backend.DeviceName(i, name)) name.clear();
        if (name.size() > kMidiDeviceNameLength) name.resize(kMidiDeviceNameLength);
        names.push_back(std::move(name));
    }
    return names;
}

}  // namespace kalvero
