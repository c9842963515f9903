/*
 * Builds the program's folder paths from environment variables read through a replaceable
 * function. ConfigFolder and DataFolder both go through Base, which tries the given variable, then
 * HOME, then a temporary folder shared by both. The paths are only composed here; the temporary
 * folder alone is created.
 */
#include "app/UserFolders.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Text.h"

namespace qv {
namespace {

constexpr char kDefaultTemporaryRoot[] = "/tmp";
constexpr char kTemporaryPattern[] = "/quorvane-XXXXXX";
constexpr std::u16string_view kProgramFolderName = u"quorvane/";

bool IsAbsolute(const char* value) {
  return value != nullptr && value[0] == '/';
}

}  // namespace

UserFolders::UserFolders(Environment environment) : environment_(std::move(environment)) {}

UserFolders::UserFolders() : UserFolders([](const char* name) { return std::getenv(name); }) {}

std::u16string UserFolders::ConfigFolder() {
  const std::u16string base = Base("XDG_CONFIG_HOME", "/.config", "/config");
  // An empty base stays empty; appending to it would name a folder at the file system's root. With
  // HOME=/home/u and no variable set, the result is /home/u/.config/quorvane/.
  return base.empty() ? base : base + u"/" + std::u16string(kProgramFolderName);
}

std::u16string UserFolders::DataFolder(std::u16string_view below) {
  const std::u16string base = Base("XDG_DATA_HOME", "/.local/share", "/data");
  return base.empty() ? base
                      : base + u"/" + std::u16string(kProgramFolderName) + std::u16string(below);
}

std::u16string UserFolders::Base(const char* variable, const char* belowHome,
                                 const char* belowTemporary) {
  // A relative value is invalid and ignored, as the base-directory rules say.
  if (const char* value = environment_(variable); IsAbsolute(value)) {
    return FromUtf8(value);
  }
  if (const char* home = environment_("HOME"); IsAbsolute(home)) {
    return FromUtf8(std::string(home) + belowHome);
  }
  // Marked before the attempt, so a failure is remembered too and later calls return empty without
  // trying again.
  if (!temporaryTried_) {
    temporaryTried_ = true;
    const char* root = environment_("TMPDIR");
    std::string pattern =
        std::string(IsAbsolute(root) ? root : kDefaultTemporaryRoot) + kTemporaryPattern;
    // mkdtemp writes the chosen name over the X characters, so it needs a writable,
    // null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp makes a new folder that only this user may enter.
    if (::mkdtemp(name.data()) != nullptr) {
      temporary_ = FromUtf8(name.data());
    }
  }
  return temporary_.empty() ? temporary_ : temporary_ + FromUtf8(belowTemporary);
}

}  // namespace qv
