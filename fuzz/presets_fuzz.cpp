// preset.eql: presets that decode encode back to the same presets.

#include <cstdint>
#include <span>
#include <vector>

#include "FuzzFiles.h"
#include "screens/EqualizerPresets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<qv::EqualizerPreset> presets;
  if (!qv::DecodePresets(std::span<const uint8_t>(data, size), presets)) {
    // Refused input ends the run without a check; unlike the playlist test, nothing is asked of
    // the output here.
    return 0;
  }
  std::vector<uint8_t> bytes;
  qv::fuzz::Require(qv::EncodePresets(presets, bytes));
  std::vector<qv::EqualizerPreset> again;
  qv::fuzz::Require(qv::DecodePresets(bytes, again));
  qv::fuzz::Require(again.size() == presets.size());
  for (size_t i = 0; i < presets.size(); ++i) {
    // Exact equality is meant: a preset must not drift by being saved and loaded again.
    qv::fuzz::Require(again[i].name == presets[i].name && again[i].preamp == presets[i].preamp &&
                      again[i].bands == presets[i].bands);
  }
  return 0;
}
