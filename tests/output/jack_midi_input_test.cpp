// JACK MIDI in through libjack, fed by a sender nobody here wrote (python3-jack-client
// writing raw bytes as JACK MIDI events) on a JACK server the test starts: each event
// reaches the receiver whole and at once, a broken one too. Needs jackd and
// python3-jack-client (skipped without them, a failure under CI).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "jack_fixture.h"
#include "output/jack_clients.h"
#include "output/midi_input.h"
#include "output/midi_output.h"
#include "test_support.h"

namespace kalvero::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Hex(const std::string& text) {
    Bytes bytes;
    for (std::size_t at = 0; at < text.size(); at += 3) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(at, 2), nullptr, 16)));
    }
    return bytes;
}

// What the back-end hands on, one entry per call.
class Calls {
public:
    static void Receive(void* user, const std::uint8_t* bytes, std::size_t size) {
        auto* self = static_cast<Calls*>(user);
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->calls_.emplace_back(bytes, bytes + size);
    }

    // The calls so far once there are count of them, or all there are after timeout.
    std::vector<Bytes> WaitFor(std::size_t count,
                               std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (calls_.size() >= count || std::chrono::steady_clock::now() >= deadline) return calls_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<Bytes> calls_;
};

TEST(JackMidiInput, EachEventArrivesWholeAndAtOnceABrokenOneToo) {
    JackServer server;
    KALVERO_REQUIRE(server.ready(), "cannot start a JACK server (jackd -d dummy)");
    KALVERO_REQUIRE(RunProgram({PythonMidiSender::kPython, "-c", "import jack"}).exitCode == 0,
                    "needs /usr/bin/python3 with python3-jack-client");
    Calls calls;
    {
        std::unique_ptr<MidiInputBackend> backend = MakeMidiInputBackend();
        PythonMidiSender sender(KALVERO_JACK_RAW_SENDER, "kalvero-raw", "desk");
        // The sender's port as the MIDI setup lists it.
        int index = -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (index < 0 && std::chrono::steady_clock::now() < deadline) {
            const std::vector<std::string> names = ListMidiDeviceNames(*backend);
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (names[i] == "kalvero-raw:desk") index = static_cast<int>(i);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_GE(index, 0);
        ASSERT_TRUE(backend->Open(index, &Calls::Receive, &calls));
        // The connection takes effect on a coming cycle: a note is sent until one is there.
        for (int i = 0; i < 50 && calls.WaitFor(1, std::chrono::milliseconds(100)).empty(); ++i)
            sender.Send("90 3c 64");
        ASSERT_FALSE(calls.WaitFor(1).empty());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        calls.Clear();

        // Each message is asked for only once the one before has been handed on.
        const std::vector<std::string> events = {
            "f0 7d 01 02",                                        // a system exclusive, never ended
            "99 24 64",                                           // a note on
            "99 24 64",                                           // and again
            "f8",                                                 // a clock: no message
            "f0 7f 7f 02 01 01 35 30 f7",                         // MIDI Show Control GO "50"
            "f0 7e",                                              // cut short once more
            "c2 04",                                              // a program change
            "f0 7f 7f 02 01 01 33 30 00 31 00 32 33 34 35 36 f7"  // GO "30" with a list and a path
        };
        std::vector<Bytes> expected;
        for (const std::string& event : events) {
            SCOPED_TRACE(event);
            ASSERT_TRUE(sender.Send(event));
            if (event == "f8") continue;
            expected.push_back(Hex(event));
            EXPECT_EQ(calls.WaitFor(expected.size()), expected);
        }
        backend->Close();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sender.Send("99 24 64");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(calls.WaitFor(expected.size() + 1, std::chrono::milliseconds(200)).size(), expected.size())
            << "a call after Close";
    }
}

// A server killed while clients of the process are open on it: once one has heard so, no
// client joins (libjack would free the ones still open, and closing them would crash)
// until all have left; the input lists nothing meanwhile, and lists the port again once
// the server is back.
TEST(JackClients, NoClientJoinsWhileOneOfAServerThatWentAwayIsOpen) {
    JackServer server;
    KALVERO_REQUIRE(server.ready(), "cannot start a JACK server (jackd -d dummy)");
    const int before = jack_clients::OpenCount();
    std::unique_ptr<MidiInputBackend> backend = MakeMidiInputBackend();
    auto source = std::make_unique<JackMidiSource>("kalvero-source");
    ASSERT_TRUE(source->ok());
    const auto listed = [&] {
        const std::vector<std::string> names = ListMidiDeviceNames(*backend);
        return std::find(names.begin(), names.end(), source->portName()) != names.end();
    };
    ASSERT_TRUE(listed());
    EXPECT_EQ(jack_clients::OpenCount(), before + 2);

    server.Kill(SIGKILL);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!jack_clients::ServerGone() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(jack_clients::ServerGone());
    // The back-end leaves; the source's client is still open, so nothing joins.
    EXPECT_FALSE(listed());
    EXPECT_EQ(jack_clients::OpenCount(), before + 1);
    EXPECT_EQ(jack_clients::Join("kalvero-refused"), nullptr);

    source.reset();
    EXPECT_EQ(jack_clients::OpenCount(), before);
    server.Restart();
    ASSERT_TRUE(server.ready());
    EXPECT_FALSE(jack_clients::ServerGone());
    source = std::make_unique<JackMidiSource>("kalvero-source");
    ASSERT_TRUE(source->ok());
    EXPECT_TRUE(listed());
}

}  // namespace
}  // namespace kalvero::test
