// The MIDI back-ends on RtMidi: one RtMidiOut per API, the ALSA sequencer first, then
// JACK; for input, RtMidiIn on the ALSA sequencer, then JACK's MIDI through libjack
// (jack_midi_input.cpp), which hands on each event whole. An API that cannot start is
// left out and tried again at the next listing; a JACK server that goes away takes its
// devices with it.
#include <unistd.h>

#include <RtMidi.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "output/jack_midi_input.h"
#include "output/jack_watch.h"
#include "output/midi_input.h"
#include "output/midi_output.h"

namespace kalvero {

namespace {

constexpr char kClientName[] = "Kalvero";
constexpr char kPortName[] = "Kalvero Output";
constexpr char kInputPortName[] = "Kalvero Input";

// The ALSA sequencer needs its device; without it libasound prints its failure.
bool AlsaSequencerPresent() {
    return ::access("/dev/snd/seq", R_OK | W_OK) == 0;
}

// The ports of one direction (RtMidiOut or RtMidiIn) across the APIs, listed in a
// fixed order, with the watch on the JACK server behind the JACK API.
template <typename Port>
class RtMidiPorts {
public:
    struct Api {
        RtMidi::Api id;
        std::unique_ptr<Port> port;
        // Set by RtMidi's error callback, on the thread that called in (a listing on
        // the window's, a send on the cue engine's).
        std::atomic<bool> failed{false};
    };

    // prepare: called on each newly made port, before it is listed (callbacks, filters).
    // withJack false: the ALSA sequencer only.
    explicit RtMidiPorts(std::function<void(Port&)> prepare, bool withJack = true)
        : prepare_(std::move(prepare)), withJack_(withJack) {}

    int DeviceCount() {
        RetireJackIfGone();
        StartMissingApis();
        int count = 0;
        for (Api& api : apis_) count += static_cast<int>(PortCount(api));
        return count;
    }

    bool DeviceName(int index, std::string& name) {
        Api* api = nullptr;
        unsigned int port = 0;
        if (!Locate(index, api, port)) return false;
        api->failed = false;
        name = api->port->getPortName(port);
        if (api->failed || name.empty()) return false;
        if (name.size() > kMidiDeviceNameLength) name.resize(kMidiDeviceNameLength);
        return true;
    }

    // Opens device index under the port name this program shows; the API it is on.
    Api* Open(int index, const char* portName) {
        Close();
        Api* api = nullptr;
        unsigned int port = 0;
        if (!Locate(index, api, port)) return nullptr;
        api->failed = false;
        api->port->openPort(port, portName);
        if (api->failed || !api->port->isPortOpen()) {
            api->port->closePort();
            return nullptr;
        }
        open_ = api;
        return api;
    }

    void Close() {
        RetireJackIfGone();
        if (open_ == nullptr) return;
        open_->port->closePort();
        open_ = nullptr;
    }

    Api* open() const { return open_; }
    JackWatch& jackWatch() { return jackWatch_; }

    // Once the JACK server has gone, its devices are gone: the API's port is dropped
    // (and with it an open device on it), so the next listing asks for a server afresh.
    bool RetireJackIfGone() {
        if (!jackWatch_.ServerGone()) return false;
        Api& jack = apis_[kJackApi];
        if (open_ == &jack) open_ = nullptr;
        jack.port.reset();
        jackWatch_.Close();
        return true;
    }
    std::chrono::microseconds jackPeriod() const { return jackPeriod_; }

private:
    // RtMidi reports through this instead of printing and throwing.
    static void OnError(RtMidiError::Type type, const std::string&, void* user) {
        if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING) return;
        static_cast<Api*>(user)->failed = true;
    }

    void StartMissingApis() {
        // While a device is open the list must not move under it.
        if (open_ != nullptr) return;
        for (Api& api : apis_) {
            if (api.port) continue;
            if (api.id == RtMidi::LINUX_ALSA && !AlsaSequencerPresent()) continue;
            if (api.id == RtMidi::UNIX_JACK && (!withJack_ || !jackWatch_.Open(jackPeriod_))) continue;
            try {
                api.port = std::make_unique<Port>(api.id, kClientName);
                api.port->setErrorCallback(&RtMidiPorts::OnError, &api);
                prepare_(*api.port);
            } catch (const RtMidiError&) {
                api.port.reset();
            } catch (const std::exception&) {
                api.port.reset();
            }
            if (api.id == RtMidi::UNIX_JACK && !api.port) jackWatch_.Close();
        }
    }

    unsigned int PortCount(Api& api) {
        if (!api.port) return 0;
        api.failed = false;
        const unsigned int count = api.port->getPortCount();
        return api.failed ? 0 : count;
    }

    bool Locate(int index, Api*& api, unsigned int& port) {
        if (index < 0) return false;
        RetireJackIfGone();
        StartMissingApis();
        unsigned int rest = static_cast<unsigned int>(index);
        for (Api& a : apis_) {
            const unsigned int count = PortCount(a);
            if (rest < count) {
                api = &a;
                port = rest;
                return true;
            }
            rest -= count;
        }
        return false;
    }

    static constexpr std::size_t kJackApi = 1;
    std::function<void(Port&)> prepare_;
    bool withJack_;
    // Declared before the ports so that it outlives them: RtMidi's JACK client closes first.
    JackWatch jackWatch_;
    std::array<Api, 2> apis_{Api{RtMidi::LINUX_ALSA, nullptr}, Api{RtMidi::UNIX_JACK, nullptr}};
    Api* open_ = nullptr;
    std::chrono::microseconds jackPeriod_{10000};
};

class RtMidiBackend final : public MidiBackend {
public:
    int DeviceCount() override { return ports_.DeviceCount(); }
    bool DeviceName(int index, std::string& name) override { return ports_.DeviceName(index, name); }

    bool Open(int index) override {
        const auto* api = ports_.Open(index, kPortName);
        if (api == nullptr) return false;
        if (api->id == RtMidi::UNIX_JACK) {
            // The new connection takes effect at the start of a coming process cycle;
            // messages sent before that would leave on the old graph and be lost.
            std::this_thread::sleep_for(std::min(2 * ports_.jackPeriod(), std::chrono::microseconds(100000)) +
                                        std::chrono::milliseconds(1));
        }
        return true;
    }

    void Close() override { ports_.Close(); }
    bool LeaveGoneServers() override { return ports_.RetireJackIfGone(); }
    bool ServerStalled() override {
        const auto* api = ports_.open();
        return api != nullptr && api->id == RtMidi::UNIX_JACK && ports_.jackWatch().Stalled();
    }

    void SendBytes(const std::uint8_t* bytes, std::size_t length) override {
        auto* api = ports_.open();
        if (api == nullptr) return;
        if (api->id == RtMidi::UNIX_JACK && !ports_.jackWatch().RoomFor(length)) return;
        api->port->sendMessage(bytes, length);
    }

private:
    RtMidiPorts<RtMidiOut> ports_{[](RtMidiOut&) {}};
};

// The input side on the ALSA sequencer: RtMidiIn delivers each message on ALSA's input
// thread to the receiver MidiInput gave at Open. (RtMidi's JACK input holds the bytes of
// a system exclusive message until an event ends in F7, and with them every message
// that follows; JACK is read through libjack instead.)
class RtMidiInputBackend final : public MidiInputBackend {
public:
    ~RtMidiInputBackend() override { Close(); }

    int DeviceCount() override { return ports_.DeviceCount(); }
    bool DeviceName(int index, std::string& name) override { return ports_.DeviceName(index, name); }

    bool Open(int index, Receiver receiver, void* user) override {
        Close();
        user_.store(user, std::memory_order_relaxed);
        receiver_.store(receiver, std::memory_order_release);
        if (ports_.Open(index, kInputPortName) != nullptr) return true;
        receiver_.store(nullptr, std::memory_order_release);
        return false;
    }

    void Close() override {
        ports_.Close();
        receiver_.store(nullptr, std::memory_order_release);
    }

private:
    // On the back-end's thread.
    static void OnMessage(double, std::vector<unsigned char>* message, void* user) {
        auto* self = static_cast<RtMidiInputBackend*>(user);
        const Receiver receiver = self->receiver_.load(std::memory_order_acquire);
        if (receiver == nullptr || message == nullptr || message->empty()) return;
        receiver(self->user_.load(std::memory_order_relaxed), message->data(), message->size());
    }

    std::atomic<Receiver> receiver_{nullptr};
    std::atomic<void*> user_{nullptr};
    RtMidiPorts<RtMidiIn> ports_{[this](RtMidiIn& in) {
                                     // System exclusive stays (MIDI Show Control); clock and active sensing
                                     // go.
                                     in.ignoreTypes(false, true, true);
                                     in.setCallback(&RtMidiInputBackend::OnMessage, this);
                                 },
                                 false};
};

// Devices of several back-ends listed one after another, in a fixed order; one of them
// is open at a time.
class ListedMidiInputBackend final : public MidiInputBackend {
public:
    explicit ListedMidiInputBackend(std::array<std::unique_ptr<MidiInputBackend>, 2> parts)
        : parts_(std::move(parts)) {}
    ~ListedMidiInputBackend() override { Close(); }

    int DeviceCount() override {
        int count = 0;
        for (const auto& part : parts_) count += part->DeviceCount();
        return count;
    }

    bool DeviceName(int index, std::string& name) override {
        MidiInputBackend* part = Locate(index);
        return part != nullptr && part->DeviceName(index, name);
    }

    bool Open(int index, Receiver receiver, void* user) override {
        Close();
        MidiInputBackend* part = Locate(index);
        if (part == nullptr || !part->Open(index, receiver, user)) return false;
        open_ = part;
        return true;
    }

    void Close() override {
        if (open_ == nullptr) return;
        open_->Close();
        open_ = nullptr;
    }

    bool LeaveGoneServers() override {
        bool left = false;
        for (const auto& part : parts_) left = part->LeaveGoneServers() || left;
        return left;
    }

private:
    // The back-end that lists device index, with index made its own.
    MidiInputBackend* Locate(int& index) {
        if (index < 0) return nullptr;
        for (const auto& part : parts_) {
            const int count = part->DeviceCount();
            if (index < count) return part.get();
            index -= count;
        }
        return nullptr;
    }

    std::array<std::unique_ptr<MidiInputBackend>, 2> parts_;
    MidiInputBackend* open_ = nullptr;
};

}  // namespace

std::unique_ptr<MidiBackend> MakeRtMidiBackend() {
    return std::make_unique<RtMidiBackend>();
}

std::unique_ptr<MidiInputBackend> MakeMidiInputBackend() {
    return std::make_unique<ListedMidiInputBackend>(std::array<std::unique_ptr<MidiInputBackend>, 2>{
        std::make_unique<RtMidiInputBackend>(), MakeJackMidiInputBackend()});
}

}  // namespace kalvero
