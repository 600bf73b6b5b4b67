// MIDI in: any byte stream, cut into pieces anywhere, under any settings. The first four
// bytes choose the settings and the size of the pieces.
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
    }
    void OnIgnored() override {}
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
    for (std::size_t at = 4; at < size; at += piece) {
        const std::size_t n = size - at < piece ? size - at : piece;
        parser.Feed(data + at, n, checker);
    }
    return 0;
}
