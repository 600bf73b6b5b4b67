/*
 * Supplies the starting contents of a header and of a cue. Zeroing each record first leaves no
 * stray bytes behind the short texts.
 */
#include "show/show_records.h"

#include <cstdio>
#include <cstring>

namespace kalvero {

void SetShowHeaderDefaults(ShowHeader& header) {
    std::memset(&header, 0, sizeof header);
    std::memcpy(header.magic, kShowMagic, sizeof kShowMagic);
    std::memcpy(header.version, kShowVersion, sizeof kShowVersion);
    // sizeof "Channel" is 8, so the terminator is copied along with the seven letters.
    for (auto& name : header.channelNames) std::memcpy(name, "Channel", sizeof "Channel");
    for (int i = 0; i < kOscPortCount; ++i) {
        header.oscPortFlags[i] = OSC_PORT_BROADCAST;
        std::snprintf(header.oscPortNames[i], kHeaderNameSize, "Port %d", i + 1);
    }
}

CueRecord MakeDefaultCue(std::uint32_t number) {
    CueRecord cue;
    std::memset(&cue, 0, sizeof cue);
    cue.number = number;
    std::snprintf(cue.name, sizeof cue.name, "Cue  No  %d", static_cast<int>(number));
    for (auto& slot : cue.midi) slot.message = 0x80;
    return cue;
}

}  // namespace kalvero
