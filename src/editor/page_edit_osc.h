// The cue editor's OSC slots page: eight rows, one per OscSlot of EditedCue, each
// with a port chosen from the show's OSC port table and a command text, and a row
// clipboard that outlives it.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

#include "editor/row_page.h"
#include "show/show_records.h"

class QComboBox;
class QLineEdit;

namespace kalvero {

// Room of a command read from its edit: longer text is cut.
inline constexpr std::size_t kOscCommandMaxChars = 77;

// One copied OSC row: the port as its port number and flag word, never as a list
// position, and the command. The Enabled state is never copied.
struct OscRowClipboardEntry {
    std::uint32_t port;       // 0 when no entry was chosen
    std::uint32_t portFlags;  // 0 when no entry was chosen
    char command[kOscCommandSize];
    std::uint32_t filled;  // 1: the entry holds a copied row
};

// Process-wide, entry k-1 belongs to row k; empty at program start and never
// emptied while the program runs (ClearOscRowClipboard is for tests).
extern std::array<OscRowClipboardEntry, kPageRows> OscRowClipboard;
void ClearOscRowClipboard();

// The label of port table entry i in the port lists: "-----", "%d" or "%d <>".
QString OscPortLabel(std::uint32_t port, std::uint32_t flags);

class CPageEditOsc : public CRowPage {
    Q_OBJECT
public:
    CPageEditOsc() = default;

    // Fills the rows from EditedCue.osc.
    void LoadSlots();
    // True when every command, read with room for kOscCommandMaxChars characters, is
    // empty or begins with '/' (rows 1..8 in order; disabled rows too). The port
    // choice is not tested.
    bool CheckCommands() const;
    // Writes the rows into EditedCue.osc.
    void StoreSlots();

protected:
    void BuildHeadings() override;
    void BuildRow(int row) override;
    bool OnInitDialog() override;
    void OnEnabled(int row) override;
    void OnCopy(int row) override;
    void OnPaste(int row) override;
    void OnPortSelChange(int row);

private:
    // First port table entry with this port and flag word, or -1.
    static int MatchPort(std::uint32_t port, std::uint32_t flags);
    void SelectedPort(int row, std::uint32_t& port, std::uint32_t& flags) const;

    std::array<QComboBox*, kPageRows> portLists_{};
    std::array<QLineEdit*, kPageRows> commandEdits_{};
};

}  // namespace kalvero
