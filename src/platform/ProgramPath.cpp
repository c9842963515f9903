/*
 * Finds the running program through the Linux link /proc/self/exe and derives its folder by
 * cutting the file name off.
 */
#include "platform/ProgramPath.h"

#include <filesystem>
#include <system_error>

#include "platform/Text.h"

namespace qv {

std::u16string ProgramFilePath() {
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::u16string() : FromUtf8(path.string());
}

std::u16string ProgramFolder() {
  return FolderPart(ProgramFilePath());
}

}  // namespace qv
