#pragma once

#include "app/ApplicationUi.h"

namespace qv {

class AccelerationSensor;
class MonitorPower;

constexpr int kDisplayPowerOn = 1;
constexpr int kDisplayPowerOff = 4;

// Orientation codes: 0 not rotated, 1 by 270 degrees, 2 by 90 degrees, 3 by 180 degrees.
constexpr int kOrientationNone = 0;
constexpr int kOrientation270 = 1;
constexpr int kOrientation90 = 2;
constexpr int kOrientation180 = 3;

// Portrait for 0 and 180 degrees, landscape for 90 and 270.
constexpr bool IsLandscapeOrientation(int code) {
  return code == kOrientation270 || code == kOrientation90;
}

// The window that shows what the device services change: the blanked display and the
// turned screen.
class DesktopDisplay {
 public:
  virtual ~DesktopDisplay() = default;
  virtual void ApplyDisplayPower(bool on) = 0;
  virtual void ApplyOrientation(int code) = 0;
};

// The device services of a desktop: the display is switched off through the monitor's power
// management where the display server offers it, else it is "off" while a black cover lies
// over the player's window; the display orientation is the way the player's window is turned,
// and the sensor is the machine's accelerometer. Without a window attached the values are only
// kept.
class DesktopDevice : public DeviceServices {
 public:
  explicit DesktopDevice(AccelerationSensor& sensor) : sensor_(sensor) {}

  // Not owned; null detaches (the window goes away before the application object does).
  void Attach(DesktopDisplay* display) { display_ = display; }
  // Not owned; null leaves display power to the window's cover.
  void UseMonitorPower(MonitorPower* monitor) { monitor_ = monitor; }

  bool DisplayPowerSupported() override { return true; }
  // States other than on (1) and off (4) are ignored.
  void SetDisplayPower(int state) override;
  int DisplayPower() override;
  int Orientation() override { return orientation_; }
  // Codes outside 0..3 are ignored.
  void SetOrientation(int orientation) override;
  bool SensorPresent() override;
  // The monitor's power state can be read back, or the window's cover shows "off" and is
  // lifted by the user: either way the lock ends when the display is back.
  bool KeyLockSupported() override { return monitor_ != nullptr || display_ != nullptr; }

  // The cover was lifted by a tap or a key.
  void DisplayLifted() { power_ = kDisplayPowerOn; }

 private:
  AccelerationSensor& sensor_;
  DesktopDisplay* display_ = nullptr;
  MonitorPower* monitor_ = nullptr;
  bool monitorOff_ = false;  // the monitor itself was switched off, not the cover shown
  int power_ = kDisplayPowerOn;
  int orientation_ = kOrientationNone;
};

}  // namespace qv
