// The built player ends on SIGTERM, SIGINT and SIGHUP as its exit command ends it: the window
// closes, the playlist, the settings and Running = 0 are written; also while a start-up
// message is open.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>

#include "app/PlayerProcess.h"
#include "app/Settings.h"
#include "platform/Text.h"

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

// A damaged playlist makes the start show a message box. Meanwhile a later start is answered
// at once (its command is carried out when the start is over) instead of giving up and
// starting a second player, and the signal closes the box and the player, saving its state.
TEST_P(MainWindowSignalTest, SignalDuringAStartUpMessageClosesThePlayer) {
  const fs::path files = world_.Path("files");
  std::ofstream(files / "playlist.qpl", std::ios::binary) << "QPLY is no playlist";
  test::ChildRun player;
  ASSERT_TRUE(world_.Start(player));
  ASSERT_TRUE(world_.WaitUntilRunning());  // published just before the playlist is read

  test::ChildRun second;
  ASSERT_TRUE(world_.Start(second, {"-cmdD"}));  // volume down by 5
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_FALSE(player.Ended());  // still busy with its message

  ASSERT_TRUE(player.Signal(GetParam()));
  EXPECT_EQ(player.Wait(), 0);
  uint32_t running = 1;
  EXPECT_TRUE(world_.ReadRunning(running));
  EXPECT_EQ(running, 0u);
  Settings settings;
  ASSERT_TRUE(LoadSettings(settings, FromUtf8((files / "config.dat").string())));
  EXPECT_EQ(settings.volumePercent, 95);
  EXPECT_TRUE(fs::exists(files / "keys.dat"));
}

INSTANTIATE_TEST_SUITE_P(TermIntAndHup, MainWindowSignalTest,
                         testing::Values(SIGTERM, SIGINT, SIGHUP));

}  // namespace
}  // namespace qv
