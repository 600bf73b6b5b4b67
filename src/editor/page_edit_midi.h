// The cue editor's MIDI slots page: eight rows, one per MidiSlot of EditedCue, with
// channel, message kind and two data values, and a row clipboard that outlives it.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

#include "editor/row_page.h"

class QComboBox;
class QLineEdit;

namespace kalvero {

struct MidiMessageEntry {
    const char* name;
    std::uint32_t status;
};

// The message list, in list order: entry i stands for its status value.
inline constexpr std::array<MidiMessageEntry, 8> MidiMessageTable{{
    {"Note Off", 0x80},
    {"Note On", 0x90},
    {"AfterTouch", 0xA0},
    {"Control Change", 0xB0},
    {"Program Change", 0xC0},
    {"Chan Pressure", 0xD0},
    {"Pitch Change", 0xE0},
    {"System", 0xF0},
}};

// One copied MIDI row. The Enabled state is never copied.
struct MidiRowClipboardEntry {
    std::int32_t channel;  // channel list index, -1 when none was selected
    std::int32_t message;  // status value, 0 when none was selected
    std::int32_t data1;    // as read, unchecked
    std::int32_t data2;
    std::int32_t filled;  // 1: the entry holds a copied row
};

// Process-wide, entry k-1 belongs to row k. Emptied once when the main window
// starts; it then survives editors, cues and shows.
extern std::array<MidiRowClipboardEntry, kPageRows> MidiRowClipboard;
void ClearMidiRowClipboard();

class CPageEditMidi : public CRowPage {
    Q_OBJECT
public:
    CPageEditMidi() = default;

    // Fills the rows from EditedCue.midi.
    void LoadSlots();
    // True when all sixteen data fields read 0..127, whatever their row's state.
    bool CheckDataRange() const;
    // Writes the rows into EditedCue.midi (no range test).
    void StoreSlots();

protected:
    void BuildHeadings() override;
    void BuildRow(int row) override;
    bool OnInitDialog() override;
    void OnEnabled(int row) override;
    void OnCopy(int row) override;
    void OnPaste(int row) override;
    void OnChannelSelChange(int row);

private:
    std::int32_t SelectedChannel(int row) const;
    std::uint32_t SelectedMessage(int row) const;
    void SelectMessage(int row, std::uint32_t status);

    std::array<QComboBox*, kPageRows> channelLists_{};
    std::array<QComboBox*, kPageRows> messageLists_{};
    std::array<QLineEdit*, kPageRows> data1Edits_{};
    std::array<QLineEdit*, kPageRows> data2Edits_{};
};

}  // namespace kalvero
