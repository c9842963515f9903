#pragma once

#include <string>
#include <string_view>

class QWidget;

namespace qv {

// Brings the window to the front and gives it the focus on behalf of a later start of the
// program. The desktop allows that only for a start the user asked for: on Wayland the start's
// activation token (XDG_ACTIVATION_TOKEN) is handed to the compositor, on X11 the time stamp
// of the start's startup identifier (DESKTOP_STARTUP_ID, "..._TIME<stamp>") goes with the
// request to the window manager. Without a token the window is raised as well as the desktop
// lets it.
void ActivateWindow(QWidget& window, const std::string& activationToken);

// The X server time stamp carried by a startup identifier, or 0 when it carries none.
unsigned long StartupTimestamp(std::string_view startupId);

// The activation token a start was given by the desktop, or empty.
std::string ActivationTokenFromEnvironment();

}  // namespace qv
