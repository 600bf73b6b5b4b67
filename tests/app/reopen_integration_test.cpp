// A show that reopens its outputs, opened the way "Kalvero FILE" opens it, on real
// parts: an adapter in a network namespace the test makes and a JACK server the test
// starts. Needs root and jackd (skipped without them, a failure under CI).
#include <arpa/inet.h>
#include <unistd.h>

#include "app_fixture.h"
#include "jack_fixture.h"
#include "netns.h"
#include "setup/network_adapters.h"
#include "show/show_extensions.h"
#include "udp_receiver.h"

namespace kalvero::test {
namespace {

constexpr char kAdapterAddress[] = "10.78.1.1";

// One namespace whose veth adapter kvr0 has kAdapterAddress; its peer stays beside it.
class AdapterNamespace {
public:
    AdapterNamespace() : name_("kvro" + std::to_string(::getpid())) {}
    ~AdapterNamespace() {
        if (made_) RunProgram({IpTool(), "netns", "del", name_});
    }
    bool Make() {
        if (!RunOrFail({"ip", "netns", "add", name_})) return false;
        made_ = true;
        return RunOrFail(
                   {"ip", "-n", name_, "link", "add", "kvr0", "type", "veth", "peer", "name", "kvr1"}) &&
               RunOrFail(
                   {"ip", "-n", name_, "addr", "add", std::string(kAdapterAddress) + "/24", "dev", "kvr0"}) &&
               RunOrFail({"ip", "-n", name_, "link", "set", "lo", "up"}) &&
               RunOrFail({"ip", "-n", name_, "link", "set", "kvr1", "up"}) &&
               RunOrFail({"ip", "-n", name_, "link", "set", "kvr0", "up"});
    }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    bool made_ = false;
};

class ReopenIntegrationTest : public AppTest {
protected:
    void TearDown() override {
        AppTest::TearDown();
        TheLiveOutputs().CloseNetwork();
        TheLiveOutputs().SetMidiBackend(nullptr);
        SetNetworkAdapterSource(nullptr);
    }

    // Writes a show that reopens device and the adapter; its cue 10 sends a note-on and
    // "/cue/10" to the receiver through the local host.
    std::string ReopeningShow(const std::string& device, std::uint16_t port) {
        CueRecord cue = NoteCue(10, 0);
        cue.osc[0] = {1, port, OSC_PORT_LOCALHOST, {}};
        StoreFieldText(cue.osc[0].command, kOscCommandSize, kOscCommandSize - 1, "/cue/10");
        return WriteShow("reopen.kvo", {cue}, [&](ShowHeader& header) {
            header.oscPorts[0] = port;
            header.oscPortFlags[0] = OSC_PORT_LOCALHOST;
            ShowExtensions e;
            e.flags = kExtensionReopenOutputs;
            e.midiOutId = LiveOutputs::MidiDeviceId(device);
            e.adapterAddress = ::inet_addr(kAdapterAddress);
            WriteShowExtensions(header, e);
        });
    }
};

TEST_F(ReopenIntegrationTest, KalveroFileOpensTheRememberedAdapterAndJackDeviceAndSpaceFiresAtOnce) {
    KALVERO_REQUIRE(::geteuid() == 0, "needs root to make a network namespace");
    JackServer server;
    KALVERO_REQUIRE(server.ready(), "cannot start a JACK server (jackd -d dummy)");
    AdapterNamespace network;
    ASSERT_TRUE(network.Make());
    NetnsThread thread;
    ASSERT_TRUE(thread.Enter(network.name()));
    UdpReceiver receiver("127.0.0.1");
    ASSERT_TRUE(receiver.ok());
    JackMidiReceiver jackIn("kalvero-reopen");
    ASSERT_TRUE(jackIn.ok());

    // The real adapters of the namespace and the real MIDI devices of the server.
    SetNetworkAdapterSource(nullptr);
    TheLiveOutputs().SetMidiBackend(MakeRtMidiBackend());
    std::string device;
    for (const std::string& name : TheLiveOutputs().ListMidiDevices()) {
        if (name.find("kalvero-reopen") != std::string::npos) device = name;
    }
    ASSERT_FALSE(device.empty());

    struct Case {
        const char* what;
        std::string device;
        QString message;
    };
    const Case cases[] = {
        {"everything found", device, QString()},
        {"an absent device", "no such device", QStringLiteral("Not reopened :\nMidi out not found")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = ReopeningShow(c.device, receiver.port());
        OpenWindow();
        messages.clear();
        jackIn.Clear();
        dlg->OpenShow(path);  // what "Kalvero FILE" does once the window is up
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages.empty()) << messages[0].text.toStdString();
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, c.message);
        }
        EXPECT_TRUE(dlg->outputs().NetworkOpen());
        EXPECT_EQ(dlg->outputs().osc().adapterAddress(), kAdapterAddress);

        QTest::keyClick(dlg->cueList(), Qt::Key_Space);
        const auto datagram = receiver.Receive(5000);
        ASSERT_TRUE(datagram);
        EXPECT_EQ(datagram->bytes, std::string("/cue/10\0", 8));
        if (c.message.isEmpty()) {
            const auto midiIn = jackIn.WaitFor(1);
            ASSERT_FALSE(midiIn.empty());
            EXPECT_EQ(midiIn.front(), (std::vector<std::uint8_t>{0x90, 10, 100}));
        }
        dlg.reset();
    }
}

}  // namespace
}  // namespace kalvero::test
