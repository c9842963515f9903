// The built player ends on SIGTERM, SIGINT and SIGHUP as its exit command ends it: the window
// closes, the playlist, the settings and Running = 0 are written.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "app/PlayerProcess.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

class MainWindowSignalTest : public testing::TestWithParam<int> {
 protected:
  test::PlayerWorld world_;
};

TEST_P(MainWindowSignalTest, SignalClosesThePlayerAndSavesItsState) {
  test::ChildRun player;
  ASSERT_TRUE(world_.Start(player));
  ASSERT_TRUE(world_.WaitUntilRunning());
  const fs::path files = world_.Path("files");
  EXPECT_FALSE(fs::exists(files / "config.dat"));

  ASSERT_TRUE(player.Signal(GetParam()));
  EXPECT_EQ(player.Wait(), 0);
  uint32_t running = 1;
  EXPECT_TRUE(world_.ReadRunning(running));
  EXPECT_EQ(running, 0u);
  EXPECT_TRUE(fs::exists(files / "config.dat"));
  EXPECT_TRUE(fs::exists(files / "playlist.qpl"));
  EXPECT_TRUE(fs::exists(files / "keys.dat"));
}

INSTANTIATE_TEST_SUITE_P(TermIntAndHup, MainWindowSignalTest,
                         testing::Values(SIGTERM, SIGINT, SIGHUP));

}  // namespace
}  // namespace qv
