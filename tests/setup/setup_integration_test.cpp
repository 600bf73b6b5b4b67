// The setup dialogs on real parts: the adapters of a network namespace made by the
// test, and a JACK server started by the test. Both need root or a JACK server and
// are skipped without them (and fail under CI).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "netns.h"
#include "output/live_outputs.h"
#include "output/midi_output.h"
#include "output/osc_output.h"
#include "recording_midi_backend.h"
#include "setup/network_adapters.h"
#include "setup/setup_midi_dialog.h"
#include "setup/setup_osc_dialog.h"
#include "setup_test_support.h"
#include "show/cue_table.h"
#include "show/show_data.h"
#include "test_support.h"
#include "udp_receiver.h"
#include "ui/report_list.h"

namespace kalvero {
namespace {

using test::RunProgram;

using test::IpTool;
using test::NetnsThread;

// Used for the steps of Make(), whose && chain ends at the first command that fails.
bool Run(std::vector<std::string> argv) {
    return test::RunOrFail(std::move(argv));
}

// Two namespaces: "host" with the program's two adapters, "stage" with their peers.
// kva 10.77.1.1/24 (fixed address) <-> pva 10.77.1.2; kvb 10.77.2.1/24 with a lease
// lifetime, as DHCP gives it <-> pvb 10.77.2.2.
class StageNetwork {
public:
    // The process ID in both names keeps two test runs on one machine apart: process 4711 makes
    // kvsh4711 and kvsp4711.
    StageNetwork() : host_("kvsh" + std::to_string(getpid())), stage_("kvsp" + std::to_string(getpid())) {}
    // Deleting a namespace also removes the veth ends inside it, so the links need no commands of
    // their own. The results are ignored: after a partly failed Make() the second namespace may
    // not exist.
    ~StageNetwork() {
        if (made_) {
            RunProgram({IpTool(), "netns", "del", host_});
            RunProgram({IpTool(), "netns", "del", stage_});
        }
    }
    bool Make() {
        if (!Run({"ip", "netns", "add", host_})) return false;
        // Set as soon as the first namespace exists, not at the end, so that the destructor also
        // cleans up when a later step fails.
        made_ = true;
        const std::string& h = host_;
        const std::string& s = stage_;
        // The order matters: both namespaces must exist before the links, because each peer is
        // created directly in the stage namespace, and a link must exist before it gets an
        // address. The lifetimes on kvb make its address a temporary one for the kernel, while the
        // address of kva is permanent. The first test relies on that difference.
        return Run({"ip", "netns", "add", s}) &&
               Run({"ip", "-n", h, "link", "add", "kva", "type", "veth", "peer", "name", "pva", "netns",
                    s}) &&
               Run({"ip", "-n", h, "link", "add", "kvb", "type", "veth", "peer", "name", "pvb", "netns",
                    s}) &&
               Run({"ip", "-n", h, "addr", "add", "10.77.1.1/24", "dev", "kva"}) &&
               Run({"ip", "-n", h, "addr", "add", "10.77.2.1/24", "dev", "kvb", "valid_lft", "3600",
                    "preferred_lft", "3600"}) &&
               Run({"ip", "-n", s, "addr", "add", "10.77.1.2/24", "dev", "pva"}) &&
               Run({"ip", "-n", s, "addr", "add", "10.77.2.2/24", "dev", "pvb"}) &&
               Run({"ip", "-n", h, "link", "set", "lo", "up"}) &&
               Run({"ip", "-n", h, "link", "set", "kva", "up"}) &&
               Run({"ip", "-n", h, "link", "set", "kvb", "up"}) &&
               Run({"ip", "-n", s, "link", "set", "lo", "up"}) &&
               Run({"ip", "-n", s, "link", "set", "pva", "up"}) &&
               Run({"ip", "-n", s, "link", "set", "pvb", "up"});
    }
    const std::string& host() const { return host_; }
    const std::string& stage() const { return stage_; }

private:
    std::string host_;
    std::string stage_;
    bool made_ = false;
};

// The two entries take different ways out: entry 0 is broadcast to port 8000 and must arrive on
// the stage network, entry 1 goes to port 9000 on this machine and must arrive on the loopback
// interface.
CueRecord CueWithOsc() {
    CueRecord cue = MakeDefaultCue(1);
    cue.osc[0] = {1, 8000, OSC_PORT_BROADCAST, "/cue/1"};
    cue.osc[1] = {1, 9000, OSC_PORT_LOCALHOST, "/go"};
    return cue;
}

class SetupIntegrationTest : public test::SetupFixture {};

TEST_F(SetupIntegrationTest, OscSetupListsTheNamespacesAdaptersAndCuesReachTheirNetworks) {
    KALVERO_REQUIRE(geteuid() == 0, "needs root to make a network namespace");
    StageNetwork network;
    ASSERT_TRUE(network.Make());
    NetnsThread thread;

    // Someone on the stage network listens to the broadcast port.
    ASSERT_TRUE(thread.Enter(network.stage()));
    test::UdpReceiver onStage("0.0.0.0", 8000);
    ASSERT_TRUE(onStage.ok());

    ASSERT_TRUE(thread.Enter(network.host()));
    // Loopback is separate in each namespace, so this receiver has to be created after the move to
    // the host namespace, where the cue is fired.
    test::UdpReceiver onLoopback("127.0.0.1", 9000);
    ASSERT_TRUE(onLoopback.ok());
    SetNetworkAdapterSource(nullptr);  // the real interfaces of the namespace
    {
        CSetupOSCDialog dialog(nullptr);
        dialog.show();
        EXPECT_TRUE(messages.empty());
        ASSERT_EQ(dialog.adapterList()->RowCount(), 2);  // the loopback interface is left out
        const char* expected[2][5] = {{"", "kva", "Ethernet", "10.77.1.1", "ON"},
                                      {"", "kvb", "Ethernet", "10.77.2.1", "ON"}};
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 5; ++column) {
                EXPECT_EQ(dialog.CellText(row, column), QString::fromUtf8(expected[row][column]))
                    << row << column;
            }
        }
        // kva has a permanent address and must not count as DHCP; kvb has one with a lifetime and
        // must. The mask below follows from the /24 given in Make().
        EXPECT_EQ(adapters[0].flags & IP_ADAPTER_DHCP_ENABLED, 0u);
        EXPECT_EQ(adapters[1].flags & IP_ADAPTER_DHCP_ENABLED, IP_ADAPTER_DHCP_ENABLED);
        EXPECT_EQ(adapters[1].ipv4Mask, "255.255.255.0");
        // The second Ethernet adapter has its address from a lease: it is proposed.
        EXPECT_EQ(dialog.adapterList()->SelectedRow(), 1);

        // Controls are found by their numeric ID, which is their object name. The two ports have
        // to match those of CueWithOsc() and of the receivers.
        dialog.findChild<QLineEdit*>("1073")->setText(QStringLiteral("8000"));
        dialog.findChild<QLineEdit*>("1074")->setText(QStringLiteral("9000"));
        QTest::mouseClick(dialog.findChild<QPushButton*>("1085"), Qt::LeftButton);
        QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
        EXPECT_TRUE(messages.empty());
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
    }

    CueTable table;
    ASSERT_TRUE(table.Allocate());
    ASSERT_GE(table.Insert(CueWithOsc()), 0);
    // The dialog was given no outputs of its own, so this shared object must hold the network that
    // OK has just opened. The thread is still in the host namespace here.
    TheLiveOutputs().Fire(table, 0, false);

    const std::optional<test::Datagram> fromStage = onStage.Receive();
    ASSERT_TRUE(fromStage);
    // The explicit length keeps the closing zero byte in the comparison: "/cue/1" is 6 characters,
    // so 7 bytes are expected. Without it the string would end before the zero.
    EXPECT_EQ(fromStage->bytes, std::string("/cue/1\0", 7));
    EXPECT_EQ(fromStage->fromAddress + ":" + std::to_string(fromStage->fromPort), "10.77.2.1:8000");
    EXPECT_EQ(onLoopback.ReceiveBytes(), std::string("/go\0", 4));

    // The shared outputs outlive this test, so their sockets are closed before the thread leaves
    // the namespace and the namespace is deleted.
    TheLiveOutputs().CloseNetwork();
    EXPECT_TRUE(thread.Home());
}

// A JACK server of this test alone, on the dummy driver, and a MIDI sink on it that
// prints what it receives.
class JackServer {
public:
    explicit JackServer(QString name) : name_(std::move(name)) {}
    // The sink goes before the server, so that it can still leave a running server. Each process
    // gets three seconds to end by itself before it is killed; the second wait collects a killed
    // one.
    ~JackServer() {
        for (QProcess* process : {&sink_, &server_}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(3000)) process->kill();
                process->waitForFinished(3000);
            }
        }
    }
    // True means that the sink process has started, not that its port is registered yet, which is
    // why the test looks for the port repeatedly. The environment variable leads the JACK clients
    // started here to this server instead of the default one.
    bool Start() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("JACK_DEFAULT_SERVER"), name_);
        server_.setProcessEnvironment(env);
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.start(
            QStringLiteral("jackd"),
            {QStringLiteral("-n"), name_, QStringLiteral("-d"), QStringLiteral("dummy"), QStringLiteral("-r"),
             QStringLiteral("48000"), QStringLiteral("-p"), QStringLiteral("256")});
        if (!server_.waitForStarted(5000)) return false;
        // The server is ready when a client can list its ports.
        for (int attempt = 0; attempt < 100; ++attempt) {
            QProcess probe;
            probe.setProcessEnvironment(env);
            probe.start(QStringLiteral("jack_lsp"), {});
            if (probe.waitForFinished(5000) && probe.exitCode() == 0) break;
            QTest::qWait(100);
        }
        sink_.setProcessEnvironment(env);
        // Into a pipe, the C library would normally hold back output until a large block is full.
        // Line buffering makes a single short MIDI line reach SinkPrints() in time.
        sink_.start(QStringLiteral("stdbuf"),
                    {QStringLiteral("-oL"), QStringLiteral("jack_midi_dump"), QStringLiteral("kvsink")});
        return sink_.waitForStarted(5000);
    }
    // Waits for a line of the sink that holds text.
    bool SinkPrints(const QString& text) {
        // Output is collected over the calls, so a text split between two reads is still found,
        // and so is one printed earlier. Without a match the wait lasts about five seconds (50
        // times 100 ms).
        for (int attempt = 0; attempt < 50; ++attempt) {
            output_ += QString::fromUtf8(sink_.readAllStandardOutput());
            if (output_.contains(text)) return true;
            sink_.waitForReadyRead(100);
        }
        return false;
    }
    const QString& output() const { return output_; }

private:
    QString name_;
    QProcess server_;
    QProcess sink_;
    QString output_;
};

TEST_F(SetupIntegrationTest, MidiSetupListsJackPortsAndCuesReachTheChosenOne) {
    KALVERO_REQUIRE(std::system("command -v jackd >/dev/null && command -v jack_midi_dump >/dev/null") == 0,
                    "needs a JACK server (jackd2)");
    const QString name = QStringLiteral("kvsetup%1").arg(getpid());
    // The JACK client inside this process reads the variable too, so it must be set before the
    // RtMidi backend is made.
    setenv("JACK_DEFAULT_SERVER", name.toUtf8().constData(), 1);
    JackServer jack(name);
    ASSERT_TRUE(jack.Start());
    TheLiveOutputs().SetMidiBackend(MakeRtMidiBackend());

    int row = -1;
    // A dialog that has filled its list is not asked again; each attempt opens a new one. The loop
    // ends when row is no longer -1.
    for (int attempt = 0; attempt < 20 && row < 0; ++attempt) {
        CSetupMidiDialog dialog(nullptr);
        QSignalSpy filled(&dialog, &CSetupMidiDialog::devicesFilled);
        dialog.show();
        ASSERT_TRUE(filled.wait(10000));
        const auto found = dialog.deviceList()->findItems(QStringLiteral("kvsink"), Qt::MatchContains);
        if (found.isEmpty()) {
            dialog.reject();  // the sink may not have its port yet
            continue;
        }
        row = dialog.deviceList()->row(found.first());
        dialog.deviceList()->setCurrentRow(row);
        QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    ASSERT_GE(row, 0) << "the sink's port was never listed";
    ASSERT_TRUE(TheLiveOutputs().midi().IsOpen());

    CueTable table;
    ASSERT_TRUE(table.Allocate());
    CueRecord cue = MakeDefaultCue(1);
    // The sink prints the bytes in hexadecimal: status 0x90 with channel 2 gives 92, note 60 is 3c
    // and velocity 100 is 64.
    cue.midi[0] = {1, 2, 0x90, 60, 100};
    ASSERT_GE(table.Insert(cue), 0);
    TheLiveOutputs().Fire(table, 0, false);
    EXPECT_TRUE(jack.SinkPrints(QStringLiteral("92 3c 64"))) << jack.output().toStdString();

    TheLiveOutputs().CloseMidi();
    // Both directions leave the server before it goes (the dialog listed the inputs too).
    TheLiveOutputs().SetMidiBackend(std::make_unique<RecordingMidiBackend>());
    TheLiveOutputs().SetMidiInBackend(nullptr);
    unsetenv("JACK_DEFAULT_SERVER");
}

}  // namespace
}  // namespace kalvero
