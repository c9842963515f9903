/*
 * Drives a Playlist through a fake host and a fake source of durations, and checks the list
 * together with what it tells the player. The playlist calls FakeHost, which records the call and,
 * for a selection, calls back into MoveCurrent, so a selection changes currentIndex by way of the
 * host. The loaded song's index, duration and position lie in a PlaybackLink that both sides use.
 * File tests work in a temporary folder made in SetUp and removed in TearDown. Tests that compare
 * recorded calls have to clear those of their setup steps first.
 */
#include "playlist/Playlist.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "audio/ByteOrder.h"
#include "platform/Text.h"
#include "playlist/PlaylistFile.h"
#include "playlist/ScratchEngineMeter.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// The application's side: SelectSong moves the current entry the way the player does; every
// call is recorded.
class FakeHost : public PlaylistHost {
 public:
  // Runs inside the Playlist method that asked for the selection, so the list is changed again
  // before that method returns. The pointer must be set by then; the fixture's constructor does
  // it.
  void SelectSong(int32_t index, bool relative) override {
    calls.push_back((relative ? "step " : "select ") + std::to_string(index));
    playlist->MoveCurrent(index, relative, shuffle);
  }
  // Resets the position as a player would. Tests that find it at 0 after a stop rely on this line
  // too, not just on the playlist.
  void StopPlayback() override {
    calls.push_back("stop");
    link.playPositionSec = 0;
  }
  void UpdateListButtons() override { calls.push_back("buttons"); }
  // Hands out the member itself, so what the playlist writes is visible in link, and what a test
  // puts there is what the playlist sees.
  PlaybackLink& Playback() override { return link; }
  bool ShuffleOn() const override { return shuffle; }
  bool RememberPosition() const override { return remember; }
  const std::vector<std::u16string>& SupportedExtensions() const override { return extensions; }

  // Not owned. It is set after construction because the playlist needs the host first.
  Playlist* playlist = nullptr;
  PlaybackLink link;
  bool shuffle = false;
  bool remember = false;
  std::vector<std::u16string> extensions = {u"mp3", u"ogg", u"wav"};
  // In order of arrival, as "select 3", "step -1", "stop" or "buttons".
  std::vector<std::string> calls;
};

// Fixed, so that shuffled orders are the same in each run.
constexpr uint32_t kSeed = 12345;

class PlaylistTest : public ::testing::Test {
 protected:
  // The callback stands in for opening a song: a path listed in durations_ gives its milliseconds,
  // and another one fails as if the file could not be opened.
  PlaylistTest()
      : playlist_(
            host_,
            [this](const std::u16string& path, int32_t& ms) {
              // Noted before the lookup, so failed attempts count as well and an empty measured_
              // proves that nothing was tried.
              measured_.push_back(path);
              const auto known = durations_.find(path);
              if (known == durations_.end()) {
                return false;
              }
              ms = known->second;
              return true;
            },
            kSeed) {
    host_.playlist = &playlist_;
  }

  // mkdtemp overwrites the XXXXXX in place, which takes a writable buffer, and the name is valid
  // only after the call.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qv-playlist-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  // The overload with an error code does not throw, so a failed removal cannot fail the test.
  // Links are removed without being followed, which matters for the folder loop made in one of the
  // tests.
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // The closing slash lets tests append a pattern directly and lets RelativePaths cut off the
  // whole folder part.
  std::u16string Folder() const { return FromUtf8(folder_.string()) + u"/"; }
  std::u16string FilePath(std::string_view name) const {
    return FromUtf8((folder_ / name).string());
  }
  void Touch(const std::string& relative) const {
    fs::create_directories((folder_ / relative).parent_path());
    std::ofstream(folder_ / relative) << "x";
  }

  // Appends /0 .. /n-1 and forgets the calls that made them.
  void Fill(int n) {
    // Adds to what is already there and counts from /0 again: Fill(1) followed by Fill(3) leaves
    // four entries, /0 /0 /1 /2.
    for (int i = 0; i < n; ++i) {
      playlist_.AppendFile(u"/" + FromUtf8(std::to_string(i)));
    }
    host_.calls.clear();
  }
  // Returns copies, so a list taken before a change can be compared with the one after it.
  std::vector<std::u16string> Paths() const {
    std::vector<std::u16string> paths;
    for (const auto& entry : playlist_.Entries()) {
      paths.push_back(entry.path);
    }
    return paths;
  }
  // A path from elsewhere is marked with "outside:" instead of being cut, so it cannot pass for a
  // song of the folder.
  std::vector<std::u16string> RelativePaths() const {
    auto paths = Paths();
    const auto folder = Folder();
    for (auto& path : paths) {
      path = path.starts_with(folder) ? path.substr(folder.size()) : u"outside:" + path;
    }
    return paths;
  }
  // Sorted ranks must read 0, 1, 2 and so on; a rank that is missing or given twice shows as a
  // difference.
  void ExpectRanksArePermutation() const {
    std::vector<int32_t> ranks;
    for (const auto& entry : playlist_.Entries()) {
      ranks.push_back(entry.shuffleRank);
    }
    std::sort(ranks.begin(), ranks.end());
    std::vector<int32_t> expected(ranks.size());
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(ranks, expected);
  }

  // The order of these members matters: the playlist takes the host and a callback that uses
  // durations_ and measured_, so it is declared after them, which has it built later and destroyed
  // earlier.
  FakeHost host_;
  std::map<std::u16string, int32_t> durations_;
  std::vector<std::u16string> measured_;
  Playlist playlist_;
  fs::path folder_;
};

TEST_F(PlaylistTest, AppendFileReturnsTheIndexAndResetsRanksAndMarks) {
  EXPECT_EQ(playlist_.AppendFile(u"/a.mp3"), 0);
  EXPECT_EQ(playlist_.AppendFile(u"/b.mp3"), 1);
  // Two entries get ranks 0 and 1 here and one gets a mark, so there is something for the next
  // append to reset.
  host_.shuffle = true;
  playlist_.RebuildShuffle();
  playlist_.SetMarked(0, true);

  EXPECT_EQ(playlist_.AppendFile(u"/c.mp3"), 2);
  for (const auto& entry : playlist_.Entries()) {
    EXPECT_EQ(entry.shuffleRank, 0);
    EXPECT_EQ(entry.marked, 0);
  }
  EXPECT_EQ(Paths(), (std::vector<std::u16string>{u"/a.mp3", u"/b.mp3", u"/c.mp3"}));
}

// The longest path is the slash plus kMaxEntryPathUnits - 1 letters, exactly the limit, and one
// more unit is refused. The path with a zero inside needs its length given, as the literal would
// otherwise end at the zero. Refusals leave the list as it was.
TEST_F(PlaylistTest, AppendFileRefusesPathsThatDoNotFitAnEntry) {
  const std::u16string longest = u"/" + std::u16string(kMaxEntryPathUnits - 1, u'a');
  EXPECT_EQ(playlist_.AppendFile(longest), 0);
  EXPECT_EQ(playlist_.AppendFile(longest + u"b"), Playlist::kNoIndex);
  EXPECT_EQ(playlist_.AppendFile(u""), Playlist::kNoIndex);
  EXPECT_EQ(playlist_.AppendFile(std::u16string(u"/a\0b", 4)), Playlist::kNoIndex);
  EXPECT_EQ(Paths(), std::vector<std::u16string>{longest});
}

TEST_F(PlaylistTest, StopsAtTheMostTheFileCanHold) {
  // Leaves room for one entry, so the first of the two songs is added and the second makes the
  // result full.
  Fill(kMaxPlaylistEntries - 1);
  Touch("one.mp3");
  Touch("two.mp3");
  const AddResult result = playlist_.AddFolder(Folder());
  EXPECT_EQ(result.added, 1);
  EXPECT_TRUE(result.full);
  EXPECT_EQ(playlist_.Count(), kMaxPlaylistEntries);
  EXPECT_EQ(playlist_.AppendFile(u"/more"), Playlist::kNoIndex);
  EXPECT_EQ(playlist_.Count(), kMaxPlaylistEntries);

  // The full list still saves and loads whole.
  ASSERT_TRUE(playlist_.SavePlaylist(FilePath("playlist.qpl"), false, -1, 0));
  const auto saved = Paths();
  ASSERT_TRUE(playlist_.LoadPlaylist(FilePath("playlist.qpl")));
  EXPECT_EQ(Paths(), saved);
}

TEST_F(PlaylistTest, AddFolderMergesEveryExtensionIntoOneSortedRun) {
  Touch("b.ogg");
  Touch("A.mp3");
  Touch("c.wav");
  Touch("d.mp3");  // found in the mp3 pass before b.ogg
  Touch("notes.txt");
  Touch("sub/d.mp3");
  playlist_.AppendFile(u"/zzz.mp3");
  const AddResult result = playlist_.AddFolder(Folder());
  EXPECT_EQ(result.added, 4);
  EXPECT_FALSE(result.full);
  EXPECT_EQ(RelativePaths(), (std::vector<std::u16string>{u"outside:/zzz.mp3", u"A.mp3", u"b.ogg",
                                                          u"c.wav", u"d.mp3"}));
}

// Marks are reset only when something is added, so the first pattern leaves the mark on /kept. In
// the second, ? stands for exactly one character and case is ignored: x1.mp3 and X3.MP3 match,
// x22.mp3 does not.
TEST_F(PlaylistTest, AddMatchingTakesThePatternsFolderAndLeavesMarksWhenNothingMatches) {
  Touch("x1.mp3");
  Touch("x22.mp3");
  Touch("X3.MP3");
  playlist_.AppendFile(u"/kept");
  playlist_.SetMarked(0, true);
  EXPECT_EQ(playlist_.AddMatching(Folder() + u"*.flac").added, 0);
  EXPECT_EQ(playlist_.Entry(0).marked, 1);

  EXPECT_EQ(playlist_.AddMatching(Folder() + u"x?.mp3").added, 2);
  EXPECT_EQ(RelativePaths(), (std::vector<std::u16string>{u"outside:/kept", u"x1.mp3", u"X3.MP3"}));
  EXPECT_EQ(playlist_.Entry(0).marked, 0);
}

// A folder's own songs come before its subfolders, and alpha is finished, inner included, before
// Beta begins.
TEST_F(PlaylistTest, AddFolderRecursiveGoesDepthFirstInNameOrder) {
  Touch("b.mp3");
  Touch("a.mp3");
  Touch("Beta/y.mp3");
  Touch("alpha/z.mp3");
  Touch("alpha/inner/w.ogg");
  Touch("alpha/inner/v.txt");
  // A song whose path is too long for an entry, and a link back to the top.
  Touch("alpha/" + std::string(250, 'e') + "/lost.mp3");
  fs::create_directory_symlink(folder_, folder_ / "alpha" / "loop");

  // The 250-letter folder name is allowed by the file system, but the path around it exceeds an
  // entry's limit. That song is counted in refusedPaths and the walk goes on; the link back to the
  // top adds nothing.
  const AddResult result = playlist_.AddFolderRecursive(Folder());
  EXPECT_EQ(result.added, 5);
  EXPECT_EQ(result.refusedPaths, 1);
  EXPECT_EQ(RelativePaths(), (std::vector<std::u16string>{u"a.mp3", u"b.mp3", u"alpha/z.mp3",
                                                          u"alpha/inner/w.ogg", u"Beta/y.mp3"}));
}

TEST_F(PlaylistTest, SortRangeComparesWithoutCaseAndPutsPrefixesFirst) {
  for (const auto* path :
       {u"/z", u"/b", u"/\u0101", u"/B1", u"/a", u"/\u00FF", u"/A", u"/_", u"/c"}) {
    playlist_.AppendFile(path);
  }
  // The end is exclusive: index 8 is /c and keeps its place.
  playlist_.SortRange(1, 8);  // leaves /z in front and /c at the end
  const auto paths = Paths();
  EXPECT_EQ(paths.front(), u"/z");
  EXPECT_EQ(paths.back(), u"/c");
  // '_' (0x5F) sorts before the folded letters, units above 0xFF after 0xFF; "/a" and "/A"
  // are equal and keep their order.
  EXPECT_EQ(
      std::vector<std::u16string>(paths.begin() + 1, paths.end() - 1),
      (std::vector<std::u16string>{u"/_", u"/a", u"/A", u"/b", u"/B1", u"/\u00FF", u"/\u0101"}));

  playlist_.SortRange(-5, 100);  // clipped to the list
  // Passes equal neighbours such as /a and /A, because the comparison asks for strictly less.
  EXPECT_TRUE(std::is_sorted(
      playlist_.Entries().begin(), playlist_.Entries().end(),
      [](const auto& a, const auto& b) { return CompareNoCase(a.path, b.path) < 0; }));
}

// The first match wins, so "/m/Two.mp3" gives 1 and not 2. A path that is not found gives 0 as
// well, so the result alone does not tell a caller whether the first entry matched.
TEST_F(PlaylistTest, FindEntryIgnoresCaseAndFallsBackToTheFirstEntry) {
  for (const auto* path : {u"/m/One.mp3", u"/m/two.mp3", u"/m/TWO.mp3"}) {
    playlist_.AppendFile(path);
  }
  const struct {
    std::u16string_view path;
    int32_t index;
  } cases[] = {{u"/M/ONE.MP3", 0}, {u"/m/Two.mp3", 1}, {u"/m/three.mp3", 0}, {u"/m/two.mp", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(playlist_.FindEntry(c.path), c.index) << ToUtf8(c.path);
  }
}

TEST_F(PlaylistTest, SwapEntriesExchangesWholeEntries) {
  Fill(4);
  host_.shuffle = true;
  playlist_.RebuildShuffle();
  playlist_.SetMarked(1, true);
  // Copies, because the entries at these places are about to change.
  const PlaylistEntry first = playlist_.Entry(1);
  const PlaylistEntry second = playlist_.Entry(3);
  playlist_.SwapEntries(1, 3);
  EXPECT_EQ(playlist_.Entry(3).path, first.path);
  EXPECT_EQ(playlist_.Entry(3).shuffleRank, first.shuffleRank);
  EXPECT_EQ(playlist_.Entry(3).marked, 1);
  EXPECT_EQ(playlist_.Entry(1).path, second.path);
  EXPECT_EQ(playlist_.Entry(1).shuffleRank, second.shuffleRank);
  EXPECT_EQ(playlist_.Entry(1).marked, 0);
}

// Current and loaded follow their songs, not their places. A selection is sent when the current
// entry takes part in the swap, even when it is swapped with itself, and not when only other
// entries move.
TEST_F(PlaylistTest, SwapEntriesMovesCurrentAndLoadedAlong) {
  const struct {
    int32_t a, b, current, loaded;
    int32_t newCurrent, newLoaded;
    std::vector<std::string> calls;
  } cases[] = {
      {1, 3, 1, 3, 3, 1, {"select 3"}}, {1, 3, 3, 1, 1, 3, {"select 1"}}, {0, 2, 1, -1, 1, -1, {}},
      {2, 2, 2, 2, 2, 2, {"select 2"}}, {0, 9, 0, 0, 0, 0, {}},  // out of range: nothing happens
  };
  // The order of setup counts: ClearPlaylist resets both indices, so they are set after it, and
  // Fill empties the calls last, which leaves only those of the swap.
  for (const auto& c : cases) {
    playlist_.ClearPlaylist();
    Fill(4);
    playlist_.currentIndex = c.current;
    host_.link.loadedIndex = c.loaded;
    playlist_.SwapEntries(c.a, c.b);
    EXPECT_EQ(playlist_.currentIndex, c.newCurrent) << c.a << " with " << c.b;
    EXPECT_EQ(host_.link.loadedIndex, c.newLoaded) << c.a << " with " << c.b;
    EXPECT_EQ(host_.calls, c.calls) << c.a << " with " << c.b;
  }
}

// The result is the entry's new index, or -1 when nothing is moved because both places are the
// same or one lies outside the list. Taking the entry out shifts what follows: moving 0 before 2
// ends at 1, since old entry 2 has slid down to 1 and is pushed back to 2, while moving 0 after 2
// ends at 2.
TEST_F(PlaylistTest, MoveEntryPlacesBeforeOrAfterAndTracksCurrentAndLoaded) {
  const struct {
    int32_t from, to;
    bool before;
    int32_t result;
    std::vector<std::u16string> order;
    int32_t current, loaded;  // new positions of entries 1 (current) and 2 (loaded)
  } cases[] = {
      {0, 0, true, -1, {u"/0", u"/1", u"/2", u"/3"}, 1, 2},
      {0, 4, true, -1, {u"/0", u"/1", u"/2", u"/3"}, 1, 2},
      {-1, 2, true, -1, {u"/0", u"/1", u"/2", u"/3"}, 1, 2},
      {0, 2, false, 2, {u"/1", u"/2", u"/0", u"/3"}, 0, 1},
      {0, 2, true, 1, {u"/1", u"/0", u"/2", u"/3"}, 0, 2},
      {3, 0, true, 0, {u"/3", u"/0", u"/1", u"/2"}, 2, 3},
      {3, 0, false, 1, {u"/0", u"/3", u"/1", u"/2"}, 2, 3},
      {1, 3, false, 3, {u"/0", u"/2", u"/3", u"/1"}, 3, 1},
      {2, 3, true, 2, {u"/0", u"/1", u"/2", u"/3"}, 1, 2},
  };
  for (const auto& c : cases) {
    playlist_.ClearPlaylist();
    Fill(4);
    // Two neighbours are followed at once, so a move across one, both or neither of them shows in
    // the two expected positions.
    playlist_.currentIndex = 1;
    host_.link.loadedIndex = 2;
    EXPECT_EQ(playlist_.MoveEntry(c.from, c.to, c.before), c.result)
        << c.from << " to " << c.to << (c.before ? " before" : " after");
    EXPECT_EQ(Paths(), c.order) << c.from << " to " << c.to;
    EXPECT_EQ(playlist_.currentIndex, c.current) << c.from << " to " << c.to;
    EXPECT_EQ(host_.link.loadedIndex, c.loaded) << c.from << " to " << c.to;
  }
}

// An index drops by the number of removed entries ahead of it: with 0 and 2 gone, current 3
// becomes 1 and loaded 4 becomes 2. If the current entry and the rest behind it go, the last one
// left becomes current. Losing the loaded entry gives -1 and stops playback.
TEST_F(PlaylistTest, DeleteMarkedKeepsOrderAndMovesCurrentAndLoaded) {
  const struct {
    const char* what;
    std::vector<int32_t> marked;
    int32_t current, loaded;
    std::vector<std::u16string> left;
    int32_t newCurrent, newLoaded;
    bool stopped;
  } cases[] = {
      {"current 3 and entry 4 removed", {3, 4}, 3, 0, {u"/0", u"/1", u"/2"}, 2, 0, false},
      {"entries before current removed", {0, 2}, 3, 4, {u"/1", u"/3", u"/4"}, 1, 2, false},
      {"loaded entry removed", {1}, 0, 1, {u"/0", u"/2", u"/3", u"/4"}, 0, -1, true},
      {"nothing loaded", {0}, 0, -1, {u"/1", u"/2", u"/3", u"/4"}, 0, -1, false},
      {"nothing marked", {}, 2, 2, {u"/0", u"/1", u"/2", u"/3", u"/4"}, 2, 2, false},
      {"everything marked", {0, 1, 2, 3, 4}, 2, 2, {}, 0, -1, true},
  };
  for (const auto& c : cases) {
    playlist_.ClearPlaylist();
    Fill(5);
    host_.shuffle = true;
    playlist_.RebuildShuffle();
    for (const int32_t index : c.marked) {
      playlist_.SetMarked(index, true);
    }
    playlist_.currentIndex = c.current;
    // Duration and position start above zero so that their reset shows. The calls are cleared
    // after this because RebuildShuffle has already recorded one.
    host_.link = PlaybackLink{c.loaded, 200, 30};
    host_.calls.clear();

    playlist_.DeleteMarked();
    EXPECT_EQ(Paths(), c.left) << c.what;
    EXPECT_EQ(playlist_.currentIndex, c.newCurrent) << c.what;
    EXPECT_EQ(host_.link.loadedIndex, c.newLoaded) << c.what;
    const bool stopped = std::count(host_.calls.begin(), host_.calls.end(), "stop") > 0;
    EXPECT_EQ(stopped, c.stopped) << c.what;
    if (c.stopped) {
      EXPECT_EQ(host_.link.loadedDurationSec, 0) << c.what;
      EXPECT_EQ(host_.link.playPositionSec, 0) << c.what;
    }
    // The selection comes last and is sent even when nothing was marked or the list is now empty,
    // where it is "select 0".
    EXPECT_EQ(host_.calls.back(), "select " + std::to_string(c.newCurrent)) << c.what;
    // The ranks are reset as well, so a shuffled order has to be drawn anew after a deletion.
    for (const auto& entry : playlist_.Entries()) {
      EXPECT_EQ(entry.shuffleRank, 0) << c.what;
      EXPECT_EQ(entry.marked, 0) << c.what;
    }
  }
}

TEST_F(PlaylistTest, ClearMarksAndClearPlaylist) {
  Fill(3);
  playlist_.SetMarked(0, true);
  playlist_.SetMarked(2, true);
  playlist_.SetMarked(7, true);  // outside the list: ignored
  playlist_.ClearMarks();
  for (const auto& entry : playlist_.Entries()) {
    EXPECT_EQ(entry.marked, 0);
  }

  // Sets up a loaded song that is not the current one, so that both indices have something to
  // lose.
  playlist_.currentIndex = 2;
  host_.link = PlaybackLink{1, 200, 30};
  playlist_.ClearPlaylist();
  EXPECT_EQ(playlist_.Count(), 0);
  EXPECT_EQ(host_.link.loadedIndex, -1);
  EXPECT_EQ(host_.link.loadedDurationSec, 0);
  EXPECT_EQ(host_.link.playPositionSec, 0);
  // Stopping comes before selecting, and no other calls are made.
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"stop", "select 0"}));
}

// The current song gets rank 0, so a shuffled round starts with what is chosen now and then
// reaches the others.
TEST_F(PlaylistTest, RebuildShufflePutsTheCurrentEntryFirst) {
  Fill(50);
  playlist_.currentIndex = 17;
  host_.shuffle = true;
  playlist_.RebuildShuffle();
  ExpectRanksArePermutation();
  EXPECT_EQ(playlist_.Entry(17).shuffleRank, 0);
  EXPECT_EQ(playlist_.shufflePosition, 0);
  EXPECT_EQ(host_.calls, std::vector<std::string>{"buttons"});

  // The same seed draws the same order; another seed another one.
  std::vector<int32_t> first;
  for (const auto& entry : playlist_.Entries()) {
    first.push_back(entry.shuffleRank);
  }
  // Seeds before each draw, because the generator moves on with use. The first order above matches
  // only because nothing had drawn numbers since the constructor set the same seed.
  const auto ranks = [&](uint32_t seed) {
    playlist_.Seed(seed);
    playlist_.RebuildShuffle();
    std::vector<int32_t> drawn;
    for (const auto& entry : playlist_.Entries()) {
      drawn.push_back(entry.shuffleRank);
    }
    return drawn;
  };
  EXPECT_EQ(ranks(kSeed), first);
  EXPECT_NE(ranks(kSeed + 1), first);
}

TEST_F(PlaylistTest, RebuildShuffleEdgeCases) {
  host_.shuffle = true;
  playlist_.RebuildShuffle();  // empty: only the buttons
  EXPECT_EQ(host_.calls, std::vector<std::string>{"buttons"});

  Fill(1);
  // A leftover position beyond the list, to show that it is reset for a single entry too.
  playlist_.shufflePosition = 5;
  playlist_.RebuildShuffle();
  EXPECT_EQ(playlist_.Entry(0).shuffleRank, 0);
  EXPECT_EQ(playlist_.shufflePosition, 0);

  Fill(3);  // appending reset every rank; with shuffle off nothing is drawn
  host_.shuffle = false;
  host_.calls.clear();
  playlist_.RebuildShuffle();
  for (const auto& entry : playlist_.Entries()) {
    EXPECT_EQ(entry.shuffleRank, 0);
  }
  EXPECT_EQ(host_.calls, std::vector<std::string>{"buttons"});
}

// Index 39999 lies above 32767, the largest 15-bit number, so a random source limited to that
// range could not reach the far entries. The current one, last in the list, must still get rank 0.
TEST_F(PlaylistTest, RebuildShuffleReachesEntriesBeyondAFifteenBitRange) {
  Fill(40000);
  playlist_.currentIndex = 39999;
  host_.shuffle = true;
  playlist_.RebuildShuffle();
  ExpectRanksArePermutation();
  EXPECT_EQ(playlist_.Entry(39999).shuffleRank, 0);
}

TEST_F(PlaylistTest, MoveCurrentWrapsInPlayOrShuffleOrder) {
  Fill(4);
  // Relative steps wrap around: -1 from 0 gives 3, and +1 from there gives 0. Absolute indices are
  // clipped instead, so 99 gives 3 and -99 gives 0.
  playlist_.MoveCurrent(-1, true, false);
  EXPECT_EQ(playlist_.currentIndex, 3);
  playlist_.MoveCurrent(1, true, false);
  EXPECT_EQ(playlist_.currentIndex, 0);
  playlist_.MoveCurrent(99, false, false);
  EXPECT_EQ(playlist_.currentIndex, 3);
  playlist_.MoveCurrent(-99, false, false);
  EXPECT_EQ(playlist_.currentIndex, 0);

  host_.shuffle = true;
  playlist_.RebuildShuffle();
  // Turns the ranks around, from rank to index, which works because four entries hold the ranks 0
  // to 3 once each.
  std::vector<int32_t> byRank(4);
  for (int32_t i = 0; i < 4; ++i) {
    byRank[playlist_.Entry(i).shuffleRank] = i;
  }
  // In shuffle mode a relative step moves shufflePosition and the entry of that rank becomes
  // current: 0 - 1 wraps to 3, and 3 + 2 wraps to 1.
  playlist_.MoveCurrent(-1, true, true);
  EXPECT_EQ(playlist_.shufflePosition, 3);
  EXPECT_EQ(playlist_.currentIndex, byRank[3]);
  playlist_.MoveCurrent(2, true, true);
  EXPECT_EQ(playlist_.shufflePosition, 1);
  EXPECT_EQ(playlist_.currentIndex, byRank[1]);
  // An absolute choice names an entry, not a rank, so here the position follows the entry and
  // becomes 2.
  playlist_.MoveCurrent(byRank[2], false, true);
  EXPECT_EQ(playlist_.shufflePosition, 2);
}

TEST_F(PlaylistTest, MeasureLoadedSongUsesTheCurrentEntry) {
  Fill(2);
  // Whole seconds are kept and the rest is dropped, not rounded: 75999 ms gives 75.
  durations_[u"/1"] = 75999;
  playlist_.currentIndex = 1;
  host_.link.loadedDurationSec = 9;
  playlist_.MeasureLoadedSong();
  EXPECT_EQ(host_.link.loadedDurationSec, 75);

  playlist_.currentIndex = 0;  // cannot be opened
  playlist_.MeasureLoadedSong();
  EXPECT_EQ(host_.link.loadedDurationSec, 0);

  // An index outside the list gives duration 0 without calling the callback, and the old 9 does
  // not survive.
  measured_.clear();
  playlist_.currentIndex = 5;
  host_.link.loadedDurationSec = 9;
  playlist_.MeasureLoadedSong();
  EXPECT_EQ(host_.link.loadedDurationSec, 0);
  EXPECT_TRUE(measured_.empty());
}

TEST_F(PlaylistTest, SavedResumeRecordIsRestoredOnlyWithRememberPosition) {
  for (const auto* path : {u"/m/a.mp3", u"/m/b.ogg", u"/m/c.wav"}) {
    playlist_.AppendFile(path);
  }
  playlist_.currentIndex = 1;
  const auto file = FilePath("playlist.qpl");
  // The resume record holds entry 2 at 75 seconds while the current entry is 1, so the two sources
  // can be told apart after loading.
  ASSERT_TRUE(playlist_.SavePlaylist(file, true, 2, 75));
  // The header with its resume record takes 4 + 2 + 2 + 1 + 2 + 4 = 15 bytes, and each path has 8
  // units: 2 bytes of length and 16 of text.
  ASSERT_EQ(fs::file_size(folder_ / "playlist.qpl"), 15u + 3 * (2 + 2 * 8));

  durations_[u"/m/c.wav"] = 200000;
  const struct {
    bool remember;
    int32_t current, position, duration;
  } cases[] = {{true, 2, 75, 200}, {false, 1, 0, 0}};
  // With remembering on, the recorded song becomes current and is measured, 200000 ms giving 200
  // seconds. With it off, the header's current index 1 is used, and position and duration are 0,
  // not the stale 1 set below.
  for (const auto& c : cases) {
    host_.remember = c.remember;
    host_.link = PlaybackLink{0, 1, 1};
    ASSERT_TRUE(playlist_.LoadPlaylist(file));
    EXPECT_EQ(Paths(), (std::vector<std::u16string>{u"/m/a.mp3", u"/m/b.ogg", u"/m/c.wav"}));
    EXPECT_EQ(playlist_.currentIndex, c.current);
    EXPECT_EQ(host_.link.loadedIndex, c.current);
    EXPECT_EQ(host_.link.playPositionSec, c.position);
    EXPECT_EQ(host_.link.loadedDurationSec, c.duration);
  }
}

// The resume record is dropped although it is asked for, which leaves the nine-byte header.
// Loading such a file succeeds and replaces the two entries added in between.
TEST_F(PlaylistTest, EmptyPlaylistSavesTheShortHeader) {
  const auto file = FilePath("playlist.qpl");
  ASSERT_TRUE(playlist_.SavePlaylist(file, true, 0, 75));  // nothing to resume in an empty list
  EXPECT_EQ(fs::file_size(folder_ / "playlist.qpl"), 9u);
  Fill(2);
  EXPECT_TRUE(playlist_.LoadPlaylist(file));
  EXPECT_EQ(playlist_.Count(), 0);
}

// The broken image is given as 11 bytes explicitly, since its zeros would otherwise end the string
// after the count's first byte.
TEST_F(PlaylistTest, BrokenOrMissingFileLeavesAnEmptyPlaylist) {
  const auto file = FilePath("playlist.qpl");
  // Two entries announced, the first path cut after its length.
  std::ofstream(folder_ / "playlist.qpl", std::ios::binary)
      << std::string("QPLX\x02\x00\x00\x00\x00\x01\x00", 11);
  // A broken file, a missing one and a folder end alike: the old three entries are gone and
  // nothing counts as loaded, so a failed load does not bring the previous list back.
  for (const auto& path : {file, FilePath("missing.qpl"), Folder()}) {
    Fill(3);
    host_.link.loadedIndex = 1;
    EXPECT_FALSE(playlist_.LoadPlaylist(path)) << ToUtf8(path);
    EXPECT_EQ(playlist_.Count(), 0) << ToUtf8(path);
    EXPECT_EQ(host_.link.loadedIndex, -1) << ToUtf8(path);
  }
}

TEST_F(PlaylistTest, SaveIsAtomic) {
  Fill(3);
  ASSERT_TRUE(playlist_.SavePlaylist(FilePath("playlist.qpl"), false, -1, 0));
  // Saving again must replace the existing file.
  ASSERT_TRUE(playlist_.SavePlaylist(FilePath("playlist.qpl"), false, -1, 0));
  // A folder of the target's name makes the save fail, so the cleanup after a failure is tried as
  // well.
  fs::create_directory(folder_ / "taken.qpl");
  EXPECT_FALSE(playlist_.SavePlaylist(FilePath("taken.qpl"), false, -1, 0));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder_)) {
    names.push_back(entry.path().filename().string());
  }
  // Folder listings come in no fixed order. A temporary file left behind by one of the saves would
  // appear as a third name.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"playlist.qpl", "taken.qpl"}));
}

TEST_F(PlaylistTest, ScratchEngineMeasuresAWavFile) {
  constexpr uint32_t kRate = 8000;
  // Multiplied before dividing so that the integers stay exact: 8000 * 2 * 5 / 2 = 40000 bytes, at
  // 16000 bytes per second 2.5 seconds.
  constexpr uint32_t kDataBytes = kRate * 2 * 5 / 2;  // 2.5 s of 16-bit mono
  std::vector<uint8_t> wav(44 + kDataBytes, 0);
  std::copy_n("RIFF", 4, wav.begin());
  // The RIFF size leaves out its own eight bytes: 44 + 40000 - 8 = 40036.
  WriteLe32(&wav[4], 36 + kDataBytes);
  std::copy_n("WAVEfmt ", 8, wav.begin() + 8);
  WriteLe32(&wav[16], 16);
  // Format 1 is plain PCM; the next line sets one channel.
  WriteLe16(&wav[20], 1);
  WriteLe16(&wav[22], 1);
  WriteLe32(&wav[24], kRate);
  // Bytes per second, then bytes per sample frame and bits per sample. They must agree with rate
  // and channels: 8000 * 2 = 16000.
  WriteLe32(&wav[28], kRate * 2);
  WriteLe16(&wav[32], 2);
  WriteLe16(&wav[34], 16);
  std::copy_n("data", 4, wav.begin() + 36);
  WriteLe32(&wav[40], kDataBytes);
  std::ofstream(folder_ / "song.wav", std::ios::binary)
      .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));

  // Expects milliseconds, 2500, where the playback link keeps whole seconds.
  int32_t ms = 0;
  ASSERT_TRUE(MeasureWithScratchEngine(FilePath("song.wav"), ms));
  EXPECT_EQ(ms, 2500);
  EXPECT_FALSE(MeasureWithScratchEngine(FilePath("missing.wav"), ms));
}

}  // namespace
}  // namespace qv
