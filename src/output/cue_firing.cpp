/*
 * Copies one cue out of the table and hands its slots over, noting per kind whether anything went
 * out.
 */
#include "output/cue_firing.h"

#include "output/midi_output.h"
#include "output/osc_output.h"
#include "show/cue_table.h"

namespace kalvero {

FiredKinds FireCue(const CueTable& table, int index, MidiOutput& midi, OscOutput& osc) {
    FiredKinds fired;
    CueRecord cue;
    if (!table.Get(index, cue)) return fired;  // an index outside the table sends nothing

    if (midi.IsOpen()) {
        for (const MidiSlot& slot : cue.midi) {
            if (slot.enabled == 0) continue;
            midi.Send(slot);
            // Set on handing over: an open device with no enabled slot leaves it false.
            fired.midi = true;
        }
    }

    if (osc.HasSocket()) {
        for (const OscSlot& slot : cue.osc) {
            if (slot.enabled == 0 || slot.port == 0) continue;
            osc.SendSlot(slot);
            fired.osc = true;
        }
    }
    return fired;
}

}  // namespace kalvero
