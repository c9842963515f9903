#include "app/DpmsPower.h"

#include <QGuiApplication>

// X11 headers define names such as None and Bool that collide with Qt's; they come last and
// stay inside this file.
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

namespace qv {
namespace {

constexpr char kX11PlatformName[] = "xcb";

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayConnection = std::unique_ptr<Display, DisplayCloser>;

class X11MonitorPower : public MonitorPower {
 public:
  explicit X11MonitorPower(DisplayConnection display) : display_(std::move(display)) {}

  bool SetOn(bool on) override {
    if (DPMSForceLevel(display_.get(), on ? DPMSModeOn : DPMSModeOff) == 0) {
      return false;
    }
    XFlush(display_.get());
    return true;
  }

  bool IsOn() override {
    CARD16 level = DPMSModeOn;
    BOOL enabled = False;
    // When the state cannot be read the display counts as on.
    if (DPMSInfo(display_.get(), &level, &enabled) == 0) {
      return true;
    }
    return level == DPMSModeOn;
  }

 private:
  DisplayConnection display_;
};

bool DpmsUsable(Display* display) {
  int eventBase = 0;
  int errorBase = 0;
  if (!DPMSQueryExtension(display, &eventBase, &errorBase) || !DPMSCapable(display)) {
    return false;
  }
  CARD16 level = DPMSModeOn;
  BOOL enabled = False;
  return DPMSInfo(display, &level, &enabled) != 0 && enabled;
}

}  // namespace

std::unique_ptr<MonitorPower> OpenX11MonitorPower() {
  if (QGuiApplication::platformName() != QLatin1String(kX11PlatformName)) {
    return nullptr;
  }
  DisplayConnection display(XOpenDisplay(nullptr));
  if (!display || !DpmsUsable(display.get())) {
    return nullptr;
  }
  return std::make_unique<X11MonitorPower>(std::move(display));
}

}  // namespace qv
