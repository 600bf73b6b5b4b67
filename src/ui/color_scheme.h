// The dark look of every window: two palettes of seven control-colour entries, and
// the one place that turns an entry into the colours of a Qt widget.
#pragma once

#include <QColor>
#include <cstdint>

class QWidget;

namespace kalvero {

using COLORREF = std::uint32_t;  // 0x00BBGGRR

// Control kinds, numbered as the control-colour requests number them.
enum CtlColor : int {
    CTLCOLOR_MSGBOX = 0,
    CTLCOLOR_EDIT = 1,
    CTLCOLOR_LISTBOX = 2,
    CTLCOLOR_BTN = 3,
    CTLCOLOR_DLG = 4,
    CTLCOLOR_SCROLLBAR = 5,
    CTLCOLOR_STATIC = 6,
};

enum PaletteId : int { PALETTE_MAIN = 0, PALETTE_DIALOG = 1 };

struct ColorEntry {
    COLORREF bkColor = 0;
    COLORREF textColor = 0;
    bool bkBrush = false;  // the entry's background brush exists
};

QColor ColorFromRef(COLORREF ref);

class ColorScheme {
public:
    ColorScheme() = default;
    ~ColorScheme() { Release(); }
    ColorScheme(const ColorScheme&) = delete;
    ColorScheme& operator=(const ColorScheme&) = delete;

    // Fills both palettes (after a Release, so a repeated call starts afresh). Also
    // makes the application use the Fusion style, which draws with palette colours
    // on every platform.
    bool Create();
    // Zeroes every entry; safe any number of times.
    void Release();
    const ColorEntry& Entry(int palette, int nCtlColor) const;

    // Gives widget the colours of entry nCtlColor of palette (background and text
    // roles for its kind). False, and the widget untouched, for a kind outside 0..6.
    // Push buttons keep the entry's grey face with a dark label (the palette's dialog
    // colour), as the entry's text colour is unreadable on that face; check boxes and
    // radio buttons get a light tick box.
    bool ApplyCtlColor(QWidget* widget, int nCtlColor, int palette) const;

private:
    // Per palette, in the order button, dialog, edit, list box, message box,
    // scroll bar, static.
    ColorEntry entries_[2][7]{};
};

ColorScheme& TheColorScheme();

// The shared handlers: colours a dialog and every control in it by its kind
// (push and tool buttons as buttons; check boxes, radio buttons, group boxes and
// labels as statics, as the system asks for them; line, text and spin edits as
// edits; list and combo boxes and item views as list boxes; scroll bars as scroll
// bars; embedded dialogs and the window itself as dialogs). Plain frames keep the
// grey frame colour; a CXReportList keeps its own look; other windows are skipped.
void ApplyDialogLook(QWidget* dialog, int palette);

// The colour of the grey rectangles that frame groups of controls.
QColor GreyFrameColor();

// The face and the text of a toggle button that is on (pressed): dark with light
// text, far from the light grey face of a button that is off.
QColor PressedToggleFaceColor();
QColor PressedToggleTextColor();

}  // namespace kalvero
