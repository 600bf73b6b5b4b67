// Commands of the remote control port and of the MIDI input, carried out by the window
// as its own controls carry them out: a remote GO is the GO button, also during an
// AutoCue wait.
#include <algorithm>

#include "app/main_window.h"
#include "show/show_data.h"
#include "ui/report_list.h"

namespace kalvero {

bool CKalveroDlg::OnRemoteCommand(const RemoteCommand& command) {
    return CarryOutCommand(command, oscIndicator_);
}

bool CKalveroDlg::OnMidiInCommand(const MidiInCommand& command) {
    switch (command.action) {
        case MidiInAction::Go: return CarryOutCommand(RemoteCommand{RemoteAction::Go, 0}, midiIndicator_);
        case MidiInAction::GoCue:
            return CarryOutCommand(RemoteCommand{RemoteAction::GoCue, command.cueNumber}, midiIndicator_);
        case MidiInAction::Stop: return CarryOutCommand(RemoteCommand{RemoteAction::Stop, 0}, midiIndicator_);
    }
    return false;
}

bool CKalveroDlg::CarryOutCommand(const RemoteCommand& command, ActivityIndicator& indicator) {
    // Without an open show the GO button answers with a message box; a command from
    // the network puts no box in front of the operator and is ignored instead.
    if (ended_ || !theShowState.showOpen) return false;

    const int rows = list_->RowCount();
    const int selected = list_->SelectedRow();
    int row = -1;  // the row to select first, if any
    switch (command.action) {
        case RemoteAction::Go: break;
        case RemoteAction::GoCue:
        case RemoteAction::Select:
            row = theCueTable.IndexOf(command.cueNumber);
            if (row < 0 || row >= rows) return false;
            break;
        // From no selection, next is the first row and previous the last; at either
        // end the selection stays where it is.
        case RemoteAction::Next:
            if (rows == 0) return false;
            row = selected < 0 ? 0 : std::min(selected + 1, rows - 1);
            break;
        case RemoteAction::Previous:
            if (rows == 0) return false;
            row = selected < 0 ? rows - 1 : std::max(selected - 1, 0);
            break;
        case RemoteAction::Stop:
            // Ends the chains that wait; the selection stays where they left it.
            indicator.Signal();
            OnStop();
            return true;
        case RemoteAction::Ignored: return false;
    }
    // A refused GO selects nothing either, so the next GO fires what it would have.
    const bool go = command.action == RemoteAction::Go || command.action == RemoteAction::GoCue;
    if (go && RefuseGuardedGo()) return false;

    // The operator sees that a command arrived, before a GO runs its chain.
    indicator.Signal();
    if (row >= 0) {
        list_->SelectRow(row);
        list_->EnsureRowVisible(row);
    }
    if (go) OnGo();
    return true;
}

}  // namespace kalvero
