#include "output/midi_in_parser.h"

namespace kalvero {

namespace {

// Data bytes that follow a channel status.
std::size_t DataBytes(std::uint8_t status) {
    switch (status & 0xF0) {
        case 0xC0:
        case 0xD0: return 1;
        default: return 2;
    }
}

constexpr std::uint8_t kMscAllCall = 0x7F;
constexpr std::uint8_t kMscGo = 0x01;
constexpr std::uint8_t kMscStop = 0x02;

constexpr std::uint8_t Kind(MidiGoKind kind) {
    return static_cast<std::uint8_t>(kind);
}

}  // namespace

void MidiInParser::Reset() {
    status_ = 0;
    have_ = 0;
    inSysEx_ = false;
    sysExTooLong_ = false;
    sysExSize_ = 0;
}

void MidiInParser::Feed(const std::uint8_t* bytes, std::size_t size, MidiInSink& sink) {
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t b = bytes[i];
        if (b >= 0xF8) continue;  // real-time bytes may stand anywhere and change nothing
        if (inSysEx_) {
            if (b == 0xF7) {
                inSysEx_ = false;
                SystemExclusive(sink);
                continue;
            }
            if (b < 0x80) {
                if (sysExSize_ < kSysExMax) {
                    sysEx_[sysExSize_++] = b;
                } else {
                    sysExTooLong_ = true;
                }
                continue;
            }
            // Any other status ends the message unfinished.
            inSysEx_ = false;
            sink.OnIgnored();
        }
        if (b == 0xF0) {
            inSysEx_ = true;
            sysExTooLong_ = false;
            sysExSize_ = 0;
            status_ = 0;
            have_ = 0;
            continue;
        }
        if (b >= 0xF1) {
            // System common messages end running status and none of them acts; their
            // data bytes are skipped as stray data below.
            status_ = 0;
            have_ = 0;
            sink.OnIgnored();
            continue;
        }
        if (b >= 0x80) {
            status_ = b;
            have_ = 0;
            continue;
        }
        // A data byte.
        if (status_ == 0) continue;  // stray data, as after a system common message
        data_[have_++] = b;
        if (have_ == DataBytes(status_)) {
            ChannelMessage(sink);
            have_ = 0;  // running status: the next data bytes start another message
        }
    }
}

void MidiInParser::ChannelMessage(MidiInSink& sink) {
    const std::uint8_t kind = status_ & 0xF0;
    const std::uint8_t channel = status_ & 0x0F;
    if (learning_) {
        if ((kind == 0x90 || kind == 0xB0) && data_[1] > 0) {
            sink.OnLearnable(
                {Kind(kind == 0x90 ? MidiGoKind::NoteOn : MidiGoKind::ControlChange), channel, data_[0]});
            return;
        }
        if (kind == 0xC0) {
            sink.OnLearnable({Kind(MidiGoKind::ProgramChange), channel, 0});
            return;
        }
        sink.OnIgnored();
        return;
    }
    if (settings_.triggerOn && channel == settings_.triggerChannel) {
        switch (static_cast<MidiGoKind>(settings_.triggerKind)) {
            case MidiGoKind::NoteOn:
                if (kind == 0x90 && data_[0] == settings_.triggerNumber && data_[1] > 0) {
                    sink.OnCommand({MidiInAction::Go, 0});
                    return;
                }
                break;
            case MidiGoKind::ControlChange:
                if (kind == 0xB0 && data_[0] == settings_.triggerNumber && data_[1] > 0) {
                    sink.OnCommand({MidiInAction::Go, 0});
                    return;
                }
                break;
            case MidiGoKind::ProgramChange:
                if (kind == 0xC0) {
                    sink.OnCommand({MidiInAction::GoCue, std::uint32_t{data_[0]} + 1});
                    return;
                }
                break;
            default: break;
        }
    }
    sink.OnIgnored();
}

// F0 7F <device> 02 <format> <command> [<data> ...] F7, the bytes between F0 and F7.
void MidiInParser::SystemExclusive(MidiInSink& sink) {
    const std::uint8_t* m = sysEx_;
    const std::size_t n = sysExSize_;
    const bool addressed = settings_.showControlDevice == kMscAllCall || m[1] == kMscAllCall ||
                           m[1] == settings_.showControlDevice;
    if (learning_ || !settings_.showControlOn || sysExTooLong_ || n < 5 || m[0] != 0x7F || m[2] != 0x02 ||
        !addressed) {
        sink.OnIgnored();
        return;
    }
    const std::uint8_t command = m[4];
    if (command == kMscStop) {
        sink.OnCommand({MidiInAction::Stop, 0});
        return;
    }
    if (command != kMscGo) {
        sink.OnIgnored();
        return;
    }
    // The cue number: ASCII digits up to the end or a 00 that starts the cue list.
    std::size_t at = 5;
    std::uint64_t number = 0;
    std::size_t digits = 0;
    for (; at < n && m[at] != 0x00; ++at) {
        if (m[at] < '0' || m[at] > '9' || digits == 10) {
            sink.OnIgnored();
            return;
        }
        number = number * 10 + (m[at] - '0');
        ++digits;
    }
    if (digits == 0) {
        // GO without a cue number, but a 00 with nothing before it is no number.
        if (at < n) {
            sink.OnIgnored();
            return;
        }
        sink.OnCommand({MidiInAction::Go, 0});
        return;
    }
    if (number > 0xFFFFFFFFu) {
        sink.OnIgnored();
        return;
    }
    sink.OnCommand({MidiInAction::GoCue, static_cast<std::uint32_t>(number)});
}

}  // namespace kalvero
