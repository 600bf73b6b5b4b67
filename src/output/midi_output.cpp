#include "output/midi_output.h"

#include <strings.h>

namespace kalvero {

namespace {

constexpr std::uint8_t kControlChange = 0xB0;
constexpr std::uint8_t kAllNotesOff = 123;
constexpr std::uint8_t kSustain = 64;

// A back-end with no devices, so that MidiOutput always has one.
class NoMidiBackend final : public MidiBackend {
public:
    int DeviceCount() override { return 0; }
    bool DeviceName(int, std::string&) override { return false; }
    bool Open(int) override { return false; }
    void Close() override {}
    void SendBytes(const std::uint8_t*, std::size_t) override {}
};

// The bytes MIDI 1.0 gives a message with this status, the status included; 0 for a
// status that cannot stand as a message of its own.
std::size_t MessageLength(std::uint8_t status) {
    if (status < 0x80) return 0;  // a data byte: there is no running status to continue
    switch (status & 0xF0) {
        case 0x80:
        case 0x90:
        case 0xA0:
        case 0xB0:
        case 0xE0: return 3;
        case 0xC0:
        case 0xD0: return 2;
        default: break;
    }
    switch (status) {
        case 0xF0:  // System Exclusive start: its body cannot be in a short message
        case 0xF7:  // System Exclusive end without a start
            return 0;
        case 0xF1:  // MIDI Time Code quarter frame
        case 0xF3:  // Song Select
            return 2;
        case 0xF2:  // Song Position Pointer
            return 3;
        default:  // Tune Request, real-time messages and the undefined statuses
            return 1;
    }
}

}  // namespace

std::uint32_t PackMidiShortMessage(const MidiSlot& slot) {
    const std::uint32_t status = ((slot.message & 0xFFu) + (slot.channel & 0xFFu)) & 0xFFu;
    return status | ((slot.data1 & 0xFFu) << 8) | ((slot.data2 & 0xFFu) << 16);
}

std::size_t MidiMessageBytes(std::uint32_t word, std::uint8_t bytes[3]) {
    bytes[0] = word & 0xFFu;
    bytes[1] = (word >> 8) & 0xFFu;
    bytes[2] = (word >> 16) & 0xFFu;
    const std::size_t length = MessageLength(bytes[0]);
    // A data byte of 0x80 or more would be read on the wire as a new status (a damaged
    // or foreign file can hold one): such a message is not sent at all.
    for (std::size_t i = 1; i < length; ++i) {
        if (bytes[i] >= 0x80) return 0;
    }
    return length;
}

MidiOutput::MidiOutput(std::unique_ptr<MidiBackend> backend)
    : backend_(backend ? std::move(backend) : std::make_unique<NoMidiBackend>()) {}

MidiOutput::~MidiOutput() {
    Close();
}

std::vector<std::string> MidiOutput::ListDevices() {
    return ListMidiDeviceNames(*backend_);
}

const char* MidiOutput::Open(int deviceIndex) {
    Close();
    if (deviceIndex < 0) return kMidiErrorText;
    std::string name;
    if (!backend_->DeviceName(deviceIndex, name)) return kMidiErrorText;
    if (name.size() > kMidiDeviceNameLength) name.resize(kMidiDeviceNameLength);
    if (::strcasecmp(name.c_str(), kMidiRefusedDeviceName) == 0) return kMidiInvalidInterfaceText;
    if (!backend_->Open(deviceIndex)) return kMidiErrorText;
    open_ = true;
    return nullptr;
}

void MidiOutput::Close() {
    if (!open_) return;
    // Silence the device: turn off what this program turned on, then All Notes Off
    // and Sustain off on every channel.
    for (int channel = 0; channel < 16 && silenceOnClose_; ++channel) {
        if (sounding_[channel].none()) continue;
        for (int note = 0; note < 128; ++note) {
            if (!sounding_[channel].test(note)) continue;
            const std::uint8_t off[3] = {static_cast<std::uint8_t>(0x80 | channel),
                                         static_cast<std::uint8_t>(note), 0};
            backend_->SendBytes(off, 3);
        }
        sounding_[channel].reset();
    }
    for (int channel = 0; channel < 16 && silenceOnClose_; ++channel) {
        const auto status = static_cast<std::uint8_t>(kControlChange | channel);
        const std::uint8_t allNotesOff[3] = {status, kAllNotesOff, 0};
        const std::uint8_t sustainOff[3] = {status, kSustain, 0};
        backend_->SendBytes(allNotesOff, 3);
        backend_->SendBytes(sustainOff, 3);
    }
    backend_->Close();
    open_ = false;
}

bool MidiOutput::IsOpen() const {
    return open_;
}

void MidiOutput::Send(const MidiSlot& slot) {
    if (!open_) return;
    Transmit(PackMidiShortMessage(slot));
}

void MidiOutput::Transmit(std::uint32_t word) {
    std::uint8_t bytes[3];
    const std::size_t length = MidiMessageBytes(word, bytes);
    if (length == 0) return;
    backend_->SendBytes(bytes, length);

    const int kind = bytes[0] & 0xF0;
    const int channel = bytes[0] & 0x0F;
    if (kind == 0x90 && bytes[2] != 0) {
        sounding_[channel].set(bytes[1]);
    } else if (kind == 0x80 || kind == 0x90) {
        sounding_[channel].reset(bytes[1]);
    }
}

void MidiOutput::SetBackend(std::unique_ptr<MidiBackend> backend) {
    Close();
    backend_ = backend ? std::move(backend) : std::make_unique<NoMidiBackend>();
}

MidiBackend& MidiOutput::backend() {
    return *backend_;
}

}  // namespace kalvero
