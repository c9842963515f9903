#include "app/DesktopDevice.h"

#include "settings/ShakeMonitor.h"

namespace qv {

void DesktopDevice::SetDisplayPower(int state) {
  if (state != kDisplayPowerOn && state != kDisplayPowerOff) {
    return;
  }
  power_ = state;
  if (display_ != nullptr) {
    display_->ApplyDisplayPower(state == kDisplayPowerOn);
  }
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
