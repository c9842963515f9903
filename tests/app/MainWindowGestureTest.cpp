// Holds and wheel turns through the real main window: pen input in client pixels on a
// 240 x 320 client, scaled by the window to the 480 x 640 skin.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "app/MainWindow.h"
#include "app/MainWindowTestSupport.h"
#include "screens/PlayerScreen.h"

namespace qv {
namespace {

constexpr int kClientScale = 2;  // skin pixels per client pixel
constexpr int kLongSongSeconds = 100;
constexpr int kTurnRadius = 80;  // skin pixels: on the ring, outside the centre
constexpr int kStepDegrees = 10;

// The client point on the wheel's ring at the given angle (degrees, 0 = right, 90 = down:
// growing angles turn clockwise on the screen).
QPoint RingPoint(int degrees) {
  const double radians = degrees * std::numbers::pi / 180.0;
  const int x = test::kWheelX + static_cast<int>(std::lround(kTurnRadius * std::cos(radians)));
  const int y = test::kWheelY + static_cast<int>(std::lround(kTurnRadius * std::sin(radians)));
  return QPoint(x / kClientScale, y / kClientScale);
}

class MainWindowGestureTest : public test::WindowFixture {
 protected:
  void SetUp() override {
    WriteSkin("default-240-320.sk2", test::WheelSkinBytes());
    ASSERT_TRUE(MakeAndStart());
    App().GetSettings().prevNextChangeSong = 0;
  }

  void AddSongs(int count, int seconds) {
    for (int i = 0; i < count; ++i) {
      List().AppendFile(Song("song" + std::to_string(i) + ".wav", seconds));
    }
    App().SelectSong(0, false);
  }

  // Presses the ring at `from` degrees and moves clockwise in steps to `to` degrees; the pen
  // stays down.
  void TurnClockwise(int from, int to) {
    Press(RingPoint(from));
    for (int degrees = from + kStepDegrees; degrees <= to; degrees += kStepDegrees) {
      Move(RingPoint(degrees));
    }
  }

  int EnginePositionMs() { return App().Engine().GetPosition(); }
};

TEST_F(MainWindowGestureTest, HoldingNextWhilePlayingSeeksFourSecondsAndReleaseDoesNotSkip) {
  AddSongs(2, kLongSongSeconds);
  ASSERT_TRUE(PlayAndWait());
  const QPoint next((test::kNextLeft + 5) / kClientScale, (test::kNextTop + 5) / kClientScale);

  Press(next);
  EXPECT_EQ(Window().Timers().Period(kTimerHold), kHoldFirstPeriodMs);
  EXPECT_EQ(EnginePositionMs(), 0);
  Window().DispatchTimer(kTimerHold);  // 500 ms held
  EXPECT_EQ(EnginePositionMs(), 4000);
  EXPECT_EQ(Window().Timers().Period(kTimerHold), 1000u);
  Release(next);

  EXPECT_FALSE(Window().Timers().IsActive(kTimerHold));
  EXPECT_EQ(List().currentIndex, 0);
  EXPECT_EQ(App().Playback().loadedIndex, 0);
  EXPECT_EQ(EnginePositionMs(), 4000);
}

TEST_F(MainWindowGestureTest, HalfATurnOfTheSeekWheelMoves78SecondsAndSeeksAtPenUp) {
  AddSongs(1, kLongSongSeconds);
  ASSERT_TRUE(PlayAndWait());

  TurnClockwise(90, 270);  // the lower half: from straight below over the left to the top
  EXPECT_EQ(App().Playback().playPositionSec, 78);
  EXPECT_EQ(player_->SkinState().GetTextSlot(3), u"01:18");
  EXPECT_EQ(EnginePositionMs(), 0);  // the display follows, the engine waits

  Release(RingPoint(270));
  EXPECT_EQ(EnginePositionMs(), 78000);
}

TEST_F(MainWindowGestureTest, OneTurnOfTheSelectionWheelMovesTenSongs) {
  AddSongs(12, 2);
  TurnClockwise(270, 630);  // the upper half: a full turn from the top back to the top
  Release(RingPoint(630));
  EXPECT_EQ(List().currentIndex, 10);
  EXPECT_EQ(App().Playback().loadedIndex, 0);  // only the selection moved
}

}  // namespace
}  // namespace qv
