// Held keys under X11: a key held down makes the X server repeat it. By default each
// repeat arrives as a release followed by a press, and the toolkit can only guess
// from their timing which pairs are repeats; on a busy machine it guesses wrong. With
// detectable auto-repeat the server sends the presses alone and one release when the
// key really goes up, so the window's own key state can tell a held key from a new
// press. A key put down while another window had the keyboard sent its press there;
// the server can say whether it is still down when the window gets the keyboard back.
#pragma once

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

}  // namespace kalvero
