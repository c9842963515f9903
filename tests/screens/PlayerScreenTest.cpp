// Commands, menus, soft keys, redraws, the time display, the clock and the timers of the
// player screen.
#include "screens/PlayerScreenFixture.h"

#include <functional>

#include "skin/StringTable.h"

namespace qv::test {
namespace {

class PlayerScreenTest : public PlayerScreenFixture {
 protected:
  // Sets the row on whichever menu the host shows and then sends the event, so the same call
  // serves both menus. A failed ASSERT leaves only this helper; the test that called it goes on.
  void Choose(int row) {
    ASSERT_NE(host_.popupMenu, nullptr);
    host_.popupMenu->selected = row;
    screen_->OnEvent(kEventPopupChoice);
  }
  void OpenMainMenu() { screen_->OnSoftKey(SoftKey::kRight); }

  // Reports a missing key or number as false without failing the test, because some callers check
  // that nothing was written.
  bool Published(const std::u16string& name, uint32_t& value) {
    RegistryKey key;
    return registry_.OpenKey(RegistryRoot::LocalMachine, u"System\\State\\Quorvane", key) &&
           key.ReadNumber(name, value);
  }
};

// ---- Menus ----

TEST_F(PlayerScreenTest, MenusHoldTheirRows) {
  struct Row {
    std::u16string text;
    int icon;
    bool separatorAfter;
    bool leadsOn;
  };
  // The order matters beyond this test: others choose rows by index, such as 1 for shuffle, 4 for
  // settings and, in the second list, 8 for the way back.
  const std::vector<Row> mainRows = {
      {u"Media browser", 3, false, false}, {u"Shuffle", 5, false, false},
      {u"Repeat", 6, true, false},         {u"Sleep mode", 7, true, false},
      {u"Settings", 8, false, true},       {u"About...", 9, true, false},
      {u"Blank screen", 10, false, false}, {u"Exit", 11, false, false},
  };
  const std::vector<Row> settingsRows = {
      {u"General settings", 39, false, false},      {u"File associations", 40, false, false},
      {u"Lists and browsers", 41, false, false},    {u"Equalizer", 4, false, false},
      {u"Skin selector", 38, false, false},         {u"Language selector", 54, false, false},
      {u"Key assignments", 19, false, false},       {u"G-Sensor settings", 19, true, false},
      {u"Back to previous menu", 19, false, false},
  };
  const auto expectRows = [](const ItemList& menu, const std::vector<Row>& rows) {
    // Stops the comparison when the counts differ, so that the loop cannot index past the end of
    // either list.
    ASSERT_EQ(menu.Count(), static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(menu.rows[i].text, rows[i].text);
      EXPECT_EQ(menu.rows[i].length, static_cast<int>(rows[i].text.size()));
      EXPECT_EQ(menu.rows[i].icon, rows[i].icon);
      EXPECT_EQ(menu.rows[i].separatorAfter, rows[i].separatorAfter);
      EXPECT_EQ(menu.rows[i].leadsOn, rows[i].leadsOn);
      // Shuffle and repeat are both off in a new fixture, so no row may carry a mark yet.
      EXPECT_FALSE(menu.rows[i].checked);
    }
  };
  expectRows(screen_->MainMenu(), mainRows);
  expectRows(screen_->SettingsMenu(), settingsRows);
}

TEST_F(PlayerScreenTest, ChoosingShuffleTogglesItAndItsCheckMark) {
  // Two rounds through the same row: the first switches shuffle on, the second switches it off.
  // The setting, the check mark and the skin flag have to agree after each.
  for (bool expected : {true, false}) {
    OpenMainMenu();
    ASSERT_EQ(host_.popupMenu, &screen_->MainMenu());
    // Counted after the menu has opened, so that only drawing caused by the choice can raise it.
    const size_t presents = host_.presents.size();
    Choose(1);
    EXPECT_EQ(app_->GetSettings().shuffle != 0, expected);
    EXPECT_EQ(screen_->MainMenu().rows[1].checked, expected);
    EXPECT_EQ(state_.ElementFlag(kFlagShuffle), expected);
    EXPECT_EQ(host_.popupCalls.back(), "close+redraw");
    EXPECT_GT(host_.presents.size(), presents);  // the player screen was drawn again
  }
}

TEST_F(PlayerScreenTest, ChoosingRepeatTogglesItAndRelabellingKeepsTheMark) {
  OpenMainMenu();
  Choose(2);
  EXPECT_EQ(app_->GetSettings().repeat, 1);
  EXPECT_TRUE(state_.ElementFlag(kFlagRepeat));
  EXPECT_TRUE(screen_->MainMenu().rows[2].checked);
  // Relabelling writes the row texts again in place; the check mark belongs to the row and has to
  // survive that.
  screen_->RelabelMenus();
  EXPECT_TRUE(screen_->MainMenu().rows[2].checked);
  EXPECT_EQ(screen_->MainMenu().rows[2].text, u"Repeat");
  // A menu built anew shows the settings as they are.
  screen_->BuildMenus();
  EXPECT_TRUE(screen_->MainMenu().rows[2].checked);
  // Changes the setting without telling the screen. The next BuildMenus must read it and drop the
  // mark.
  app_->GetSettings().repeat = 0;
  screen_->BuildMenus();
  EXPECT_FALSE(screen_->MainMenu().rows[2].checked);
}

TEST_F(PlayerScreenTest, ShuffleAndRepeatMarksFollowTheSettingsWhereverTheyChange) {
  struct Case {
    const char* how;
    std::function<void()> change;
    bool shuffle;
    bool repeat;
  };
  // Each case starts from the state left by the one before. As shuffle/repeat they run on/off,
  // on/on, off/on, on/on, on/off and finally off/on.
  const Case cases[] = {
      {"shuffle button", [&] { screen_->RunCommand(kCmdShuffle); }, true, false},
      {"repeat button", [&] { screen_->RunCommand(kCmdRepeat); }, true, true},
      {"shuffle row", [&] { OpenMainMenu(), Choose(1); }, false, true},
      {"shuffle button again", [&] { screen_->RunCommand(kCmdShuffle); }, true, true},
      {"repeat button again", [&] { screen_->RunCommand(kCmdRepeat); }, true, false},
      {"settings changed elsewhere",
       [&] {
         // Written straight into the settings, with no command run. The marks can be right only if
         // opening the menu reads the settings again.
         app_->GetSettings().shuffle = 0;
         app_->GetSettings().repeat = 1;
       },
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    c.change();
    OpenMainMenu();
    ASSERT_EQ(host_.popupMenu, &screen_->MainMenu());
    EXPECT_EQ(screen_->MainMenu().rows[1].checked, c.shuffle);
    EXPECT_EQ(screen_->MainMenu().rows[2].checked, c.repeat);
    // Closes the popup so that the next case opens the menu anew instead of finding it on show.
    host_.ClosePopup(false);
  }
}

TEST_F(PlayerScreenTest, OkSoftKeyChoosesTheHighlightedRow) {
  struct Case {
    int row;
    std::string lastPopupCall;
  };
  // The order matters. Row 1 closes the popup, so the loop opens it again for -1, which explains
  // the last call "open". Row 4 then switches to the settings menu, where row 8 exists; the main
  // menu ends at 7.
  const Case cases[] = {
      {1, "close+redraw"},  // shuffle
      {-1, "open"},         // nothing highlighted: the menu stays
      {4, "switch"},        // settings
      {8, "switch"},        // back to the main menu
  };
  OpenMainMenu();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    if (!host_.popupOpen) {
      OpenMainMenu();
    }
    host_.popupMenu->selected = c.row;
    // This event carries no row. The screen takes the row marked as selected in the menu on show,
    // which is why it is set just before.
    screen_->OnEvent(kEventPopupSoftKey);
    EXPECT_EQ(host_.popupCalls.back(), c.lastPopupCall);
  }
  // Shuffle was toggled once: the later presses with no row, with settings and with back must not
  // reach it again.
  EXPECT_EQ(app_->GetSettings().shuffle, 1);
  EXPECT_TRUE(screen_->MainMenu().rows[1].checked);
  EXPECT_EQ(host_.popupMenu, &screen_->MainMenu());
}

TEST_F(PlayerScreenTest, SettingsSwitchesThePopupAndBackReturns) {
  OpenMainMenu();
  Choose(4);
  EXPECT_EQ(host_.popupCalls, (std::vector<std::string>{"open", "switch"}));
  EXPECT_EQ(host_.popupMenu, &screen_->SettingsMenu());
  EXPECT_TRUE(host_.popupOpen);

  // The main menu still holds row 4; only the menu on show answers.
  Choose(8);
  EXPECT_EQ(host_.popupMenu, &screen_->MainMenu());
  EXPECT_EQ(host_.popupCalls.size(), 3u);

  Choose(4);
  Choose(3);  // equalizer
  EXPECT_EQ(host_.popupCalls.back(), "close");
  // The equalizer is shown as a screen of its own, not as a page, and is the only screen shown
  // although the popup was switched three times before.
  EXPECT_EQ(host_.shownScreens, std::vector<int>{kScreenEqualizer});
}

TEST_F(PlayerScreenTest, NoRowChosenDoesNothing) {
  OpenMainMenu();
  Choose(-1);
  // The selection is still -1, so both ways of confirming, the choice event and the soft key, are
  // tried with no row. The menu stays open.
  screen_->OnEvent(kEventPopupSoftKey);
  EXPECT_EQ(host_.popupCalls, std::vector<std::string>{"open"});
  EXPECT_TRUE(host_.pages.empty());
  EXPECT_EQ(host_.closeRequests, 0);
}

TEST_F(PlayerScreenTest, SettingsRowsOpenTheirPages) {
  // Rows 3 and 8 are left out because they open no page: 3 shows the equalizer screen and 8
  // returns to the main menu.
  const std::pair<int, PlayerPage> cases[] = {
      {0, PlayerPage::kGeneralSettings},  {1, PlayerPage::kFileAssociations},
      {2, PlayerPage::kListsAndBrowsers}, {4, PlayerPage::kSkinSelector},
      {5, PlayerPage::kLanguageSelector}, {6, PlayerPage::kKeyAssignments},
      {7, PlayerPage::kGSensorSettings},
  };
  for (const auto& [row, page] : cases) {
    SCOPED_TRACE(row);
    OpenMainMenu();
    Choose(4);
    Choose(row);
    EXPECT_EQ(host_.popupCalls.back(), "close");
    EXPECT_FALSE(host_.popupOpen);
    ASSERT_FALSE(host_.pages.empty());
    EXPECT_EQ(host_.pages.back(), page);
  }
  // One page for each case; a row that opened two would pass the check of the last page but fail
  // here.
  EXPECT_EQ(host_.pages.size(), std::size(cases));
}

TEST_F(PlayerScreenTest, MainMenuRowsDoTheirJobs) {
  struct Case {
    int row;
    std::string closing;
    std::function<void()> check;
  };
  // Shuffle, repeat and settings (1, 2 and 4) have tests of their own; exit, row 7, follows after
  // the loop.
  const Case cases[] = {
      {0, "close+redraw", [&] { EXPECT_EQ(host_.pages.back(), PlayerPage::kMediaBrowser); }},
      {3, "close+redraw", [&] { EXPECT_EQ(host_.pages.back(), PlayerPage::kSleepTimer); }},
      {5, "close", [&] { EXPECT_EQ(host_.currentScreen, kScreenAbout); }},
      {6, "close+redraw", [&] { EXPECT_EQ(display_.power, 4); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    // The About row leaves another screen current, so each round is put back on the player screen
    // before the menu opens.
    host_.currentScreen = kScreenPlayer;
    OpenMainMenu();
    Choose(c.row);
    EXPECT_EQ(host_.popupCalls.back(), c.closing);
    c.check();
  }
  OpenMainMenu();
  Choose(7);
  EXPECT_EQ(host_.closeRequests, 1);
}

// ---- Soft keys and labels ----

TEST_F(PlayerScreenTest, LeftSoftKeyFollowsItsSetting) {
  struct Case {
    int action;
    std::u16string label;
    std::function<void()> check;
  };
  // The counters run on through the cases: the first exit makes one close request, and 77, which
  // matches no action and falls back to exit, makes the second.
  const Case cases[] = {
      {0, u"Exit", [&] { EXPECT_EQ(host_.closeRequests, 1); }},
      {1, u"Minimize", [&] { EXPECT_EQ(host_.minimizeRequests, 1); }},
      {2, u"Blank", [&] { EXPECT_EQ(display_.power, 4); }},
      {3, u"Library", [&] { EXPECT_EQ(host_.pages.back(), PlayerPage::kMediaBrowser); }},
      {77, u"Exit", [&] { EXPECT_EQ(host_.closeRequests, 2); }},  // a damaged setting
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    app_->GetSettings().leftSoftkeyAction = c.action;
    // Labels are worked out from the setting at the time of the call, so a changed action shows
    // without rebuilding anything.
    const SoftKeyLabels labels = screen_->Labels();
    EXPECT_EQ(labels.left, c.label);
    EXPECT_EQ(labels.right, u"Options");
    EXPECT_EQ(labels.title, u"Quorvane");
    EXPECT_FALSE(labels.okButton);
    screen_->OnSoftKey(SoftKey::kLeft);
    c.check();
  }
}

// ---- Commands ----

TEST_F(PlayerScreenTest, CommandsDoWhatTheyName) {
  AddSongs(3);
  struct Case {
    int command;
    std::function<void()> check;
  };
  // The cases share one screen and depend on their order: volume 50, 55, 50; song 0, 1, 0; display
  // dark, lit, dark. For the two numbers that are no commands, the check is that the earlier close
  // count and volume still stand.
  const Case cases[] = {
      {kCmdVolumeUp, [&] { EXPECT_EQ(app_->GetSettings().volumePercent, 55); }},
      {kCmdVolumeDown, [&] { EXPECT_EQ(app_->GetSettings().volumePercent, 50); }},
      {kCmdSettingsMenu, [&] { EXPECT_EQ(host_.popupMenu, &screen_->SettingsMenu()); }},
      {kCmdMediaBrowser, [&] { EXPECT_EQ(host_.pages.back(), PlayerPage::kMediaBrowser); }},
      {kCmdNext, [&] { EXPECT_EQ(app_->GetPlaylist().currentIndex, 1); }},
      {kCmdPrevious, [&] { EXPECT_EQ(app_->GetPlaylist().currentIndex, 0); }},
      {kCmdExit, [&] { EXPECT_EQ(host_.closeRequests, 1); }},
      {kCmdBlankScreen, [&] { EXPECT_EQ(display_.power, 4); }},
      {kCmdToggleDisplay, [&] { EXPECT_EQ(display_.power, 1); }},
      {kCmdToggleDisplay, [&] { EXPECT_EQ(display_.power, 4); }},
      {kCmdShuffle, [&] { EXPECT_TRUE(state_.ElementFlag(kFlagShuffle)); }},
      {kCmdRepeat, [&] { EXPECT_TRUE(state_.ElementFlag(kFlagRepeat)); }},
      {kCmdSleepMode, [&] { EXPECT_EQ(host_.pages.back(), PlayerPage::kSleepTimer); }},
      {kCmdEqualizer, [&] { EXPECT_EQ(host_.currentScreen, kScreenEqualizer); }},
      {kCmdMinimize, [&] { EXPECT_EQ(host_.minimizeRequests, 1); }},
      {kCmdBringToFront, [&] { EXPECT_EQ(host_.frontRequests, 1); }},
      {17, [&] { EXPECT_EQ(host_.closeRequests, 1); }},  // not a command
      {-1, [&] { EXPECT_EQ(app_->GetSettings().volumePercent, 50); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    screen_->RunCommand(c.command);
    c.check();
  }
  // Each was toggled once in the loop, so a command that ran twice, or an unknown number that
  // reached shuffle or repeat, would leave a 0 here.
  EXPECT_EQ(app_->GetSettings().shuffle, 1);
  EXPECT_EQ(app_->GetSettings().repeat, 1);
}

TEST_F(PlayerScreenTest, GoToPlayingSongSelectsTheLoadedSong) {
  AddSongs(3);
  // Moves the selection to 2 without loading it. The ASSERT makes sure the two really differ
  // before the command has to bring them together.
  app_->SelectSong(2, false);
  ASSERT_EQ(app_->Playback().loadedIndex, 0);
  screen_->RunCommand(kCmdGoToPlaying);
  EXPECT_EQ(app_->GetPlaylist().currentIndex, 0);

  // With previous/next changing the song the selection is the song: nothing to do.
  app_->GetSettings().prevNextChangeSong = 1;
  app_->SelectSong(2, false);
  screen_->RunCommand(kCmdGoToPlaying);
  EXPECT_EQ(app_->GetPlaylist().currentIndex, 2);
}

TEST_F(PlayerScreenTest, PlayPausePausesTheCurrentSongAndPlaysAnother) {
  AddSongs(2, 100);
  // One command, three results: it starts the song when stopped, pauses it when it is the one
  // playing, and starts a different song when the selection has moved away from the paused one.
  screen_->RunCommand(kCmdPlayPause);
  PumpUntil(PlayerState::Playing);
  screen_->RunCommand(kCmdPlayPause);
  PumpUntil(PlayerState::Paused);
  EXPECT_FALSE(state_.ElementFlag(kFlagPlaying));
  app_->SelectSong(1, false);
  screen_->RunCommand(kCmdPlayPause);
  // The selected song 1 has to start; resuming song 0 would reach Playing as well, so the loaded
  // index is checked too.
  PumpUntil(PlayerState::Playing);
  EXPECT_EQ(app_->Playback().loadedIndex, 1);
}

// ---- Time display and clock ----

TEST_F(PlayerScreenTest, TimeTextsUseMinutesOrHours) {
  struct Case {
    int position;
    int duration;
    std::u16string elapsed;
    std::u16string remaining;
    double slider;
  };
  // Each text picks its own form, with hours from 3600 s on. At 3599 of 7199 the elapsed time is
  // still 59:59, while the remaining 3600 s read 01:00:00. With a length of 0 the slider stays at
  // 0 instead of dividing.
  const Case cases[] = {
      {3599, 7199, u"59:59", u"01:00:00", 3599.0 / 7199},
      {3600, 3601, u"01:00:00", u"00:01", 3600.0 / 3601},
      {61, 30, u"01:01", u"00:00", 61.0 / 30},  // remaining never below zero
      {5, 0, u"00:05", u"00:00", 0.0},
      {0, 100, u"00:00", u"01:40", 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    app_->Playback().playPositionSec = c.position;
    app_->Playback().loadedDurationSec = c.duration;
    screen_->UpdateTimeDisplay(false);
    EXPECT_EQ(state_.GetTextSlot(3), c.elapsed);
    EXPECT_EQ(state_.GetTextSlot(4), c.remaining);
    // Past the end of the song the quotient exceeds 1, as in 61 / 30, and the slider is held at
    // 1.0.
    EXPECT_DOUBLE_EQ(state_.SliderValue(kSliderPosition), std::min(c.slider, 1.0));
  }
}

TEST_F(PlayerScreenTest, PublishingWritesTheTimesWhenAllowed) {
  uint32_t value = 0;
  app_->Playback().playPositionSec = 42;
  app_->Playback().loadedDurationSec = 300;
  // Neither the argument nor the setting is enough alone: first false is passed, then true with
  // publishing off. Both come before the real write because a number once written would stay and
  // spoil the check for absence.
  screen_->UpdateTimeDisplay(false);
  EXPECT_FALSE(Published(u"TimeElapsed", value));

  app_->GetSettings().publishSongInfo = 0;
  screen_->UpdateTimeDisplay(true);
  EXPECT_FALSE(Published(u"TimeElapsed", value));

  app_->GetSettings().publishSongInfo = 1;
  screen_->UpdateTimeDisplay(true);
  ASSERT_TRUE(Published(u"TimeElapsed", value));
  EXPECT_EQ(value, 42u);
  ASSERT_TRUE(Published(u"TimeTotal", value));
  EXPECT_EQ(value, 300u);
}

TEST_F(PlayerScreenTest, ClockShowsHoursAndMinutes) {
  PlayerScreen::TimeOfDay now{7, 5};
  // The lambda holds now by reference, so the assignment below moves the clock without setting a
  // new source.
  screen_->SetClockSource([&] { return now; });
  screen_->UpdateClock();
  EXPECT_EQ(state_.GetTextSlot(5), u"07:05");
  now = {23, 59};
  // The timer tick takes the same path as UpdateClock: it asks the source again and rewrites slot
  // 5.
  screen_->OnTimer(kTimerClock);
  EXPECT_EQ(state_.GetTextSlot(5), u"23:59");
}

// ---- Redraws ----

TEST_F(PlayerScreenTest, RedrawRequestsWaitWhileAPopupIsOpen) {
  OpenMainMenu();
  const size_t presents = host_.presents.size();
  // While the popup is open the request is only remembered as a pending bit; drawing now would
  // paint the player over the menu.
  screen_->RequestRedraw(kRedrawTitles);
  EXPECT_EQ(host_.presents.size(), presents);
  EXPECT_EQ(screen_->PendingRedraw(), kRedrawTitles);

  host_.ClosePopup(false);
  // Closing the popup on the host draws nothing by itself. This request picks up the waiting
  // titles along with the clock, so there is one present and nothing is left pending.
  screen_->RequestRedraw(kRedrawClock);
  ASSERT_EQ(host_.presents.size(), presents + 1);
  EXPECT_EQ(screen_->PendingRedraw(), 0);
  // One rectangle from the title text (slot 0) down to the clock text (slot 5).
  const DirtyRect dirty = *host_.presents.back().dirty;
  EXPECT_EQ(dirty.top, kTextTop);
  EXPECT_EQ(dirty.bottom, kTextTop + 6 * kTextStep);
  EXPECT_EQ(host_.presents.back().target, kScreenPlayer);
}

TEST_F(PlayerScreenTest, RedrawRequestsWaitForThePlayerScreen) {
  host_.currentScreen = kScreenEqualizer;
  // The player is not on show, so the request waits just as it does behind a popup and nothing is
  // presented.
  screen_->RequestRedraw(kRedrawVolume);
  EXPECT_TRUE(host_.presents.empty());
  EXPECT_EQ(screen_->PendingRedraw(), kRedrawVolume);

  host_.currentScreen = kScreenPlayer;
  // Entering draws the whole skin once. That covers the waiting volume redraw, so its bit is
  // cleared instead of causing a second present.
  screen_->Enter();
  ASSERT_EQ(host_.presents.size(), 1u);
  const DirtyRect dirty = *host_.presents.back().dirty;
  EXPECT_EQ(dirty.left, 0);
  EXPECT_EQ(dirty.top, 0);
  EXPECT_EQ(dirty.right, kSkinWidth);
  EXPECT_EQ(dirty.bottom, kSkinHeight);
  EXPECT_EQ(screen_->PendingRedraw(), 0);
}

TEST_F(PlayerScreenTest, MarkedCommandRedrawsItsButtonsOnly) {
  // Draws everything in the old state first; what changes afterwards comes from the marked redraw
  // alone.
  screen_->RedrawFull();
  state_.SetElementFlag(kFlagRepeat, false);
  state_.SetElementFlag(kFlagPlaying, true);
  screen_->RequestRedraw(kRedrawMarked, kCmdPlayPause);
  // The play button and the wheel, whose centre is play/pause too; nothing else.
  const DirtyRect dirty = *host_.presents.back().dirty;
  // The rectangle joins both elements: the top edge comes from the button row, the other three
  // from the wheel.
  EXPECT_EQ(dirty.left, kWheelX - kWheelRadius);
  EXPECT_EQ(dirty.top, kButtonTop);
  EXPECT_EQ(dirty.right, kWheelX + kWheelRadius);
  EXPECT_EQ(dirty.bottom, kWheelY + kWheelRadius);
  const QRgb pixel = host_.surface.pixel(ButtonCentreX(kPlayButton), kButtonCentreY);
  // Strong blue with hardly any red is the play button with its flag on. The wide limits leave
  // room for the rounding of a 16-bit surface.
  EXPECT_GT(qBlue(pixel), 200);
  EXPECT_LT(qRed(pixel), 20);
}

// ---- Timers ----

TEST_F(PlayerScreenTest, AlbumArtTimerComposesOnceAndStops) {
  // Has to be set before the songs are added, because that is when the album art timer is started.
  app_->GetSettings().showAlbumArt = 1;
  AddSongs(2);
  ASSERT_EQ(host_.timers.count(kTimerAlbumArt), 1u);
  // Drops anything composed while the songs were added, so that the two entries checked below come
  // from the tick.
  composed_.clear();
  screen_->OnTimer(kTimerAlbumArt);
  EXPECT_EQ(host_.timers.count(kTimerAlbumArt), 0u);
  const std::u16string cover = app_->GetPlaylist().albumArtPath;
  // Two empty paths would compare equal, so the cover has to be known to exist before the
  // comparisons mean anything.
  ASSERT_FALSE(cover.empty());
  ASSERT_EQ(composed_.size(), 2u);
  EXPECT_EQ(composed_[0].path, cover);
  EXPECT_FALSE(composed_[0].toTarget);  // into the background first
  EXPECT_EQ(composed_[1].path, cover);
  EXPECT_TRUE(composed_[1].toTarget);  // then onto the frame
}

TEST_F(PlayerScreenTest, PositionTimerReadsTheEngine) {
  AddSongs(1, 100);
  screen_->RunCommand(kCmdPlayPause);
  PumpUntil(PlayerState::Playing);
  // The seek goes to the engine directly, behind the screen's back, so the display can learn of it
  // only through the tick: 12000 ms become 12 s, leaving 88 s, shown as 01:28.
  ASSERT_TRUE(app_->Engine().SeekTo(12000));
  screen_->OnTimer(kTimerPosition);
  EXPECT_EQ(app_->Playback().playPositionSec, 12);
  EXPECT_EQ(state_.GetTextSlot(3), u"00:12");
  EXPECT_EQ(state_.GetTextSlot(4), u"01:28");
}

TEST_F(PlayerScreenTest, SmallTimersReachTheirOwners) {
  int sleepTicks = 0;
  screen_->SetSleepTick([&] { ++sleepTicks; });
  screen_->OnTimer(kTimerSleep);
  EXPECT_EQ(sleepTicks, 1);

  screen_->OnTimer(kTimerIdleReset);
  EXPECT_EQ(host_.idleResets, 1);

  app_->GetSettings().lockKeysInStandby = 1;
  // Going dark through the app locks the keys because lockKeysInStandby is on; the ASSERT confirms
  // that there is a lock to release.
  app_->SetDisplayPower(4);
  ASSERT_TRUE(app_->KeysLocked());
  screen_->OnTimer(kTimerKeyLock);
  EXPECT_TRUE(app_->KeysLocked());  // the display is still dark
  // Lights the display without telling the app, so the key lock timer has to notice it by checking
  // the power itself. That tick unlocks the keys and stops the timer, while the one before, still
  // in the dark, kept the lock.
  display_.power = 1;
  screen_->OnTimer(kTimerKeyLock);
  EXPECT_FALSE(app_->KeysLocked());
  EXPECT_EQ(host_.timers.count(kTimerKeyLock), 0u);
}

}  // namespace
}  // namespace qv::test
