#include "output/live_outputs.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <cstring>
#include <mutex>

#include "show/cue_table.h"
#include "show/show_data.h"
#include "show/show_extensions.h"

namespace kalvero {

using Lock = std::lock_guard<PiMutex>;

namespace {

// Sends the enabled MIDI slots of cue (while the device is open), then its enabled OSC
// slots with a port (while a socket is open).
FiredKinds FireRecord(const CueRecord& cue, MidiOutput& midi, OscOutput& osc) {
    FiredKinds fired;
    if (midi.IsOpen()) {
        for (const MidiSlot& slot : cue.midi) {
            if (slot.enabled == 0) continue;
            midi.Send(slot);
            fired.midi = true;
        }
    }

    if (osc.HasSocket()) {
        for (const OscSlot& slot : cue.osc) {
            if (slot.enabled == 0 || slot.port == 0) continue;
            osc.SendSlot(slot);
            fired.osc = true;
        }
    }
    return fired;
}

}  // namespace

FiredKinds FireCue(const CueTable& table, int index, MidiOutput& midi, OscOutput& osc) {
    CueRecord cue;
    if (!table.Get(index, cue)) return {};  // an index outside the table sends nothing
    return FireRecord(cue, midi, osc);
}

LiveOutputs::LiveOutputs(const ShowHeader& header, std::unique_ptr<MidiBackend> backend,
                         std::unique_ptr<MidiInputBackend> inputBackend)
    : changeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      learnSerial_(std::make_shared<std::atomic<std::uint64_t>>(0)),
      header_(header),
      midi_(std::move(backend)),
      osc_(header),
      midiIn_(std::move(inputBackend)) {
    // No socket of the port table is open before a setup opens them.
    osc_.CloseAllForced();
}

LiveOutputs::~LiveOutputs() {
    CloseAll();
    if (changeFd_ >= 0) ::close(changeFd_);
}

void LiveOutputs::SetRemoteHandler(RemoteControl::Handler handler) {
    Lock lock(lock_);
    remote_.SetHandler(std::move(handler));
}

void LiveOutputs::SetMidiInHandler(MidiInput::Handler handler) {
    Lock lock(lock_);
    midiIn_.SetHandler(std::move(handler));
}

void LiveOutputs::SetFollowHandler(FollowHandler handler) {
    Lock lock(lock_);
    followHandler_ = std::move(handler);
}

void LiveOutputs::SetSending(bool on) {
    Lock lock(lock_);
    sending_ = on;
    midi_.SetSilenceOnClose(on);
}

void LiveOutputs::InputsChanged() {
    if (changeFd_ < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(changeFd_, &one, sizeof one);
}

int LiveOutputs::InputFds(int (&fds)[kMaxInputFds]) {
    Lock lock(lock_);
    int n = 0;
    if (changeFd_ >= 0) {
        // Read now: a change after this call signals it again.
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = ::read(changeFd_, &count, sizeof count);
        fds[n++] = changeFd_;
    }
    for (int i = 0; i < 2; ++i) {
        if (remote_.socketOf(i) >= 0) fds[n++] = remote_.socketOf(i);
    }
    if (midiIn_.IsOpen() && midiIn_.wakeFd() >= 0) fds[n++] = midiIn_.wakeFd();
    if (listener_.valid()) fds[n++] = listener_.fd();
    return n;
}

void LiveOutputs::ServiceInputs() {
    Lock lock(lock_);
    remote_.ReadAvailable();
    midiIn_.ReadMessages();
    ReadListener();
}

void LiveOutputs::ReadListener() {
    if (!listener_.valid()) return;
    const std::uint32_t own = ::inet_addr(osc_.adapterAddress().c_str());
    for (int n = 0; n < kRemoteDatagramsPerWakeUp; ++n) {
        unsigned char buffer[kOscMessageMaxSize];
        std::uint32_t from = 0;
        const long length = listener_.ReceiveFrom(buffer, sizeof buffer, from);
        if (length < 0) return;
        // The adapter's broadcasts come back to this machine too.
        if (from == own || static_cast<std::size_t>(length) > sizeof buffer || !followHandler_) continue;
        const FeedbackMessage message = ReadFeedbackMessage(buffer, static_cast<std::size_t>(length));
        if (message.kind != FeedbackKind::None) followHandler_(message, ntohl(from));
    }
}

void LiveOutputs::OpenListenerLocked() {
    listener_.Close();
    InputsChanged();
    const std::uint16_t port = FeedbackPort(header_);
    if (port == 0 || !osc_.HasSocket() || osc_.broadcastAddress().empty()) return;
    const in_addr_t broadcast = ::inet_addr(osc_.broadcastAddress().c_str());
    if (broadcast == INADDR_NONE || (ntohl(broadcast) >> 24) == 127) return;
    UdpSocket socket = UdpSocket::Create();
    if (!socket.valid() || !socket.SetReuseAddress() || !socket.Bind(broadcast, port)) return;
    listener_ = std::move(socket);
}

bool LiveOutputs::Listening() const {
    Lock lock(lock_);
    return listener_.valid();
}

std::uint32_t LiveOutputs::ownAddress() const {
    Lock lock(lock_);
    if (!osc_.HasSocket()) return 0;
    const in_addr_t address = ::inet_addr(osc_.adapterAddress().c_str());
    return address == INADDR_NONE ? 0 : ntohl(address);
}

bool LiveOutputs::LeaveGoneServersLocked() {
    // Both directions first: libjack crashes closing a client of a dead server after
    // another of the process tried to join one.
    const bool input = midiIn_.backend().LeaveGoneServers();
    const bool output = midi_.LeaveGoneServers();
    return input || output;
}

void LiveOutputs::CloseMidi() {
    Lock lock(lock_);
    midi_.Close();
    openMidiOutId_ = 0;
    lostMidiOutId_ = 0;
}

void LiveOutputs::SetMidiBackend(std::unique_ptr<MidiBackend> backend) {
    Lock lock(lock_);
    midi_.SetBackend(std::move(backend));
    openMidiOutId_ = 0;
    lostMidiOutId_ = 0;
}

void LiveOutputs::SetMidiInBackend(std::unique_ptr<MidiInputBackend> backend) {
    Lock lock(lock_);
    CloseMidiInLocked();
    midiIn_.SetBackend(std::move(backend));
}

std::vector<std::string> LiveOutputs::ListMidiDevices() {
    Lock lock(lock_);
    LeaveGoneServersLocked();
    return midi_.ListDevices();
}

std::vector<std::string> LiveOutputs::ListMidiInDevices() {
    Lock lock(lock_);
    LeaveGoneServersLocked();
    return midiIn_.ListDevices();
}

const char* LiveOutputs::OpenMidi(int deviceIndex) {
    Lock lock(lock_);
    lostMidiOutId_ = 0;
    return OpenMidiLocked(deviceIndex);
}

const char* LiveOutputs::OpenMidiLocked(int deviceIndex) {
    LeaveGoneServersLocked();
    openMidiOutId_ = 0;
    const std::vector<std::string> names = midi_.ListDevices();
    const char* error = midi_.Open(deviceIndex);
    if (error == nullptr && deviceIndex >= 0 && deviceIndex < static_cast<int>(names.size()) &&
        !names[static_cast<std::size_t>(deviceIndex)].empty()) {
        openMidiOutId_ = MidiDeviceId(names[static_cast<std::size_t>(deviceIndex)]);
    }
    return error;
}

std::uint32_t LiveOutputs::MidiDeviceId(const std::string& name) {
    return Crc32(name.data(), name.size());
}

namespace {

// The index of the first listed device whose name has the CRC-32 id; -1 when none has.
int IndexOfDeviceId(const std::vector<std::string>& names, std::uint32_t id) {
    // Devices without a name never match, and of two devices with the same name the one listed
    // first is taken.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!names[i].empty() && LiveOutputs::MidiDeviceId(names[i]) == id) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

LiveOutputs::Reopened LiveOutputs::OpenMidiById(std::uint32_t midiOutId) {
    Lock lock(lock_);
    lostMidiOutId_ = 0;
    LeaveGoneServersLocked();
    const int index = IndexOfDeviceId(midi_.ListDevices(), midiOutId);
    if (index < 0) return Reopened::NotFound;
    return OpenMidiLocked(index) == nullptr ? Reopened::Opened : Reopened::Failed;
}

bool LiveOutputs::OpenMidiIn(int deviceIndex) {
    Lock lock(lock_);
    lostMidiInId_ = 0;
    return OpenMidiInLocked(deviceIndex);
}

bool LiveOutputs::OpenMidiInLocked(int deviceIndex) {
    LeaveGoneServersLocked();
    ++*learnSerial_;
    learnOpen_ = false;
    openMidiInId_ = 0;
    midiIn_.SetSettings(MidiInSettingsOf(header_));
    const bool opened = midiIn_.Open(deviceIndex);
    InputsChanged();
    if (!opened) return false;
    std::string name;
    if (midiIn_.backend().DeviceName(deviceIndex, name)) openMidiInId_ = MidiDeviceId(name);
    return true;
}

LiveOutputs::Reopened LiveOutputs::OpenMidiInById(std::uint32_t midiInId) {
    Lock lock(lock_);
    lostMidiInId_ = 0;
    return OpenMidiInByIdLocked(midiInId);
}

LiveOutputs::Reopened LiveOutputs::OpenMidiInByIdLocked(std::uint32_t midiInId) {
    LeaveGoneServersLocked();
    const int index = IndexOfDeviceId(midiIn_.ListDevices(), midiInId);
    if (index < 0) return Reopened::NotFound;
    return OpenMidiInLocked(index) ? Reopened::Opened : Reopened::Failed;
}

void LiveOutputs::CloseMidiIn() {
    Lock lock(lock_);
    CloseMidiInLocked();
}

void LiveOutputs::CloseMidiInLocked() {
    ++*learnSerial_;
    learnOpen_ = false;
    openMidiInId_ = 0;
    lostMidiInId_ = 0;
    midiIn_.Close();
    InputsChanged();
}

bool LiveOutputs::LearnMidiIn(int deviceIndex, MidiInput::Learner learner) {
    Lock lock(lock_);
    // From here on the input no longer listens as the show says, until
    // EndMidiInLearning or OpenMidiIn.
    learnOpen_ = true;
    const std::uint64_t serial = ++*learnSerial_;
    lostMidiInId_ = 0;
    LeaveGoneServersLocked();
    // No settings: once the learner has had its message, nothing fires either.
    midiIn_.SetSettings(MidiInSettings{});
    const bool opened = midiIn_.Open(deviceIndex);
    InputsChanged();
    if (!opened) return false;
    // The input is read on the cue engine's thread; what was learned is handed to the
    // learner on the application's thread, unless learning ended in between.
    midiIn_.Learn(
        [learner = std::move(learner), serial, current = learnSerial_](const MidiInTrigger& trigger) {
            QCoreApplication* app = QCoreApplication::instance();
            if (app == nullptr) return;
            QMetaObject::invokeMethod(
                app,
                [learner, serial, current, trigger] {
                    if (current->load() == serial) learner(trigger);
                },
                Qt::QueuedConnection);
        });
    return true;
}

void LiveOutputs::EndMidiInLearning() {
    Lock lock(lock_);
    if (!learnOpen_) return;
    const std::uint32_t before = openMidiInId_;
    CloseMidiInLocked();
    if (before != 0) OpenMidiInByIdLocked(before);
}

LiveOutputs::MidiWatch LiveOutputs::WatchMidi() {
    MidiWatch watch;
    std::uint32_t outId = 0;
    std::uint32_t inId = 0;
    {
        Lock lock(lock_);
        // A server that runs no cycle any more (stopped, or dead before libjack says so)
        // is shown at once; it is asked nothing, as a request to it would wait for it.
        const bool stalled = midi_.ServerStalled();
        if (stalled != midiStalled_) {
            midiStalled_ = stalled;
            watch.changed = true;
        }
        if (stalled && !midi_.LeaveGoneServers()) {
            watch.lost = true;
            return watch;
        }
        // The clients of a server that has gone are closed first; until all of them are,
        // no JACK device is listed.
        LeaveGoneServersLocked();
        outId = midi_.IsOpen() ? openMidiOutId_ : lostMidiOutId_;
        // An input opened to learn is the MIDI setup's, which is open.
        if (!learnOpen_) inId = midiIn_.IsOpen() ? openMidiInId_ : lostMidiInId_;
    }
    // The devices are listed without the lock: a server that has just died can hold a
    // listing for about a second inside libjack, and a cue fired meanwhile must not wait
    // for it. Only this thread opens and closes the devices; the cue engine's only sends,
    // which the back-ends take beside a listing.
    const std::vector<std::string> outputs = outId != 0 ? midi_.ListDevices() : std::vector<std::string>{};
    const std::vector<std::string> inputs = inId != 0 ? midiIn_.ListDevices() : std::vector<std::string>{};
    Lock lock(lock_);
    if (outId != 0) {
        const int index = IndexOfDeviceId(outputs, outId);
        if (midi_.IsOpen() && index < 0) {
            midi_.Close();
            openMidiOutId_ = 0;
            lostMidiOutId_ = outId;
            watch.changed = true;
        } else if (!midi_.IsOpen() && index >= 0 && OpenMidiLocked(index) == nullptr) {
            lostMidiOutId_ = 0;
            watch.changed = true;
        }
    }
    if (inId != 0) {
        const int index = IndexOfDeviceId(inputs, inId);
        if (midiIn_.IsOpen() && index < 0) {
            CloseMidiInLocked();
            lostMidiInId_ = inId;
            watch.changed = true;
        } else if (!midiIn_.IsOpen() && index >= 0 && MidiInOn(header_) && OpenMidiInLocked(index)) {
            lostMidiInId_ = 0;
            watch.changed = true;
        }
    }
    watch.lost = lostMidiOutId_ != 0 || lostMidiInId_ != 0;
    return watch;
}

bool LiveOutputs::OpenNetwork(const std::string& address, const std::string& mask) {
    Lock lock(lock_);
    // The remote sockets change whatever happens below.
    struct Changed {
        LiveOutputs& outputs;
        ~Changed() { outputs.InputsChanged(); }
    } changed{*this};
    listener_.Close();
    if (!remote_.Close()) {
        osc_.CloseAllForced();
        return false;
    }
    if (!osc_.ClosePorts()) return false;
    if (!osc_.OpenPorts(address, mask)) return false;
    if (!remote_.Open(osc_.adapterAddress(), osc_.localhostAddress(), RemoteControlPort(header_))) {
        osc_.CloseAllForced();
        return false;
    }
    // A port that another program holds without sharing leaves this machine deaf to
    // other machines' feedback; the show plays all the same.
    OpenListenerLocked();
    return true;
}

bool LiveOutputs::OpenCuePorts(const std::string& address, const std::string& mask) {
    Lock lock(lock_);
    if (osc_.OpenPorts(address, mask)) return true;
    osc_.CloseAllForced();
    return false;
}

bool LiveOutputs::CloseNetwork() {
    Lock lock(lock_);
    listener_.Close();
    const bool remoteClosed = remote_.Close();
    const bool socketsClosed = remoteClosed && osc_.ClosePorts();
    // Whatever the system said, nothing stays open.
    osc_.CloseAllForced();
    InputsChanged();
    return remoteClosed && socketsClosed;
}

bool LiveOutputs::NetworkOpen() const {
    Lock lock(lock_);
    return osc_.HasSocket();
}

void LiveOutputs::ShowReplaced() {
    Lock lock(lock_);
    if (remote_.IsOpen() && RemoteControlPort(header_) != remote_.port()) {
        remote_.Close();
        InputsChanged();
    }
    // The new show's feedback port is the one listened on.
    if (listener_.valid() || FeedbackPort(header_) != 0) OpenListenerLocked();
    // A show with MIDI in off is never fired from MIDI.
    if (MidiInOn(header_)) {
        midiIn_.SetSettings(MidiInSettingsOf(header_));
    } else {
        CloseMidiInLocked();
    }
}

FiredKinds LiveOutputs::Fire(const CueTable& table, int index, bool tellFeedback) {
    Lock lock(lock_);
    if (!sending_) return {};
    // The one copy of the record serves the cue and the feedback.
    CueRecord cue;
    if (!table.Get(index, cue)) return {};
    const FiredKinds fired = FireRecord(cue, midi_, osc_);
    // Told only once the cue's own datagrams have left.
    if (tellFeedback && FeedbackOn()) {
        const OscArgument arguments[] = {
            {'i', static_cast<std::int32_t>(cue.number), 0.0f, {}},
            {'s', 0, 0.0f, std::string_view(cue.name, ::strnlen(cue.name, sizeof cue.name))}};
        SendFeedback(kFeedbackFired, arguments, OscTexts::Cp1252);
    }
    return fired;
}

bool LiveOutputs::FeedbackOn() const {
    return FeedbackPort(header_) != 0;
}

void LiveOutputs::SendSelected(std::uint32_t cueNumber, std::string_view name) {
    Lock lock(lock_);
    if (!FeedbackOn() || !sending_) return;
    const OscArgument arguments[] = {{'i', static_cast<std::int32_t>(cueNumber), 0.0f, {}},
                                     {'s', 0, 0.0f, name.substr(0, ::strnlen(name.data(), name.size()))}};
    SendFeedback(kFeedbackSelected, arguments, OscTexts::Cp1252);
}

void LiveOutputs::SendWait(float seconds) {
    Lock lock(lock_);
    if (!FeedbackOn() || !sending_) return;
    const OscArgument arguments[] = {{'f', 0, seconds, {}}};
    SendFeedback(kFeedbackWait, arguments, OscTexts::AsIs);
}

void LiveOutputs::SendShow(std::string_view fileName) {
    Lock lock(lock_);
    if (!FeedbackOn() || !sending_) return;
    // A file name is bytes, not always UTF-8; receivers of OSC 1.0 read UTF-8 and drop
    // or mangle what is not. It goes out as the window shows it: decoded as Qt decodes
    // file names, with a replacement character for each byte that is not UTF-8.
    const QByteArray utf8 =
        QFile::decodeName(QByteArray(fileName.data(), static_cast<qsizetype>(fileName.size()))).toUtf8();
    const OscArgument arguments[] = {
        {'s', 0, 0.0f, std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size()))}};
    SendFeedback(kFeedbackShow, arguments, OscTexts::AsIs);
}

void LiveOutputs::SendAlive(std::uint32_t digest, std::uint32_t selectedCue, std::uint32_t waitCue,
                            float seconds) {
    Lock lock(lock_);
    if (!FeedbackOn() || !sending_) return;
    const auto integer = [](std::uint32_t value) {
        return OscArgument{'i', static_cast<std::int32_t>(value), 0.0f, {}};
    };
    const OscArgument arguments[] = {
        integer(digest), integer(selectedCue), integer(waitCue), {'f', 0, seconds, {}}};
    SendFeedback(kFeedbackAlive, arguments, OscTexts::AsIs);
}

void LiveOutputs::SendTakeover(std::uint32_t digest) {
    Lock lock(lock_);
    if (!FeedbackOn() || !sending_) return;
    const OscArgument arguments[] = {{'i', static_cast<std::int32_t>(digest), 0.0f, {}}};
    SendFeedback(kFeedbackTakeover, arguments, OscTexts::AsIs);
}

void LiveOutputs::SendFeedback(const OscMessageForm& form, std::span<const OscArgument> arguments,
                               OscTexts texts) {
    unsigned char message[kOscMessageMaxSize];
    const std::size_t length = WriteOscMessage(form, arguments, message, sizeof message, texts);
    if (length == 0) return;
    // When no socket can be made, this message is dropped and the next one tries again.
    if (!feedback_.valid()) {
        feedback_ = UdpSocket::Create();
        if (!feedback_.valid()) return;
        // The adapter's broadcast address needs the permission.
        feedback_.SetBroadcast();
    }
    const std::uint16_t port = FeedbackPort(header_);
    feedback_.SendTo(message, length, htonl(INADDR_LOOPBACK), port);
    if (osc_.HasSocket() && !osc_.broadcastAddress().empty()) {
        // On the loopback network the local host has had it already.
        const in_addr_t broadcast = ::inet_addr(osc_.broadcastAddress().c_str());
        // inet_addr gives network byte order, so ntohl brings the first octet to the top: a
        // network starting with 127 is skipped, one starting with 192 is sent to.
        if (broadcast != INADDR_NONE && (ntohl(broadcast) >> 24) != 127) {
            feedback_.SendTo(message, length, broadcast, port);
        }
    }
}

void LiveOutputs::CloseAll() {
    Lock lock(lock_);
    CloseMidiInLocked();
    listener_.Close();
    remote_.Close();
    InputsChanged();
    osc_.ClosePorts();
    midi_.Close();
    openMidiOutId_ = 0;
    lostMidiOutId_ = 0;
    feedback_.Close();
}

MidiInSettings MidiInSettingsOf(const ShowHeader& header) {
    const ShowExtensions e = ReadShowExtensions(header);
    MidiInSettings settings;
    // Kind, channel and number are copied even when this flag is off; triggerOn alone decides
    // whether they count.
    settings.triggerOn = (e.flags & kExtensionMidiIn) != 0;
    settings.triggerKind = e.midiGoKind;
    settings.triggerChannel = e.midiGoChannel;
    settings.triggerNumber = e.midiGoNumber;
    settings.showControlOn = (e.flags & kExtensionMidiShowControl) != 0;
    settings.showControlDevice = e.mscDevice;
    return settings;
}

bool MidiInOn(const ShowHeader& header) {
    return ExtensionFlag(header, kExtensionMidiIn) || ExtensionFlag(header, kExtensionMidiShowControl);
}

LiveOutputs& TheLiveOutputs() {
    static LiveOutputs outputs(theShowHeader, MakeRtMidiBackend(), MakeMidiInputBackend());
    return outputs;
}

}  // namespace kalvero
