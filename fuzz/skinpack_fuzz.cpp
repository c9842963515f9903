// Packed skins (gzip files the setup library unpacks): unpacked into a scratch file, which
// must then be either the whole skin or absent, never a part of one.

#include <cstdint>
#include <filesystem>

#include "FuzzFiles.h"
#include "SkinUnpack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const qv::fuzz::ScratchFile packed("packed.sk2.gz");
  static const qv::fuzz::ScratchFile unpacked("unpacked.sk2");
  packed.Hold(data, size);
  std::error_code error;
  std::filesystem::remove(unpacked.Path(), error);
  const qv::UnpackResult result = qv::UnpackSkin(packed.Path(), qv::FromUtf8(unpacked.Path()));
  qv::fuzz::Require(std::filesystem::exists(unpacked.Path(), error) ==
                    (result.status == qv::UnpackStatus::kUnpacked));
  return 0;
}
