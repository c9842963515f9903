#include "app/WindowActivation.h"

#include <QGuiApplication>
#include <QWidget>

#include <cstdlib>
#include <memory>

// X11 headers define names such as None and Bool that collide with Qt's; they come last and
// stay inside this file.
#include <X11/Xlib.h>

namespace qv {
namespace {

constexpr char kX11PlatformName[] = "xcb";
constexpr char kWaylandPlatformName[] = "wayland";
constexpr char kWaylandTokenVariable[] = "XDG_ACTIVATION_TOKEN";
constexpr char kStartupIdVariable[] = "DESKTOP_STARTUP_ID";
constexpr std::string_view kTimeMark = "_TIME";
constexpr long kSourceIsApplication = 1;
constexpr int kDecimalBase = 10;

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

// Asks the window manager to activate the window as the user's own action at timestamp.
void RequestActiveWindow(WId window, unsigned long timestamp) {
  const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) {
    return;
  }
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(window);
  event.xclient.message_type = XInternAtom(display.get(), "_NET_ACTIVE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = kSourceIsApplication;
  event.xclient.data.l[1] = static_cast<long>(timestamp);
  XSendEvent(display.get(), DefaultRootWindow(display.get()), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display.get());
}

}  // namespace

unsigned long StartupTimestamp(std::string_view startupId) {
  const size_t mark = startupId.rfind(kTimeMark);
  if (mark == std::string_view::npos) {
    return 0;
  }
  unsigned long stamp = 0;
  for (size_t i = mark + kTimeMark.size(); i < startupId.size(); ++i) {
    const char c = startupId[i];
    if (c < '0' || c > '9') {
      return 0;
    }
    stamp = stamp * kDecimalBase + static_cast<unsigned long>(c - '0');
  }
  return stamp;
}

std::string ActivationTokenFromEnvironment() {
  for (const char* name : {kWaylandTokenVariable, kStartupIdVariable}) {
    if (const char* value = std::getenv(name); value != nullptr && value[0] != '\0') {
      return value;
    }
  }
  return {};
}

void ActivateWindow(QWidget& window, const std::string& activationToken) {
  const QString platform = QGuiApplication::platformName();
  if (!activationToken.empty() && platform == QLatin1String(kWaylandPlatformName)) {
    // The Wayland platform hands the token in this variable to the compositor with the next
    // activation request, and forgets it then.
    qputenv(kWaylandTokenVariable, QByteArray::fromStdString(activationToken));
  }
  window.raise();
  window.activateWindow();
  const unsigned long stamp = StartupTimestamp(activationToken);
  if (stamp != 0 && platform == QLatin1String(kX11PlatformName)) {
    RequestActiveWindow(window.winId(), stamp);
  }
}

}  // namespace qv
