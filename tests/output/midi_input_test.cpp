// The MIDI input between the back-end's thread and the reader's: what arrives is read
// through the parser and handed to the handler on the reader's thread, each read takes
// a bounded amount, a full ring drops whole messages, and LiveOutputs opens the input a
// show remembers with the show's settings.
#include "output/midi_input.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "output/live_outputs.h"
#include "scripted_midi_input_backend.h"
#include "show/show_extensions.h"
#include "show/show_file.h"
#include "test_support.h"

namespace kalvero {
namespace {

using Bytes = std::vector<std::uint8_t>;

// MIDI Show Control GO with a cue number, to all devices.
Bytes MscGo(const std::string& cue) {
    Bytes b = {0xF0, 0x7F, 0x7F, 0x02, 0x01, 0x01};
    for (const char c : cue) b.push_back(static_cast<std::uint8_t>(c));
    b.push_back(0xF7);
    return b;
}

MidiInSettings NoteAndShowControl() {
    MidiInSettings s;
    s.triggerOn = true;
    s.triggerKind = 1;  // note on
    s.triggerChannel = 2;
    s.triggerNumber = 60;
    s.showControlOn = true;
    s.showControlDevice = 127;
    return s;
}

// Reads the inputs of outputs as the cue engine does, until done answers true (5 s).
bool ServiceUntil(LiveOutputs& outputs, const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        int fds[LiveOutputs::kMaxInputFds];
        const int n = outputs.InputFds(fds);
        pollfd p[LiveOutputs::kMaxInputFds];
        for (int i = 0; i < n; ++i) p[i] = {fds[i], POLLIN, 0};
        if (::poll(p, static_cast<nfds_t>(n), 10) > 0) outputs.ServiceInputs();
    }
    return true;
}

class MidiInputTest : public ::testing::Test {
protected:
    MidiInputTest() : input(MakeBackend()) {
        input.SetSettings(NoteAndShowControl());
        input.SetHandler([this](const MidiInCommand& command) {
            commands.push_back(command);
            return !(command.action == MidiInAction::GoCue && command.cueNumber == 99);
        });
    }

    std::unique_ptr<MidiInputBackend> MakeBackend() {
        auto backend = std::make_unique<ScriptedMidiInputBackend>(
            std::vector<ScriptedMidiInputBackend::Device>{{"Desk"}, {"Pad"}, {"Broken", true}});
        scripted = backend.get();
        return backend;
    }

    // Reads as the cue engine does, when the input's descriptor says so, until done
    // answers true (within 5 s).
    bool ReadUntil(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            pollfd p{input.wakeFd(), POLLIN, 0};
            if (::poll(&p, 1, 10) == 1) input.ReadMessages();
        }
        return true;
    }
    bool Readable() const {
        pollfd p{input.wakeFd(), POLLIN, 0};
        return ::poll(&p, 1, 0) == 1;
    }

    ScriptedMidiInputBackend* scripted = nullptr;
    MidiInput input;
    std::vector<MidiInCommand> commands;
};

TEST_F(MidiInputTest, MessagesReachTheHandlerOnTheReadersThreadAsCommands) {
    ASSERT_FALSE(input.Open(2));  // a device that refuses
    EXPECT_FALSE(input.IsOpen());
    ASSERT_TRUE(input.Open(1));
    EXPECT_EQ(scripted->openDevice(), 1);

    // A cue list long enough to take several ring slots.
    Bytes longMsc = MscGo("20");
    longMsc.pop_back();
    longMsc.push_back(0x00);
    for (int i = 0; i < 40; ++i) longMsc.push_back('1');
    longMsc.push_back(0xF7);
    ASSERT_GT(longMsc.size(), MidiInput::kSlotBytes);

    const std::vector<Bytes> sent = {
        {0x92, 60, 100},                             // the learned note: GO
        {0x93, 60, 100},                             // another channel: nothing
        {0x92, 61, 100},                             // another note: nothing
        {0x92, 60, 0},                               // velocity 0 is a note off: nothing
        MscGo("20"),                                 // GO cue 20
        longMsc,                                     // GO cue 20 with a list, across slots
        MscGo("99"),                                 // the handler refuses it: counted as ignored
        {0xF0, 0x7F, 0x7F, 0x02, 0x01, 0x02, 0xF7},  // STOP
    };
    // From another thread, as RtMidi delivers.
    std::thread device([&] {
        for (const Bytes& b : sent) scripted->Deliver(b);
    });
    device.join();
    EXPECT_TRUE(commands.empty()) << "nothing runs before the reader reads";
    ASSERT_TRUE(ReadUntil([&] { return commands.size() == 5; }));
    const std::vector<MidiInCommand> expected = {
        {MidiInAction::Go, 0},     {MidiInAction::GoCue, 20}, {MidiInAction::GoCue, 20},
        {MidiInAction::GoCue, 99}, {MidiInAction::Stop, 0},
    };
    EXPECT_EQ(commands, expected);
    EXPECT_EQ(input.acceptedCount(), 4u);
    EXPECT_EQ(input.ignoredCount(), 4u);
    EXPECT_EQ(input.droppedCount(), 0u);

    // Closed, the device delivers nothing more and what waited is forgotten.
    ASSERT_TRUE(scripted->Deliver({0x92, 60, 100}));
    input.Close();
    EXPECT_EQ(scripted->openDevice(), -1);
    EXPECT_FALSE(scripted->Deliver({0x92, 60, 100}));
    input.ReadMessages();
    EXPECT_EQ(commands.size(), 5u);
    EXPECT_FALSE(Readable());
}

TEST_F(MidiInputTest, EachReadTakesABoundedAmountAndAFullRingDropsWholeMessages) {
    ASSERT_TRUE(input.Open(0));
    // More than the ring holds, before the owner reads any: the rest is dropped whole.
    const std::size_t flood = MidiInput::kSlots + 500;
    for (std::size_t i = 0; i < flood; ++i) scripted->Deliver({0x92, 60, 100});
    EXPECT_EQ(input.droppedCount(), 500u);
    // A message that would need more slots than are free is dropped whole, not cut.
    Bytes longMsc = MscGo(std::string(2 * MidiInput::kSlotBytes, '7'));
    scripted->Deliver(longMsc);
    EXPECT_EQ(input.droppedCount(), 501u);

    // One read takes a bounded number, so the reader gets back to its timer; the input
    // stays readable for the rest.
    input.ReadMessages();
    EXPECT_EQ(commands.size(), static_cast<std::size_t>(kMidiInMessagesPerWakeUp));
    EXPECT_TRUE(Readable());
    ASSERT_TRUE(ReadUntil([&] { return commands.size() == MidiInput::kSlots; }));
    EXPECT_EQ(input.acceptedCount(), MidiInput::kSlots);
    input.ReadMessages();  // finds the ring empty
    EXPECT_FALSE(Readable());

    // 10,000 messages from the device's thread while the owner reads: each is acted
    // on or dropped, none is lost otherwise.
    commands.clear();
    const std::uint64_t droppedBefore = input.droppedCount();
    std::atomic<bool> delivered{false};
    std::thread device([&] {
        for (int i = 0; i < 10000; ++i) scripted->Deliver({0x92, 60, 100});
        delivered = true;
    });
    ReadUntil([&] { return delivered.load(); });
    device.join();
    ReadUntil([&] { return commands.size() + (input.droppedCount() - droppedBefore) == 10000; });
    EXPECT_EQ(commands.size() + (input.droppedCount() - droppedBefore), 10000u);
}

TEST_F(MidiInputTest, AHandlerThatClosesTheInputEndsTheReading) {
    ASSERT_TRUE(input.Open(0));
    input.SetHandler([&](const MidiInCommand& command) {
        commands.push_back(command);
        input.Close();
        return true;
    });
    for (int i = 0; i < 10; ++i) scripted->Deliver({0x92, 60, 100});
    ASSERT_TRUE(ReadUntil([&] { return !commands.empty(); }));
    for (int i = 0; i < 5; ++i) input.ReadMessages();
    EXPECT_EQ(commands.size(), 1u);
    EXPECT_FALSE(input.IsOpen());
}

// LiveOutputs opens the input a show remembers by its name's CRC-32, with the show's
// settings, and follows a replaced show.
TEST(LiveOutputsMidiIn, OpensByNameWithTheShowsSettingsAndFollowsAReplacedShow) {
    ShowHeader header;
    SetShowHeaderDefaults(header);
    ShowExtensions e;
    e.flags = kExtensionMidiIn;
    e.midiGoKind = 3;  // program change
    e.midiGoChannel = 4;
    e.midiInId = LiveOutputs::MidiDeviceId("Pad");
    ASSERT_TRUE(WriteShowExtensions(header, e));

    auto backend = std::make_unique<ScriptedMidiInputBackend>(
        std::vector<ScriptedMidiInputBackend::Device>{{"Desk"}, {"Pad"}});
    ScriptedMidiInputBackend* scripted = backend.get();
    LiveOutputs outputs(header, nullptr, std::move(backend));
    std::vector<MidiInCommand> commands;
    outputs.SetMidiInHandler([&](const MidiInCommand& c) {
        commands.push_back(c);
        return true;
    });

    EXPECT_EQ(outputs.OpenMidiInById(LiveOutputs::MidiDeviceId("Nothing")), LiveOutputs::Reopened::NotFound);
    ASSERT_EQ(outputs.OpenMidiInById(e.midiInId), LiveOutputs::Reopened::Opened);
    EXPECT_EQ(scripted->openDevice(), 1);
    EXPECT_TRUE(outputs.midiIn().settings().triggerOn);
    EXPECT_FALSE(outputs.midiIn().settings().showControlOn);
    scripted->Deliver({0xC4, 4});
    ASSERT_TRUE(ServiceUntil(outputs, [&] { return !commands.empty(); }));
    EXPECT_EQ(commands.back(), (MidiInCommand{MidiInAction::GoCue, 5}));

    // A new show with MIDI Show Control only: the input stays and reads the new settings.
    e.flags = kExtensionMidiShowControl;
    e.mscDevice = 127;
    ASSERT_TRUE(WriteShowExtensions(header, e));
    outputs.ShowReplaced();
    ASSERT_TRUE(outputs.midiIn().IsOpen());
    scripted->Deliver({0xC4, 4});
    scripted->Deliver(MscGo("7"));
    ASSERT_TRUE(ServiceUntil(outputs, [&] { return commands.size() == 2; }));
    EXPECT_EQ(commands.back(), (MidiInCommand{MidiInAction::GoCue, 7}));

    // A new show with MIDI in off closes it.
    e.flags = 0;
    ASSERT_TRUE(WriteShowExtensions(header, e));
    outputs.ShowReplaced();
    EXPECT_FALSE(outputs.midiIn().IsOpen());
    EXPECT_EQ(scripted->openDevice(), -1);

    ASSERT_EQ(outputs.OpenMidiInById(e.midiInId), LiveOutputs::Reopened::Opened);
    outputs.CloseAll();
    EXPECT_FALSE(outputs.midiIn().IsOpen());
}

}  // namespace
}  // namespace kalvero
