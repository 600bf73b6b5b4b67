// The cue editor: edits a copy of one cue (EditedCue) with its name, auto-follow
// time and its MIDI and OSC slot pages, and writes the copy back into the cue table
// only when every check on OK has passed.
#pragma once

#include <QString>

#include "editor/page_edit_midi.h"
#include "editor/page_edit_osc.h"
#include "show/show_records.h"
#include "ui/dialog.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kalvero {

// The working copy of the cue being edited; meaningful only while an editor is open.
extern CueRecord EditedCue;

// Longest cue name the editor stores.
inline constexpr std::size_t kCueNameMaxChars = 61;
// Largest auto-follow time the editor accepts, in tenths of a second.
inline constexpr int kMaxAutoTime = 1200;

// An auto-follow time in tenths as the Auto Time field shows it: empty for 0,
// otherwise seconds with one decimal and a trailing ".0" dropped ("2.5", "120").
QString AutoTimeText(std::uint32_t tenths);

// Reads an Auto Time text as tenths of a second: its first five characters as a
// decimal number in single precision, rounded to one decimal through "%.1f",
// times ten, truncated. Text that is no number reads 0; values beyond the 32-bit
// range come back as INT_MAX or INT_MIN so that they are refused like any other.
int ReadAutoTimeText(const QString& text);

// Run by DoModal: IDOK when the cue table record at cueIndex was replaced by the
// edited cue, IDCANCEL when nothing changed.
class CEditKCueDialog : public CDialog {
    Q_OBJECT
public:
    explicit CEditKCueDialog(QWidget* parent = nullptr);

    int cueIndex = -1;  // cue table index of the cue being edited, set before DoModal

    void OnOK() override;
    void OnCancel() override;
    void OnMidiButton();
    void OnOscButton();

    // The Auto Time field read as tenths (ReadAutoTimeText).
    int ReadAutoTime() const;

    CPageEditMidi midiPage;
    CPageEditOsc oscPage;

protected:
    // Sets the editor up for cueIndex. When it cannot (a page cannot be made, the
    // index is no cue) the editor ends as cancelled; EndedDuringInit() then says so.
    bool OnInitDialog() override;

private:
    QLabel* numberText_ = nullptr;
    QLineEdit* nameEdit_ = nullptr;
    QPushButton* midiButton_ = nullptr;
    QPushButton* oscButton_ = nullptr;
    QFrame* pageFrame_ = nullptr;
    QLineEdit* autoTimeEdit_ = nullptr;
};

}  // namespace kalvero
