// The user's music folder, from user-dirs.dirs.
#include "platform/UserFolders.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

// A row holds a whole file's text and the folder expected from it when the home is /home/ann:
// "$HOME/Music" becomes /home/ann/Music, while an absolute path such as /srv/music stays as
// written. An empty result stands for a file without a usable setting.
TEST(UserFoldersTest, TakesXdgMusicDirFromUserDirs) {
  const struct {
    std::string text;
    std::string music;
  } cases[] = {
      {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", "/home/ann/Music"},
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_MUSIC_DIR=\"/srv/music\"",
       "/srv/music"},
      {"XDG_MUSIC_DIR=\"$HOME/A\"\nXDG_MUSIC_DIR=\"$HOME/B\"\n", "/home/ann/B"},  // the last wins
      {"XDG_MUSIC_DIR=\"relative/path\"\n", ""},
      {"XDG_MUSIC_DIR=$HOME/Music\n", ""},  // not quoted
      {"XDG_MUSIC_DIR=\"$HOME/unterminated\n", ""},
      {"#XDG_MUSIC_DIR=\"$HOME/Music\"\n", ""},
      {"", ""},
      {"XDG_MUSIC_DIR=\"$HOME/\"\n", "/home/ann/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MusicDirFromUserDirs(c.text, "/home/ann"), c.music) << c.text;
  }
}

}  // namespace
}  // namespace qv
