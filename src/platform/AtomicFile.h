#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qv {

// Writes a whole file through a temporary file beside it that is synced and then renamed over
// the target, so a crash or power loss leaves the old file or the new one, never half of one.
// False when anything fails; the target is then untouched and no temporary file stays.
// Through a symbolic link (or a chain of them) the file the link names is replaced and the
// link is kept; a link loop fails.
bool WriteFileAtomically(const std::u16string& path, std::span<const uint8_t> bytes);

}  // namespace qv
