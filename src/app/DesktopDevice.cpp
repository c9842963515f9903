/*
 * Keeps the display power and orientation codes and passes changes on to the attached window or
 * monitor. Switching off tries the monitor first and falls back to the window's cover; monitorOff_
 * records which of the two was used, so that switching on and reading the state address the same
 * one.
 */
#include "app/DesktopDevice.h"

#include "app/DpmsPower.h"
#include "settings/ShakeMonitor.h"

namespace qv {

void DesktopDevice::SetDisplayPower(int state) {
  if (state != kDisplayPowerOn && state != kDisplayPowerOff) {
    return;
  }
  const bool on = state == kDisplayPowerOn;
  power_ = state;
  // Switching on goes to the monitor only if it was the one switched off; otherwise the cover must
  // be lifted. When SetOn fails, the window takes over.
  if (monitor_ != nullptr && (monitorOff_ || !on) && monitor_->SetOn(on)) {
    monitorOff_ = !on;
    return;
  }
  monitorOff_ = false;
  if (display_ != nullptr) {
    display_->ApplyDisplayPower(on);
  }
}

int DesktopDevice::DisplayPower() {
  // The monitor wakes by itself at the next input; only the server knows when.
  if (monitorOff_ && monitor_ != nullptr) {
    if (!monitor_->IsOn()) {
      return kDisplayPowerOff;
    }
    monitorOff_ = false;
    power_ = kDisplayPowerOn;
  }
  return power_;
}

void DesktopDevice::SetOrientation(int orientation) {
  if (orientation < kOrientationNone || orientation > kOrientation180 ||
      orientation == orientation_) {
    return;
  }
  orientation_ = orientation;
  if (display_ != nullptr) {
    display_->ApplyOrientation(orientation);
  }
}

bool DesktopDevice::SensorPresent() {
  return sensor_.Present();
}

}  // namespace qv
