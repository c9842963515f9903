#pragma once

#include <optional>
#include <string>

#include "settings/ShakeMonitor.h"

namespace qv {

// The acceleration sensor of a Linux machine: the first IIO device under the IIO root
// ($QUORVANE_IIO_ROOT, else /sys/bus/iio/devices) that offers in_accel_x_raw, y and z. Samples
// are scaled to thousandths of g and held to the 16-bit range.
class IioAccelerationSensor : public AccelerationSensor {
 public:
  // Looks for a device under root; an empty root means the environment's choice.
  explicit IioAccelerationSensor(std::string root = {});

  bool Present() const override { return !device_.empty(); }
  bool Read(GSensorSample& sample) override;
  const std::string& DevicePath() const { return device_; }

 private:
  std::optional<double> ReadNumber(const std::string& name) const;
  std::optional<int> ReadAxis(char axis) const;

  std::string device_;
};

// Raw IIO reading to thousandths of g, rounded: (raw + offset) x scale is m/s^2.
int ScaleIioToMilliG(double raw, double offset, double scale);

}  // namespace qv
