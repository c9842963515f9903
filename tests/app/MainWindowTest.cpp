/*
 * Drives a real main window built on a test skin, feeding it taps, key presses, command ids and
 * hand-fired timers, then reading back its state, its drawn frame and the files it writes. Each
 * test starts from a running window at the player screen with three songs listed and the first
 * selected, so a current index of 1 is the usual sign that a "next" got through. The window's
 * timers are mostly fired through DispatchTimer, which spares the tests real waiting. Where the
 * engine is involved its state changes on its own schedule, so those tests wait or poll before
 * they check.
 */
#include "app/MainWindow.h"

#include <gtest/gtest.h>

#include "app/DesktopDevice.h"
#include "app/KeyCodes.h"
#include "app/MainWindowTestSupport.h"
#include "app/Settings.h"
#include "platform/FileBytes.h"
#include "screens/PlayerScreen.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

using test::kWindowColors;

// The colour a 5-5-5 surface shows for bgr, as the 32-bit frame holds it.
QColor Stored(uint32_t bgr) {
  // Going through a one-pixel image in the skin's own format applies the same loss of colour
  // precision as real drawing; comparing with the unrounded colour could fail on the low bits.
  QImage one(1, 1, kSkinImageFormat);
  one.fill(ColorFromBgr(bgr));
  return one.pixelColor(0, 0);
}

KeyCombination Keys(std::initializer_list<int> codes) {
  KeyCombination keys;
  for (int code : codes) {
    keys.Set(code);
  }
  return keys;
}

class MainWindowTest : public test::WindowFixture {
 protected:
  // The skin file must be on disk before the window starts, because starting loads it. An ASSERT
  // that fails here keeps the test body from running against a window that never came up.
  void SetUp() override {
    WriteSkin();
    ASSERT_TRUE(MakeAndStart());
    ThreeSongs();
  }

  // Adds to whatever bindings are already there, and does so after the start, so it also shows
  // that the window reads the live list when a key arrives.
  void Bind(std::initializer_list<int> codes, uint16_t command) {
    player_->Keys().Bindings().push_back(KeyBinding{Keys(codes), command});
  }
};

TEST_F(MainWindowTest, StartShowsThePlayerWithItsSoftKeysAndTheSkinScaledToTheClient) {
  EXPECT_TRUE(Window().Ready());
  EXPECT_EQ(Window().ClientSize(), QSize(240, 320));
  EXPECT_EQ(Window().Frame().size(), QSize(240, 320));
  EXPECT_EQ(Window().CurrentScreen(), kScreenPlayer);
  EXPECT_EQ(Window().LeftSoftKeyText(), "Exit");
  EXPECT_EQ(Window().RightSoftKeyText(), "Options");
  EXPECT_EQ(Window().windowTitle(), "Quorvane");
  EXPECT_FALSE(Window().OkButtonShown());
  // The loaded skin keeps its own width although the client is half as wide; only drawing and hit
  // testing are scaled.
  EXPECT_EQ(player_->SkinFileData().SkinWidth(), test::kSkinWidth);
  // The skin's background, halved: skin (20, 400) shows at client (10, 200).
  EXPECT_EQ(Window().Frame().pixelColor(10, 200),
            player_->SkinFileData().Background().image.pixelColor(20, 400));
  EXPECT_TRUE(Window().Timers().IsActive(kTimerClock));
  EXPECT_TRUE(messages_.empty());
}

TEST_F(MainWindowTest, WindowCarriesTheProgramIconAtEverySize) {
  const QIcon icon = Window().windowIcon();
  ASSERT_FALSE(icon.isNull());
  // QIcon does not enlarge a bitmap to the size asked for, so getting exactly size x size back
  // shows that the icon has a source for the largest size too.
  for (int size : {16, 32, 64, 256}) {
    SCOPED_TRACE(size);
    const QImage picture = icon.pixmap(size).toImage();
    ASSERT_EQ(picture.size(), QSize(size, size));
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);  // the tile's rounded corner
    // The middle is the round play button on the skins' blue.
    const QColor middle = picture.pixelColor(size * 3 / 8, size / 2);
    // The sample point scales with the picture: (6, 8) at 16 pixels and (96, 128) at 256. Asking
    // only for clearly more blue than red tolerates the smoothing that differs from size to size.
    EXPECT_GT(middle.blue(), middle.red() + 60);
  }
}

TEST_F(MainWindowTest, TapAtTheClientCentreReachesThePlayerAtTheSkinCentre) {
  ASSERT_TRUE(PlayAndWait());
  Tap(QPoint(110, 160));  // skin (220, 320): left of the next button
  EXPECT_EQ(List().currentIndex, 0);
  Tap(QPoint(120, 160));  // skin (240, 320): on it
  EXPECT_EQ(List().currentIndex, 1);
  // With prevNextChangeSong off only the selection moves: the first song plays on.
  EXPECT_EQ(App().Playback().loadedIndex, 0);
  EXPECT_EQ(App().Engine().GetState(), PlayerState::Playing);
  // The title slot follows the selection, not the song that is sounding: it already names the
  // second song while index 0 is still loaded.
  EXPECT_EQ(player_->SkinState().GetTextSlot(kTextSlotTitle), u"b");  // the file name
}

TEST_F(MainWindowTest, TwoKeysWithinTheChordPeriodFormOneChordAndAThirdIsIgnored) {
  Bind({'A', 'B'}, kKeyNext);
  // The longer chord is there to expose a late key that joins in: if C counted, this binding would
  // run and the index could not end at 1.
  Bind({'A', 'B', 'C'}, kKeyPrevious);
  QTest::keyPress(Surface(), Qt::Key_A);
  QTest::keyPress(Surface(), Qt::Key_B);
  EXPECT_EQ(Window().Timers().Period(kTimerChord), 20u);
  Window().DispatchTimer(kTimerChord);  // the chord period ran out
  EXPECT_FALSE(Window().Timers().IsActive(kTimerChord));
  QTest::keyPress(Surface(), Qt::Key_C);  // after the chord was handed over
  EXPECT_FALSE(Window().Timers().IsActive(kTimerChord));
  QTest::keyRelease(Surface(), Qt::Key_A);
  // The first release runs the command for the whole chord. The releases of B and C that follow
  // must not run it again, which the same check after them confirms.
  EXPECT_EQ(List().currentIndex, 1);  // next, not previous
  QTest::keyRelease(Surface(), Qt::Key_B);
  QTest::keyRelease(Surface(), Qt::Key_C);
  EXPECT_EQ(List().currentIndex, 1);
}

TEST_F(MainWindowTest, TalkKeyActsAtOnceWithoutWaitingForItsRelease) {
  // 114 is the virtual-key code of F3. The bindings hold these codes while QTest sends Qt keys, so
  // the window's translation between the two is exercised as well.
  Bind({114}, kKeyNext);
  QTest::keyPress(Surface(), Qt::Key_F3);
  EXPECT_EQ(List().currentIndex, 1);
  EXPECT_FALSE(Window().Timers().IsActive(kTimerChord));
  QTest::keyRelease(Surface(), Qt::Key_F3);
  // Still 1 rather than 2: having acted on the press, the key must not act a second time on its
  // release.
  EXPECT_EQ(List().currentIndex, 1);
}

TEST_F(MainWindowTest, VolumeKeysF6AndF7ReachTheirBindings) {
  Bind({117}, kKeyVolumeUp);
  Bind({118}, kKeyVolumeDown);
  App().ChangeVolume(50, false);
  QTest::keyClick(Surface(), Qt::Key_F6);
  Window().DispatchTimer(kTimerChord);
  EXPECT_EQ(App().GetSettings().volumePercent, 50);  // key commands act on release
  // The order press, timer, release matters: the timer closes the chord while the key is held, and
  // the release then runs its command, here taking 5 from 50.
  QTest::keyPress(Surface(), Qt::Key_F7);
  Window().DispatchTimer(kTimerChord);
  QTest::keyRelease(Surface(), Qt::Key_F7);
  EXPECT_EQ(App().GetSettings().volumePercent, 45);
}

TEST_F(MainWindowTest, ShakeOfThreeThousandTriggersOnTheSecondTick) {
  Settings& settings = App().GetSettings();
  settings.shakeEnabled = 1;
  settings.shakeSensitivity = 50;
  settings.shakeTriggerPoint = 5000;
  settings.shakeCommand = 2;  // next song
  settings.shakeBeep = 1;
  // Both ticks read this same sample. The level reaches 5000, which only equals the trigger point,
  // and falls back to 4000; the next tick brings it to 9000, which is above, so the command runs
  // and the level restarts at 0.
  sensor_->sample = GSensorSample{3000, 0, 500};
  Window().StartTimer(kTimerSensor, kSensorPeriodMs);
  Window().DispatchTimer(kTimerSensor);
  EXPECT_EQ(Window().Shake().Level(), 4000u);  // 5000 is not above the trigger point; decayed
  EXPECT_EQ(List().currentIndex, 0);
  Window().DispatchTimer(kTimerSensor);  // 9000
  EXPECT_EQ(List().currentIndex, 1);
  EXPECT_EQ(Window().Shake().Level(), 0u);
  ASSERT_EQ(sounds_.size(), 1u);
  EXPECT_EQ(sounds_[0], App().AppFolder() + u"res/beep.wav");
  EXPECT_EQ(Window().Timers().Period(kTimerSensor), 200u);  // cool-down
  // The first tick after the trigger only ends the cool-down and puts the normal 50 ms period
  // back.
  Window().DispatchTimer(kTimerSensor);
  EXPECT_EQ(Window().Timers().Period(kTimerSensor), 50u);
}

TEST_F(MainWindowTest, HeldSidewaysTheWindowTurnsAfterTheDelayOnlyWhileActive) {
  App().GetSettings().autoOrientation = 1;
  sensor_->sample = GSensorSample{-900, 100, 50};  // x dominates and is negative: code 1
  // The same sample is tried twice, first with the window inactive, so that activity is the only
  // difference between no orientation timer and a running one.
  Window().SetWindowActive(false);
  Window().DispatchTimer(kTimerSensor);
  EXPECT_FALSE(Window().Timers().IsActive(kTimerOrientation));
  Window().SetWindowActive(true);
  Window().DispatchTimer(kTimerSensor);
  EXPECT_EQ(Window().TargetOrientation(), kOrientation270);
  EXPECT_EQ(Window().Timers().Period(kTimerOrientation), 2000u);
  EXPECT_EQ(Window().ClientSize(), QSize(240, 320));  // nothing turns before the delay
  // The turn happens here and not when the tilt is noticed. The timer is one-shot: it has to be
  // inactive afterwards, or the window would go on turning.
  Window().DispatchTimer(kTimerOrientation);
  EXPECT_FALSE(Window().Timers().IsActive(kTimerOrientation));
  EXPECT_EQ(player_->Device().Orientation(), kOrientation270);
  EXPECT_EQ(Window().ClientSize(), QSize(320, 240));
  // Leaving the window turns the display back to how it was at start.
  Window().SetWindowActive(false);
  EXPECT_EQ(player_->Device().Orientation(), App().InitialOrientation());
  EXPECT_EQ(Window().ClientSize(), QSize(240, 320));
}

TEST_F(MainWindowTest, PopupOnTheClientSpansItsBoxAndScrollsTwelveRows) {
  // The popup works on this very list, not on a copy: the checks below read selected and
  // scrollOffset from it. It therefore has to outlive the popup, which is closed before the test
  // returns.
  ItemList menu;
  menu.Resize(12);
  for (int i = 0; i < 12; ++i) {
    SetListItem(menu, i, u"Row", 0, false, false, false);
  }
  Window().OpenPopup(menu);
  ASSERT_TRUE(Window().IsPopupOpen());
  EXPECT_EQ(Window().LeftSoftKeyText(), "Cancel");
  EXPECT_EQ(Window().RightSoftKeyText(), "OK");
  const PopupGeometry g = Window().Popup().Geometry();
  EXPECT_EQ(QRect(QPoint(g.boxLeft, g.boxTop), QPoint(g.boxRight, g.boxBottom)),
            QRect(QPoint(12, 16), QPoint(228, 304)));
  EXPECT_EQ(g.rowHeight, 30);
  // The box is 304 - 16 = 288 high and twelve rows take 12 * 30 = 360, so the list can move up by
  // 72 at most. The thumb has the same proportion: 288 * 288 / 360 = 230.4, cut to 230.
  EXPECT_EQ(g.MinOffset(), -72);
  EXPECT_EQ(g.thumbHeight, 230);
  const QImage& frame = Window().Frame();
  EXPECT_EQ(frame.pixelColor(10, 150), Stored(kWindowColors[4]));  // the frame
  const int thumbX = g.ScrollBarLeft() + 1;
  int thumbRows = 0;
  // With the list unscrolled the thumb starts at the top of the box, so the pixel there gives its
  // colour, and counting the matching pixels down the column measures the height actually drawn.
  for (int y = g.boxTop; y < g.boxBottom; ++y) {
    thumbRows += frame.pixelColor(thumbX, y) == frame.pixelColor(thumbX, g.boxTop) ? 1 : 0;
  }
  EXPECT_EQ(thumbRows, 230);

  // An 11-pixel wobble is still a tap; a longer move scrolls.
  Press(QPoint(100, 16 + 25));
  Move(QPoint(100, 16 + 36));
  Release(QPoint(100, 16 + 36));
  EXPECT_EQ(menu.selected, 1);
  // One pixel more than the wobble above, 12 instead of 11, is enough to scroll. The press falls
  // in row (200 - 16) / 30 = 6, which keeps the highlight.
  Press(QPoint(100, 200));
  Move(QPoint(100, 188));
  Release(QPoint(100, 188));
  EXPECT_EQ(menu.scrollOffset, -12);
  EXPECT_EQ(menu.selected, 6);  // the press highlighted the row; nothing was chosen
  Window().RunCommand(kCommandLeftSoftKey);
  EXPECT_FALSE(Window().IsPopupOpen());
  EXPECT_EQ(Window().LeftSoftKeyText(), "Exit");
}

TEST_F(MainWindowTest, MainMenuFromTheRightSoftKeyTogglesRepeat) {
  // Remembering the old value makes this a check of the toggle itself, whatever the default
  // setting is.
  const bool repeat = App().GetSettings().repeat != 0;
  Window().RunCommand(kCommandRightSoftKey);
  ASSERT_TRUE(Window().IsPopupOpen());
  EXPECT_EQ(Window().Popup().Menu(), &Window().Player().MainMenu());
  Tap(QPoint(100, 16 + 2 * 30 + 15));  // "Repeat"
  EXPECT_EQ(App().GetSettings().repeat != 0, !repeat);
  EXPECT_FALSE(Window().IsPopupOpen());
  EXPECT_EQ(Window().RightSoftKeyText(), "Options");
}

TEST_F(MainWindowTest, MenuRowsAreChosenWithTheOkSoftKeyOrTheKeyboard) {
  Bind({kVkReturn}, kKeyNext);  // Enter in a menu chooses; it does not reach its binding
  // Qt key values are not negative, so -1 cannot be mistaken for a key in the lists below.
  const int kOk = -1;           // the right soft key, captioned "OK" while a menu is open
  struct Case {
    const char* what;
    std::vector<int> keys;  // Qt keys, or kOk
    bool open;              // the menu is still open afterwards
    int shuffle;
    int repeat;
  };
  // The cases build on each other, so their order counts: shuffle and repeat carry over from one
  // to the next. The first Down highlights row 0, hence two reach row 1 (shuffle) and three reach
  // row 2 (repeat). In the fourth case the second Up stays on row 0, the last Down reaches row 1
  // and shuffle goes back to 0; Escape then leaves 0 and 1 as they were.
  const Case cases[] = {
      {"OK without a highlight", {kOk}, true, 0, 0},
      {"down twice and Enter", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, false, 1, 0},
      {"down three times and OK", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, kOk}, false, 1, 1},
      {"down, up stops at the top",
       {Qt::Key_Down, Qt::Key_Up, Qt::Key_Up, Qt::Key_Down, Qt::Key_Enter},
       false,
       0,
       1},
      {"Escape closes", {Qt::Key_Down, Qt::Key_Escape}, false, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first case leaves the menu open, and the right soft key would then mean OK instead of
    // opening it.
    if (!Window().IsPopupOpen()) {
      Window().RunCommand(kCommandRightSoftKey);
    }
    ASSERT_TRUE(Window().IsPopupOpen());
    for (int key : c.keys) {
      if (key == kOk) {
        Window().RunCommand(kCommandRightSoftKey);
      } else {
        QTest::keyClick(Surface(), static_cast<Qt::Key>(key));
        EXPECT_FALSE(Window().Timers().IsActive(kTimerChord));  // no chord for the bindings
      }
    }
    EXPECT_EQ(Window().IsPopupOpen(), c.open);
    EXPECT_EQ(App().GetSettings().shuffle, c.shuffle);
    EXPECT_EQ(App().GetSettings().repeat, c.repeat);
    // The check marks in the menu have to follow the settings, also after a case that changed
    // nothing.
    EXPECT_EQ(Window().Player().MainMenu().rows[1].checked, c.shuffle != 0);
    EXPECT_EQ(Window().Player().MainMenu().rows[2].checked, c.repeat != 0);
  }
  EXPECT_EQ(List().currentIndex, 0);           // the Enter binding never ran
  QTest::keyPress(Surface(), Qt::Key_Return);  // with the menu closed it does
  Window().DispatchTimer(kTimerChord);
  QTest::keyRelease(Surface(), Qt::Key_Return);
  EXPECT_EQ(List().currentIndex, 1);
}

TEST_F(MainWindowTest, RotationWithAPopupOpenClosesItAndLoadsTheSkinForTheTurnedClient) {
  Window().RunCommand(kCommandRightSoftKey);
  ASSERT_TRUE(Window().IsPopupOpen());
  // Turning takes effect within this call: the popup, the client size and the skin are checked
  // without running the event queue in between.
  player_->Device().SetOrientation(kOrientation270);
  EXPECT_FALSE(Window().IsPopupOpen());
  EXPECT_EQ(Window().ClientSize(), QSize(320, 240));
  EXPECT_EQ(Window().Frame().size(), QSize(320, 240));
  EXPECT_EQ(player_->SkinFileData().Screen().width, 320);
  EXPECT_EQ(player_->SkinFileData().Screen().height, 240);
  // Tapping the next button of the turned skin still works: skin (240, 320) is at (160, 120).
  Tap(QPoint(160, 120));
  EXPECT_EQ(List().currentIndex, 1);
}

TEST_F(MainWindowTest, ResizingTheWindowMakesTheSkinFollowTheClientSize) {
  Window().resize(Window().width() + 160, Window().height() - 80);
  DrainEvents();
  // Draining delivers the resize event, but the window may hold the change back for a while;
  // flushing applies it now, so the new skin size can be checked without waiting.
  Window().FlushPendingResize();
  // The expected size is read from the surface and not worked out from the request, as the window
  // system may grant a different one.
  const QSize client = Window().Surface()->size();
  EXPECT_EQ(Window().ClientSize(), client);
  EXPECT_EQ(player_->SkinFileData().Screen().width, client.width());
  EXPECT_EQ(player_->SkinFileData().Screen().height, client.height());
  EXPECT_EQ(Window().Frame().size(), client);
}

TEST_F(MainWindowTest, ClosingSavesThePlaylistWithTheResumeRecordSettingsAndRunningZero) {
  App().SelectSong(1, false);
  ASSERT_TRUE(PlayAndWait());
  // Set by hand so that the saved position is known, however far the playback really got.
  App().Playback().playPositionSec = 1;
  ASSERT_GT(App().Playback().loadedDurationSec, 0);
  Window().close();
  EXPECT_TRUE(Window().Closed());
  EXPECT_EQ(App().Engine().GetState(), PlayerState::Stopped);

  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadFileBytes(App().PlaylistFilePath(), bytes));
  // An ASSERT, because the checks below index into the bytes. Two-byte numbers are stored low byte
  // first; the shift binds tighter than the |, so 3 and 0 give 3 | 0 << 8 = 3.
  ASSERT_GE(bytes.size(), 15u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "QPLX");
  EXPECT_EQ(bytes[4] | bytes[5] << 8, 3);   // count
  EXPECT_EQ(bytes[6] | bytes[7] << 8, 1);   // current index
  EXPECT_EQ(bytes[8], 1);                   // resume record follows
  EXPECT_EQ(bytes[9] | bytes[10] << 8, 1);  // loaded index
  EXPECT_EQ(bytes[11], 1);                  // position, seconds
  ASSERT_TRUE(ReadFileBytes(App().SettingsFilePath(), bytes));
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes[0] | bytes[1] << 8, static_cast<int>(kSettingsVersion));

  RegistryKey key;
  // Starts at a value that is neither 0 nor 1, so a read that stored nothing could not pass for
  // the expected 0.
  uint32_t running = 7;
  ASSERT_TRUE(
      player_->Registry().OpenKey(RegistryRoot::LocalMachine, u"System\\State\\Quorvane", key));
  ASSERT_TRUE(key.ReadNumber(u"Running", running));
  EXPECT_EQ(running, 0u);
  key.Close();
  // The path is taken while the player is still whole; the file itself is looked for only after
  // Finish().
  const std::u16string keysFile = player_->KeysFilePath();
  player_->Finish();
  EXPECT_TRUE(fs::exists(fs::path(ToUtf8(keysFile))));
}

TEST_F(MainWindowTest, ExitButtonHeldOverHalfASecondDoesNotCloseButATapDoes) {
  Press(QPoint(10, 10));        // skin (20, 20): the exit button
  // Firing the timer between press and release stands in for holding the button that long. The tap
  // that follows has no such tick and closes the window.
  Window().DispatchTimer(106);  // the hold timer fired
  Release(QPoint(10, 10));
  EXPECT_FALSE(Window().Closed());
  Tap(QPoint(10, 10));
  EXPECT_TRUE(Window().Closed());
}

TEST_F(MainWindowTest, CommandFamilySteersPlayback) {
  Window().RunCommand(40003);  // next, not playing: the selection becomes the loaded song
  EXPECT_EQ(List().currentIndex, 1);
  EXPECT_EQ(App().Playback().loadedIndex, 1);
  EXPECT_EQ(App().Engine().GetState(), PlayerState::Stopped);
  Window().RunCommand(40002);
  EXPECT_EQ(List().currentIndex, 0);
  const int volume = App().GetSettings().volumePercent;
  Window().RunCommand(40004);
  // The limits keep the expectation right for any starting volume: 100 gives 95 and then 100,
  // while 3 gives 0 and then 5.
  EXPECT_EQ(App().GetSettings().volumePercent, std::max(volume - 5, 0));
  Window().RunCommand(40005);
  EXPECT_EQ(App().GetSettings().volumePercent, std::min(std::max(volume - 5, 0) + 5, 100));
  Window().RunCommand(40001);  // play
  // The engine leaves Stopped once its decode thread runs; that thread is not waited for.
  for (int round = 0; round < 500 && App().Engine().GetState() == PlayerState::Stopped; ++round) {
    QTest::qSleep(5);
  }
  EXPECT_NE(App().Engine().GetState(), PlayerState::Stopped);
  for (uint32_t id : {40000u, 40007u, 40009u, 0x9C5Au}) {
    Window().OnCommand(id);  // no meaning: nothing changes
  }
  EXPECT_EQ(List().currentIndex, 0);
}

TEST_F(MainWindowTest, EngineMessagesArriveThroughTheEventQueue) {
  ASSERT_TRUE(PlayAndWait());
  // The message comes from the engine at a time of its own, so one pass over the queue may be too
  // early; the bound of 100 rounds ends the loop if it never comes.
  for (int round = 0; round < 100 && !Window().Timers().IsActive(kTimerPosition); ++round) {
    DrainEvents();
  }
  EXPECT_TRUE(Window().Timers().IsActive(kTimerPosition));
  EXPECT_TRUE(Window().Timers().IsActive(kTimerIdleReset));
  Window().DispatchTimer(kTimerIdleReset);
  EXPECT_EQ(idleResets_, 1);
}

TEST_F(MainWindowTest, PhoneCallPausesAndItsEndResumes) {
  ASSERT_TRUE(PlayAndWait());
  RegistryKey phone;
  ASSERT_TRUE(
      player_->Registry().CreateKey(RegistryRoot::LocalMachine, u"System\\State\\Phone", phone));
  ASSERT_TRUE(phone.WriteNumber(u"Status", 0x10000));
  // The window learns of the changed value by polling. Calling the poll directly makes both the
  // pause and the resume happen at a known point.
  Window().PollRegistry();
  EXPECT_EQ(App().Engine().GetState(), PlayerState::Paused);
  ASSERT_TRUE(phone.WriteNumber(u"Status", 0));
  Window().PollRegistry();
  // Two negative checks instead of one for Playing leave room for a state the engine may pass
  // through while it resumes.
  EXPECT_NE(App().Engine().GetState(), PlayerState::Paused);
  EXPECT_NE(App().Engine().GetState(), PlayerState::Stopped);
}

TEST_F(MainWindowTest, BlankedDisplayIsLiftedByATapThatReachesNoButton) {
  Window().RunCommand(40006);
  EXPECT_TRUE(Window().DisplayCovered());
  EXPECT_FALSE(App().IsDisplayOn());
  // The tap lands on whatever lies on top at the next button's place.
  QWidget* top = Window().childAt(QPoint(120, 160));
  ASSERT_NE(top, nullptr);
  EXPECT_NE(top, Surface());
  QTest::mouseClick(top, Qt::LeftButton, {}, QPoint(120, 160));
  EXPECT_FALSE(Window().DisplayCovered());
  EXPECT_TRUE(App().IsDisplayOn());
  // The same spot moves the selection to 1 when the display is on, so 0 shows that the tap was
  // used up by lifting the cover.
  EXPECT_EQ(List().currentIndex, 0);
}

TEST_F(MainWindowTest, ScreensThatDoNotExistAreIgnored) {
  // Covers a number inside the range that belongs to the popup as well as values just outside
  // either end. The cast gives the braced list a single element type.
  for (int id : {static_cast<int>(kScreenPopup), -1, kScreenAbout + 1}) {
    Window().ShowScreen(id);
    EXPECT_EQ(Window().CurrentScreen(), kScreenPlayer) << id;
  }
}

}  // namespace
}  // namespace qv
