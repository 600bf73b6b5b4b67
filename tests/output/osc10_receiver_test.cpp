// A fired cue against a real OSC receiver (liblo's oscdump) on loopback: an entry with
// its OSC 1.0 bit delivers well-formed messages with the right types and values, and
// without the bit the same cue still sends its exact bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "oscdump_fixture.h"
#include "output/live_outputs.h"
#include "output/midi_output.h"
#include "output/osc_output.h"
#include "show/cue_table.h"
#include "show/show_extensions.h"
#include "test_support.h"
#include "udp_receiver.h"

namespace kalvero {
namespace {

using test::UdpReceiver;

TEST(Osc10Receiver, FiredCueReachesOscdumpAndWithoutTheBitKeepsItsBytes) {
    auto oscdump = std::make_unique<test::OscDump>();
    KALVERO_REQUIRE(oscdump->ready(), "cannot start oscdump (Debian package liblo-tools)");
    const std::uint16_t port = oscdump->port();

    ShowHeader header;
    SetShowHeaderDefaults(header);
    header.oscPorts[0] = port;
    header.oscPortFlags[0] = OSC_PORT_LOCALHOST;
    ASSERT_TRUE(SetOsc10Ports(header, 0x01));

    struct Slot {
        bool enabled;
        const char* command;
        const char* received;  // as oscdump prints it
    } slots[] = {
        {true, "/eos/chan/1/full", "/eos/chan/1/full"},
        {true, "/cue/3/start", "/cue/3/start"},
        {true, "/fader 0.75", "/fader f 0.750000"},
        {true, "/text \"two words\"", "/text s \"two words\""},
        {true, "/mix 3 -2 1.5e3 \"a  b\" word 99999999999 -0.0",
         "/mix iifsssf 3 -2 1500.000000 \"a  b\" \"word\" \"99999999999\" -0.000000"},
        {true, "/n  2147483647 -2147483648   .5 ", "/n iif 2147483647 -2147483648 0.500000"},
        {false, "/never", nullptr},
        {true, "/go", "/go"},
    };
    CueRecord cue{};
    cue.number = 1;
    std::vector<std::string> expected;
    for (int i = 0; i < kOscSlotCount; ++i) {
        cue.osc[i] = OscSlot{slots[i].enabled ? 1u : 0u, port, OSC_PORT_LOCALHOST, {}};
        std::strncpy(cue.osc[i].command, slots[i].command, sizeof cue.osc[i].command);
        if (slots[i].enabled) expected.push_back(slots[i].received);
    }
    CueTable table;
    ASSERT_TRUE(table.Allocate());
    ASSERT_EQ(table.Insert(cue), 0);

    MidiOutput midi(nullptr);
    OscOutput osc(header);
    ASSERT_TRUE(osc.OpenPorts("127.0.0.1", "255.0.0.0"));
    FireCue(table, 0, midi, osc);
    EXPECT_EQ(oscdump->Lines(expected.size()), expected);
    // Nothing else arrived, and oscdump found nothing malformed.
    EXPECT_EQ(oscdump->Rest(200), std::vector<std::string>{});

    // Windows-1252 texts reach a UTF-8 receiver as their characters, tabs separate the
    // arguments and a value below float32's range arrives as a zero float.
    CueRecord texts{};
    texts.number = 2;
    texts.osc[0] = OscSlot{1, port, OSC_PORT_LOCALHOST, {}};
    std::strcpy(texts.osc[0].command, "/caf\xE9\t\"\x80 \xE0 la\"\t1e-50\t\xFF");
    ASSERT_EQ(table.Insert(texts), 1);
    FireCue(table, 1, midi, osc);
    EXPECT_EQ(oscdump->Lines(1), std::vector<std::string>{
                                     "/caf\xC3\xA9 sfs \"\xE2\x82\xAC \xC3\xA0 la\" 0.000000 \"\xC3\xBF\""});
    EXPECT_EQ(oscdump->Rest(200), std::vector<std::string>{});

    // The same cue through the same entry without its bit: today's bytes, to a plain
    // receiver that takes over the port.
    oscdump.reset();
    UdpReceiver plainRx("127.0.0.1", port);
    ASSERT_TRUE(plainRx.ok());
    ASSERT_TRUE(SetOsc10Ports(header, 0));
    FireCue(table, 0, midi, osc);
    for (const Slot& s : slots) {
        if (!s.enabled) continue;
        const auto d = plainRx.Receive();
        ASSERT_TRUE(d) << s.command;
        EXPECT_EQ(d->bytes, std::string(s.command) + '\0');
    }
    EXPECT_TRUE(plainRx.Empty());
    EXPECT_TRUE(osc.ClosePorts());
}

}  // namespace
}  // namespace kalvero
