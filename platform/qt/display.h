// Whether the renderer can have a display, decided before Qt is touched:
// Qt ends the process when its platform cannot start, and the program must
// instead end with a hint.
#pragma once

#include <string>

// True when a display can be used. Chooses the Qt platform (sets
// QT_QPA_PLATFORM to xcb or wayland when it is unset). False, with a
// one-line reason in *why, when there is none: no DISPLAY, WAYLAND_DISPLAY
// or QT_QPA_PLATFORM; an X display that does not accept us; or Qt's VNC
// platform, which is refused because it serves the screen on every network
// interface without a password.
bool QtChooseDisplay(std::string* why);
