#pragma once

#include <optional>
#include <string>

#include "settings/ShakeMonitor.h"

namespace qv {

// The acceleration sensor of a Linux machine: the first IIO device under the IIO root
// ($QUORVANE_IIO_ROOT, else /sys/bus/iio/devices) that offers in_accel_x_raw, y and z. Samples
// are scaled to thousandths of g and held to the 16-bit range. A reading fails, and gives no
// sample, when the device has gone or an attribute it offers holds anything but one finite
// number (a scale or offset that is there but unreadable is not taken as absent).
class IioAccelerationSensor : public AccelerationSensor {
 public:
  // Looks for a device under root; an empty root means the environment's choice.
  explicit IioAccelerationSensor(std::string root = {});

  bool Present() const override { return !device_.empty(); }
  bool Read(GSensorSample& sample) override;
  const std::string& DevicePath() const { return device_; }

 private:
  // An attribute of the device: absent, or there with a number or with garbage.
  struct Attribute {
    bool present = false;
    std::optional<double> number;
  };
  Attribute ReadAttribute(const std::string& name) const;
  // The first of the attributes that is present; fallback when none is.
  std::optional<double> FirstPresent(const std::string& own, const std::string& shared,
                                     double fallback) const;
  std::optional<int> ReadAxis(char axis) const;

  std::string device_;
};

// Raw IIO reading to thousandths of g, rounded: (raw + offset) x scale is m/s^2.
int ScaleIioToMilliG(double raw, double offset, double scale);

}  // namespace qv
