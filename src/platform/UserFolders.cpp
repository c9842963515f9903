/*
 * Finds a starting folder for music by trying the desktop's user-dirs.dirs entry, then the home
 * folder, then the root. MusicFolder reads the environment and the file, and MusicDirFromUserDirs
 * parses the text without touching the disk. Paths stay plain bytes until the result is converted
 * with FromUtf8, so names that are not valid UTF-8 still reach stat unchanged.
 */
#include "platform/UserFolders.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/Text.h"

namespace qv {
namespace {

constexpr std::string_view kMusicKey = "XDG_MUSIC_DIR=";
constexpr std::string_view kHomeVariable = "$HOME";
constexpr char kSeparator = '/';

bool IsFolder(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string WithSeparator(std::string path) {
  if (path.empty() || path.back() != kSeparator) {
    path.push_back(kSeparator);
  }
  return path;
}

}  // namespace

std::string MusicDirFromUserDirs(std::string_view text, std::string_view home) {
  std::string found;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::string_view line = text.substr(start, end - start);
    // Moved on before the checks below, since each continue relies on start being past this line.
    start = end + 1;
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line.substr(first, kMusicKey.size()) != kMusicKey) {
      continue;
    }
    line.remove_prefix(first + kMusicKey.size());
    // An entry without both quotes is skipped and leaves an earlier result standing, while a
    // quoted relative path clears it.
    if (line.size() < 2 || line.front() != '"') {
      continue;
    }
    const size_t close = line.find('"', 1);
    if (close == std::string_view::npos) {
      continue;
    }
    std::string_view value = line.substr(1, close - 1);
    std::string path;
    if (value.substr(0, kHomeVariable.size()) == kHomeVariable) {
      path = std::string(home) + std::string(value.substr(kHomeVariable.size()));
    } else {
      path = std::string(value);
    }
    // The last entry wins, as when the file is read as shell assignments.
    found = !path.empty() && path.front() == kSeparator ? path : std::string();
  }
  return found;
}

std::u16string MusicFolder() {
  const char* homeValue = std::getenv("HOME");
  // A relative HOME counts as unset.
  const std::string home = homeValue != nullptr && homeValue[0] == kSeparator ? homeValue : "";
  std::string config;
  if (const char* value = std::getenv("XDG_CONFIG_HOME"); value != nullptr && value[0] == '/') {
    config = value;
  } else if (!home.empty()) {
    config = home + "/.config";
  }
  if (!config.empty()) {
    // A file that cannot be opened leaves the text empty, which yields no music path and falls
    // through to the home folder.
    std::ifstream file(config + "/user-dirs.dirs");
    std::ostringstream text;
    text << file.rdbuf();
    const std::string music = MusicDirFromUserDirs(text.str(), home);
    if (IsFolder(music)) {
      return FromUtf8(WithSeparator(music));
    }
  }
  if (IsFolder(home)) {
    return FromUtf8(WithSeparator(home));
  }
  return u"/";
}

}  // namespace qv
