// kvo prints the names of MIDI ports as they come from JACK: escaped, so that a port
// name cannot send the terminal a control sequence; output devices first, then inputs.
#include <gtest/gtest.h>

#include <string>

#include "jack_fixture.h"
#include "test_support.h"

namespace kalvero {
namespace {

TEST(KvoMidiDevices, PortNamesWithControlBytesAreEscaped) {
    test::JackServer server;
    KALVERO_REQUIRE(server.ready(), "cannot start a JACK server (jackd -d dummy)");
    // A client named to retitle the terminal, with a MIDI input and a MIDI output port.
    test::JackMidiReceiver receiver("kv\x1b]0;T\x07");
    ASSERT_TRUE(receiver.ok());
    ASSERT_EQ(receiver.portName(), "kv\x1b]0;T\x07:in");
    test::JackMidiSource source("kv\x1b]0;S\x07");
    ASSERT_TRUE(source.ok());

    const test::RunResult r = test::RunProgram({KVO_PATH, "midi-devices"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("  kv\\u001b]0;T\\u0007:in\n"), std::string::npos) << r.out;
    // Kalvero's inputs are JACK's output ports: "in INDEX  NAME", after every output line.
    const std::size_t input = r.out.find("  kv\\u001b]0;S\\u0007:out\n");
    ASSERT_NE(input, std::string::npos) << r.out;
    const std::size_t line = r.out.rfind('\n', input);
    const std::size_t start = line == std::string::npos ? 0 : line + 1;
    EXPECT_EQ(r.out.compare(start, 3, "in "), 0) << r.out;
    EXPECT_LT(r.out.find("  kv\\u001b]0;T\\u0007:in\n"), start) << r.out;
    for (std::size_t at = start; at < r.out.size();) {
        EXPECT_EQ(r.out.compare(at, 3, "in "), 0) << "an output line after the inputs: " << r.out;
        const std::size_t end = r.out.find('\n', at);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    for (const unsigned char c : r.out) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7F)) << int(c);
}

}  // namespace
}  // namespace kalvero
