// kvo prints the names of MIDI ports as they come from JACK: escaped, so that a port
// name cannot send the terminal a control sequence.
#include <gtest/gtest.h>

#include <string>

#include "jack_fixture.h"
#include "test_support.h"

namespace kalvero {
namespace {

TEST(KvoMidiDevices, PortNamesWithControlBytesAreEscaped) {
    test::JackServer server;
    KALVERO_REQUIRE(server.ready(), "cannot start a JACK server (jackd -d dummy)");
    // A client named to retitle the terminal.
    test::JackMidiReceiver receiver("kv\x1b]0;T\x07");
    ASSERT_TRUE(receiver.ok());
    ASSERT_EQ(receiver.portName(), "kv\x1b]0;T\x07:in");

    const test::RunResult r = test::RunProgram({KVO_PATH, "midi-devices"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("  kv\\u001b]0;T\\u0007:in\n"), std::string::npos) << r.out;
    for (const unsigned char c : r.out) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7F)) << int(c);
}

}  // namespace
}  // namespace kalvero
