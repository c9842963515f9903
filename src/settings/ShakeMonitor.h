#pragma once

#include <cstdint>

namespace qv {

// One reading of the acceleration sensor in thousandths of g: a shake is above 1000 on x or
// y, and the device lies flat while |z| is below 400.
struct GSensorSample {
  int16_t x = 0;
  int16_t y = 0;
  int16_t z = 0;
};

// The sensor the main window polls. The Linux IIO reader and the test fakes implement it.
class AccelerationSensor {
 public:
  virtual ~AccelerationSensor() = default;
  virtual bool Present() const = 0;
  // False when no sample could be read; the sample is then zeros.
  virtual bool Read(GSensorSample& sample) = 0;
};

// A machine without a sensor.
class NoAccelerationSensor : public AccelerationSensor {
 public:
  bool Present() const override { return false; }
  bool Read(GSensorSample& sample) override {
    sample = {};
    return false;
  }
};

// The settings the polling reads.
struct ShakeSettings {
  bool shakeEnabled = false;
  bool autoOrientation = false;
  uint32_t shakeSensitivity = 50;
  uint32_t shakeTriggerPoint = 5000;
};

// What one tick of the polling asks the main window to do.
struct ShakePollResult {
  bool triggered = false;          // run the shake command (and beep, slow the timer to 200 ms)
  bool orientationWanted = false;  // (re)start timer 114 towards targetOrientation
  int targetOrientation = 0;
  bool graphSample = false;  // the sensor page is open: show graphValue (0..255) in its graph
  int graphValue = 0;
};

// The shake accumulator and the orientation choice of the sensor polling (timer 111). It
// holds the shake level (0..10000); the main window owns the timers, the command and the page.
class ShakeMonitor {
 public:
  // One tick. sample is null when the sensor could not be read. targetOrientation is the
  // main window's current target; pageShown means the sensor settings page is open.
  ShakePollResult Poll(const GSensorSample* sample, const ShakeSettings& settings, bool pageShown,
                       bool windowActive, bool displayOn, int targetOrientation);
  uint32_t Level() const { return level_; }
  void ResetLevel() { level_ = 0; }

 private:
  // Adds the sample's excess over the shake threshold; true when the level passed the trigger
  // point with the page closed, which also empties it.
  bool Accumulate(const GSensorSample& sample, const ShakeSettings& settings, bool pageShown);
  void ChooseOrientation(const GSensorSample& sample, const ShakeSettings& settings, bool pageShown,
                         bool windowActive, ShakePollResult& result) const;
  void Decay();

  uint32_t level_ = 0;
};

}  // namespace qv
