#pragma once

#include <string>

namespace qv {

enum class UnpackStatus {
  kUnpacked,
  kCannotOpen,   // the packed skin is missing or unreadable
  kDamaged,      // not gzip data, truncated or corrupt
  kCannotWrite,  // the unpacked skin could not be written (full disk, read-only folder)
};

struct UnpackResult {
  UnpackStatus status = UnpackStatus::kCannotOpen;
  int error = 0;  // errno of a write failure, 0 when unknown
};

// Unpacks the gzip file at packedPath (UTF-8, as the file system takes it) into outputPath.
// The output is written to a temporary file beside it and renamed into place only when the
// whole skin was unpacked and written: on any failure an existing file stays as it was and no
// part of the new one is left behind.
UnpackResult UnpackSkin(const std::string& packedPath, const std::u16string& outputPath);

}  // namespace qv
