#pragma once

#include <string>
#include <string_view>

namespace qv {

// The user's music folder, ending with '/': XDG_MUSIC_DIR from user-dirs.dirs (in
// $XDG_CONFIG_HOME, else ~/.config) when it names a folder that exists, else $HOME, else "/".
std::u16string MusicFolder();

// The XDG_MUSIC_DIR entry of a user-dirs.dirs text, with "$HOME" replaced by home; empty when
// the text has none or it is not an absolute path.
std::string MusicDirFromUserDirs(std::string_view text, std::string_view home);

}  // namespace qv
