// GO: fires the selected cue and, with AutoCue on, the following cues by their
// auto-follow times.
#include <QLabel>
#include <algorithm>

#include "app/main_window.h"
#include "output/cue_firing.h"
#include "output/midi_output.h"
#include "output/osc_output.h"
#include "show/show_data.h"
#include "ui/message_box.h"
#include "ui/report_list.h"

namespace kalvero {

namespace {

// The longest single wait: a chain that must end (show replaced, window closed)
// notices it within this time.
constexpr std::int64_t kWaitSliceMicroseconds = 100'000;

}  // namespace

void CKalveroDlg::FireCueAt(int index) {
    FireCue(theCueTable, index, TheMidiOutput(), TheOscOutput(), &midiIndicator_, &oscIndicator_);
}

bool CKalveroDlg::WaitForAutoFollow(Clock::time_point deadline, unsigned chainEpoch) {
    ++waiting_;
    bool goOn = true;
    for (;;) {
        if (ended_ || chainEpoch != chainEpoch_) {
            goOn = false;
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        const std::int64_t slice = std::min(left, kWaitSliceMicroseconds);
        // Whole milliseconds, rounded up, so the wait never ends early.
        WaitPumping(static_cast<int>((slice + 999) / 1000));
    }
    --waiting_;
    return goOn;
}

void CKalveroDlg::OnGo() {
    if (ended_) return;
    if (!theShowState.showOpen) {
        PMessageBox(this, QStringLiteral("Invalid Show"), MB_ICONERROR);
        FocusList();
        return;
    }
    const int sel = list_->SelectedRow();
    if (sel < 0) return;

    const unsigned chainEpoch = chainEpoch_;
    Clock::time_point lastFired = Clock::now();
    FireCueAt(sel);
    if (!autoCue_) {
        FocusList();
        return;
    }

    int i = sel + 1;
    while (i < list_->RowCount()) {
        list_->SelectRow(i);
        list_->EnsureRowVisible(i);
        if (i >= theCueTable.count()) break;
        CueRecord cue;
        theCueTable.Get(i, cue);
        const std::uint32_t t = cue.autoTime;
        if (t == 0) break;

        SetPicture(autoIndicatorControl_, PictureAutoWait, true);
        // The auto-follow time runs from the moment the previous cue fired, so the
        // time spent firing and redrawing does not add up along the chain.
        const bool goOn =
            WaitForAutoFollow(lastFired + std::chrono::milliseconds(std::int64_t{t} * 100), chainEpoch);
        SetPicture(autoIndicatorControl_, PictureAutoIdle, true);
        // The show was replaced or the window has ended: this chain fires nothing more
        // and leaves the list to whoever replaced the show.
        if (!goOn) return;

        lastFired = Clock::now();
        FireCueAt(i);
        ++i;
    }

    if (i < list_->RowCount()) {
        list_->SelectRow(i);
        list_->EnsureRowVisible(i);
    } else {
        list_->ClearSelection();
    }
    FocusList();
}

}  // namespace kalvero
