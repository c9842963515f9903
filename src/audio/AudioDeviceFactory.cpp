/*
 * Turns a text selection into an output device. A trailing speed option is cut off and parsed
 * first, then the rest picks SDL or a file sink, which gets no path for the null output.
 * CreateAudioDevice reports a value it cannot use through a null pointer and an error text; the
 * environment variant prints that text and falls back to SDL, so its caller gets a device either
 * way.
 */
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>

#include "audio/AudioDevice.h"
#include "audio/FileSinkDevice.h"
#include "audio/SdlAudioDevice.h"

namespace qv {
namespace {

constexpr const char* kEnvironmentVariable = "QUORVANE_AUDIO";
constexpr std::string_view kSpeedOption = ",speed=";
constexpr std::string_view kSdlKind = "sdl";
constexpr std::string_view kNullKind = "null";
constexpr std::string_view kWavPrefix = "wav:";

// A non-negative decimal number: digits with at most one decimal point, nothing else (no
// sign, exponent, infinity or NaN).
std::optional<double> ParseSpeed(std::string_view text) {
  // Stays false for empty text and for a lone point, which the loop lets through; "5." and ".5"
  // are accepted.
  bool digits = false;
  bool point = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  double speed = 0;
  // from_chars ignores the locale, so the point is the decimal separator everywhere; a number too
  // large for a double comes back as an error and is refused.
  if (!digits || std::from_chars(text.data(), text.data() + text.size(), speed).ec != std::errc() ||
      !std::isfinite(speed)) {
    return std::nullopt;
  }
  return speed;
}

}  // namespace

std::unique_ptr<AudioDevice> CreateAudioDevice(const std::string& selection, std::string& error) {
  std::string_view kind = selection;
  std::optional<double> speed;
  // The last ",speed=" is the option, so a WAV path may itself contain commas.
  const size_t option = kind.rfind(kSpeedOption);
  if (option != std::string_view::npos) {
    const std::string_view speedText = kind.substr(option + kSpeedOption.size());
    speed = ParseSpeed(speedText);
    if (!speed) {
      error = "bad speed \"" + std::string(speedText) + "\": expected a number of 0 or more";
      return nullptr;
    }
    // "wav:a,b.wav,speed=2" leaves "wav:a,b.wav" here, with speed 2.
    kind = kind.substr(0, option);
  }
  // ",speed=2" alone leaves an empty kind, so it is refused as SDL with a speed.
  if (kind.empty() || kind == kSdlKind) {
    if (speed) {
      error = "SDL audio plays at real time: speed applies to the null and WAV outputs only";
      return nullptr;
    }
    return std::make_unique<SdlAudioDevice>();
  }
  const double sinkSpeed = speed.value_or(FileSinkDevice::kRealTime);
  if (kind == kNullKind) {
    return std::make_unique<FileSinkDevice>(std::nullopt, sinkSpeed);
  }
  if (kind.starts_with(kWavPrefix)) {
    const std::string_view path = kind.substr(kWavPrefix.size());
    if (path.empty()) {
      error = "wav: needs a file path, as in wav:out.wav";
      return nullptr;
    }
    return std::make_unique<FileSinkDevice>(std::string(path), sinkSpeed);
  }
  error = "unknown audio output \"" + std::string(kind) + "\": expected sdl, null or wav:PATH";
  return nullptr;
}

std::unique_ptr<AudioDevice> CreateAudioDeviceFromEnvironment() {
  const char* value = std::getenv(kEnvironmentVariable);
  if (value == nullptr) {
    return std::make_unique<SdlAudioDevice>();
  }
  std::string error;
  std::unique_ptr<AudioDevice> device = CreateAudioDevice(value, error);
  if (device) {
    return device;
  }
  // One message per run: the engine may build its device more than once.
  static std::once_flag reported;
  // Later calls stay silent even if the value has changed and fails for another reason.
  std::call_once(reported, [&] {
    std::fprintf(stderr, "%s: %s; using SDL audio\n", kEnvironmentVariable, error.c_str());
  });
  return std::make_unique<SdlAudioDevice>();
}

}  // namespace qv
