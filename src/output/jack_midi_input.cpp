/*
 * Offers a JACK server's MIDI output ports as input devices and passes the events of the opened
 * one to a receiver on JACK's process thread. Listing and opening share one client, joined on
 * first need and kept across Close while its server lives. Open registers a port, publishes the
 * receiver, activates the client and then connects it. The atomic receiver is the switch between
 * the threads: null means that a cycle delivers nothing.
 */
#include "output/jack_midi_input.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <string>

#include "output/jack_clients.h"
#include "output/midi_output.h"

namespace kalvero {

namespace {

constexpr char kClientName[] = "Kalvero";
constexpr char kInputPortName[] = "Kalvero Input";

// Bytes that start a timing message (MIDI time code, clock) or active sensing: they ask
// for nothing, and a clock alone would fill the input's ring.
bool Ignored(unsigned char status) {
    // A clock sends 24 messages per quarter note, 48 a second at 120 beats per minute. Start
    // (0xFA) and stop (0xFC) are not in this list and reach the receiver.
    return status == 0xF1 || status == 0xF8 || status == 0xFE;
}

class JackMidiInputBackend final : public MidiInputBackend {
public:
    ~JackMidiInputBackend() override {
        // Close leaves the client open on a living server, so Leave must follow; after a server
        // that has gone it finds null and does nothing.
        Close();
        Leave();
    }

    int DeviceCount() override {
        if (!Join()) return 0;
        int count = 0;
        if (const char** ports = OutputPorts()) {
            while (ports[count] != nullptr) ++count;
            jack_free(ports);
        }
        return count;
    }

    bool DeviceName(int index, std::string& name) override {
        if (!PortName(index, name)) return false;
        // Only the listed name is cut; Open connects by the whole name from PortName.
        if (name.size() > kMidiDeviceNameLength) name.resize(kMidiDeviceNameLength);
        return true;
    }

    bool Open(int index, Receiver receiver, void* user) override {
        Close();
        std::string source;
        if (receiver == nullptr || !PortName(index, source)) return false;
        port_ = jack_port_register(client_, kInputPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        if (port_ == nullptr) return false;
        // The order matters: Process loads the receiver with acquire, so a thread that sees it
        // also sees the user pointer and the port stored before it.
        user_.store(user, std::memory_order_relaxed);
        receiver_.store(receiver, std::memory_order_release);
        // JACK connects ports of active clients only, so this comes before jack_connect. On
        // failure active_ is still false and Close just unregisters the port.
        if (jack_activate(client_) != 0) {
            Close();
            return false;
        }
        active_ = true;
        if (jack_connect(client_, source.c_str(), jack_port_name(port_)) != 0) {
            Close();
            return false;
        }
        return true;
    }

    void Close() override {
        receiver_.store(nullptr, std::memory_order_release);
        if (client_ == nullptr) return;
        // Once deactivated, the process callback has returned and is not called again.
        const bool gone = jack_clients::ServerGone();
        // Deactivate before unregistering, so that Process cannot be using the port as it goes.
        // With the server gone both calls are skipped and closing the client ends everything.
        if (active_ && !gone) jack_deactivate(client_);
        active_ = false;
        if (port_ != nullptr && !gone) jack_port_unregister(client_, port_);
        port_ = nullptr;
        if (gone) Leave();
    }

    // True only for the call that gives up a client; the next one finds client_ null and returns
    // false.
    bool LeaveGoneServers() override {
        if (client_ == nullptr || !jack_clients::ServerGone()) return false;
        receiver_.store(nullptr, std::memory_order_release);
        Leave();
        return true;
    }

private:
    const char** OutputPorts() {
        return jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
    }

    // The whole name of port index, as JACK connects it.
    bool PortName(int index, std::string& name) {
        if (index < 0 || !Join()) return false;
        const char** ports = OutputPorts();
        if (ports == nullptr) return false;
        bool found = false;
        // Walks to the null that ends the array instead of indexing it: index 5 of three ports
        // ends the loop with found still false.
        for (int i = 0; ports[i] != nullptr; ++i) {
            if (i == index) {
                name = ports[i];
                found = !name.empty();
                break;
            }
        }
        jack_free(ports);
        return found;
    }

    // A client on the running server: the one joined before while its server lives.
    bool Join() {
        if (client_ != nullptr && jack_clients::ServerGone()) {
            // Its server went away: the open device went with it.
            receiver_.store(nullptr, std::memory_order_release);
            Leave();
        }
        if (client_ != nullptr) return true;
        client_ = jack_clients::Join(kClientName);
        if (client_ == nullptr) return false;
        // JACK takes a process callback only while the client is inactive, so it is set here, once
        // per client, and stays through later Open and Close calls.
        jack_set_process_callback(client_, &JackMidiInputBackend::Process, this);
        return true;
    }

    void Leave() {
        if (client_ == nullptr) return;
        jack_clients::Leave(client_);
        client_ = nullptr;
        port_ = nullptr;
        active_ = false;
    }

    // On JACK's process thread: every event of the cycle, each one whole, in order.
    static int Process(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<JackMidiInputBackend*>(arg);
        const Receiver receiver = self->receiver_.load(std::memory_order_acquire);
        if (receiver == nullptr || self->port_ == nullptr) return 0;
        void* user = self->user_.load(std::memory_order_relaxed);
        void* buffer = jack_port_get_buffer(self->port_, frames);
        const jack_nframes_t count = jack_midi_get_event_count(buffer);
        for (jack_nframes_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            // The event's bytes lie in JACK's port buffer and hold for this cycle only, so the
            // receiver must copy what it keeps.
            if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0) continue;
            if (Ignored(event.buffer[0])) continue;
            receiver(user, event.buffer, event.size);
        }
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    bool active_ = false;
    std::atomic<Receiver> receiver_{nullptr};
    std::atomic<void*> user_{nullptr};
};

}  // namespace

std::unique_ptr<MidiInputBackend> MakeJackMidiInputBackend() {
    return std::make_unique<JackMidiInputBackend>();
}

}  // namespace kalvero
