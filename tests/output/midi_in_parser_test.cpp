// Reading raw MIDI bytes into actions: the learned trigger, MIDI Show Control, running
// status, real-time bytes between data bytes and system exclusive split across pieces.
#include "output/midi_in_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "allocation_counter.h"

namespace kalvero {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Collects the parser's reports by kind of call, each kind in order of arrival. The vectors grow
// by push_back, so a test that counts allocations has to reserve room first.
class Recorder final : public MidiInSink {
public:
    void OnCommand(const MidiInCommand& command) override { commands.push_back(command); }
    void OnIgnored() override { ++ignored; }
    void OnLearnable(const MidiInTrigger& trigger) override { learnable.push_back(trigger); }
    std::vector<MidiInCommand> commands;
    std::vector<MidiInTrigger> learnable;
    int ignored = 0;
};

// kind is 1 for a note, 2 for a controller and 3 for a program change. channel counts from 0, so 9
// matches status 0x99.
MidiInSettings Trigger(std::uint8_t kind, std::uint8_t channel, std::uint8_t number) {
    MidiInSettings s;
    s.triggerOn = true;
    s.triggerKind = kind;
    s.triggerChannel = channel;
    s.triggerNumber = number;
    return s;
}

// A device of 127 in the settings accepts messages to any device; 0x7F in the message itself is
// the all-call, which a parser set to device 1 takes as well.
MidiInSettings ShowControl(std::uint8_t device) {
    MidiInSettings s;
    s.showControlOn = true;
    s.showControlDevice = device;
    return s;
}

// MSC GO (command 01) to device with an optional cue number in ASCII.
Bytes MscGo(std::uint8_t device, const std::string& cue = "", bool withList = false) {
    // The sixth byte is the command: 1 is GO, and the table of cases uses 2 for STOP and 3 for
    // RESUME. With an empty cue, 0xF7 follows at once and the message means a plain GO.
    Bytes m{0xF0, 0x7F, device, 0x02, 0x01, 0x01};
    for (char c : cue) m.push_back(static_cast<std::uint8_t>(c));
    if (withList) {
        // The zero byte ends the cue number and the cue list follows it, so "20" with a list must
        // still give cue 20, not 203.
        m.push_back(0x00);
        m.push_back('3');
    }
    m.push_back(0xF7);
    return m;
}

constexpr MidiInCommand kGo{MidiInAction::Go, 0};
MidiInCommand GoCue(std::uint32_t n) {
    return {MidiInAction::GoCue, n};
}
constexpr MidiInCommand kStop{MidiInAction::Stop, 0};

TEST(MidiInParser, EachKindOfMessageGivesItsAction) {
    struct Case {
        const char* what;
        MidiInSettings settings;
        Bytes bytes;
        std::vector<MidiInCommand> commands;
        int ignored;
    };
    // Each row expects either one command or one ignored message, except the last, which expects
    // both: 0x90 breaks off the open system exclusive, which counts as ignored, and starts a note
    // that fires. Program change 4 gives cue 5 because programs count from 0 on the wire, and
    // triggerNumber 0 does not restrict it. 4294967296 is 2^32, one more than a 32-bit cue number
    // holds, and must be refused rather than wrap round to 0.
    const Case cases[] = {
        {"learned note", Trigger(1, 9, 36), {0x99, 36, 100}, {kGo}, 0},
        {"learned note with velocity 0 is a note off", Trigger(1, 9, 36), {0x99, 36, 0}, {}, 1},
        {"another note", Trigger(1, 9, 36), {0x99, 37, 100}, {}, 1},
        {"the note on another channel", Trigger(1, 9, 36), {0x98, 36, 100}, {}, 1},
        {"note off", Trigger(1, 9, 36), {0x89, 36, 100}, {}, 1},
        {"learned controller above 0", Trigger(2, 0, 64), {0xB0, 64, 127}, {kGo}, 0},
        {"learned controller at 0", Trigger(2, 0, 64), {0xB0, 64, 0}, {}, 1},
        {"program change 4 is cue 5", Trigger(3, 2, 0), {0xC2, 4}, {GoCue(5)}, 0},
        {"program change on another channel", Trigger(3, 2, 0), {0xC3, 4}, {}, 1},
        {"trigger off", MidiInSettings{}, {0x99, 36, 100}, {}, 1},
        {"MSC GO", ShowControl(1), MscGo(1), {kGo}, 0},
        {"MSC GO 20", ShowControl(1), MscGo(1, "20"), {GoCue(20)}, 0},
        {"MSC GO 20 with a cue list", ShowControl(1), MscGo(1, "20", true), {GoCue(20)}, 0},
        {"MSC GO to all-call", ShowControl(1), MscGo(0x7F, "7"), {GoCue(7)}, 0},
        {"MSC GO to another device", ShowControl(1), MscGo(2, "7"), {}, 1},
        {"MSC to any device", ShowControl(127), MscGo(5, "7"), {GoCue(7)}, 0},
        {"MSC STOP", ShowControl(1), {0xF0, 0x7F, 1, 0x02, 0x01, 0x02, 0xF7}, {kStop}, 0},
        {"MSC RESUME", ShowControl(1), {0xF0, 0x7F, 1, 0x02, 0x01, 0x03, 0xF7}, {}, 1},
        {"MSC decimal cue", ShowControl(1), MscGo(1, "20.5"), {}, 1},
        {"MSC cue beyond 32 bits", ShowControl(1), MscGo(1, "4294967296"), {}, 1},
        {"MSC largest cue", ShowControl(1), MscGo(1, "4294967295"), {GoCue(4294967295u)}, 0},
        {"MSC off", MidiInSettings{}, MscGo(1, "20"), {}, 1},
        {"other system exclusive", ShowControl(1), {0xF0, 0x43, 0x10, 0x4C, 0xF7}, {}, 1},
        {"MSC too short", ShowControl(1), {0xF0, 0x7F, 1, 0x02, 0xF7}, {}, 1},
        {"unfinished system exclusive, then a note",
         Trigger(1, 0, 60),
         {0xF0, 0x7F, 1, 0x02, 0x01, 0x01, 0x90, 60, 1},
         {kGo},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MidiInParser parser(c.settings);
        Recorder r;
        parser.Feed(c.bytes.data(), c.bytes.size(), r);
        EXPECT_EQ(r.commands, c.commands);
        EXPECT_EQ(r.ignored, c.ignored);
    }
}

TEST(MidiInParser, RunningStatusRealTimeBytesAndPiecesOfAnySize) {
    MidiInSettings settings = Trigger(1, 0, 60);
    settings.showControlOn = true;
    settings.showControlDevice = 1;
    // Two notes under one status (running status), a clock byte between a note's data
    // bytes, an MSC GO split into pieces with active sensing inside, a third note.
    const Bytes stream = {0x90, 60,   100,  60,   0,    61,  5,   60,   0xF8, 90, 0xF0, 0x7F,
                          1,    0x02, 0xFE, 0x01, 0x01, '1', '2', 0xF7, 0x90, 60, 1};
    const std::vector<MidiInCommand> expected = {kGo, kGo, GoCue(12), kGo};
    // The result must not depend on where the stream is cut. It has 23 bytes, so pieces of 5 leave
    // a last one of 3, which is why the length passed to Feed is capped by std::min.
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{5}, stream.size()}) {
        SCOPED_TRACE(piece);
        MidiInParser parser(settings);
        Recorder r;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            parser.Feed(stream.data() + at, std::min(piece, stream.size() - at), r);
        }
        // In order: 60 at 100 fires, 60 at 0 and 61 are ignored, 60 at 90 fires although 0xF8 sits
        // between its data bytes, the MSC message gives cue 12, and the last note fires. The
        // real-time bytes add nothing to the ignored count.
        EXPECT_EQ(r.commands, expected);
        EXPECT_EQ(r.ignored, 2);  // note on with velocity 0, note 61
    }
}

TEST(MidiInParser, LearningActsOnNothingAndOffersTheThreeTriggerKinds) {
    // Under settings that would fire on every one of these messages.
    MidiInSettings settings = Trigger(1, 0, 60);
    settings.showControlOn = true;
    const Bytes stream = {0x90, 60,   100,                            // note on: learnable
                          60,   0,                                    // note on at velocity 0: a note off
                          0x85, 61,   64,                             // note off
                          0xB3, 7,    0,                              // controller at 0 (a release)
                          0xB3, 7,    127,                            // controller above 0: learnable
                          0xCF, 4,                                    // program change: learnable, no number
                          0xE0, 0,    64,                             // pitch bend
                          0xF0, 0x7F, 0x7F, 0x02, 0x01, 0x01, 0xF7};  // MSC GO
    MidiInParser parser(settings);
    parser.SetLearning(true);
    Recorder r;
    parser.Feed(stream.data(), stream.size(), r);
    EXPECT_TRUE(r.commands.empty());
    // Each entry is kind, channel, number: 0xB3 with controller 7 gives {2, 3, 7}. The program
    // change keeps number 0 although program 4 was sent.
    const std::vector<MidiInTrigger> expected = {{1, 0, 60}, {2, 3, 7}, {3, 15, 0}};
    EXPECT_EQ(r.learnable, expected);
    // While learning, messages that cannot become a trigger still count as ignored: the note at
    // velocity 0, the note off, the controller at 0, the pitch bend and the MSC GO.
    EXPECT_EQ(r.ignored, 5);

    // Learning off again: the same note fires.
    parser.SetLearning(false);
    Recorder after;
    parser.Feed(stream.data(), 3, after);
    EXPECT_EQ(after.commands, std::vector<MidiInCommand>{kGo});
}

// A GO for cue "30" of exactly `length` bytes, F0 and F7 included: the cue number, then
// a cue list and a path that fill the message, as a desk with long cue lists sends it.
Bytes MscGoOfLength(std::size_t length) {
    Bytes m = MscGo(1, "30", true);  // F0 7F 01 02 01 01 '3' '0' 00 '3' F7
    m.pop_back();
    for (std::size_t i = 0; m.size() + 1 < length; ++i) m.push_back(i % 8 == 7 ? 0x00 : '1');
    m.push_back(0xF7);
    return m;
}

// MIDI Show Control allows messages of up to 128 bytes; lengths around that, and around
// the 64 bytes between F0 and F7 that were once the limit.
TEST(MidiInParser, ShowControlMessagesUpTo128BytesAct) {
    const struct Case {
        std::size_t length;
        bool acts;
    } cases[] = {{11, true},  {65, true},   {66, true},   {67, true},  {127, true},
                 {128, true}, {129, false}, {130, false}, {200, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        MidiInParser parser(ShowControl(1));
        Recorder r;
        const Bytes message = MscGoOfLength(c.length);
        ASSERT_EQ(message.size(), c.length);
        parser.Feed(message.data(), message.size(), r);
        // The next message reads as ever, whatever came before.
        const Bytes next = MscGo(1, "5");
        parser.Feed(next.data(), next.size(), r);
        std::vector<MidiInCommand> expected;
        if (c.acts) expected.push_back(GoCue(30));
        expected.push_back(GoCue(5));
        EXPECT_EQ(r.commands, expected);
        EXPECT_EQ(r.ignored, c.acts ? 0 : 1);
    }
}

TEST(MidiInParser, ALongSystemExclusiveIsIgnoredWholeAndReadingAllocatesNothing) {
    MidiInParser parser(ShowControl(1));
    Recorder r;
    // Room is made before counting starts, so that the push_back in OnCommand does not allocate
    // inside the counted stretch.
    r.commands.reserve(4);
    // kSysExMax digits, plus the six bytes before them and the closing 0xF7, make the message
    // longer than kSysExMax.
    Bytes longMessage = MscGo(1, std::string(MidiInParser::kSysExMax, '1'));
    const Bytes go = MscGo(1, "3");
    test::StartCountingAllocations();
    parser.Feed(longMessage.data(), longMessage.size(), r);
    parser.Feed(go.data(), go.size(), r);
    test::StopCountingAllocations();
    EXPECT_EQ(test::CountedAllocations(), 0u);
    EXPECT_EQ(r.commands, std::vector<MidiInCommand>{GoCue(3)});
    EXPECT_EQ(r.ignored, 1);

    // A device closed in the middle of a message: Reset forgets it.
    const Bytes half = {0xF0, 0x7F, 1, 0x02};
    parser.Feed(half.data(), half.size(), r);
    parser.Reset();
    const Bytes stray = {0x01, 0x01, 0xF7};
    // Joined to the half message, these bytes would complete an MSC GO for device 1 and add a
    // second command, so the unchanged count shows that Reset dropped the first half.
    parser.Feed(stray.data(), stray.size(), r);
    EXPECT_EQ(r.commands.size(), 1u);
}

}  // namespace
}  // namespace kalvero
