/*
 * Measures the window manager's frame, reruns a placement callback when that frame changes, and
 * fits rectangles into a screen's work area. The watcher is an event filter that keeps the margins
 * of the last placement and compares them on later events. WorkAreaFor and KeptInside hold no
 * state: one picks an area, the other moves a rectangle into it.
 */
#include "ui/frame_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace kalvero {

namespace {

// A child of the window it watches, so it is deleted with the window and needs no owner elsewhere.
class FrameWatcher : public QObject {
public:
    FrameWatcher(QWidget* window, std::function<void()> place)
        : QObject(window), window_(window), place_(std::move(place)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_) return false;
        switch (event->type()) {
            case QEvent::Show:
                // The window places itself as it appears, by the frame known then.
                placedWith_ = FrameMargins(window_);
                break;
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::WindowActivate:
            case QEvent::Paint:
                // The frame comes with a move of the window inside it, or without one
                // before the window is activated or painted.
                if (window_->isVisible() && FrameMargins(window_) != placedWith_) {
                    // Recorded before place_ runs, since moving the window there can deliver Move
                    // or Resize back into this filter, which would otherwise see the old margins
                    // and call place_ again.
                    placedWith_ = FrameMargins(window_);
                    place_();
                }
                break;
            default: break;
        }
        return false;
    }

private:
    QWidget* window_;
    std::function<void()> place_;
    QMargins placedWith_;
};

}  // namespace

QMargins FrameMargins(const QWidget* window) {
    if (window == nullptr) return {};
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

void PlaceAgainWhenFrameChanges(QWidget* window, std::function<void()> place) {
    if (window == nullptr || !place) return;
    window->installEventFilter(new FrameWatcher(window, std::move(place)));
}

QRect WorkAreaFor(const QRect& outer, const QWidget* owner) {
    QScreen* screen = QGuiApplication::screenAt(outer.center());
    // Reached when the centre lies on no screen, for instance after dragging a window mostly off
    // the desktop.
    if (screen == nullptr && owner != nullptr) screen = owner->screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

QRect KeptInside(QRect outer, const QRect& work, bool shrink) {
    if (work.isEmpty()) return outer;
    if (shrink) outer.setSize(outer.size().boundedTo(work.size()));
    // Right and bottom come first so that left and top win for an oversized rectangle: 1200 wide
    // in a work area from 0 to 999, it moves to left -200, then to 0.
    if (outer.right() > work.right()) outer.moveRight(work.right());
    if (outer.bottom() > work.bottom()) outer.moveBottom(work.bottom());
    if (outer.left() < work.left()) outer.moveLeft(work.left());
    if (outer.top() < work.top()) outer.moveTop(work.top());
    return outer;
}

}  // namespace kalvero
