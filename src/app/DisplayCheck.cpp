/*
 * Tries real connections to the window systems, and closes them again, to tell whether one
 * answers. DisplayAvailable walks the platform list of the environment and asks PlatformReachable
 * about each entry until one can be reached; without a list it tries X11 and then Wayland.
 */
#include "app/DisplayCheck.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

// X11 headers define names such as None and Bool; they come last and stay inside this file.
#include <X11/Xlib.h>

namespace qv {
namespace {

constexpr char kPlatformVariable[] = "QT_QPA_PLATFORM";
constexpr std::string_view kX11Platform = "xcb";
constexpr std::string_view kWaylandPlatformPrefix = "wayland";
constexpr char kDefaultWaylandDisplay[] = "wayland-0";
constexpr char kPlatformListSeparator = ';';
constexpr char kPlatformOptionSeparator = ':';

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

bool X11Reachable() {
  if (Environment("DISPLAY").empty()) {
    return false;
  }
  return std::unique_ptr<Display, DisplayCloser>(XOpenDisplay(nullptr)) != nullptr;
}

bool WaylandReachable() {
  std::string name = Environment("WAYLAND_DISPLAY");
  if (name.empty()) {
    name = kDefaultWaylandDisplay;
  }
  // A name that is an absolute path is taken as the socket itself; others lie in XDG_RUNTIME_DIR,
  // without which they cannot be found.
  if (name.front() != '/') {
    const std::string runtime = Environment("XDG_RUNTIME_DIR");
    if (runtime.empty()) {
      return false;
    }
    name = runtime + '/' + name;
  }
  sockaddr_un address{};
  // The comparison keeps a byte for the terminating null that the memcpy below takes along.
  if (name.size() >= sizeof address.sun_path) {
    return false;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return false;
  }
  const bool connected =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

bool PlatformReachable(std::string_view platform) {
  if (platform == kX11Platform) {
    return X11Reachable();
  }
  if (platform.starts_with(kWaylandPlatformPrefix)) {
    return WaylandReachable();
  }
  // Platforms other than these two count as reachable without a test; an empty entry does not.
  return !platform.empty();
}

}  // namespace

bool DisplayAvailable() {
  const std::string platforms = Environment(kPlatformVariable);
  if (platforms.empty()) {
    return X11Reachable() || WaylandReachable();
  }
  // A list of platforms to try in turn, each with options after a colon.
  std::string_view rest = platforms;
  // For "wayland;xcb:x" the first pass tests wayland and the second xcb, cut at the colon. The min
  // calls turn a missing separator into the end of the list, so the last entry leaves nothing
  // over.
  while (!rest.empty()) {
    const size_t end = std::min(rest.find(kPlatformListSeparator), rest.size());
    const std::string_view entry = rest.substr(0, end);
    if (PlatformReachable(entry.substr(0, entry.find(kPlatformOptionSeparator)))) {
      return true;
    }
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return false;
}

}  // namespace qv
