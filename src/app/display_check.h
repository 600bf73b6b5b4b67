// Whether the window system the toolkit is about to start on can be reached, asked
// before the toolkit starts: without one it would end the program with an abort.
#pragma once

namespace kalvero {

// The platform is the toolkit's -platform option or QT_QPA_PLATFORM; X11 (the default)
// is reachable when its display (-display or DISPLAY) answers, Wayland when
// WAYLAND_DISPLAY names one; any other platform decides for itself.
bool WindowSystemReachable(int argc, char** argv);

inline constexpr char kNoDisplayText[] = "Kalvero: no display can be reached to show the window\n";

}  // namespace kalvero
