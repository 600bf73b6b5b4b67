/*
 * Moves OSC settings between the page's row controls, EditedCue.osc and a process-wide row
 * clipboard. The controls hold a port as a list index, the other two as a port number with its
 * flag word; SelectedPort and MatchPort convert between the two forms through the port table in
 * theShowHeader. The dialog must be initialised before LoadSlots, which needs the lists built and
 * filled. StoreSlots does not run CheckCommands itself, so a caller that wants the test makes it
 * first.
 */
#include "editor/page_edit_osc.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <cstring>

#include "editor/dialog_text.h"
#include "editor/edit_cue_dialog.h"
#include "show/show_data.h"
#include "show/text_codec.h"

namespace kalvero {

std::array<OscRowClipboardEntry, kPageRows> OscRowClipboard{};

void ClearOscRowClipboard() {
    OscRowClipboard.fill(OscRowClipboardEntry{});
}

// Port 0 gives the dashes whatever its flags; port 8000 reads "8000 <>" with OSC_PORT_LOCALHOST
// set and "8000" without it.
QString OscPortLabel(std::uint32_t port, std::uint32_t flags) {
    if (port == 0) return QStringLiteral("-----");
    const int shown = static_cast<int>(port);
    if (flags & OSC_PORT_LOCALHOST) return QStringLiteral("%1 <>").arg(shown);
    return QString::number(shown);
}

void CPageEditOsc::BuildHeadings() {
    AddHeading(QStringLiteral("Port"), 66, 42);
    AddHeading(QStringLiteral("Command message"), 114, 140);
}

void CPageEditOsc::BuildRow(int row) {
    portLists_[row] = AddRowList(kListIds[row], 66, row, 42);
    connect(portLists_[row], &QComboBox::activated, this, [this, row] { OnPortSelChange(row); });
    commandEdits_[row] = AddRecordTextEdit(kData1Ids[row], 114, RowY(row), 140, 12);
}

bool CPageEditOsc::OnInitDialog() {
    // The base class calls BuildRow, which creates the lists used below.
    if (!CRowPage::OnInitDialog()) return false;
    // The labels show the port table as it is now; later changes do not reach an open editor.
    for (QComboBox* list : portLists_) {
        list->clear();
        // Item i must stay table entry i, ports of 0 included, because SelectedPort and MatchPort
        // treat the list index as a table index.
        for (int i = 0; i < kOscPortCount; ++i)
            list->addItem(OscPortLabel(theShowHeader.oscPorts[i], theShowHeader.oscPortFlags[i]));
        // Qt selects the first item added to an empty list, so the choice is cleared again.
        list->setCurrentIndex(-1);
        AddTool(list);
    }
    return true;
}

void CPageEditOsc::OnEnabled(int row) {
    const bool on = enabledBoxes_[row]->isChecked();
    portLists_[row]->setEnabled(on);
    commandEdits_[row]->setEnabled(on);
    copyButtons_[row]->setEnabled(on);
    pasteButtons_[row]->setEnabled(on);
}

void CPageEditOsc::OnPortSelChange(int row) {
    const int i = portLists_[row]->currentIndex();
    if (i < 0) return;
    portLists_[row]->setToolTip(i < kOscPortCount ? FieldToText(theShowHeader.oscPortNames[i]) : QString());
}

int CPageEditOsc::MatchPort(std::uint32_t port, std::uint32_t flags) {
    for (int i = 0; i < kOscPortCount; ++i) {
        // Both values must agree. If entries 2 and 5 hold the same pair, a slot set from entry 5
        // comes back as entry 2, with the same stored values.
        if (theShowHeader.oscPorts[i] == port && theShowHeader.oscPortFlags[i] == flags) return i;
    }
    return -1;
}

void CPageEditOsc::SelectedPort(int row, std::uint32_t& port, std::uint32_t& flags) const {
    const int i = portLists_[row]->currentIndex();
    if (i < 0 || i >= kOscPortCount) {
        port = 0;
        flags = 0;
        return;
    }
    port = theShowHeader.oscPorts[i];
    flags = theShowHeader.oscPortFlags[i];
}

void CPageEditOsc::LoadSlots() {
    for (int row = 0; row < kPageRows; ++row) {
        enabledBoxes_[row]->setChecked(EditedCue.osc[row].enabled != 0);
        // setChecked emits no clicked signal, so the row's controls are updated by hand.
        OnEnabled(row);
    }
    for (int row = 0; row < kPageRows; ++row)
        portLists_[row]->setCurrentIndex(MatchPort(EditedCue.osc[row].port, EditedCue.osc[row].portFlags));
    // setCurrentIndex does not emit activated, so the tooltips need this call.
    for (int row = 0; row < kPageRows; ++row) OnPortSelChange(row);
    for (int row = 0; row < kPageRows; ++row)
        SetEditText(commandEdits_[row], FieldToText(EditedCue.osc[row].command));
}

void CPageEditOsc::StoreSlots() {
    for (int row = 0; row < kPageRows; ++row)
        EditedCue.osc[row].enabled = enabledBoxes_[row]->isChecked() ? 1 : 0;
    for (int row = 0; row < kPageRows; ++row)
        SelectedPort(row, EditedCue.osc[row].port, EditedCue.osc[row].portFlags);
    for (int row = 0; row < kPageRows; ++row) {
        StoreFieldText(EditedCue.osc[row].command, kOscCommandSize, kOscCommandMaxChars,
                       ControlTextBytes(commandEdits_[row]->text(), kOscCommandMaxChars));
    }
}

bool CPageEditOsc::CheckCommands() const {
    for (const QLineEdit* edit : commandEdits_) {
        // Same conversion and limit as in StoreSlots, so the test sees the text that would be
        // stored: "/go" passes, "go" fails.
        const std::string command = ControlTextBytes(edit->text(), kOscCommandMaxChars);
        if (!command.empty() && command.front() != '/') return false;
    }
    return true;
}

void CPageEditOsc::OnCopy(int row) {
    OscRowClipboardEntry& entry = OscRowClipboard[row];
    SelectedPort(row, entry.port, entry.portFlags);
    // The copy below adds no terminator. Without clearing, "/go" copied over "/cue/12/go" would
    // leave "/goe/12/go".
    std::memset(entry.command, 0, sizeof entry.command);
    const std::string text = ControlTextBytes(commandEdits_[row]->text(), kOscCommandMaxChars);
    std::memcpy(entry.command, text.data(), text.size());
    entry.filled = 1;
}

void CPageEditOsc::OnPaste(int row) {
    const OscRowClipboardEntry& entry = OscRowClipboard[row];
    // An entry never filled leaves its row as it is, so Paste All changes only rows that were
    // copied before.
    if (!entry.filled) return;
    portLists_[row]->setCurrentIndex(MatchPort(entry.port, entry.portFlags));
    SetEditText(commandEdits_[row], FieldToText(entry.command));
    OnPortSelChange(row);
}

}  // namespace kalvero
