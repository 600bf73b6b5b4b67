// MIDI in on real parts: a JACK server the test starts, and a sender nobody here wrote
// (mido on python-rtmidi, JACK API; or python3-jack-client writing raw bytes) whose port
// the show remembers as its MIDI input. A UDP receiver on loopback behind the cues' OSC
// rows shows what fired. Needs jackd and Debian's python3-mido and python3-rtmidi, or
// python3-jack-client (skipped without them, a failure under CI).
#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <optional>
#include <thread>

#include "jack_fixture.h"
#include "loopback_show_fixture.h"
#include "mido_sender.h"
#include "output/jack_clients.h"
#include "process_until.h"
#include "setup/setup_midi_dialog.h"
#include "show/show_extensions.h"

namespace kalvero::test {
namespace {

constexpr char kRawSenderClient[] = "kalvero-raw";

// Every JACK client of this process closes while the server still runs, also when an
// assertion ends a test early.
class RealMidiInput {
public:
    explicit RealMidiInput(std::unique_ptr<CKalveroDlg>& window) : window_(window) {
        TheLiveOutputs().SetMidiInBackend(MakeMidiInputBackend());
    }
    ~RealMidiInput() {
        window_.reset();
        TheLiveOutputs().SetMidiInBackend(nullptr);
    }
    RealMidiInput(const RealMidiInput&) = delete;
    RealMidiInput& operator=(const RealMidiInput&) = delete;

private:
    std::unique_ptr<CKalveroDlg>& window_;
};

class MidiInIntegrationTest : public LoopbackShowTest {
protected:
    // A show that reopens the loopback adapter and the MIDI input device with these
    // MIDI in settings.
    std::string Show(const std::string& name, const std::string& device, const ShowExtensions& midiIn) {
        const std::vector<CueRecord> cues = {Cue(5, 0), Cue(10, 0), Cue(20, 0), Cue(30, 0), Cue(31, 600)};
        return WriteShow(name, cues, [&](ShowHeader& header) {
            header.oscPorts[0] = receiver.port();
            header.oscPortFlags[0] = OSC_PORT_LOCALHOST;
            ShowExtensions e = midiIn;
            e.flags |= kExtensionReopenOutputs;
            e.midiInId = LiveOutputs::MidiDeviceId(device);
            e.adapterAddress = ::inet_addr("127.0.0.1");
            WriteShowExtensions(header, e);
        });
    }

    // The next datagram that reaches the receiver, the window's event loop running meanwhile.
    std::string NextDatagram() {
        std::optional<Datagram> d;
        ProcessUntil([&] {
            if (!d) d = receiver.Receive(0);
            return d.has_value();
        });
        return d ? d->bytes : std::string("(nothing)");
    }

    int RowOf(std::uint32_t number) { return theCueTable.IndexOf(number); }

    // Starts a JACK server, this process's MIDI input on it and a sender (the mido one,
    // or with raw the one on python3-jack-client that writes bytes as they are), and
    // finds the sender's port as the MIDI setup lists it (device). Empty when all is
    // there, else what is missing.
    // Waits up to ten seconds for a JACK port named name to be there.
    static bool WaitForPort(const std::string& name) {
        jack_client_t* probe = jack_clients::Join("kalvero-port-probe");
        if (probe == nullptr) return false;
        bool found = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!found && std::chrono::steady_clock::now() < deadline) {
            found = jack_port_by_name(probe, name.c_str()) != nullptr;
            if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        jack_clients::Leave(probe);
        return found;
    }

    std::string StartSender(bool raw = false) {
        server.emplace();
        if (!server->ready()) return "cannot start a JACK server (jackd -d dummy)";
        if (raw && RunProgram({kPython, "-c", "import jack"}).exitCode != 0) {
            return "needs /usr/bin/python3 with python3-jack-client";
        }
        if (!raw && RunProgram({kPython, "-c", "import mido, rtmidi"}).exitCode != 0) {
            return "needs /usr/bin/python3 with python3-mido and python3-rtmidi";
        }
        input.emplace(dlg);
        const char* client = raw ? kRawSenderClient : kSenderClient;
        sender.emplace(raw ? KALVERO_JACK_RAW_SENDER : KALVERO_MIDO_SENDER, client, kSenderPort);
        ProcessUntil([&] {
            for (const std::string& name : TheLiveOutputs().ListMidiInDevices()) {
                if (name.find(client) != std::string::npos) device = name;
            }
            return !device.empty();
        });
        return {};
    }

    void TearDown() override {
        // The window and the sender leave the server before it ends.
        sender.reset();
        input.reset();
        server.reset();
        LoopbackShowTest::TearDown();
    }

    std::optional<JackServer> server;
    std::optional<RealMidiInput> input;
    std::optional<PythonMidiSender> sender;
    std::string device;
};

std::string Bare(const std::string& text) {
    return text + '\0';
}

TEST_F(MidiInIntegrationTest, AMidoSenderOnJackFiresCuesByNoteProgramChangeAndShowControl) {
    const std::string missing = StartSender();
    KALVERO_REQUIRE(missing.empty(), missing);
    ASSERT_FALSE(device.empty());

    // A pad's learned note (channel 1, note 60) and a desk's MIDI Show Control.
    ShowExtensions pad;
    pad.flags = kExtensionMidiIn | kExtensionMidiShowControl;
    pad.midiGoKind = 1;
    pad.midiGoChannel = 0;
    pad.midiGoNumber = 60;
    pad.mscDevice = 1;
    OpenWindow();
    dlg->OpenShow(Show("pad.kvo", device, pad));
    ASSERT_TRUE(messages.empty()) << messages[0].text.toStdString();
    ASSERT_TRUE(dlg->outputs().midiIn().IsOpen());
    ASSERT_TRUE(dlg->outputs().NetworkOpen());
    Click(1018);  // AutoCue off: each GO fires one cue
    ASSERT_FALSE(dlg->autoCue());

    // The learned note fires the selected cue.
    dlg->cueList()->SelectRow(RowOf(10));
    ASSERT_TRUE(sender->Send("90 3c 64"));
    EXPECT_EQ(NextDatagram(), Bare("/cue/10"));

    // The same note on another channel, or another note, fires nothing: the next
    // datagram is the one of the MIDI Show Control GO "20" after them, to device 1.
    ASSERT_TRUE(sender->Send("91 3c 64"));
    ASSERT_TRUE(sender->Send("90 3d 64"));
    ASSERT_TRUE(sender->Send("f0 7f 01 02 01 01 32 30 f7"));
    EXPECT_EQ(NextDatagram(), Bare("/cue/20"));
    EXPECT_EQ(Selected(), RowOf(20));
    // Addressed to another device: nothing. To all: fires.
    ASSERT_TRUE(sender->Send("f0 7f 02 02 01 01 33 30 f7"));
    ASSERT_TRUE(sender->Send("f0 7f 7f 02 01 01 35 f7"));
    EXPECT_EQ(NextDatagram(), Bare("/cue/5"));

    // MIDI Show Control STOP ends a waiting chain: GO "30" with AutoCue fires 30 and waits
    // for 31 (a minute); the STOP is sent once the wait shows.
    Click(1018);
    ASSERT_TRUE(dlg->autoCue());
    bool stopSent = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!stopSent && Shows(1015, 158)) stopSent = sender->Send("f0 7f 7f 02 01 02 f7");
    });
    poll.start(20);
    ASSERT_TRUE(sender->Send("f0 7f 7f 02 01 01 33 30 f7"));
    EXPECT_EQ(NextDatagram(), Bare("/cue/30"));
    ASSERT_TRUE(ProcessUntil([&] { return stopSent && !Shows(1015, 158); }));
    poll.stop();
    Click(1018);  // AutoCue off again
    ASSERT_TRUE(sender->Send("f0 7f 7f 02 01 01 35 f7"));
    EXPECT_EQ(NextDatagram(), Bare("/cue/5")) << "cue 31 never fires after the STOP";

    // A sound desk's program changes on channel 3: program change 4 fires cue 5. The
    // show is opened again with those settings, and reopens the input.
    ShowExtensions desk;
    desk.flags = kExtensionMidiIn;
    desk.midiGoKind = 3;
    desk.midiGoChannel = 2;
    dlg->OpenShow(Show("desk.kvo", device, desk));
    ASSERT_TRUE(messages.empty()) << messages[0].text.toStdString();
    ASSERT_TRUE(dlg->outputs().midiIn().IsOpen());
    ASSERT_FALSE(dlg->autoCue());
    ASSERT_TRUE(sender->Send("c2 04"));
    EXPECT_EQ(NextDatagram(), Bare("/cue/5"));
    // Channel 1's program change, the learned note and MIDI Show Control now fire nothing.
    ASSERT_TRUE(sender->Send("c0 04"));
    ASSERT_TRUE(sender->Send("90 3c 64"));
    ASSERT_TRUE(sender->Send("f0 7f 7f 02 01 01 32 30 f7"));
    ASSERT_TRUE(sender->Send("c2 13"));  // program 19: cue 20
    EXPECT_EQ(NextDatagram(), Bare("/cue/20"));

    // A show with MIDI in off closes the input.
    dlg->OpenShow(Show("off.kvo", device, ShowExtensions{}));
    EXPECT_FALSE(dlg->outputs().midiIn().IsOpen());
}

// A desk that sends a system exclusive message and never ends it (no F7), then the
// learned note twice and a MIDI Show Control GO: the status byte of the note ends the
// broken message, so each note is a GO as it arrives and nothing waits for an F7.
TEST_F(MidiInIntegrationTest, ABrokenSystemExclusiveHoldsNoLaterGo) {
    const std::string missing = StartSender(true);
    KALVERO_REQUIRE(missing.empty(), missing);
    ASSERT_FALSE(device.empty());

    ShowExtensions pad;
    pad.flags = kExtensionMidiIn | kExtensionMidiShowControl;
    pad.midiGoKind = 1;
    pad.midiGoChannel = 9;
    pad.midiGoNumber = 0x24;
    pad.mscDevice = 127;
    OpenWindow();
    const std::vector<CueRecord> cues = {Cue(10, 0), Cue(20, 0), Cue(30, 0), Cue(40, 0), Cue(50, 0)};
    dlg->OpenShow(WriteShow("broken.kvo", cues, [&](ShowHeader& header) {
        header.oscPorts[0] = receiver.port();
        header.oscPortFlags[0] = OSC_PORT_LOCALHOST;
        ShowExtensions e = pad;
        e.flags |= kExtensionReopenOutputs;
        e.midiInId = LiveOutputs::MidiDeviceId(device);
        e.adapterAddress = ::inet_addr("127.0.0.1");
        WriteShowExtensions(header, e);
    }));
    ASSERT_TRUE(messages.empty()) << messages[0].text.toStdString();
    ASSERT_TRUE(dlg->outputs().midiIn().IsOpen());
    Click(1018);  // AutoCue off: each GO fires one cue
    // The connection is made on a coming JACK cycle: a GO for cue 10 is sent until one
    // fires.
    dlg->cueList()->SelectRow(RowOf(10));
    std::optional<Datagram> first;
    const auto received = [&] {
        if (!first) first = receiver.Receive(0);
        return first.has_value();
    };
    ProcessUntil([&] {
        if (first) return true;
        sender->Send("f0 7f 7f 02 01 01 31 30 f7");
        return ProcessUntil(received, 200);
    });
    ASSERT_TRUE(first.has_value());
    ASSERT_EQ(first->bytes, Bare("/cue/10"));
    // GOs sent again before the first one fired are read and fired now, then left out.
    QTest::qWait(300);
    while (receiver.Receive(0)) {
    }

    dlg->cueList()->SelectRow(RowOf(20));
    ASSERT_TRUE(sender->Send("f0 7d 01 02"));
    ASSERT_TRUE(sender->Send("99 24 64"));
    EXPECT_EQ(NextDatagram(), Bare("/cue/20"));
    dlg->cueList()->SelectRow(RowOf(30));
    ASSERT_TRUE(sender->Send("99 24 64"));
    EXPECT_EQ(NextDatagram(), Bare("/cue/30"));
    ASSERT_TRUE(sender->Send("f0 7f 7f 02 01 01 35 30 f7"));
    EXPECT_EQ(NextDatagram(), Bare("/cue/50"));
    // Data bytes of the broken message that come later are no message of their own.
    ASSERT_TRUE(sender->Send("f0 7d 01 02"));
    ASSERT_TRUE(sender->Send("03 04"));
    ASSERT_TRUE(sender->Send("f0 7f 7f 02 01 01 34 30 f7"));
    EXPECT_EQ(NextDatagram(), Bare("/cue/40"));
}

// A JACK server that dies in the middle of a show and is started again: the M picture
// goes off at once (OSC goes on), and once the server and the remembered ports are back
// the window has opened the output and the input again by their remembered names within
// a second, with the picture ready; the same when only a remembered port goes and comes.
TEST_F(MidiInIntegrationTest, AJackServerThatDiesAndComesBackIsRejoinedByItself) {
    const std::string missing = StartSender(true);
    KALVERO_REQUIRE(missing.empty(), missing);
    ASSERT_FALSE(device.empty());
    auto rx = std::make_unique<JackMidiReceiver>("kalvero-rx");
    ASSERT_TRUE(rx->ok());
    OpenWindow();
    // The real MIDI output on the test's server; it leaves the server before the server ends.
    TheLiveOutputs().SetMidiBackend(MakeRtMidiBackend());
    struct OutputBack {
        std::unique_ptr<CKalveroDlg>& window;
        ~OutputBack() {
            window.reset();
            TheLiveOutputs().SetMidiBackend(nullptr);
        }
    } outputBack{dlg};

    ShowExtensions pad;
    pad.flags = kExtensionMidiIn;
    pad.midiGoKind = 1;
    pad.midiGoChannel = 9;
    pad.midiGoNumber = 0x24;
    pad.midiOutId = LiveOutputs::MidiDeviceId(rx->portName());
    dlg->OpenShow(Show("restart.kvo", device, pad));
    ASSERT_TRUE(messages.empty()) << messages[0].text.toStdString();
    ASSERT_TRUE(dlg->outputs().midi().IsOpen());
    ASSERT_TRUE(dlg->outputs().midiIn().IsOpen());
    EXPECT_TRUE(Shows(1014, 155));
    Click(1018);  // AutoCue off: each GO fires one cue

    // The sender's note is a GO: the cue's datagram and its note reach their receivers.
    // The connection is made on a coming JACK cycle, so the note is sent until one fires.
    const auto goesThrough = [&](std::uint32_t number) {
        const std::size_t notes = rx->WaitFor(0).size();
        dlg->cueList()->SelectRow(RowOf(number));
        std::optional<Datagram> d;
        ProcessUntil([&] {
            if (d) return true;
            sender->Send("99 24 64");
            return ProcessUntil(
                [&] {
                    if (!d) d = receiver.Receive(0);
                    return d.has_value();
                },
                200);
        });
        QTest::qWait(300);  // notes sent again before the first fired are read and left out
        while (receiver.Receive(0)) {
        }
        return d && d->bytes == Bare("/cue/" + std::to_string(number)) &&
               rx->WaitFor(notes + 1).size() > notes;
    };
    ASSERT_TRUE(goesThrough(10));

    // How long each step took is kept as a property of the test (--gtest_output=xml).
    const auto since = [](std::chrono::steady_clock::time_point start) {
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count());
    };
    // A server that stands still (stopped, as a machine under a debugger or a frozen
    // process would be) is shown at once, without a word from libjack; it goes on, and so
    // does MIDI, once it runs again.
    auto start = std::chrono::steady_clock::now();
    server->Signal(SIGSTOP);
    EXPECT_TRUE(ProcessUntil([&] { return Shows(1014, 154); }, 2000)) << "a stopped server still shows ready";
    RecordProperty("serverStoppedToPictureOffMs", since(start));
    server->Signal(SIGCONT);
    EXPECT_TRUE(ProcessUntil([&] { return Shows(1014, 155); }, 2000)) << "a server running again shows off";
    EXPECT_TRUE(dlg->outputs().midi().IsOpen());
    ASSERT_TRUE(goesThrough(10));

    start = std::chrono::steady_clock::now();
    server->Kill(SIGKILL);
    RecordProperty("serverKillTookMs", since(start));
    EXPECT_TRUE(ProcessUntil([&] { return Shows(1014, 154); }, 2000)) << "the M picture still says ready";
    RecordProperty("serverKilledToPictureOffMs", since(start));
    EXPECT_FALSE(dlg->outputs().midi().IsOpen());
    EXPECT_FALSE(dlg->outputs().midiIn().IsOpen());
    // OSC goes on.
    dlg->cueList()->SelectRow(RowOf(20));
    Click(1006);
    EXPECT_EQ(NextDatagram(), Bare("/cue/20"));

    // The test's own clients of the dead server go before it starts again.
    sender.reset();
    rx.reset();
    server->Restart();
    ASSERT_TRUE(server->ready());
    rx = std::make_unique<JackMidiReceiver>("kalvero-rx");
    ASSERT_TRUE(rx->ok());
    start = std::chrono::steady_clock::now();
    EXPECT_TRUE(ProcessUntil([&] { return dlg->outputs().midi().IsOpen(); }, 1000))
        << "the output is not open a second after its port came back";
    RecordProperty("outputPortBackToOutputOpenMs", since(start));
    sender.emplace(KALVERO_JACK_RAW_SENDER, kRawSenderClient, kSenderPort);
    ASSERT_TRUE(WaitForPort(std::string(kRawSenderClient) + ":" + kSenderPort));
    start = std::chrono::steady_clock::now();
    EXPECT_TRUE(ProcessUntil([&] { return dlg->outputs().midiIn().IsOpen() && Shows(1014, 155); }, 1000))
        << "the input is not open a second after its port came back";
    RecordProperty("inputPortBackToInputOpenAndPictureReadyMs", since(start));
    EXPECT_TRUE(messages.empty());
    ASSERT_TRUE(goesThrough(30));

    // Only the sender's port goes, and comes back.
    start = std::chrono::steady_clock::now();
    sender.reset();
    EXPECT_TRUE(ProcessUntil([&] { return !dlg->outputs().midiIn().IsOpen() && Shows(1014, 154); }, 1000));
    RecordProperty("inputPortGoneToPictureOffMs", since(start));
    EXPECT_TRUE(dlg->outputs().midi().IsOpen());
    sender.emplace(KALVERO_JACK_RAW_SENDER, kRawSenderClient, kSenderPort);
    ASSERT_TRUE(ProcessUntil([&] { return dlg->outputs().midiIn().IsOpen(); }));
    EXPECT_TRUE(ProcessUntil([&] { return Shows(1014, 155); }, 1000));
    ASSERT_TRUE(goesThrough(5));
}

TEST_F(MidiInIntegrationTest, TheMidiSetupLearnsTheSendersNoteWhichThenFiresTheSelectedCue) {
    const std::string missing = StartSender();
    KALVERO_REQUIRE(missing.empty(), missing);
    ASSERT_FALSE(device.empty());

    // A show with MIDI in off, whose cues go to the receiver.
    OpenWindow();
    dlg->OpenShow(Show("learn.kvo", device, ShowExtensions{}));
    ASSERT_TRUE(messages.empty()) << messages[0].text.toStdString();
    ASSERT_FALSE(dlg->outputs().midiIn().IsOpen());
    Click(1018);  // AutoCue off: each GO fires one cue
    dlg->cueList()->SelectRow(RowOf(10));

    // In the MIDI setup: the sender's port, Learn, a note on channel 4 from the sender,
    // then OK. The learned note fires nothing.
    int learned = 0;
    bool leftDuringLearning = true;
    WhenModal<CSetupMidiDialog>(
        [&](CSetupMidiDialog* d) {
            const QList<QListWidgetItem*> rows =
                d->inputList()->findItems(QString::fromStdString(device), Qt::MatchExactly);
            ASSERT_EQ(rows.size(), 1);
            d->inputList()->setCurrentItem(rows.first());
            QSignalSpy spy(d, &CSetupMidiDialog::triggerLearned);
            QTest::mouseClick(d->findChild<QPushButton*>(QString::number(kMidiLearnId)), Qt::LeftButton);
            // The JACK connection is made by the learn; a note sent before it arrives is
            // lost, so the note is sent again until one is taken.
            ProcessUntil([&] {
                sender->Send("93 24 7f");
                return spy.wait(200);
            });
            learned = static_cast<int>(spy.count());
            QTest::qWait(300);
            leftDuringLearning = receiver.Receive(0).has_value();
            QTest::mouseClick(d->findChild<QPushButton*>("1"), Qt::LeftButton);
        },
        [](CSetupMidiDialog* d) { return d->inputList()->count() > 0; });
    Click(1012);
    ASSERT_EQ(learned, 1);
    EXPECT_FALSE(leftDuringLearning) << "a cue fired while the setup was learning";
    ASSERT_TRUE(messages.empty()) << messages[0].text.toStdString();
    const ShowExtensions e = ReadShowExtensions(theShowHeader);
    EXPECT_EQ(e.midiGoKind, 1);
    EXPECT_EQ(e.midiGoChannel, 3);
    EXPECT_EQ(e.midiGoNumber, 0x24);
    EXPECT_EQ(e.midiInId, LiveOutputs::MidiDeviceId(device));
    ASSERT_TRUE(dlg->outputs().midiIn().IsOpen());
    // The show's trigger now fires the selected cue.
    dlg->cueList()->SelectRow(RowOf(20));
    ASSERT_TRUE(sender->Send("93 24 7f"));
    EXPECT_EQ(NextDatagram(), Bare("/cue/20"));
}

}  // namespace
}  // namespace kalvero::test
