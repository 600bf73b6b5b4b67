// GO: fires the selected cue and, with AutoCue on, the following cues by their
// auto-follow times.
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <algorithm>
#include <thread>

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
// The event loop's timers wake up to a millisecond or two late, and along a chain
// every late start delays all later cues. The last stretch of a wait is therefore
// finished in short sleeps that keep dispatching the window's events.
constexpr std::int64_t kFinishMicroseconds = 3'000;
constexpr std::int64_t kFinishSleepMicroseconds = 200;
constexpr std::chrono::milliseconds kJitterAllowance{10};
constexpr std::int64_t kQuietMicroseconds = 1'000;
constexpr std::int64_t kSpinMicroseconds = 100;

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
        if (left > kFinishMicroseconds) {
            const std::int64_t slice = std::min(left - kFinishMicroseconds, kWaitSliceMicroseconds);
            WaitPumping(static_cast<int>(std::max<std::int64_t>(slice / 1000, 1)));
            continue;
        }
        // Events are still dispatched until the last millisecond, when a repaint
        // could otherwise make the cue late.
        if (left > kQuietMicroseconds) QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (left > kSpinMicroseconds) {
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::min(left / 2, kFinishSleepMicroseconds)));
        } else {
            std::this_thread::yield();
        }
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
        if (!goOn) {
            // The show was replaced or the window has ended: this chain fires nothing
            // more and leaves the list to whoever replaced the show.
            SetPicture(autoIndicatorControl_, PictureAutoIdle, true);
            return;
        }
        // The plain picture goes back as the cue fires; it is drawn right after the
        // firing, so drawing never delays a cue (nor, through it, the rest of the chain).
        SetPicture(autoIndicatorControl_, PictureAutoIdle, false);
        // A cue that fires a little late (timer and scheduling jitter) counts as fired
        // when it was due, so such delays do not add up along the chain; one held up
        // longer (a dialog opened during the wait) times the next cue from its real firing.
        const Clock::time_point now = Clock::now();
        const Clock::time_point due = lastFired + std::chrono::milliseconds(std::int64_t{t} * 100);
        lastFired = now - due <= kJitterAllowance ? due : now;
        FireCueAt(i);
        autoIndicatorControl_->repaint();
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
