#include "output/midi_output.h"

#include <gtest/gtest.h>

#include <vector>

#include "recording_midi_backend.h"

namespace kalvero {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Device = RecordingMidiBackend::Device;

MidiSlot Slot(std::uint32_t channel, std::uint32_t message, std::uint32_t data1, std::uint32_t data2) {
    return MidiSlot{1, channel, message, data1, data2};
}

TEST(PackMidiShortMessage, PacksStatusAndDataBytes) {
    struct Case {
        MidiSlot slot;
        std::uint32_t word;
    } cases[] = {
        {Slot(2, 0x90, 60, 100), 0x00643C92},  // Note On, channel 3
        {Slot(15, 0xF0, 0, 0), 0x000000FF},    // System with channel index 15: System Reset
        {Slot(0x20, 0xF0, 1, 2), 0x00020110},  // damaged channel: the carry is dropped
        {Slot(0, 0x90, 200, 7), 0x0007C890},   // damaged data byte enters unchanged
        {Slot(5, 0, 1, 2), 0x00020105},        // kind never chosen: the channel index alone
        {Slot(0, 0xB0, 0x1FF, 0x301), 0x0001FFB0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PackMidiShortMessage(c.slot), c.word) << std::hex << c.word;
    }
}

TEST(MidiMessageBytes, CountsTheBytesOfEachStatus) {
    struct Case {
        std::uint32_t word;
        Bytes bytes;
    } cases[] = {
        {0x00643C92, {0x92, 0x3C, 0x64}},
        {0x00010280, {0x80, 0x02, 0x01}},
        {0x000102A3, {0xA3, 0x02, 0x01}},
        {0x00000BB0, {0xB0, 0x0B, 0x00}},
        {0x00407FEF, {0xEF, 0x7F, 0x40}},
        {0x00FF05C1, {0xC1, 0x05}},
        {0x007F10D0, {0xD0, 0x10}},
        {0x00FF12F1, {0xF1, 0x12}},
        {0x000201F2, {0xF2, 0x01, 0x02}},
        {0x000203F3, {0xF3, 0x03}},
        {0x000203F4, {0xF4}},
        {0x000203F5, {0xF5}},
        {0x000203F6, {0xF6}},
        {0x000203F8, {0xF8}},
        {0x000203FA, {0xFA}},
        {0x000203FC, {0xFC}},
        {0x000203FE, {0xFE}},
        {0x000203FF, {0xFF}},
        // Statuses that cannot stand alone: nothing is sent.
        {0x000203F0, {}},
        {0x000203F7, {}},
        {0x00020105, {}},
        {0x0002017F, {}},
        {0x00000000, {}},
        // A data byte of 0x80 or more among those sent: nothing is sent.
        {0x0007C890, {}},
        {0x00C83C90, {}},
        {0x00808080, {}},
        {0x000080C1, {}},
        {0x000080F1, {}},
        {0x008001F2, {}},
        {0x000080F3, {}},
        // Data bytes the status does not send may hold anything.
        {0x00C805C1, {0xC1, 0x05}},
        {0x00C8C8F6, {0xF6}},
    };
    for (const Case& c : cases) {
        std::uint8_t bytes[3];
        const std::size_t n = MidiMessageBytes(c.word, bytes);
        EXPECT_EQ(Bytes(bytes, bytes + n), c.bytes) << std::hex << c.word;
    }
}

class MidiOutputTest : public ::testing::Test {
protected:
    MidiOutputTest()
        : midi_(std::make_unique<RecordingMidiBackend>(std::vector<Device>{
              {"Synth A", true, false},
              {"", false, false},                             // name cannot be read
              {"MICROSOFT GS WAVETABLE SYNTH", true, false},  // the refused name, in capitals
              {"Busy port", true, true},                      // refuses to open
              {"A device name of much more than thirty-one characters", true, false},
          })) {}

    RecordingMidiBackend& rec() { return static_cast<RecordingMidiBackend&>(midi_.backend()); }

    MidiOutput midi_;
};

TEST_F(MidiOutputTest, ListsDevicesByIndexWithEmptyLinesAndCutNames) {
    EXPECT_EQ(midi_.ListDevices(),
              (std::vector<std::string>{"Synth A", "", "MICROSOFT GS WAVETABLE SYNTH", "Busy port",
                                        "A device name of much more than"}));
    MidiOutput none(std::make_unique<RecordingMidiBackend>());
    EXPECT_TRUE(none.ListDevices().empty());
    MidiOutput noBackend(nullptr);
    EXPECT_TRUE(noBackend.ListDevices().empty());
}

TEST_F(MidiOutputTest, OpenAnswersTheTextOfEachFailureAndLeavesNoDeviceOpen) {
    struct Case {
        int index;
        const char* text;
    } cases[] = {
        {-1, "Midi Error"}, {1, "Midi Error"}, {2, "Midi Error\nInvalid interface."},
        {3, "Midi Error"},  {5, "Midi Error"}, {-7, "Midi Error"},
    };
    for (const Case& c : cases) {
        // A device is open before each failing attempt: it is closed first and stays closed.
        ASSERT_EQ(midi_.Open(0), nullptr);
        ASSERT_TRUE(midi_.IsOpen());
        const char* text = midi_.Open(c.index);
        ASSERT_NE(text, nullptr) << c.index;
        EXPECT_STREQ(text, c.text) << c.index;
        EXPECT_FALSE(midi_.IsOpen());
        EXPECT_EQ(rec().openDevice(), -1);
        ASSERT_FALSE(rec().events().empty());
        EXPECT_EQ(rec().events().back().kind, RecordingMidiBackend::EventKind::Close);
    }
    EXPECT_EQ(midi_.Open(4), nullptr);  // a long name that is not refused
}

TEST_F(MidiOutputTest, SendsTheBytesOfEachSlotAndNothingForStatusesOrDataThatCannotStand) {
    ASSERT_EQ(midi_.Open(0), nullptr);
    rec().ClearEvents();
    midi_.Send(Slot(2, 0x90, 60, 100));
    midi_.Send(Slot(0, 0xF0, 0, 0));  // lone System Exclusive start
    midi_.Send(Slot(3, 0, 9, 9));     // kind never chosen
    midi_.Send(Slot(4, 0xC0, 7, 99));
    midi_.Send(Slot(0, 0x90, 200, 7));  // damaged data byte
    midi_.Send(Slot(0, 0xB0, 7, 0x80));
    EXPECT_EQ(rec().Messages(), (std::vector<Bytes>{{0x92, 0x3C, 0x64}, {0xC4, 0x07}}));
}

TEST_F(MidiOutputTest, CloseTurnsOffSoundingNotesThenSilencesEveryChannel) {
    ASSERT_EQ(midi_.Open(0), nullptr);
    midi_.Send(Slot(2, 0x90, 60, 100));
    midi_.Send(Slot(2, 0x90, 64, 100));
    midi_.Send(Slot(9, 0x90, 36, 90));
    midi_.Send(Slot(2, 0x80, 64, 0));  // turned off again
    midi_.Send(Slot(9, 0x90, 38, 0));  // velocity 0 turns nothing on
    rec().ClearEvents();
    midi_.Close();

    std::vector<Bytes> expected = {{0x82, 60, 0}, {0x89, 36, 0}};
    for (std::uint8_t ch = 0; ch < 16; ++ch) {
        expected.push_back({static_cast<std::uint8_t>(0xB0 | ch), 123, 0});
        expected.push_back({static_cast<std::uint8_t>(0xB0 | ch), 64, 0});
    }
    EXPECT_EQ(rec().Messages(), expected);
    EXPECT_EQ(rec().events().back().kind, RecordingMidiBackend::EventKind::Close);
    EXPECT_FALSE(midi_.IsOpen());

    // Closing again, or after reopening with nothing sounding, sends no note-offs.
    rec().ClearEvents();
    midi_.Close();
    EXPECT_TRUE(rec().events().empty());
    ASSERT_EQ(midi_.Open(0), nullptr);
    rec().ClearEvents();
    midi_.Close();
    EXPECT_EQ(rec().Messages().size(), 32u);
}

TEST_F(MidiOutputTest, SendWithoutAnOpenDeviceSendsNothing) {
    midi_.Send(Slot(0, 0x90, 60, 100));
    EXPECT_TRUE(rec().events().empty());
}

}  // namespace
}  // namespace kalvero
