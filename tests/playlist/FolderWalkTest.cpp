// Collecting the songs of a folder tree a part at a time.
#include "playlist/FolderWalk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/RiffBuilder.h"
#include "platform/Text.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Written in lower case and without the dot; names are matched against them regardless of case, so
// "A.MP3" fits "mp3".
const std::vector<std::u16string> kExtensions = {u"mp3", u"ogg", u"wav", u"flac"};

class FolderWalkTest : public testing::Test {
 protected:
  // An output stream does not create folders, so the parents are made first. The one byte written
  // is no audio, and the songs are still expected, since a walk goes by the name.
  void Touch(const std::string& relative) {
    const fs::path path = root_.Path("tree") / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
  }
  // Ends with a slash because tests append to it directly, as in Root() + u"music/", and because
  // Relative cuts off exactly this many units.
  std::u16string Root() { return FromUtf8((root_.Path("tree")).string() + "/"); }
  // Cuts by length alone without comparing the prefix, so it is meant for paths below Root();
  // substr throws if a path is shorter than that.
  std::vector<std::u16string> Relative(const std::vector<std::u16string>& paths) {
    std::vector<std::u16string> relative;
    for (const auto& path : paths) {
      relative.push_back(path.substr(Root().size()));
    }
    return relative;
  }

  TempFolder root_;
};

// The text after the last dot decides, so "a.mp3.txt" fails and "mp3" without a dot fails too.
// ".mp3" counts as supported although it is a hidden name: the two checks are independent, and a
// walk needs both.
TEST(FolderNamesTest, HiddenNamesAndSupportedExtensions) {
  EXPECT_TRUE(IsHiddenName(u".cache"));
  EXPECT_FALSE(IsHiddenName(u"a.mp3"));
  EXPECT_FALSE(IsHiddenName(u""));
  const struct {
    std::u16string_view name;
    bool supported;
  } cases[] = {{u"a.mp3", true}, {u"A.MP3", true}, {u"a.FlAc", true}, {u"a.mp3.txt", false},
               {u"mp3", false},  {u".mp3", true},  {u"amp3", false},  {u"a.mp", false},
               {u"a.ogg", true}, {u"", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(HasSupportedExtension(c.name, kExtensions), c.supported) << ToUtf8(c.name);
  }
}

// The expected order puts a folder's own songs before those of its subfolders and ignores case in
// both, so alpha comes before Zeta. Hidden files and folders are left out, and folder.mp3 is
// entered as a folder despite its name.
TEST_F(FolderWalkTest, GivesTheSameOrderInSmallPartsAsInOne) {
  for (const char* name :
       {"b.ogg", "A.mp3", "c.wav", "notes.txt", ".hidden.mp3", "Zeta/z.mp3", "alpha/a2.mp3",
        "alpha/A1.wav", "alpha/inner/i.flac", ".dot/d.mp3", "folder.mp3/inside.mp3"}) {
    Touch(name);
  }
  const std::vector<std::u16string> expected = {u"A.mp3",
                                                u"b.ogg",
                                                u"c.wav",
                                                u"alpha/A1.wav",
                                                u"alpha/a2.mp3",
                                                u"alpha/inner/i.flac",
                                                u"folder.mp3/inside.mp3",
                                                u"Zeta/z.mp3"};
  for (size_t part : {size_t{1}, size_t{3}, size_t{1000}}) {
    FolderWalk walk(Root(), true, kExtensions, 1000);
    int steps = 0;
    // Step returns true once the walk has finished. The bound of 1000 keeps a walk that never
    // finishes from hanging the test; Done() then fails below.
    while (!walk.Step(part) && steps < 1000) {
      ++steps;
    }
    EXPECT_TRUE(walk.Done());
    EXPECT_FALSE(walk.Full());
    EXPECT_EQ(Relative(walk.Paths()), expected) << part;
    // More than ten unfinished calls for only eight songs: the part also covers names that yield
    // no song, so a step stays short in a folder full of other files.
    if (part == 1) {
      EXPECT_GT(steps, 10);
    }
  }
  // With false as the second argument the subfolders are not entered, which leaves the three songs
  // at the top.
  FolderWalk flat(Root(), false, kExtensions, 1000);
  flat.Finish();
  EXPECT_EQ(Relative(flat.Paths()), (std::vector<std::u16string>{u"A.mp3", u"b.ogg", u"c.wav"}));
}

// Full says that a song was left out, not merely that the limit was reached: with three songs a
// limit of 3 finds them all and is not full, while a limit of 2 stops at two and is.
TEST_F(FolderWalkTest, StopsAtTheLimitAndSaysSo) {
  for (const char* name : {"a.mp3", "b.mp3", "sub/c.mp3"}) {
    Touch(name);
  }
  const struct {
    size_t limit;
    size_t found;
    bool full;
  } cases[] = {{0, 0, true}, {1, 1, true}, {2, 2, true}, {3, 3, false}, {4, 3, false}};
  for (const auto& c : cases) {
    FolderWalk walk(Root(), true, kExtensions, c.limit);
    walk.Finish();
    EXPECT_EQ(walk.Paths().size(), c.found) << c.limit;
    EXPECT_EQ(walk.Full(), c.full) << c.limit;
  }
}

// The walk starts in music, so link leads out of the starting folder and is followed, with its
// song listed under the link's path. loop and loop2 both end at music itself, which has been
// visited already, and add nothing.
TEST_F(FolderWalkTest, FollowsLinksToFoldersOnceAndNeverLoops) {
  Touch("music/a.mp3");
  Touch("elsewhere/e.mp3");
  fs::create_directory_symlink(root_.Path("tree") / "elsewhere",
                               root_.Path("tree") / "music" / "link");
  fs::create_directory_symlink(root_.Path("tree") / "music", root_.Path("tree") / "music" / "loop");
  fs::create_directory_symlink(root_.Path("tree") / "music" / "loop",
                               root_.Path("tree") / "music" / "loop2");
  FolderWalk walk(Root() + u"music/", true, kExtensions, 1000);
  walk.Finish();
  EXPECT_EQ(Relative(walk.Paths()),
            (std::vector<std::u16string>{u"music/a.mp3", u"music/link/e.mp3"}));
}

// A missing folder ends like an empty one, without an error of its own.
TEST_F(FolderWalkTest, AMissingFolderGivesNothing) {
  FolderWalk walk(Root() + u"missing/", true, kExtensions, 10);
  walk.Finish();
  EXPECT_TRUE(walk.Paths().empty());
  EXPECT_FALSE(walk.Full());
}

}  // namespace
}  // namespace qv
