// The one owner of what Kalvero opens towards the outside while a show plays: the MIDI
// output device, the MIDI input device, the UDP sockets of the show's OSC port table and
// the remote control port. The window and the setup dialogs ask it to act; the order in which sockets
// close and open lives here and nowhere else.
//
// Two threads use it: the window's (setups, feedback, a pressed GO) and the cue engine's
// (a chain's cues, the commands of the remote port and the MIDI input, which it reads
// here). Every public call takes its lock; a thread holding the show lock may call in,
// but a caller holding this lock never takes the show lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "output/midi_input.h"
#include "output/midi_output.h"
#include "output/osc_command_text.h"
#include "output/osc_output.h"
#include "output/remote_control.h"
#include "show/show_lock.h"
#include "show/show_records.h"

namespace kalvero {

class CueTable;

// Which kinds of output a fired cue handed something to, so that the caller can flash
// the matching activity indicators.
struct FiredKinds {
    bool midi = false;
    bool osc = false;
};

// Sends the cue at index of table: enabled MIDI slots (while the device is open), then
// enabled OSC slots with a port (while a socket is open). No allocation.
FiredKinds FireCue(const CueTable& table, int index, MidiOutput& midi, OscOutput& osc);

class LiveOutputs {
public:
    // The port table, the remote port and the MIDI in settings are read from header.
    // backend, inputBackend: the MIDI back-ends (null for none).
    LiveOutputs(const ShowHeader& header, std::unique_ptr<MidiBackend> backend,
                std::unique_ptr<MidiInputBackend> inputBackend = nullptr);
    ~LiveOutputs();
    LiveOutputs(const LiveOutputs&) = delete;
    LiveOutputs& operator=(const LiveOutputs&) = delete;

    // What is open, to look at; everything that opens or closes goes through the calls
    // below.
    const MidiOutput& midi() const { return midi_; }
    const OscOutput& osc() const { return osc_; }
    const RemoteControl& remote() const { return remote_; }
    const MidiInput& midiIn() const { return midiIn_; }

    // Who carries out the commands that arrive on the remote control port (the cue
    // engine); an empty handler ignores them. Handlers run on the thread that calls
    // ServiceInputs.
    void SetRemoteHandler(RemoteControl::Handler handler);
    // Who carries out the commands that arrive on the MIDI input (the cue engine).
    void SetMidiInHandler(MidiInput::Handler handler);
    // Who hears the state feedback of other machines on the show network (the cue
    // engine, for a tracking backup): each message and its sender's address, host byte
    // order. Runs on the thread that calls ServiceInputs.
    using FollowHandler = std::function<void(const FeedbackMessage&, std::uint32_t from)>;
    void SetFollowHandler(FollowHandler handler);

    // Whether anything leaves: a tracking backup that follows sends no cue datagram, no
    // MIDI and no feedback, with every output open as a primary's, so that taking over
    // costs no setup. On (true) unless set.
    void SetSending(bool on);
    bool sending() const { return sending_.load(); }

    // The descriptors that become readable when an input has something to read: the
    // remote control sockets, the MIDI input's, and one that is signalled whenever the
    // inputs open or close (the set must then be asked for again). Answers how many.
    static constexpr int kMaxInputFds = 5;
    int InputFds(int (&fds)[kMaxInputFds]);
    // Reads a bounded amount of what waits on the inputs and hands it to the handlers.
    // The caller polls InputFds again afterwards; what is left keeps them readable.
    void ServiceInputs();

    // The device names of the MIDI output and of the MIDI input, as listed.
    std::vector<std::string> ListMidiDevices();
    std::vector<std::string> ListMidiInDevices();

    // Closes the open MIDI device, then opens device deviceIndex (-1: none chosen).
    // nullptr on success, else the error text to show.
    const char* OpenMidi(int deviceIndex);
    // Opens the first listed MIDI device whose name (as listed) has the CRC-32 midiOutId.
    enum class Reopened { Opened, NotFound, Failed };
    Reopened OpenMidiById(std::uint32_t midiOutId);
    // The CRC-32 by which a show remembers the listed device name.
    static std::uint32_t MidiDeviceId(const std::string& name);

    // Closes the MIDI input, then opens input device deviceIndex with the header's MIDI
    // in settings; false when it cannot be opened.
    bool OpenMidiIn(int deviceIndex);
    // Opens the first listed MIDI input whose name has the CRC-32 midiInId.
    Reopened OpenMidiInById(std::uint32_t midiInId);
    void CloseMidiIn();
    // The CRC-32 of the listed name of the input that OpenMidiIn opened last; 0 when the
    // input is closed.
    std::uint32_t openMidiInId() const { return openMidiInId_; }

    // What WatchMidi found.
    struct MidiWatch {
        bool changed = false;  // a device was closed as gone, or opened again
        bool lost = false;     // a device that was open is not there now
    };
    // Looks after the MIDI output and input that a JACK server going away (or the
    // device's own port) took with it: closes a device that is no longer listed, and
    // opens it again by its listed name, as reopening with the show would, once it is
    // listed again. Called now and then from a thread other than the cue engine's (the
    // window's timer); the devices are listed without the lock, which is held only to
    // look and to close or open.
    MidiWatch WatchMidi();

    // Closes the MIDI output device.
    void CloseMidi();
    // For tests: other MIDI back-ends (null: none); the device open on the old one closes.
    void SetMidiBackend(std::unique_ptr<MidiBackend> backend);
    void SetMidiInBackend(std::unique_ptr<MidiInputBackend> backend);

    // Opens input device deviceIndex to learn a GO trigger: nothing fires from it, and
    // the first note on, control change or program change goes to learner, as a queued
    // call on the application's thread (never after EndMidiInLearning or another
    // LearnMidiIn). False when the device cannot be opened (the input is closed then).
    bool LearnMidiIn(int deviceIndex, MidiInput::Learner learner);
    // After LearnMidiIn: puts the input back as OpenMidiIn last left it, or closed.
    // Nothing happens when the input was not opened to learn since.
    void EndMidiInLearning();

    // Opens, or opens again, the network side for the adapter at address/mask: the
    // remote port closes, the OSC sockets close and open for the header's port table,
    // then the remote port opens on the header's remote port. False when any step
    // failed; the sockets that failed are closed then, and the remote port is never left
    // listening without the OSC sockets.
    bool OpenNetwork(const std::string& address, const std::string& mask);
    // Opens the OSC sockets of the header's port table for adapter address/mask, and
    // nothing else (no remote port, no listener): for a program that fires a cue and
    // ends. False when they cannot all be opened (none stays open then).
    bool OpenCuePorts(const std::string& address, const std::string& mask);
    // Closes the network side (the remote port first); false when the system reported
    // a failure while closing.
    bool CloseNetwork();
    // True while at least one OSC socket is open.
    bool NetworkOpen() const;

    // The header has been replaced by another show's. The sockets stay as the last
    // setup left them; remote control stays on only when the new show has it on at the
    // same port, so a show that has it off is never fired from the network. The MIDI
    // input takes the new show's settings, or closes when the new show has MIDI in off.
    void ShowReplaced();

    // Sends the cue at index of table on whatever is open; then, with state feedback on
    // and tellFeedback, tells the feedback port which cue fired.
    FiredKinds Fire(const CueTable& table, int index, bool tellFeedback = true);

    // State feedback: OSC 1.0 messages to the show's feedback port on the local host and,
    // while the OSC sockets are open, at the adapter's broadcast address. Nothing leaves
    // while the port is 0. Names are the show's Windows-1252 texts; the file name is
    // bytes as the system gives them, sent as valid UTF-8 whatever they hold.
    bool FeedbackOn() const;
    void SendSelected(std::uint32_t cueNumber, std::string_view name);
    void SendWait(float seconds);
    void SendShow(std::string_view fileName);
    // A tracking backup's messages, to the same destinations (see FeedbackMessage).
    void SendAlive(std::uint32_t digest, std::uint32_t selectedCue, std::uint32_t waitCue, float seconds);
    void SendTakeover(std::uint32_t digest);

    // Where the feedback of other machines is heard: while the OSC sockets are open on
    // an adapter with a broadcast address (not the loopback network) and the show has a
    // feedback port, a socket listens at that broadcast address and port (sharing it
    // with other listeners that allow it). What this machine sends itself is not heard.
    bool Listening() const;
    // The adapter's address, host byte order; 0 while the OSC sockets are closed.
    std::uint32_t ownAddress() const;

    // Closes everything: the MIDI input, the remote port, the OSC sockets, the MIDI
    // output device.
    void CloseAll();

private:
    // Under lock_.
    void CloseMidiInLocked();
    bool OpenMidiInLocked(int deviceIndex);
    Reopened OpenMidiInByIdLocked(std::uint32_t midiInId);
    const char* OpenMidiLocked(int deviceIndex);
    // Before anything lists or opens: clients of a JACK server that has gone are closed.
    // True when one was.
    bool LeaveGoneServersLocked();
    void InputsChanged();
    void OpenListenerLocked();
    void ReadListener();

    mutable PiMutex lock_;
    // Signalled whenever the inputs open or close.
    int changeFd_ = -1;
    std::shared_ptr<std::atomic<std::uint64_t>> learnSerial_;
    const ShowHeader& header_;
    MidiOutput midi_;
    OscOutput osc_;
    RemoteControl remote_;
    MidiInput midiIn_;
    std::uint32_t openMidiInId_ = 0;
    // The CRC-32 of the listed name of the output opened last through this object; 0 when
    // it is closed.
    std::uint32_t openMidiOutId_ = 0;
    // The devices that went away while open, to be opened again when they come back.
    // The MIDI output's server ran no cycle between the last two watches.
    bool midiStalled_ = false;
    std::uint32_t lostMidiOutId_ = 0;
    std::uint32_t lostMidiInId_ = 0;
    bool learnOpen_ = false;
    // Made at the first message, so that a show without feedback opens nothing.
    UdpSocket feedback_;
    UdpSocket listener_;
    FollowHandler followHandler_;
    std::atomic<bool> sending_{true};

    void SendFeedback(const OscMessageForm& form, std::span<const OscArgument> arguments, OscTexts texts);
};

// The MIDI in settings a header holds (all off without an extension block).
MidiInSettings MidiInSettingsOf(const ShowHeader& header);
// Whether a show listens on its MIDI input: the learned trigger or MIDI Show Control is on.
bool MidiInOn(const ShowHeader& header);

// The outputs of the process, on the process-wide show header and the RtMidi back-end.
LiveOutputs& TheLiveOutputs();

}  // namespace kalvero
