// What dialogs of other subsystems may ask of the main window, without linking it.
#pragma once

class QString;
class QWidget;

namespace kalvero {

struct ShowHeader;

class MainDialogLink {
public:
    virtual ~MainDialogLink() = default;
    // Marks the show modified (or saved) and updates the modified picture at once.
    virtual void SetModified(bool modified) = 0;
    // A name entry of a setup stored a name in the show header, which was before until
    // then; what names the step ("Name Midi Channel 3"). The show is modified.
    virtual void HeaderEdited(const ShowHeader& before, const QString& what) {
        static_cast<void>(before);
        static_cast<void>(what);
        SetModified(true);
    }
    virtual QWidget* window() = 0;
};

// The main window, set when it has initialised; nullptr before (and in tests that
// run a dialog without it).
extern MainDialogLink* mainDialog;

}  // namespace kalvero
