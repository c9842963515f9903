// keys.dat: the key assignments read from any file save and read back the same.

#include <cstdint>

#include "FuzzFiles.h"
#include "settings/KeyMap.h"

// Loads the input, saves the result to a second scratch file and loads that into a fresh map.
// Bindings are compared index by index, so their order must survive too. Input the first load
// refuses ends the run without a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const qv::fuzz::ScratchFile file("keys.dat");
  static const qv::fuzz::ScratchFile again("keys-again.dat");
  qv::KeyMap keys;
  if (!keys.Load(file.Hold(data, size))) {
    return 0;
  }
  // From here on a failed save or load is a finding, because the map came from a file that loaded.
  qv::fuzz::Require(keys.Save(qv::FromUtf8(again.Path())));
  qv::KeyMap reread;
  qv::fuzz::Require(reread.Load(qv::FromUtf8(again.Path())));
  qv::fuzz::Require(reread.Bindings().size() == keys.Bindings().size());
  for (size_t i = 0; i < keys.Bindings().size(); ++i) {
    qv::fuzz::Require(reread.Bindings()[i].keys == keys.Bindings()[i].keys &&
                      reread.Bindings()[i].command == keys.Bindings()[i].command);
  }
  return 0;
}
