// What dialogs of other subsystems may ask of the main window, without linking it.
#pragma once

class QWidget;

namespace kalvero {

class MainDialogLink {
public:
    virtual ~MainDialogLink() = default;
    // Marks the show modified (or saved) and updates the modified picture at once.
    virtual void SetModified(bool modified) = 0;
    virtual QWidget* window() = 0;
};

// The main window, set when it has initialised; nullptr before (and in tests that
// run a dialog without it).
extern MainDialogLink* mainDialog;

}  // namespace kalvero
