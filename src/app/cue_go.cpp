// GO: fires the selected cue and, with AutoCue on, the following cues by their
// auto-follow times. The chain's timing is AutoCueChain's; the window shows it.
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "app/main_window.h"
#include "show/cue_table.h"
#include "show/show_data.h"
#include "show/show_extensions.h"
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
        if (!waiting) {
            waitEndPending_ = true;
            return;
        }
        // The wait is the auto-follow time of the cue the chain has just selected.
        CueRecord next;
        if (theCueTable.Get(list_->SelectedRow(), next))
            outputs_.SendWait(static_cast<float>(next.autoTime) / 10.0f);
    };
    callbacks.drawWait = [this] {
        if (autoIndicatorControl_ != nullptr) autoIndicatorControl_->repaint();
        if (waitEndPending_) {
            waitEndPending_ = false;
            outputs_.SendWait(0.0f);
        }
    };
    callbacks.fire = [this](int index) {
        const FiredKinds fired = outputs_.Fire(theCueTable, index);
        if (fired.midi) midiIndicator_.Signal();
        if (fired.osc) oscIndicator_.Signal();
        // A wait that ended with this cue is reported once the cue has left.
        if (waitEndPending_) {
            waitEndPending_ = false;
            outputs_.SendWait(0.0f);
        }
    };
    return callbacks;
}

bool CKalveroDlg::RefuseGuardedGo() {
    const std::uint16_t guard = GoGuardMs(theShowHeader);
    if (guard == 0 || !anyGo_) return false;
    if (std::chrono::steady_clock::now() - lastGo_ >= std::chrono::milliseconds(guard)) return false;
    ++guardedGos_;
    goButton_->setText(kGuardedGoText);
    guardFlash_->start();
    return true;
}

void CKalveroDlg::OnGo() {
    if (ended_ || !ShowOpenOrComplain()) return;
    const int sel = list_->SelectedRow();
    if (sel < 0) return;
    if (RefuseGuardedGo()) {
        FocusList();
        return;
    }
    // Cues that a chain fires are no GOs: only this moment starts the guard.
    lastGo_ = std::chrono::steady_clock::now();
    anyGo_ = true;

    // The AutoCue choice counts as it is when GO starts; clearing the box during a
    // wait does not stop the chain (unless the show asks for that: OnAutoCue).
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
