// The sleep timer: its dialog, its marks and the sleep action, through the real main window,
// with a countdown minute of a few milliseconds.
#include <QCheckBox>
#include <QLabel>
#include <QSlider>

#include "playlist/PlaylistFile.h"
#include "screens/PlayerScreen.h"
#include "settings/PageTestSupport.h"
#include "settings/SleepModeDialog.h"
#include "settings/SleepTimer.h"
#include "ui_SleepModeDialog.h"

namespace qv {
namespace {

constexpr uint32_t kTestMinuteMs = 30;
constexpr int kSleepRow = 3;  // "Sleep mode" in the main menu

TEST(SleepTimerTest, CountsDownOnlyWhileActiveAndStopsAtZero) {
  SleepTimer timer;
  EXPECT_EQ(timer.MinutesLeft(), 30);
  EXPECT_FALSE(timer.Tick());
  EXPECT_EQ(timer.MinutesLeft(), 30);  // inactive: no counting
  // The minutes are held within 1 to 120, so 0 becomes 1 and 121 becomes 120. The last pair leaves
  // 2 minutes for the countdown below.
  for (const auto& [set, held] : {std::pair{0, 1}, std::pair{121, 120}, std::pair{2, 2}}) {
    timer.SetMinutesLeft(set);
    EXPECT_EQ(timer.MinutesLeft(), held);
  }
  timer.SetActive(true);
  EXPECT_FALSE(timer.Tick());
  EXPECT_EQ(timer.MinutesLeft(), 1);
  EXPECT_TRUE(timer.Active());
  // Only the tick that reaches zero returns true, and it switches the timer off as well, so the
  // sleep action is due just once.
  EXPECT_TRUE(timer.Tick());
  EXPECT_FALSE(timer.Active());
  EXPECT_FALSE(timer.Tick());
}

class SleepModeTest : public test::PageFixture {
 protected:
  void SetUp() override {
    // The base has to run first, since it starts the player whose pages are changed next.
    PageFixture::SetUp();
    Pages().SetSleepMinuteMs(kTestMinuteMs);
  }

  SleepModeDialog& OpenSleep() { return Open(PlayerPage::kSleepTimer, &SettingsPages::SleepMode); }

  // Arms the countdown for minutes through the dialog.
  void Arm(int minutes) {
    SleepModeDialog& dialog = OpenSleep();
    dialog.Controls().minutes->setValue(minutes);
    dialog.Controls().active->setChecked(true);
    // The window's timer rests while the dialog is open, so the countdown begins only when the
    // dialog closes.
    dialog.Controls().ok->click();
  }

  // The countdown is marked in two places, the main menu row and the flag the skin's elements go
  // by. The result is true only if both are set.
  bool SleepMarked() {
    return Window().Player().MainMenu().rows[kSleepRow].checked &&
           player_->SkinState().ElementFlag(kFlagSleepTimer);
  }

  // Lets the shortened minutes pass, a bounded number of rounds.
  template <class Done>
  bool WaitFor(Done done) {
    // At most 2000 rounds of 5 ms, so about 10 seconds. qWait handles events while it waits, which
    // lets the window's timer fire. If the time runs out, the last call of done() returns false.
    for (int round = 0; round < 2000 && !done(); ++round) {
      QTest::qWait(5);
    }
    return done();
  }
};

TEST_F(SleepModeTest, OpensWithThirtyMinutesAndPausesTheCountdown) {
  SleepModeDialog& dialog = OpenSleep();
  EXPECT_EQ(dialog.windowTitle(), "Sleep mode");
  EXPECT_EQ(dialog.Controls().minutesLabel->text(), "30 minutes");
  EXPECT_EQ(dialog.Controls().minutes->value(), 30);
  EXPECT_EQ(dialog.Controls().minutes->minimum(), 1);
  EXPECT_EQ(dialog.Controls().minutes->maximum(), 120);
  EXPECT_FALSE(dialog.Controls().active->isChecked());
  EXPECT_TRUE(dialog.Controls().minutesLabel->font().bold());
  dialog.Controls().minutes->setValue(5);
  // The label pads the minutes to two digits.
  EXPECT_EQ(dialog.Controls().minutesLabel->text(), "05 minutes");
  EXPECT_EQ(Pages().Sleep().MinutesLeft(), 5);  // at once, before OK
}

TEST_F(SleepModeTest, OneMinuteStopsTheMusicAndTakesTheMarksAway) {
  // Action 0 stops the music and leaves the window open; action 1 in the next test closes the
  // player.
  App().GetSettings().sleepAction = 0;
  ASSERT_TRUE(PlayAndWait());
  Arm(1);
  EXPECT_TRUE(Pages().Sleep().Active());
  EXPECT_TRUE(SleepMarked());
  EXPECT_EQ(Window().Timers().Period(kTimerSleep), kTestMinuteMs);
  ASSERT_TRUE(WaitFor([this] { return !Pages().Sleep().Active(); }));
  // Lets pending events be handled before the engine and the marks are looked at.
  DrainEvents();
  EXPECT_EQ(App().Engine().GetState(), PlayerState::Stopped);
  EXPECT_FALSE(SleepMarked());
  EXPECT_FALSE(Window().Timers().IsActive(kTimerSleep));
  EXPECT_FALSE(Window().Closed());
}

TEST_F(SleepModeTest, TheOtherActionClosesThePlayerWithItsStateSaved) {
  App().GetSettings().sleepAction = 1;
  // A value to recognise in the settings file after the player has closed.
  App().GetSettings().volumePercent = 64;
  ASSERT_TRUE(PlayAndWait());
  ASSERT_TRUE(App().Engine().SeekTo(1200));
  App().Playback().playPositionSec = 1;
  Arm(2);
  ASSERT_TRUE(WaitFor([this] { return Window().Closed(); }));
  EXPECT_EQ(App().Engine().GetState(), PlayerState::Stopped);
  // Read back from the file and not from memory, so the checks show that closing really wrote the
  // state.
  Settings saved;
  ASSERT_TRUE(LoadSettings(saved, App().SettingsFilePath()));
  EXPECT_EQ(saved.volumePercent, 64);
  EXPECT_EQ(saved.sleepAction, 1);
  PlaylistFileHeader header;
  std::vector<PlaylistEntry> entries;
  ASSERT_TRUE(ReadPlaylistFile(App().PlaylistFilePath(), header, entries));
  EXPECT_EQ(entries.size(), 3u);
  // The list is saved for resuming even though the engine has been stopped by now.
  EXPECT_TRUE(header.resume);
  EXPECT_EQ(header.positionSec, 1);
}

TEST_F(SleepModeTest, WithoutActiveNothingCountsDownAndReopeningShowsThirty) {
  SleepModeDialog& dialog = OpenSleep();
  dialog.Controls().minutes->setValue(7);
  dialog.ChooseOk();
  EXPECT_FALSE(Pages().Sleep().Active());
  EXPECT_FALSE(Window().Timers().IsActive(kTimerSleep));
  EXPECT_FALSE(SleepMarked());
  OpenSleep();
  // The 7 minutes were not kept: with the countdown off, each opening starts again at 30. The
  // first reference is still used here, so the test relies on the same dialog being shown again.
  EXPECT_EQ(dialog.Controls().minutes->value(), 30);
}

TEST_F(SleepModeTest, ReopeningShowsTheMinutesLeftAndClosingWithoutOkResumesWithTheNewOnes) {
  // A full minute keeps the real timer from firing during the test. The two ticks are sent by hand
  // instead, which takes 10 minutes down to 8.
  Pages().SetSleepMinuteMs(60000);
  Arm(10);
  Window().DispatchTimer(kTimerSleep);
  Window().DispatchTimer(kTimerSleep);
  SleepModeDialog& dialog = OpenSleep();
  EXPECT_FALSE(Window().Timers().IsActive(kTimerSleep));  // paused while open
  EXPECT_TRUE(dialog.Controls().active->isChecked());
  EXPECT_EQ(dialog.Controls().minutesLabel->text(), "08 minutes");
  // The slider changes the timer at once, so the rejection below has nothing to undo: the
  // countdown resumes with 3.
  dialog.Controls().minutes->setValue(3);
  dialog.reject();  // Escape or the window's close button
  EXPECT_TRUE(Window().Timers().IsActive(kTimerSleep));
  EXPECT_EQ(Pages().Sleep().MinutesLeft(), 3);
  EXPECT_TRUE(SleepMarked());
}

TEST_F(SleepModeTest, TurningItOffTakesTheMarksAway) {
  // With the short test minute the countdown could move on while the marks are being checked.
  Pages().SetSleepMinuteMs(60000);
  Arm(10);
  ASSERT_TRUE(SleepMarked());
  SleepModeDialog& dialog = OpenSleep();
  dialog.Controls().active->setChecked(false);
  dialog.ChooseOk();
  EXPECT_FALSE(Pages().Sleep().Active());
  EXPECT_FALSE(SleepMarked());
  EXPECT_FALSE(Window().Timers().IsActive(kTimerSleep));
}

TEST_F(SleepModeTest, TheCountdownGoesOnWhileAnotherScreenIsInFront) {
  App().GetSettings().sleepAction = 0;
  ASSERT_TRUE(PlayAndWait());
  Arm(1);
  // The countdown belongs to the window and not to the player screen, so changing screens must not
  // stop it.
  Window().ShowScreen(kScreenEqualizer);
  ASSERT_EQ(Window().CurrentScreen(), kScreenEqualizer);
  ASSERT_TRUE(WaitFor([this] { return !Pages().Sleep().Active(); }));
  DrainEvents();
  EXPECT_EQ(App().Engine().GetState(), PlayerState::Stopped);
}

TEST_F(SleepModeTest, TheSleepKeyCommandOpensTheDialog) {
  // Replaces the whole key map, so that no other binding can answer to S.
  player_->Keys().Bindings() = {KeyBinding{}};
  player_->Keys().Bindings()[0].keys.Set('S');
  player_->Keys().Bindings()[0].command = kKeySleepMode;
  QTest::keyPress(Surface(), Qt::Key_S);
  // The chord timer is fired by hand while the key is still down, so the test need not wait for
  // it.
  Window().DispatchTimer(kTimerChord);
  QTest::keyRelease(Surface(), Qt::Key_S);
  ASSERT_NE(Pages().SleepMode(), nullptr);
  EXPECT_TRUE(Pages().SleepMode()->isVisible());
}

}  // namespace
}  // namespace qv
