// GO: fires the selected cue and, with AutoCue on, the following cues by their
// auto-follow times. The chain's timing is AutoCueChain's; the window shows it.
#include <QLabel>

#include "app/main_window.h"
#include "show/show_data.h"
#include "ui/report_list.h"

namespace kalvero {

AutoCueChain::Callbacks CKalveroDlg::ChainCallbacks() {
    AutoCueChain::Callbacks callbacks;
    callbacks.rowCount = [this] { return list_->RowCount(); };
    callbacks.selectRow = [this](int row) {
        list_->SelectRow(row);
        list_->EnsureRowVisible(row);
    };
    callbacks.showWait = [this](bool waiting) {
        SetPicture(autoIndicatorControl_, waiting ? PictureAutoWait : PictureAutoIdle, false);
    };
    callbacks.drawWait = [this] {
        if (autoIndicatorControl_ != nullptr) autoIndicatorControl_->repaint();
    };
    callbacks.fire = [this](int index) {
        const FiredKinds fired = outputs_.Fire(theCueTable, index);
        if (fired.midi) midiIndicator_.Signal();
        if (fired.osc) oscIndicator_.Signal();
    };
    return callbacks;
}

void CKalveroDlg::OnGo() {
    if (ended_ || !ShowOpenOrComplain()) return;
    const int sel = list_->SelectedRow();
    if (sel < 0) return;

    // The AutoCue choice counts as it is when GO starts; clearing the box during a
    // wait does not stop the chain.
    const bool follow = autoCue_;
    const int stopped = chain_.Go(sel, follow);
    // An ended chain leaves the list to whoever ended it (a new show, the close).
    if (stopped == AutoCueChain::kEnded) return;
    if (follow) {
        // The cue at which the chain stopped is ready for the next GO; past the last
        // row nothing stays selected, so the next GO does nothing.
        if (stopped < list_->RowCount()) {
            list_->SelectRow(stopped);
            list_->EnsureRowVisible(stopped);
        } else {
            list_->ClearSelection();
        }
    }
    FocusList();
}

}  // namespace kalvero
