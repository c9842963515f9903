#pragma once

namespace qv {

// Whether the window system the player would use can be reached, checked without starting
// Qt (which ends the program when it finds no display): the platform QT_QPA_PLATFORM names
// (any but xcb and wayland needs no desktop session, offscreen for example), else an X server
// at $DISPLAY or a Wayland compositor at $WAYLAND_DISPLAY.
bool DisplayAvailable();

}  // namespace qv
