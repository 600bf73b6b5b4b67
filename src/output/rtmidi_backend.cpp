// The MIDI back-ends on RtMidi: one RtMidiOut (or RtMidiIn) per API, the ALSA sequencer
// first, then JACK. An API that cannot start is left out and tried again at the next
// listing; a JACK server that goes away takes its devices with it.
#include <unistd.h>

#include <RtMidi.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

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

class RtMidiBackend final : public MidiBackend {
public:
    int DeviceCount() override {
        RetireJackIfGone();
        StartMissingApis();
        int count = 0;
        for (Api& api : apis_) count += PortCount(api);
        return count;
    }

    bool DeviceName(int index, std::string& name) override {
        Api* api = nullptr;
        unsigned int port = 0;
        if (!Locate(index, api, port)) return false;
        api->failed = false;
        name = api->out->getPortName(port);
        if (api->failed || name.empty()) return false;
        if (name.size() > kMidiDeviceNameLength) name.resize(kMidiDeviceNameLength);
        return true;
    }

    bool Open(int index) override {
        Close();
        RetireJackIfGone();
        Api* api = nullptr;
        unsigned int port = 0;
        if (!Locate(index, api, port)) return false;
        api->failed = false;
        api->out->openPort(port, kPortName);
        if (api->failed || !api->out->isPortOpen()) {
            api->out->closePort();
            return false;
        }
        open_ = api;
        if (api->id == RtMidi::UNIX_JACK) {
            // The new connection takes effect at the start of a coming process cycle;
            // messages sent before that would leave on the old graph and be lost.
            std::this_thread::sleep_for(std::min(2 * jackPeriod_, std::chrono::microseconds(100000)) +
                                        std::chrono::milliseconds(1));
        }
        return true;
    }

    void Close() override {
        RetireJackIfGone();
        if (open_ == nullptr) return;
        open_->out->closePort();
        open_ = nullptr;
    }

    void SendBytes(const std::uint8_t* bytes, std::size_t length) override {
        if (open_ == nullptr) return;
        if (open_->id == RtMidi::UNIX_JACK && !jackWatch_.RoomFor(length)) return;
        open_->out->sendMessage(bytes, length);
    }

private:
    struct Api {
        RtMidi::Api id;
        std::unique_ptr<RtMidiOut> out;
        bool failed = false;
    };

    // RtMidi reports through this instead of printing and throwing.
    static void OnError(RtMidiError::Type type, const std::string&, void* user) {
        if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING) return;
        static_cast<Api*>(user)->failed = true;
    }

    // Once the JACK server has gone, its devices are gone: the output is dropped (and
    // with it an open device on it), so the next listing asks for a server afresh.
    void RetireJackIfGone() {
        if (!jackWatch_.ServerGone()) return;
        Api& jack = apis_[kJackApi];
        if (open_ == &jack) open_ = nullptr;
        jack.out.reset();
        jackWatch_.Close();
    }

    void StartMissingApis() {
        // While a device is open the list must not move under it.
        if (open_ != nullptr) return;
        for (Api& api : apis_) {
            if (api.out) continue;
            if (api.id == RtMidi::LINUX_ALSA && !AlsaSequencerPresent()) continue;
            if (api.id == RtMidi::UNIX_JACK && !jackWatch_.Open(jackPeriod_)) continue;
            try {
                api.out = std::make_unique<RtMidiOut>(api.id, kClientName);
                api.out->setErrorCallback(&RtMidiBackend::OnError, &api);
            } catch (const RtMidiError&) {
                api.out.reset();
            } catch (const std::exception&) {
                api.out.reset();
            }
            if (api.id == RtMidi::UNIX_JACK && !api.out) jackWatch_.Close();
        }
    }

    unsigned int PortCount(Api& api) {
        if (!api.out) return 0;
        api.failed = false;
        const unsigned int count = api.out->getPortCount();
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
    // Declared first so that it outlives the outputs: RtMidi's JACK client closes first.
    JackWatch jackWatch_;
    std::array<Api, 2> apis_{Api{RtMidi::LINUX_ALSA, nullptr}, Api{RtMidi::UNIX_JACK, nullptr}};
    Api* open_ = nullptr;
    std::chrono::microseconds jackPeriod_{10000};
};

// The input side: RtMidiIn delivers each message on its own thread (ALSA's input thread,
// JACK's process thread) to the receiver MidiInput gave at Open.
class RtMidiInputBackend final : public MidiInputBackend {
public:
    ~RtMidiInputBackend() override { Close(); }

    int DeviceCount() override {
        RetireJackIfGone();
        StartMissingApis();
        int count = 0;
        for (Api& api : apis_) count += PortCount(api);
        return count;
    }

    bool DeviceName(int index, std::string& name) override {
        Api* api = nullptr;
        unsigned int port = 0;
        if (!Locate(index, api, port)) return false;
        api->failed = false;
        name = api->in->getPortName(port);
        if (api->failed || name.empty()) return false;
        if (name.size() > kMidiDeviceNameLength) name.resize(kMidiDeviceNameLength);
        return true;
    }

    bool Open(int index, Receiver receiver, void* user) override {
        Close();
        Api* api = nullptr;
        unsigned int port = 0;
        if (!Locate(index, api, port)) return false;
        user_.store(user, std::memory_order_relaxed);
        receiver_.store(receiver, std::memory_order_release);
        api->failed = false;
        api->in->openPort(port, kInputPortName);
        if (api->failed || !api->in->isPortOpen()) {
            api->in->closePort();
            receiver_.store(nullptr, std::memory_order_release);
            return false;
        }
        open_ = api;
        return true;
    }

    void Close() override {
        RetireJackIfGone();
        if (open_ != nullptr) {
            open_->in->closePort();
            open_ = nullptr;
        }
        receiver_.store(nullptr, std::memory_order_release);
    }

private:
    struct Api {
        RtMidi::Api id;
        std::unique_ptr<RtMidiIn> in;
        bool failed = false;
    };

    static void OnError(RtMidiError::Type type, const std::string&, void* user) {
        if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING) return;
        static_cast<Api*>(user)->failed = true;
    }

    // On the back-end's thread.
    static void OnMessage(double, std::vector<unsigned char>* message, void* user) {
        auto* self = static_cast<RtMidiInputBackend*>(user);
        const Receiver receiver = self->receiver_.load(std::memory_order_acquire);
        if (receiver == nullptr || message == nullptr || message->empty()) return;
        receiver(self->user_.load(std::memory_order_relaxed), message->data(), message->size());
    }

    void RetireJackIfGone() {
        if (!jackWatch_.ServerGone()) return;
        Api& jack = apis_[kJackApi];
        if (open_ == &jack) open_ = nullptr;
        jack.in.reset();
        jackWatch_.Close();
    }

    void StartMissingApis() {
        if (open_ != nullptr) return;
        for (Api& api : apis_) {
            if (api.in) continue;
            if (api.id == RtMidi::LINUX_ALSA && !AlsaSequencerPresent()) continue;
            std::chrono::microseconds period{};
            if (api.id == RtMidi::UNIX_JACK && !jackWatch_.Open(period)) continue;
            try {
                api.in = std::make_unique<RtMidiIn>(api.id, kClientName);
                api.in->setErrorCallback(&RtMidiInputBackend::OnError, &api);
                // System exclusive stays (MIDI Show Control); clock and active sensing go.
                api.in->ignoreTypes(false, true, true);
                api.in->setCallback(&RtMidiInputBackend::OnMessage, this);
            } catch (const RtMidiError&) {
                api.in.reset();
            } catch (const std::exception&) {
                api.in.reset();
            }
            if (api.id == RtMidi::UNIX_JACK && !api.in) jackWatch_.Close();
        }
    }

    unsigned int PortCount(Api& api) {
        if (!api.in) return 0;
        api.failed = false;
        const unsigned int count = api.in->getPortCount();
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
    JackWatch jackWatch_;
    std::array<Api, 2> apis_{Api{RtMidi::LINUX_ALSA, nullptr}, Api{RtMidi::UNIX_JACK, nullptr}};
    Api* open_ = nullptr;
    std::atomic<Receiver> receiver_{nullptr};
    std::atomic<void*> user_{nullptr};
};

}  // namespace

std::unique_ptr<MidiBackend> MakeRtMidiBackend() {
    return std::make_unique<RtMidiBackend>();
}

std::unique_ptr<MidiInputBackend> MakeRtMidiInputBackend() {
    return std::make_unique<RtMidiInputBackend>();
}

}  // namespace kalvero
