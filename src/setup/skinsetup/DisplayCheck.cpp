/*
 * Tests whether a window system answers before Qt is started, by making a real connection to it
 * and dropping it again. QT_QPA_PLATFORM decides which system is tried. When it is unset or empty,
 * X is tried first, then Wayland, which counts only if Qt's plug-in for it is installed.
 */
#include "DisplayCheck.h"

#include <QLibraryInfo>
#include <QString>

// Xlib's macros clash with Qt's names, so it comes after every Qt header.
#include <X11/Xlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

namespace qv {
namespace {

// An unset variable and an empty one both come back as an empty string.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool StartsWith(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool XServerReachable() {
  if (Environment("DISPLAY").empty()) {
    return false;
  }
  // A null name makes Xlib use DISPLAY.
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return false;
  }
  XCloseDisplay(display);
  return true;
}

bool WaylandReachable() {
  const std::string name = Environment("WAYLAND_DISPLAY");
  if (name.empty()) {
    return false;
  }
  // An absolute name is the socket path itself; otherwise it is relative to the runtime directory,
  // so wayland-0 under /run/user/1000 gives /run/user/1000/wayland-0.
  const std::string path = name[0] == '/' ? name : Environment("XDG_RUNTIME_DIR") + "/" + name;
  sockaddr_un address{};
  // A path that fills sun_path leaves no room for the terminating null, which the copy below
  // includes.
  if (path.size() >= sizeof address.sun_path) {
    return false;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return false;
  }
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// Qt takes Wayland only through its Wayland platform plug-in, which is a separate package.
bool QtWaylandPluginPresent() {
  std::error_code error;
  const std::filesystem::path platforms =
      QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/platforms";
  // With the error code, a missing or unreadable folder yields an empty range, and the answer is
  // false.
  for (const auto& entry : std::filesystem::directory_iterator(platforms, error)) {
    if (StartsWith(entry.path().filename().string(), "libqwayland")) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool DisplayReachable() {
  const std::string platform = Environment("QT_QPA_PLATFORM");
  // Prefixes are compared because options may follow the platform name after a colon; "minimal"
  // also covers "minimalegl".
  if (StartsWith(platform, "offscreen") || StartsWith(platform, "minimal")) {
    return false;
  }
  if (StartsWith(platform, "xcb")) {
    return XServerReachable();
  }
  if (StartsWith(platform, "wayland")) {
    return WaylandReachable();
  }
  if (!platform.empty()) {
    return true;  // a display of another kind (a frame buffer, EGL), named on purpose
  }
  return XServerReachable() || (WaylandReachable() && QtWaylandPluginPresent());
}

}  // namespace qv
