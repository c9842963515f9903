/*
 * Checks that WriteFileAtomically swaps in a file's whole new content, or reports failure and
 * leaves what stood at the path. Each test gets a fresh folder from the fixture, prepares files,
 * links or folders there, calls the writer and then inspects the disk. Counting folder entries
 * afterwards shows whether a temporary file was left behind.
 */
#include "platform/AtomicFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/Text.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AtomicFileTest : public testing::Test {
 protected:
  // The process id keeps test processes running at the same time apart; clearing first removes
  // what an earlier run with the same id may have left.
  AtomicFileTest()
      : folder_(fs::path(testing::TempDir()) / ("atomic-" + std::to_string(getpid()))) {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  ~AtomicFileTest() override { fs::remove_all(folder_); }
  size_t EntriesInFolder() const {
    // Counts direct entries only, so a subfolder is one entry whatever it holds.
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder_), {}));
  }
  fs::path folder_;
};

TEST_F(AtomicFileTest, ReplacesTheWholeFileAndLeavesNoTemporaryFile) {
  const fs::path target = folder_ / "config.dat";
  // The unnamed stream closes at the end of the statement, so the old content is on disk before
  // the write.
  std::ofstream(target) << "an older and longer content";
  // Shorter than the old text, so a leftover tail would show; the 0 and 255 catch handling as
  // text.
  const std::vector<uint8_t> bytes = {1, 2, 3, 0, 255};
  ASSERT_TRUE(WriteFileAtomically(FromUtf8(target.string()), bytes));
  EXPECT_EQ(ReadAll(target), bytes);
  EXPECT_EQ(EntriesInFolder(), 1u);
}

TEST_F(AtomicFileTest, KeepsThePermissionsOfTheFileItReplaces) {
  const fs::path fresh = folder_ / "fresh.qlg";
  ASSERT_TRUE(WriteFileAtomically(FromUtf8(fresh.string()), std::vector<uint8_t>{1}));
  EXPECT_EQ(fs::status(fresh).permissions(), fs::perms(0644));

  const fs::path existing = folder_ / "keys.dat";
  std::ofstream(existing) << "x";
  // Differs from the 0644 a new file gets, so falling back to that default would fail the check.
  fs::permissions(existing, fs::perms(0600));
  ASSERT_TRUE(WriteFileAtomically(FromUtf8(existing.string()), std::vector<uint8_t>{2}));
  EXPECT_EQ(fs::status(existing).permissions(), fs::perms(0600));
}

TEST_F(AtomicFileTest, FailureLeavesTheTargetAsItWas) {
  const fs::path missingFolder = folder_ / "missing" / "playlist.qpl";
  EXPECT_FALSE(WriteFileAtomically(FromUtf8(missingFolder.string()), std::vector<uint8_t>{1}));
  EXPECT_FALSE(fs::exists(missingFolder));

  // A target that is a folder cannot be replaced by a file: the rename fails, the temporary
  // file goes away and the folder stays.
  const fs::path folderTarget = folder_ / "taken";
  fs::create_directories(folderTarget);
  EXPECT_FALSE(WriteFileAtomically(FromUtf8(folderTarget.string()), std::vector<uint8_t>{1}));
  EXPECT_TRUE(fs::is_directory(folderTarget));
  // The one entry is "taken", which also shows that the first write did not create "missing".
  EXPECT_EQ(EntriesInFolder(), 1u);
}

TEST_F(AtomicFileTest, SavingThroughSymbolicLinksReplacesTheTargetAndKeepsTheLinks) {
  fs::create_directories(folder_ / "dotfiles" / "quorvane");
  const fs::path real = folder_ / "dotfiles" / "quorvane" / "config.dat";
  std::ofstream(real) << "old settings";
  fs::permissions(real, fs::perms(0600));
  const struct {
    const char* what;
    fs::path link;
    fs::path pointsTo;
    fs::path through;  // a second link in the chain, when set
  } cases[] = {
      {"absolute link", folder_ / "config.dat", real, {}},
      {"relative link", folder_ / "relative.dat", "dotfiles/quorvane/config.dat", {}},
      {"chain of links", folder_ / "chain.dat", folder_ / "config.dat", {}},
  };
  // Changes per case (1 0 1, then 2 0 2, then 3 0 3), so bytes left by the previous case cannot
  // pass.
  uint8_t content = 1;
  // Order matters: the chain case goes through config.dat, the link made by the first case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!fs::is_symlink(c.link)) {
      fs::create_symlink(c.pointsTo, c.link);
    }
    const std::vector<uint8_t> bytes = {content, 0, content};
    ASSERT_TRUE(WriteFileAtomically(FromUtf8(c.link.string()), bytes));
    EXPECT_TRUE(fs::is_symlink(c.link));
    // Compares the stored link text, so a relative link must stay relative.
    EXPECT_EQ(fs::read_symlink(c.link), c.pointsTo);
    EXPECT_EQ(ReadAll(real), bytes);
    EXPECT_EQ(fs::status(real).permissions(), fs::perms(0600));
    ++content;
  }
  // No temporary file stays beside the target or the links.
  EXPECT_EQ(std::distance(fs::directory_iterator(real.parent_path()), {}), 1);
}

TEST_F(AtomicFileTest, LinkToAMissingFileCreatesItAndALoopFails) {
  const fs::path dangling = folder_ / "playlist.qpl";
  // Relative to the link's own folder, so the file must appear as lists/playlist.qpl under
  // folder_, not under the working directory.
  fs::create_symlink("lists/playlist.qpl", dangling);
  fs::create_directories(folder_ / "lists");
  ASSERT_TRUE(WriteFileAtomically(FromUtf8(dangling.string()), std::vector<uint8_t>{7}));
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_EQ(ReadAll(folder_ / "lists" / "playlist.qpl"), std::vector<uint8_t>{7});

  const fs::path a = folder_ / "a.eql";
  const fs::path b = folder_ / "b.eql";
  // A link may name a path that does not exist yet, which lets the loop be closed by the next
  // line.
  fs::create_symlink(b, a);
  fs::create_symlink(a, b);
  EXPECT_FALSE(WriteFileAtomically(FromUtf8(a.string()), std::vector<uint8_t>{1}));
  EXPECT_TRUE(fs::is_symlink(a));
  EXPECT_TRUE(fs::is_symlink(b));

  const fs::path nowhere = folder_ / "keys.dat";
  // Unlike the first link, here the target's folder is absent too, so the write must fail.
  fs::create_symlink(folder_ / "missing" / "keys.dat", nowhere);
  EXPECT_FALSE(WriteFileAtomically(FromUtf8(nowhere.string()), std::vector<uint8_t>{1}));
  EXPECT_TRUE(fs::is_symlink(nowhere));
}

}  // namespace
}  // namespace qv
