// Held keys under X11: a key held down makes the X server repeat it. By default each
// repeat arrives as a release followed by a press, and the toolkit can only guess
// from their timing which pairs are repeats; on a busy machine it guesses wrong. With
// detectable auto-repeat the server sends the presses alone and one release when the
// key really goes up, so the window's own key state can tell a held key from a new
// press. A key put down while another window had the keyboard sent its press there;
// the server can say whether it is still down when the window gets the keyboard back.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>
#include <functional>

class QWidget;

namespace kalvero {

// Asks the X server for detectable auto-repeat on this program's connection. True
// when the server has granted it; false on any other window system (nothing to ask)
// and when the server has no keyboard extension.
bool RequestDetectableAutoRepeat();

// Whether a key that carries the space symbol is physically down right now, as the X
// server sees it (a key held while another window had the keyboard sent its press
// there). False when it is up, on any other window system and when the server does
// not answer.
bool SpaceKeyIsDown();

// Tells a window, each time it gets the keyboard, whether a key that carries the space
// symbol was down at that very moment. The X server says so in a keymap event right
// behind the focus event, ahead of any key event that came later; asking the server
// when the toolkit reports the activation is too late, since a press made just after
// the keyboard arrived is down by then and would look like a bar held since another
// window had it. Lives as long as the window (its parent). watching() is false on any
// other window system, where the caller has to ask SpaceKeyIsDown() itself.
class SpaceAtFocusWatcher : public QObject, public QAbstractNativeEventFilter {
public:
    SpaceAtFocusWatcher(QWidget* window, std::function<void(bool down)> atFocus);
    ~SpaceAtFocusWatcher() override;

    bool watching() const { return watching_; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    // Asks the server for the keymap events on the window as it is now.
    void Select();

    QWidget* window_;
    std::function<void(bool)> atFocus_;
    bool watching_ = false;
    // The native window the keymap events were asked for.
    std::uint32_t selected_ = 0;
    // The window has just got the keyboard: the next keymap event is its state.
    bool focusIn_ = false;
};

}  // namespace kalvero
