// MIDI in: any byte stream, cut into pieces anywhere, under any settings, learning or
// not. The first four bytes choose the settings, learning and the size of the pieces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "output/midi_in_parser.h"

namespace {

class Checker final : public kalvero::MidiInSink {
public:
    void OnCommand(const kalvero::MidiInCommand& command) override {
        // A GO from a program change names cue 1..128; Stop and Go name none.
        if (command.action != kalvero::MidiInAction::GoCue && command.cueNumber != 0) std::abort();
        // While learning nothing acts.
        if (learning) std::abort();
    }
    void OnIgnored() override {}
    void OnLearnable(const kalvero::MidiInTrigger& trigger) override {
        // Only channel messages of the three kinds, with a number only for notes and
        // controllers.
        if (!learning || trigger.kind < 1 || trigger.kind > 3 || trigger.channel > 15 ||
            trigger.number > 127 || (trigger.kind == 3 && trigger.number != 0)) {
            std::abort();
        }
    }
    bool learning = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    kalvero::MidiInSettings settings;
    settings.triggerOn = (data[0] & 1) != 0;
    settings.showControlOn = (data[0] & 2) != 0;
    settings.triggerKind = static_cast<std::uint8_t>((data[0] >> 2) & 3);
    settings.triggerChannel = data[1] & 0x0F;
    settings.triggerNumber = data[2] & 0x7F;
    settings.showControlDevice = data[1] >> 1;
    const std::size_t piece = 1 + data[3] % 16;
    kalvero::MidiInParser parser(settings);
    Checker checker;
    // Learning is switched on for a stream whose settings byte has its top bit set.
    checker.learning = (data[0] & 0x80) != 0;
    parser.SetLearning(checker.learning);
    for (std::size_t at = 4; at < size; at += piece) {
        const std::size_t n = size - at < piece ? size - at : piece;
        parser.Feed(data + at, n, checker);
    }
    return 0;
}
