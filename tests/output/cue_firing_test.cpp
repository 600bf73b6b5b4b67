/*
 * Fires cues from a one-cue table into a recording MIDI backend and a UDP receiver on loopback,
 * then compares the bytes that reached each with the cue's rows. The fixture's SetUp fills the OSC
 * port entry and installs the backend; each test then builds a cue, inserts it and opens the
 * outputs itself, because firing with nothing open is also a case. Fire turns the result of
 * FireCue into two counters, which stand for the window's indicators.
 */
#include "output/live_outputs.h"

#include <gtest/gtest.h>

#include <cstring>

#include "output/midi_output.h"
#include "output/osc_output.h"
#include "recording_midi_backend.h"
#include "show/cue_table.h"
#include "udp_receiver.h"

namespace kalvero {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::UdpReceiver;

class FireCueTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(table_.Allocate());
        ASSERT_TRUE(rx_.ok());
        header_.oscPorts[0] = rx_.port();
        header_.oscPortFlags[0] = OSC_PORT_LOCALHOST;
        midi_.SetBackend(
            std::make_unique<RecordingMidiBackend>(std::vector<RecordingMidiBackend::Device>{{"Out"}}));
    }

    // The cast holds only because SetUp installed a RecordingMidiBackend; a test that sets another
    // backend must not call this.
    RecordingMidiBackend& rec() { return static_cast<RecordingMidiBackend&>(midi_.backend()); }

    void SetMidi(CueRecord& cue, int row, std::uint32_t enabled, std::uint32_t note) {
        // The channel counts from zero and is merged into the status byte: 0x90 with channel 1
        // goes out as 0x91.
        cue.midi[row] = MidiSlot{enabled, 1, 0x90, note, 100};
    }
    void SetOsc(CueRecord& cue, int row, std::uint32_t enabled, std::uint32_t port, const char* command) {
        cue.osc[row] = OscSlot{enabled, port, OSC_PORT_LOCALHOST, {}};
        std::strncpy(cue.osc[row].command, command, sizeof cue.osc[row].command);
    }

    std::vector<std::string> ReceiveAll() {
        std::vector<std::string> got;
        while (!rx_.Empty()) got.push_back(rx_.Receive(0)->bytes);
        return got;
    }

    // Fires as the window does: one indicator signal per kind that the cue handed
    // something to.
    void Fire(int index) {
        const FiredKinds fired = FireCue(table_, index, midi_, osc_);
        midiSignals_ += fired.midi ? 1 : 0;
        oscSignals_ += fired.osc ? 1 : 0;
    }

    CueTable table_;
    // Must stay declared before osc_, which is constructed from it; SetUp fills in the port before
    // a test calls OpenPorts.
    ShowHeader header_{};
    UdpReceiver rx_{"127.0.0.1"};
    MidiOutput midi_{nullptr};
    OscOutput osc_{header_};
    int midiSignals_ = 0;
    int oscSignals_ = 0;
};

TEST_F(FireCueTest, SendsEnabledSlotsInRowOrderAndSignalsOncePerKind) {
    CueRecord cue = MakeDefaultCue(10);
    for (auto& slot : cue.midi) slot.enabled = 0;
    SetMidi(cue, 1, 1, 61);
    SetMidi(cue, 4, 7, 64);  // any non-zero value enables
    SetMidi(cue, 6, 1, 66);
    SetMidi(cue, 7, 0, 67);
    SetOsc(cue, 0, 1, rx_.port(), "/a");
    SetOsc(cue, 2, 0, rx_.port(), "/disabled");
    SetOsc(cue, 3, 1, 0, "/no-port");
    SetOsc(cue, 5, 1, rx_.port(), "/b");
    // The header lists only the receiver's own port, so the port one above it matches no entry.
    SetOsc(cue, 7, 1, rx_.port() + 1, "/no-entry");
    ASSERT_GE(table_.Insert(cue), 0);

    ASSERT_EQ(midi_.Open(0), nullptr);
    ASSERT_TRUE(osc_.OpenPorts("127.0.0.1", "255.0.0.0"));
    // Drops whatever opening the device recorded, so that only the cue's messages are compared.
    rec().ClearEvents();
    Fire(0);

    EXPECT_EQ(rec().Messages(), (std::vector<Bytes>{{0x91, 61, 100}, {0x91, 64, 100}, {0x91, 66, 100}}));
    // The explicit length 3 keeps the zero byte in the string: a command arrives as its text plus
    // one terminator, not padded to four bytes.
    EXPECT_EQ(ReceiveAll(), (std::vector<std::string>{std::string("/a\0", 3), std::string("/b\0", 3)}));
    EXPECT_EQ(midiSignals_, 1);
    EXPECT_EQ(oscSignals_, 1);
}

TEST_F(FireCueTest, SkipsOutputsThatAreNotSetUpAndIndicesOutsideTheTable) {
    CueRecord cue = MakeDefaultCue(1);  // every slot disabled
    SetMidi(cue, 0, 1, 60);
    SetOsc(cue, 0, 1, rx_.port(), "/a");
    ASSERT_GE(table_.Insert(cue), 0);

    Fire(0);  // nothing open
    EXPECT_TRUE(rec().events().empty());
    EXPECT_TRUE(rx_.Empty());
    EXPECT_EQ(midiSignals_, 0);
    EXPECT_EQ(oscSignals_, 0);

    ASSERT_EQ(midi_.Open(0), nullptr);
    ASSERT_TRUE(osc_.OpenPorts("127.0.0.1", "255.0.0.0"));
    rec().ClearEvents();
    // With one cue in the table, 1 is the first index past the end.
    for (int index : {-1, 1, 8192}) Fire(index);
    EXPECT_TRUE(rec().events().empty());
    EXPECT_TRUE(rx_.Empty());
    EXPECT_EQ(midiSignals_, 0);

    // The same outputs do send for a valid index, so the silence above came from the indices.
    Fire(0);
    EXPECT_EQ(rec().Messages().size(), 1u);
    EXPECT_EQ(ReceiveAll().size(), 1u);
}

TEST_F(FireCueTest, OscIndicatorFlashesForAHandedOverSlotEvenWithoutAMatchingEntry) {
    CueRecord cue{};
    cue.number = 1;
    SetOsc(cue, 0, 1, rx_.port() + 1, "/nowhere");
    ASSERT_GE(table_.Insert(cue), 0);
    ASSERT_EQ(midi_.Open(0), nullptr);
    ASSERT_TRUE(osc_.OpenPorts("127.0.0.1", "255.0.0.0"));
    Fire(0);
    EXPECT_TRUE(rx_.Empty());
    EXPECT_EQ(oscSignals_, 1);
    EXPECT_EQ(midiSignals_, 0);  // no enabled MIDI slot
}

TEST_F(FireCueTest, ASlotThatCannotBeSentDoesNotHoldUpTheRestOfTheCue) {
    CueRecord cue{};
    cue.number = 1;
    cue.midi[0] = MidiSlot{1, 0, 0xF0, 0, 0};
    // Status 0 lacks the high bit that marks a status byte.
    cue.midi[1] = MidiSlot{1, 3, 0, 1, 2};
    cue.midi[2] = MidiSlot{1, 0, 0xF0, 7, 0};  // 0xF7
    // A program change carries one data byte, so the last field is not sent: C0 05.
    cue.midi[3] = MidiSlot{1, 0, 0xC0, 5, 0};
    cue.midi[4] = MidiSlot{1, 0, 0xC0, 0x85, 0};  // data byte read as a status on the wire
    cue.midi[5] = MidiSlot{1, 2, 0x90, 60, 200};  // damaged velocity
    cue.midi[6] = MidiSlot{1, 2, 0x90, 60, 100};
    SetOsc(cue, 0, 1, rx_.port(), "/after");
    ASSERT_GE(table_.Insert(cue), 0);
    ASSERT_EQ(midi_.Open(0), nullptr);
    ASSERT_TRUE(osc_.OpenPorts("127.0.0.1", "255.0.0.0"));
    rec().ClearEvents();
    Fire(0);
    // Of seven enabled slots only rows 3 and 6 go out, still in row order.
    EXPECT_EQ(rec().Messages(), (std::vector<Bytes>{{0xC0, 5}, {0x92, 60, 100}}));
    EXPECT_EQ(ReceiveAll().size(), 1u);
    EXPECT_EQ(midiSignals_, 1);
}

}  // namespace
}  // namespace kalvero
