#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qv {

// The user's own folders for the program's files, used when the program folder cannot be
// written to (a system-wide install): $XDG_CONFIG_HOME/quorvane/ for the files folder and
// $XDG_DATA_HOME/quorvane/ for skins and languages, with ~/.config and ~/.local/share when
// the variables are unset or not absolute. Without HOME as well, a folder that all users
// share is never used: a private temporary folder (mode 0700) stands in, made once.
class UserFolders {
 public:
  // Reads an environment variable; null when it is not set.
  using Environment = std::function<const char*(const char* name)>;

  explicit UserFolders(Environment environment);
  UserFolders();  // the process environment

  std::u16string ConfigFolder();                         // ends with '/'
  std::u16string DataFolder(std::u16string_view below);  // below: "skins/" or "lang/"

  // The private temporary folder that stands in for the missing home, once it was needed;
  // empty otherwise.
  const std::u16string& TemporaryFolder() const { return temporary_; }

 private:
  // The base folder: the variable's value, else HOME with belowHome, else the private
  // temporary folder with belowTemporary. Empty when even that cannot be made.
  std::u16string Base(const char* variable, const char* belowHome, const char* belowTemporary);

  Environment environment_;
  std::u16string temporary_;
  bool temporaryTried_ = false;
};

}  // namespace qv
