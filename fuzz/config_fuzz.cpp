// config.dat: read over the defaults; every value read back lies in its range and survives a
// write and a second read unchanged.

#include <cstdint>
#include <cstring>

#include "FuzzFiles.h"
#include "app/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const qv::fuzz::ScratchFile file("config.dat");
  static const qv::fuzz::ScratchFile again("config-again.dat");
  qv::Settings settings;
  qv::ApplyDefaults(settings);
  if (!qv::LoadSettings(settings, file.Hold(data, size))) {
    return 0;
  }
  qv::Settings clamped = settings;
  qv::ClampToRanges(clamped);
  std::array<uint8_t, qv::kSettingsRecordBytes> first{}, second{};
  qv::EncodeSettings(settings, first);
  qv::EncodeSettings(clamped, second);
  qv::fuzz::Require(first == second);  // what was read is already in range
  qv::fuzz::Require(qv::SaveSettings(settings, qv::FromUtf8(again.Path())));
  qv::Settings reread;
  qv::ApplyDefaults(reread);
  qv::fuzz::Require(qv::LoadSettings(reread, qv::FromUtf8(again.Path())));
  qv::EncodeSettings(reread, second);
  qv::fuzz::Require(first == second);
  return 0;
}
