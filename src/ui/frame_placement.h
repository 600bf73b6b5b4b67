// Windows that place themselves by their frame (the name entry on its label, the help
// window centred on the main window) need the window manager's frame, which is not
// known yet when a window first appears: it arrives a moment later, when the window
// manager has framed the window.
#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>
#include <functional>

class QScreen;
class QWidget;

namespace kalvero {

// The window's frame (title bar and borders) as far as it is known: 0 before the
// window manager has framed it, and where there is no window manager.
QMargins FrameMargins(const QWidget* window);

// Runs place again whenever window's frame changes while it is shown (the window
// manager has framed it, or framed it anew), so a window placed by its frame when it
// appeared is placed again with the real one. A window the operator has moved since
// is left where it is until the frame itself changes. The watcher belongs to window.
void PlaceAgainWhenFrameChanges(QWidget* window, std::function<void()> place);

// The work area (the screen without panels and docks) that a window's outer rectangle
// should be kept in: that of the screen under its centre, else that of owner's screen,
// else the primary screen's; empty when there is no screen.
QRect WorkAreaFor(const QRect& outer, const QWidget* owner);

// outer moved the least that puts it inside work. One larger than work either keeps its
// size and puts its top left corner (the title bar) at work's (shrink false), or is first
// cut down to work's size (shrink true). An empty work leaves outer as it is.
QRect KeptInside(QRect outer, const QRect& work, bool shrink);

}  // namespace kalvero
