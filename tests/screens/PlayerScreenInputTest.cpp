// Pen, jog wheel, slider, hold and key input of the player screen.
#include <cmath>

#include "screens/PlayerScreenFixture.h"

namespace qv::test {
namespace {

constexpr int kLongSong = 100;  // seconds; long enough for every seek below
// Periods expected of kTimerHold: 500 ms from the press to the first tick, then 200 ms between
// song steps while stopped or 1000 ms between seeks while playing.
constexpr uint32_t kFirstHoldMs = 500;
constexpr uint32_t kFastRepeatMs = 200;
constexpr uint32_t kSeekRepeatMs = 1000;

// Points on the wheel (centre 120, 220; ring between radius 20 and 80).
constexpr int kRingTopX = kWheelX, kRingTopY = kWheelY - 60;
constexpr int kRingRightX = kWheelX + 60, kRingRightY = kWheelY;
constexpr int kRingBottomX = kWheelX, kRingBottomY = kWheelY + 60;
// The same spot as kRingRight, named for the tests that set no wheel function and use the wheel as
// buttons; there it hits part 4.
constexpr int kRightPartX = kWheelX + 60, kRightPartY = kWheelY;

// Compares red, green and blue one by one and ignores alpha. A channel kept in 5 bits moves in
// steps of 8, so a difference of one step still passes.
bool Near(QRgb a, QRgb b) {
  constexpr int kTolerance = 8;  // 16-bit surfaces round the channels
  return std::abs(qRed(a) - qRed(b)) <= kTolerance &&
         std::abs(qGreen(a) - qGreen(b)) <= kTolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= kTolerance;
}

// Press and release are separate helpers, so a test can call OnTimer(kTimerHold) in between and
// play a long press without waiting. The key tests derive from this class and share its readers.
class PlayerInputTest : public PlayerScreenFixture {
 protected:
  void TapButton(int button) { Tap(ButtonCentreX(button), kButtonCentreY); }
  void PressButton(int button) { screen_->PenDown(ButtonCentreX(button), kButtonCentreY); }
  void ReleaseButton(int button) { screen_->PenUp(ButtonCentreX(button), kButtonCentreY); }
  bool HoldRunning() const { return host_.timers.count(kTimerHold) != 0; }
  // at() throws when the hold timer is not running, so a check of the period also fails if the
  // timer was never started.
  uint32_t HoldPeriod() const { return host_.timers.at(kTimerHold); }
  // The selected song. It can differ from Loaded(), the song the player holds: with
  // prevNextChangeSong off, a step while playing moves the first and leaves the second.
  int Current() const { return app_->GetPlaylist().currentIndex; }
  int Loaded() const { return app_->Playback().loadedIndex; }
  int Volume() const { return app_->GetSettings().volumePercent; }
  // In milliseconds, while playPositionSec counts whole seconds; a drag changes the seconds first
  // and the engine follows at pen up.
  int EnginePosition() const { return app_->Engine().GetPosition(); }

  // EXPECT is used because gtest's ASSERT macros need a void function. If the key or the number is
  // missing, the test is marked failed, goes on and gets the initial 0 back.
  uint32_t PublishedNumber(const std::u16string& name) {
    RegistryKey key;
    uint32_t value = 0;
    EXPECT_TRUE(registry_.OpenKey(RegistryRoot::LocalMachine, u"System\\State\\Quorvane", key));
    EXPECT_TRUE(key.ReadNumber(name, value)) << ToUtf8(name);
    return value;
  }
};

// ---- Buttons and the hold timer ----

TEST_F(PlayerInputTest, TappingNextOnlyMovesTheSelectionWhileTheSongPlaysOn) {
  // Two calls, so that song 0 lasts 100 s and songs 1 and 2 have the default length.
  AddSongs(1, kLongSong);
  AddSongs(2);
  PlayAndWait();
  // Taken after playback has started, so that an equal count further down proves the tap opened
  // nothing.
  const int opens = audio_->Observe().openCalls;

  TapButton(kNextButton);

  EXPECT_EQ(Current(), 1);
  EXPECT_EQ(Title(), TitleOf(1));
  EXPECT_EQ(Loaded(), 0);
  EXPECT_EQ(app_->Engine().GetState(), PlayerState::Playing);
  EXPECT_EQ(audio_->Observe().openCalls, opens);
  EXPECT_FALSE(HoldRunning());

  // Play/pause then starts the selected song.
  TapButton(kPlayButton);
  PumpUntil(PlayerState::Playing);
  EXPECT_EQ(Loaded(), 1);
}

TEST_F(PlayerInputTest, TappingNextWithChangeSongPlaysTheNextSong) {
  app_->GetSettings().prevNextChangeSong = 1;
  AddSongs(2, kLongSong);
  PlayAndWait();

  TapButton(kNextButton);

  EXPECT_EQ(Current(), 1);
  // The new song counts as loaded as soon as the tap returns; reaching Playing takes engine
  // messages, hence the pump afterwards.
  EXPECT_EQ(Loaded(), 1);
  PumpUntil(PlayerState::Playing);
  EXPECT_EQ(app_->Engine().GetState(), PlayerState::Playing);
}

TEST_F(PlayerInputTest, StepWithChangeSongWhileStoppedLoadsTheSelectionStopped) {
  app_->GetSettings().prevNextChangeSong = 1;
  AddSongs(3);
  // A step back from song 0 wraps to the last of the three, index 2. With prevNextChangeSong on it
  // also loads that song, but does not start it because nothing was playing.
  screen_->Step(-1);
  EXPECT_EQ(Current(), 2);
  EXPECT_EQ(Loaded(), 2);
  EXPECT_EQ(app_->Engine().GetState(), PlayerState::Stopped);
  EXPECT_EQ(app_->Playback().loadedDurationSec, kMeasuredMs / 1000);
}

TEST_F(PlayerInputTest, HoldingNextWhilePlayingSeeksForwardInsteadOfSkipping) {
  AddSongs(2, kLongSong);
  PlayAndWait();

  // Pen down only arms the hold timer. The position must still be 0 here, since the seek belongs
  // to the first tick and a step to the release.
  PressButton(kNextButton);
  ASSERT_TRUE(HoldRunning());
  EXPECT_EQ(HoldPeriod(), kFirstHoldMs);
  EXPECT_EQ(EnginePosition(), 0);

  screen_->OnTimer(kTimerHold);
  EXPECT_EQ(EnginePosition(), 4000);
  // The first tick also changes the period from 500 to 1000 ms, so further 4 s jumps come once a
  // second: 0, 4000, 8000.
  EXPECT_EQ(HoldPeriod(), kSeekRepeatMs);
  screen_->OnTimer(kTimerHold);
  EXPECT_EQ(EnginePosition(), 8000);

  // The hold has already acted, so the release must not step as well; otherwise a long seek would
  // end with the selection on song 1.
  ReleaseButton(kNextButton);
  EXPECT_FALSE(HoldRunning());
  EXPECT_EQ(Current(), 0);
  EXPECT_EQ(Loaded(), 0);
  EXPECT_EQ(EnginePosition(), 8000);

  // Holding previous goes back 4 s while more than 5 s have played, then stays.
  PressButton(kPreviousButton);
  screen_->OnTimer(kTimerHold);
  EXPECT_EQ(EnginePosition(), 4000);
  // 8000 ms was above the 5 s limit and went to 4000; 4000 is below it, so this tick leaves the
  // position alone.
  screen_->OnTimer(kTimerHold);
  EXPECT_EQ(EnginePosition(), 4000);
  ReleaseButton(kPreviousButton);
  EXPECT_EQ(Current(), 0);
}

TEST_F(PlayerInputTest, HoldingNextWhileStoppedStepsThroughTheSongs) {
  AddSongs(4);
  PressButton(kNextButton);
  // With nothing playing there is no position to seek in, so each tick steps one song and the
  // repeat runs at 200 ms. Two ticks give index 2, and the release adds no third step.
  screen_->OnTimer(kTimerHold);
  EXPECT_EQ(Current(), 1);
  EXPECT_EQ(HoldPeriod(), kFastRepeatMs);
  screen_->OnTimer(kTimerHold);
  EXPECT_EQ(Current(), 2);
  ReleaseButton(kNextButton);
  EXPECT_EQ(Current(), 2);
}

TEST_F(PlayerInputTest, ExitHeldPastTheFirstTickIsCancelled) {
  PressButton(kExitButton);
  screen_->OnTimer(kTimerHold);
  // Exit has nothing to repeat, so the tick leaves the period at 500 ms. It still marks the hold
  // as spent, which is why the release below closes nothing.
  EXPECT_EQ(HoldPeriod(), kFirstHoldMs);
  ReleaseButton(kExitButton);
  EXPECT_EQ(host_.closeRequests, 0);

  // The spent hold does not swallow a later command from elsewhere (a shake, -cmd).
  EXPECT_FALSE(screen_->HoldFired());
  screen_->RunCommand(kCmdExit);
  EXPECT_EQ(host_.closeRequests, 1);

  TapButton(kExitButton);
  EXPECT_EQ(host_.closeRequests, 2);
}

TEST_F(PlayerInputTest, LeavingAButtonCancelsItAndComingBackRearmsIt) {
  AddSongs(3);
  PressButton(kNextButton);
  // Same x but a y off the button row. The press is dropped together with its timer, so the
  // release out there does not step.
  screen_->PenMove(ButtonCentreX(kNextButton), 200);
  EXPECT_EQ(skin_.Element(kNextButton).pressedPart, 0);
  EXPECT_FALSE(HoldRunning());
  screen_->PenUp(ButtonCentreX(kNextButton), 200);
  EXPECT_EQ(Current(), 0);

  PressButton(kNextButton);
  screen_->PenMove(ButtonCentreX(kNextButton), 200);
  // Coming back to another point of the same button is enough. The hold starts over with the full
  // 500 ms, and the release then counts as a normal tap.
  screen_->PenMove(ButtonCentreX(kNextButton) + 5, kButtonCentreY);
  EXPECT_EQ(skin_.Element(kNextButton).pressedPart, 1);
  EXPECT_EQ(HoldPeriod(), kFirstHoldMs);
  ReleaseButton(kNextButton);
  EXPECT_EQ(Current(), 1);
}

TEST_F(PlayerInputTest, PressedButtonIsDrawnHeldAndPresentedByItsRectangle) {
  AddSongs(3);  // neither at the first nor the last song after the step: next shows off
  // Fills the surface first, so that the pixel read before the press is a drawn button in its
  // normal colour.
  screen_->RedrawFull();
  const int x = ButtonCentreX(kNextButton);
  EXPECT_TRUE(Near(host_.surface.pixel(x, kButtonCentreY), kMainColor));

  PressButton(kNextButton);
  EXPECT_TRUE(Near(host_.surface.pixel(x, kButtonCentreY), kButtonOffHeld));
  // dirty is optional; stopping here keeps the dereference on the next line valid. The right and
  // bottom edges are expected to be exclusive, left plus width and top plus height.
  ASSERT_TRUE(host_.presents.back().dirty.has_value());
  const DirtyRect dirty = *host_.presents.back().dirty;
  EXPECT_EQ(dirty.left, ButtonLeft(kNextButton));
  EXPECT_EQ(dirty.top, kButtonTop);
  EXPECT_EQ(dirty.right, ButtonLeft(kNextButton) + kButtonWidth);
  EXPECT_EQ(dirty.bottom, kButtonTop + kButtonHeight);

  ReleaseButton(kNextButton);
  EXPECT_TRUE(Near(host_.surface.pixel(x, kButtonCentreY), kButtonOff));
}

// ---- Jog wheel ----

TEST_F(PlayerInputTest, WheelPartsActAsButtons) {
  AddSongs(3);
  Tap(kRightPartX, kRightPartY);
  EXPECT_EQ(Current(), 1);
  Tap(kWheelX - 60, kWheelY);  // left part: previous
  EXPECT_EQ(Current(), 0);

  // Sliding off the part cancels it.
  screen_->PenDown(kRightPartX, kRightPartY);
  EXPECT_EQ(skin_.Element(kWheel).pressedPart, 4);
  // The top is still on the wheel, but in a different part. The press is cancelled rather than
  // handed over to the part now under the pen.
  screen_->PenMove(kRingTopX, kRingTopY);
  EXPECT_EQ(skin_.Element(kWheel).pressedPart, 0);
  EXPECT_FALSE(HoldRunning());
  screen_->PenUp(kRingTopX, kRingTopY);
  EXPECT_EQ(Current(), 0);
}

TEST_F(PlayerInputTest, SeekWheelHalfTurnMoves78SecondsAndSeeksOnlyAtPenUp) {
  // Function 2 makes the ring seek; the tests below use 0 for selecting songs and 1 for the
  // volume.
  SetWheelFunction(kWheelFunctionUpper, 2);
  AddSongs(1, kLongSong);
  PlayAndWait();
  ASSERT_EQ(host_.timers.count(kTimerPosition), 1u);

  screen_->PenDown(kRingTopX, kRingTopY);
  // The position timer must rest during the drag: its tick copies the engine position, still 0,
  // into playPositionSec and would undo what the pen has set.
  EXPECT_EQ(host_.timers.count(kTimerPosition), 0u);
  // Two quarter turns, because a single move to the opposite side would leave the direction of the
  // half turn open.
  screen_->PenMove(kRingRightX, kRingRightY);
  screen_->PenMove(kRingBottomX, kRingBottomY);
  EXPECT_EQ(app_->Playback().playPositionSec, 78);  // trunc(pi x 25)
  EXPECT_EQ(state_.GetTextSlot(3), u"01:18");
  EXPECT_EQ(EnginePosition(), 0);

  screen_->PenUp(kRingBottomX, kRingBottomY);
  // The seek uses the whole seconds on display, 78000 ms and not the 78539 ms of the exact angle.
  // Pen up also restarts the position timer and publishes the elapsed time.
  EXPECT_EQ(EnginePosition(), 78000);
  EXPECT_EQ(host_.timers.at(kTimerPosition), 1000u);
  EXPECT_EQ(PublishedNumber(u"TimeElapsed"), 78u);
  EXPECT_EQ(skin_.Element(kWheel).pressedPart, 0);
}

TEST_F(PlayerInputTest, SelectionWheelFullTurnMovesTenSongs) {
  SetWheelFunction(kWheelFunctionUpper, 0);
  AddSongs(12);
  // Once around the ring from the top, crossing the left side where the angle jumps.
  const QPoint top(kRingTopX, kRingTopY), right(kRingRightX, kRingRightY);
  const QPoint bottom(kRingBottomX, kRingBottomY);
  // Both points lie 5 px off the centre line, at angles of about +3.05 and -3.05. Their plain
  // difference is 6.1 although the pen turned by just 0.18, so the wheel has to take the short way
  // round.
  const QPoint leftLow(kWheelX - 55, kWheelY + 5), leftHigh(kWheelX - 55, kWheelY - 5);
  struct Case {
    const char* name;
    std::vector<QPoint> path;  // after the press at the top
    int expected;
  };
  // A full turn is ten songs. Clockwise from 0 gives 10; anticlockwise gives -10, which wraps in a
  // list of 12 to 2.
  const Case cases[] = {
      {"clockwise", {right, bottom, leftLow, leftHigh, top}, 10},
      {"anticlockwise", {leftHigh, leftLow, bottom, right, top}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from song 0, but the wheel keeps the rotation left by the case before.
    app_->SelectSong(0, false);
    screen_->PenDown(top.x(), top.y());
    for (const QPoint& p : c.path) {
      screen_->PenMove(p.x(), p.y());
    }
    screen_->PenUp(top.x(), top.y());
    EXPECT_EQ(Current(), c.expected);
    EXPECT_EQ(Title(), TitleOf(c.expected));
    // The drawn angle has to stay within one turn, 0 to about 6.283, whichever way the wheel was
    // dragged.
    const double rotation = skin_.Element(kWheel).rotation;
    EXPECT_GE(rotation, 0.0);
    EXPECT_LE(rotation, 6.3);
  }
}

TEST_F(PlayerInputTest, VolumeWheelKeepsCountingAcrossTheAngleJump) {
  SetWheelFunction(kWheelFunctionLower, 1);
  // Start below the centre on the left, then go up across the left side: the angle jumps
  // from +pi to -pi there while the turn stays small and clockwise.
  screen_->PenDown(kWheelX - 50, kWheelY + 10);
  screen_->PenMove(kWheelX - 50, kWheelY - 10);
  EXPECT_EQ(Volume(), 53);  // trunc(0.3948 x 10) + 50
  // The points come from the whole turn since the press. Cutting each move on its own would give 3
  // + 13 and end at 66 instead of 67.
  screen_->PenMove(kRingTopX, kRingTopY);
  EXPECT_EQ(Volume(), 67);  // trunc(1.7682 x 10) + 50
  EXPECT_EQ(state_.GetTextSlot(2), u"67%");
  screen_->PenUp(kRingTopX, kRingTopY);
  EXPECT_EQ(Volume(), 67);
}

TEST_F(PlayerInputTest, VolumeWheelStopsAtTheEnds) {
  SetWheelFunction(kWheelFunctionUpper, 1);
  struct Case {
    int start;
    QPoint end;
    int expected;
  };
  // A quarter turn is about 15 points either way.
  const Case cases[] = {
      {95, QPoint(kRingRightX, kRingRightY), 100},
      {10, QPoint(kWheelX - 60, kWheelY - 5), 0},  // just above the left side: anticlockwise
      {40, QPoint(kRingRightX, kRingRightY), 55},
  };
  for (const Case& c : cases) {
    // ChangeVolume takes the volume itself, not a step, so no case depends on the one before. 95 +
    // 15 is held at 100, 10 - 14 is held at 0, and 40 + 15 gives 55 with no limit involved.
    app_->ChangeVolume(c.start, false);
    screen_->PenDown(kRingTopX, kRingTopY);
    screen_->PenMove(c.end.x(), c.end.y());
    screen_->PenUp(c.end.x(), c.end.y());
    EXPECT_EQ(Volume(), c.expected) << "from " << c.start;
  }
}

TEST_F(PlayerInputTest, RingTapWithChangeSongKeepsThePausedSong) {
  app_->GetSettings().prevNextChangeSong = 1;
  SetWheelFunction(kWheelFunctionUpper, 0);
  AddSongs(2, kLongSong);
  PlayAndWait();
  ASSERT_TRUE(app_->Engine().SeekTo(30000));
  ASSERT_TRUE(app_->PausePlayback());
  PumpUntil(PlayerState::Paused);
  // Set by hand to agree with the engine's 30000 ms. If the tap loaded the song again, the
  // position or the paused state would change.
  app_->Playback().playPositionSec = 30;

  // Pen down and up on one point is a turn of zero songs. Even with prevNextChangeSong on, that
  // must not count as choosing the current song afresh.
  Tap(kRingTopX, kRingTopY);

  EXPECT_EQ(app_->Engine().GetState(), PlayerState::Paused);
  EXPECT_EQ(app_->Playback().playPositionSec, 30);
  EXPECT_EQ(Loaded(), 0);
}

// ---- Sliders ----

TEST_F(PlayerInputTest, PositionSliderFollowsThePenAndSeeksAtPenUp) {
  AddSongs(1, kLongSong);
  PlayAndWait();
  const int y = kPositionSliderY + kSliderHeight / 2;
  const int middle = kSliderLeft + kSliderWidth / 2;

  screen_->PenDown(kSliderLeft + 1, y);
  EXPECT_EQ(host_.timers.count(kTimerPosition), 0u);
  // Half the width of a 100 s song is 50 s, so elapsed and remaining time show the same text. The
  // engine stays at 0 until the pen is lifted.
  screen_->PenMove(middle, y);
  EXPECT_EQ(app_->Playback().playPositionSec, 50);
  EXPECT_EQ(state_.GetTextSlot(3), u"00:50");
  EXPECT_EQ(state_.GetTextSlot(4), u"00:50");
  EXPECT_DOUBLE_EQ(state_.SliderValue(kSliderPosition), 0.5);
  EXPECT_EQ(EnginePosition(), 0);

  screen_->PenUp(middle, y);
  EXPECT_EQ(EnginePosition(), 50000);
  EXPECT_EQ(host_.timers.at(kTimerPosition), 1000u);
}

TEST_F(PlayerInputTest, PositionSliderIgnoresThePenWithoutASong) {
  const int y = kPositionSliderY + kSliderHeight / 2;
  Tap(kSliderLeft + 100, y);
  // Without a song there is no length to scale the pen position by. Slot 3 stays empty rather than
  // 00:00, so the time display is not touched either.
  EXPECT_EQ(app_->Playback().playPositionSec, 0);
  EXPECT_EQ(state_.GetTextSlot(3), u"");
}

TEST_F(PlayerInputTest, VolumeSliderSetsTheVolumeWhileMoving) {
  const int y = kVolumeSliderY + kSliderHeight / 2;
  screen_->PenDown(kSliderLeft, y);
  // 150 px give 75, so 2 px make one point. The volume follows during the drag, unlike the
  // position slider, which seeks at pen up.
  screen_->PenMove(kSliderLeft + 150, y);
  EXPECT_EQ(Volume(), 75);
  screen_->PenMove(kSliderLeft + 500, y);  // beyond the end
  EXPECT_EQ(Volume(), 100);
  // The release point counts by itself: 20 px give 10, although the last move had left the volume
  // at 100.
  screen_->PenUp(kSliderLeft + 20, y);
  EXPECT_EQ(Volume(), 10);
}

// ---- Keys ----

class PlayerKeyTest : public PlayerInputTest {
 protected:
  // Binds a chord of two key codes to next and adds three songs, so the key tests begin stopped on
  // song 0. gtest runs this before SetUp, so keys_ and AddSongs have to work once the base
  // constructor is done.
  PlayerKeyTest() {
    right_.Set(39);
    right_.Set(132);
    keys_.Bindings().push_back(KeyBinding{right_, kKeyNext});
    AddSongs(3);
  }
  KeyCombination right_;
};

TEST_F(PlayerKeyTest, KeyDownShowsNextPressedAndKeyUpSteps) {
  // A key press is shown on each element that carries its command and arms the same hold timer as
  // the pen. The step itself waits for KeyUp.
  screen_->KeyDown(right_);
  EXPECT_EQ(skin_.Element(kNextButton).pressedPart, 1);
  EXPECT_EQ(skin_.Element(kWheel).pressedPart, 4);  // its right part is next too
  EXPECT_EQ(HoldPeriod(), kFirstHoldMs);
  EXPECT_EQ(Current(), 0);

  screen_->KeyUp(right_);
  EXPECT_EQ(Current(), 1);
  EXPECT_EQ(skin_.Element(kNextButton).pressedPart, 0);
  EXPECT_EQ(skin_.Element(kWheel).pressedPart, 0);
  EXPECT_FALSE(HoldRunning());
}

TEST_F(PlayerKeyTest, KeyUpAfterTheHoldActedDoesNothing) {
  screen_->KeyDown(right_);
  screen_->OnTimer(kTimerHold);  // stopped: the hold steps
  EXPECT_EQ(Current(), 1);
  // The tick has already stepped from 0 to 1; a second step on release would give 2.
  screen_->KeyUp(right_);
  EXPECT_EQ(Current(), 1);
  EXPECT_FALSE(HoldRunning());
}

TEST_F(PlayerKeyTest, UnboundChordsAndUnknownCommandsDoNothing) {
  KeyCombination other;
  other.Set(65);
  screen_->KeyDown(other);
  screen_->KeyUp(other);
  KeyCombination future;
  future.Set(66);
  // This chord is bound, but to a number that is no command, whereas the one above has no binding
  // at all. Neither may arm the hold or press a button.
  keys_.Bindings().push_back(KeyBinding{future, 200});
  screen_->KeyDown(future);
  screen_->KeyUp(future);
  EXPECT_FALSE(HoldRunning());
  EXPECT_EQ(Current(), 0);
  EXPECT_EQ(skin_.Element(kNextButton).pressedPart, 0);
}

TEST_F(PlayerKeyTest, KeyCommandsActOnRelease) {
  struct Case {
    uint16_t command;
    std::function<void()> check;
  };
  // The cases run in this order on one screen and build on each other: the volume goes 50, 55, 50,
  // previous wraps from song 0 to 2, and the display goes dark (4) before it is lit again (1).
  const Case cases[] = {
      {kKeyVolumeUp, [&] { EXPECT_EQ(Volume(), 55); }},
      {kKeyVolumeDown, [&] { EXPECT_EQ(Volume(), 50); }},
      {kKeyPrevious, [&] { EXPECT_EQ(Current(), 2); }},
      {kKeyShuffle, [&] { EXPECT_TRUE(state_.ElementFlag(kFlagShuffle)); }},
      {kKeyRepeat, [&] { EXPECT_TRUE(state_.ElementFlag(kFlagRepeat)); }},
      {kKeyMediaBrowser, [&] { EXPECT_EQ(host_.pages.back(), PlayerPage::kMediaBrowser); }},
      {kKeySleepMode, [&] { EXPECT_EQ(host_.pages.back(), PlayerPage::kSleepTimer); }},
      {kKeyBacklight, [&] { EXPECT_EQ(display_.power, 4); }},
      {kKeyBacklightAgain, [&] { EXPECT_EQ(display_.power, 1); }},
      {kKeyMinimize, [&] { EXPECT_EQ(host_.minimizeRequests, 1); }},
      {kKeyExit, [&] { EXPECT_EQ(host_.closeRequests, 1); }},
  };
  KeyCombination chord;
  chord.Set(13);
  // Inserted at the front so that the loop can reach it through front() and swap the command; the
  // 0 is replaced before the first key press.
  keys_.Bindings().insert(keys_.Bindings().begin(), KeyBinding{chord, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    keys_.Bindings().front().command = c.command;
    screen_->KeyDown(chord);
    screen_->KeyUp(chord);
    c.check();
  }
}

TEST_F(PlayerKeyTest, NextKeyWithTheDisplayDarkChangesThePlayingSong) {
  // Removes the three songs added by the constructor, so that index 0 is a long song that keeps
  // playing.
  app_->GetPlaylist().ClearPlaylist();
  AddSongs(2, kLongSong);
  PlayAndWait();
  // prevNextChangeSong is not set here, yet the loaded song is expected to move with the
  // selection: with a dark display, next changes the song itself.
  display_.power = 4;
  screen_->KeyDown(right_);
  screen_->KeyUp(right_);
  EXPECT_EQ(Current(), 1);
  EXPECT_EQ(Loaded(), 1);
}

}  // namespace
}  // namespace qv::test
