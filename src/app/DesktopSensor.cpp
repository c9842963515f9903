#include "app/DesktopSensor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>
#include <vector>

namespace qv {
namespace {

constexpr char kDefaultIioRoot[] = "/sys/bus/iio/devices";
constexpr char kIioRootVariable[] = "QUORVANE_IIO_ROOT";
constexpr double kStandardGravity = 9.80665;
constexpr double kMilli = 1000.0;

std::string ChosenRoot(std::string root) {
  if (!root.empty()) {
    return root;
  }
  const char* value = std::getenv(kIioRootVariable);
  return value != nullptr && value[0] != '\0' ? std::string(value) : std::string(kDefaultIioRoot);
}

bool HasAccelerometer(const std::filesystem::path& device) {
  std::error_code error;
  for (const char* name : {"in_accel_x_raw", "in_accel_y_raw", "in_accel_z_raw"}) {
    if (!std::filesystem::is_regular_file(device / name, error)) {
      return false;
    }
  }
  return true;
}

}  // namespace

int ScaleIioToMilliG(double raw, double offset, double scale) {
  const double milliG = std::round((raw + offset) * scale / kStandardGravity * kMilli);
  return static_cast<int>(std::clamp(milliG, double{std::numeric_limits<int16_t>::min()},
                                     double{std::numeric_limits<int16_t>::max()}));
}

IioAccelerationSensor::IioAccelerationSensor(std::string root) {
  namespace fs = std::filesystem;
  std::error_code error;
  std::vector<fs::path> devices;
  for (const auto& entry : fs::directory_iterator(ChosenRoot(std::move(root)), error)) {
    devices.push_back(entry.path());
  }
  std::sort(devices.begin(), devices.end());  // iio:device0 before iio:device1
  for (const fs::path& device : devices) {
    if (HasAccelerometer(device)) {
      device_ = device.string();
      return;
    }
  }
}

std::optional<double> IioAccelerationSensor::ReadNumber(const std::string& name) const {
  std::ifstream file(device_ + "/" + name);
  double value = 0;
  if (!(file >> value) || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<int> IioAccelerationSensor::ReadAxis(char axis) const {
  const std::string prefix = std::string("in_accel_") + axis;
  const std::optional<double> raw = ReadNumber(prefix + "_raw");
  if (!raw) {
    return std::nullopt;
  }
  // A scale or offset of the axis wins over the shared one; without a scale the raw value
  // is taken as m/s^2.
  const double scale =
      ReadNumber(prefix + "_scale").value_or(ReadNumber("in_accel_scale").value_or(1.0));
  const double offset =
      ReadNumber(prefix + "_offset").value_or(ReadNumber("in_accel_offset").value_or(0.0));
  return ScaleIioToMilliG(*raw, offset, scale);
}

bool IioAccelerationSensor::Read(GSensorSample& sample) {
  sample = {};
  if (!Present()) {
    return false;
  }
  const std::optional<int> x = ReadAxis('x');
  const std::optional<int> y = ReadAxis('y');
  const std::optional<int> z = ReadAxis('z');
  if (!x || !y || !z) {
    return false;
  }
  sample.x = static_cast<int16_t>(*x);
  sample.y = static_cast<int16_t>(*y);
  sample.z = static_cast<int16_t>(*z);
  return true;
}

}  // namespace qv
