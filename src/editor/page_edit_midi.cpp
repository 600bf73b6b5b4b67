/*
 * Shows the MIDI slots of EditedCue as rows of controls and writes them back. The cue editor calls
 * LoadSlots after filling EditedCue, and on OK calls CheckDataRange before StoreSlots, which
 * itself checks nothing. The lists hold positions, not stored values: channels 0 to 15 stand
 * behind the texts 1 to 16, and a message status is looked up in MidiMessageTable. Copy and paste
 * go through MidiRowClipboard, a global with one entry per row, and touch only the controls, so a
 * paste reaches the cue on OK.
 */
#include "editor/page_edit_midi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "editor/dialog_text.h"
#include "editor/edit_cue_dialog.h"
#include "show/show_data.h"

namespace kalvero {

// Entries are matched by row: what is copied in one row can be pasted only in that row. Being
// global, they outlast the dialog until ClearMidiRowClipboard empties them.
std::array<MidiRowClipboardEntry, kPageRows> MidiRowClipboard{};

void ClearMidiRowClipboard() {
    MidiRowClipboard.fill(MidiRowClipboardEntry{});
}

void CPageEditMidi::BuildHeadings() {
    AddHeading(QStringLiteral("Channel"), 66, 36);
    AddHeading(QStringLiteral("Message"), 104, 64);
    AddHeading(QStringLiteral("Data 1"), 174, 36);
    AddHeading(QStringLiteral("Data 2"), 216, 36);
}

void CPageEditMidi::BuildRow(int row) {
    const int y = RowY(row);
    channelLists_[row] = AddRowList(kListIds[row], 66, row, 32);
    connect(channelLists_[row], &QComboBox::activated, this, [this, row] { OnChannelSelChange(row); });
    messageLists_[row] = AddRowList(kMessageIds[row], 104, row, 64);
    data1Edits_[row] = AddControl<QLineEdit>(kData1Ids[row], 174, y, 36, 12);
    data2Edits_[row] = AddControl<QLineEdit>(kData2Ids[row], 216, y, 36, 12);
}

bool CPageEditMidi::OnInitDialog() {
    if (!CRowPage::OnInitDialog()) return false;
    for (QComboBox* list : channelLists_) {
        list->clear();
        for (int n = 1; n <= 16; ++n) list->addItem(QString::number(n));
    }
    for (QComboBox* list : messageLists_) {
        list->clear();
        for (const MidiMessageEntry& entry : MidiMessageTable) list->addItem(QString::fromLatin1(entry.name));
    }
    // The channel lists are the tooltip's tools; they start with empty text.
    for (QComboBox* list : channelLists_) AddTool(list);
    // A combo box selects its first item when it is filled, so the empty start has to be set
    // explicitly.
    for (QComboBox* list : channelLists_) list->setCurrentIndex(-1);
    for (QComboBox* list : messageLists_) list->setCurrentIndex(-1);
    return true;
}

// Only greys the controls out; their values stay, and are still checked and stored while the row
// is off.
void CPageEditMidi::OnEnabled(int row) {
    const bool on = enabledBoxes_[row]->isChecked();
    channelLists_[row]->setEnabled(on);
    messageLists_[row]->setEnabled(on);
    data1Edits_[row]->setEnabled(on);
    data2Edits_[row]->setEnabled(on);
    copyButtons_[row]->setEnabled(on);
    pasteButtons_[row]->setEnabled(on);
}

void CPageEditMidi::OnChannelSelChange(int row) {
    const int i = channelLists_[row]->currentIndex();
    if (i < 0) return;
    channelLists_[row]->setToolTip(i < kChannelCount ? FieldToText(theShowHeader.channelNames[i])
                                                     : QString());
}

std::int32_t CPageEditMidi::SelectedChannel(int row) const {
    return channelLists_[row]->currentIndex();
}

std::uint32_t CPageEditMidi::SelectedMessage(int row) const {
    const int i = messageLists_[row]->currentIndex();
    // With nothing selected the status reads as 0.
    return i >= 0 && i < static_cast<int>(MidiMessageTable.size()) ? MidiMessageTable[i].status : 0;
}

void CPageEditMidi::SelectMessage(int row, std::uint32_t status) {
    // Stays -1, which leaves the list without a selection, if the table has no such status.
    int found = -1;
    for (int i = 0; i < static_cast<int>(MidiMessageTable.size()); ++i) {
        if (MidiMessageTable[i].status == status) {
            found = i;
            break;
        }
    }
    messageLists_[row]->setCurrentIndex(found);
}

void CPageEditMidi::LoadSlots() {
    for (int row = 0; row < kPageRows; ++row) {
        enabledBoxes_[row]->setChecked(EditedCue.midi[row].enabled != 0);
        OnEnabled(row);
    }
    for (int row = 0; row < kPageRows; ++row) {
        const std::uint32_t channel = EditedCue.midi[row].channel;
        // Stored channels count from 0, so 0 shows as "1"; a value of 16 or more shows as empty.
        channelLists_[row]->setCurrentIndex(channel < 16 ? static_cast<int>(channel) : -1);
    }
    // The lists are connected to activated, which only a user's choice emits, so setting the index
    // in code leaves the tooltip to this call.
    for (int row = 0; row < kPageRows; ++row) OnChannelSelChange(row);
    for (int row = 0; row < kPageRows; ++row) SelectMessage(row, EditedCue.midi[row].message);
    for (int row = 0; row < kPageRows; ++row)
        SetEditText(data1Edits_[row], DialogIntText(static_cast<std::int32_t>(EditedCue.midi[row].data1)));
    for (int row = 0; row < kPageRows; ++row)
        SetEditText(data2Edits_[row], DialogIntText(static_cast<std::int32_t>(EditedCue.midi[row].data2)));
}

bool CPageEditMidi::CheckDataRange() const {
    for (int row = 0; row < kPageRows; ++row) {
        for (const QLineEdit* edit : {data1Edits_[row], data2Edits_[row]}) {
            const int value = ReadDialogInt(edit->text());
            // Rows that are switched off are checked too. Empty text reads as 0 and passes.
            if (value < 0 || value > 127) return false;
        }
    }
    return true;
}

void CPageEditMidi::StoreSlots() {
    for (int row = 0; row < kPageRows; ++row) {
        MidiSlot& slot = EditedCue.midi[row];
        slot.enabled = enabledBoxes_[row]->isChecked() ? 1 : 0;
        // No selection is -1 and is stored as 4294967295, which LoadSlots shows as empty again.
        slot.channel = static_cast<std::uint32_t>(SelectedChannel(row));
        slot.message = SelectedMessage(row);
        slot.data1 = static_cast<std::uint32_t>(ReadDialogInt(data1Edits_[row]->text()));
        slot.data2 = static_cast<std::uint32_t>(ReadDialogInt(data2Edits_[row]->text()));
    }
}

void CPageEditMidi::OnCopy(int row) {
    MidiRowClipboardEntry& entry = MidiRowClipboard[row];
    entry.channel = SelectedChannel(row);
    entry.message = static_cast<std::int32_t>(SelectedMessage(row));
    entry.data1 = ReadDialogInt(data1Edits_[row]->text());
    entry.data2 = ReadDialogInt(data2Edits_[row]->text());
    entry.filled = 1;
}

void CPageEditMidi::OnPaste(int row) {
    const MidiRowClipboardEntry& entry = MidiRowClipboard[row];
    // Without a copy made in this row, paste leaves the controls alone.
    if (!entry.filled) return;
    channelLists_[row]->setCurrentIndex(entry.channel >= 0 && entry.channel < 16 ? entry.channel : -1);
    SelectMessage(row, static_cast<std::uint32_t>(entry.message));
    SetEditText(data1Edits_[row], DialogIntText(entry.data1));
    SetEditText(data2Edits_[row], DialogIntText(entry.data2));
    OnChannelSelChange(row);
}

}  // namespace kalvero
