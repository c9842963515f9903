/*
 * Picks one accelerometer from the IIO tree at construction and turns its text attributes into a
 * three-axis sample on each Read. Only the device path is kept, so attribute values come from the
 * files anew at every read. ReadAxis gathers raw value, scale and offset through ReadAttribute and
 * FirstPresent and hands them to ScaleIioToMilliG. A missing raw value or a malformed attribute
 * travels up as an empty optional and makes the whole read fail.
 */
#include "app/DesktopSensor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

namespace qv {
namespace {

constexpr char kDefaultIioRoot[] = "/sys/bus/iio/devices";
constexpr char kIioRootVariable[] = "QUORVANE_IIO_ROOT";
constexpr double kStandardGravity = 9.80665;
constexpr double kMilli = 1000.0;
constexpr size_t kMaxAttributeChars = 64;
constexpr char kSpace[] = " \t\r\n";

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
  // With scale 1 and offset 0 a raw value of 9.80665 gives 1000, and 400 gives 40789, which is
  // held to 32767. The clamp comes before the cast because converting an out-of-range double to
  // int is undefined.
  const double milliG = std::round((raw + offset) * scale / kStandardGravity * kMilli);
  return static_cast<int>(std::clamp(milliG, double{std::numeric_limits<int16_t>::min()},
                                     double{std::numeric_limits<int16_t>::max()}));
}

IioAccelerationSensor::IioAccelerationSensor(std::string root) {
  namespace fs = std::filesystem;
  std::error_code error;
  std::vector<fs::path> devices;
  // With the error code a missing root gives an empty iteration instead of an exception; device_
  // then stays empty and Present() is false.
  for (const auto& entry : fs::directory_iterator(ChosenRoot(std::move(root)), error)) {
    devices.push_back(entry.path());
  }
  // Directory order is unspecified, so sorting makes the choice repeatable; the order is textual,
  // which puts iio:device10 before iio:device2.
  std::sort(devices.begin(), devices.end());  // iio:device0 before iio:device1
  for (const fs::path& device : devices) {
    if (HasAccelerometer(device)) {
      device_ = device.string();
      return;
    }
  }
}

IioAccelerationSensor::Attribute IioAccelerationSensor::ReadAttribute(
    const std::string& name) const {
  Attribute attribute;
  std::error_code error;
  const std::filesystem::path path = std::filesystem::path(device_) / name;
  if (!std::filesystem::exists(path, error)) {
    return attribute;
  }
  attribute.present = true;
  std::ifstream file(path);
  // One character beyond the limit, so that a text of 65 or more is told from one of exactly 64,
  // which is still accepted.
  std::string text(kMaxAttributeChars + 1, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(file.gcount()));
  if (text.size() > kMaxAttributeChars) {
    return attribute;  // far longer than any number: not a reading
  }
  const size_t first = text.find_first_not_of(kSpace);
  const size_t last = text.find_last_not_of(kSpace);
  if (first == std::string::npos) {
    return attribute;
  }
  const std::string number = text.substr(first, last - first + 1);
  char* end = nullptr;
  const double value = std::strtod(number.c_str(), &end);
  // The whole trimmed text must be the number: "12 g" stops strtod early, and "nan" or "inf" parse
  // but are not finite.
  if (end == number.c_str() + number.size() && std::isfinite(value)) {
    attribute.number = value;
  }
  return attribute;
}

std::optional<double> IioAccelerationSensor::FirstPresent(const std::string& own,
                                                          const std::string& shared,
                                                          double fallback) const {
  for (const std::string& name : {own, shared}) {
    const Attribute attribute = ReadAttribute(name);
    if (attribute.present) {
      // An own attribute that is present but unreadable ends the search with no value; the shared
      // one is not tried.
      return attribute.number;
    }
  }
  return fallback;
}

std::optional<int> IioAccelerationSensor::ReadAxis(char axis) const {
  const std::string prefix = std::string("in_accel_") + axis;
  const std::optional<double> raw = ReadAttribute(prefix + "_raw").number;
  // A scale or offset of the axis wins over the shared one; without a scale the raw value
  // is taken as m/s^2.
  const std::optional<double> scale = FirstPresent(prefix + "_scale", "in_accel_scale", 1.0);
  const std::optional<double> offset = FirstPresent(prefix + "_offset", "in_accel_offset", 0.0);
  if (!raw || !scale || !offset) {
    return std::nullopt;
  }
  return ScaleIioToMilliG(*raw, *offset, *scale);
}

bool IioAccelerationSensor::Read(GSensorSample& sample) {
  // Cleared first, so a failed read leaves zeros and not the previous sample.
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
