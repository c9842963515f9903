/*
 * Drives the player screen: menu choices, soft keys, commands and timer ticks become playback
 * actions, changed settings or other pages. What the screen shows is first written to the skin
 * state as text slots, slider values and flags, and then requested through RequestRedraw. That
 * method gathers redraw flags and command marks while a popup or another screen is in front, and
 * Draw later paints the gathered parts in one pass. The menus have to be filled by BuildMenus
 * before they are opened or marked, because the check marks are set on fixed rows.
 */
#include "screens/PlayerScreen.h"
#include "screens/PlayerScreenElements.h"

#include <QPainter>
#include <QTime>

#include <algorithm>
#include <cstdio>

#include "app/Application.h"
#include "audio/PlayerEngine.h"
#include "resources/BuiltInStrings.h"
#include "skin/AlbumArtComposer.h"
#include "skin/SkinDrawing.h"
#include "skin/SkinFile.h"
#include "skin/StringTable.h"

namespace qv {

using namespace player_screen;

namespace {

constexpr int kDisplayOn = 1;
constexpr int kDisplayOff = 4;

// Text slots the screen writes.
constexpr int kTextSlotElapsed = 3;
constexpr int kTextSlotRemaining = 4;
constexpr int kTextSlotClock = 5;

constexpr int kSecondsPerMinute = 60;
constexpr int kSecondsPerHour = 3600;

// Left soft-key actions and their labels.
enum LeftSoftkeyAction { kLeftExit = 0, kLeftMinimize = 1, kLeftBlank = 2, kLeftLibrary = 3 };
// String number 8 serves twice, as the soft key's label and as the text of the main menu's last
// row.
constexpr int kStrExit = 8;
constexpr int kStrMinimize = 30;
constexpr int kStrBlank = 31;
constexpr int kStrLibrary = 32;
constexpr std::u16string_view kWindowTitle = u"Quorvane";

// One menu row as it is built: string number in the text table (or a fixed text), icon number
// in the skin's icon table, and the row's flags.
struct MenuRow {
  int textId;
  std::u16string_view fixedText;
  int icon;
  bool separatorAfter;
  // In the tables below only the Settings row sets this, the one that leads to another menu.
  bool leadsOn;
};

// Makes FillMenu take fixedText, so such a row keeps its words when the language changes.
constexpr int kNoTextId = -1;

// Main menu: "Media browser", "Shuffle", "Repeat", "Sleep mode", "Settings", "About...",
// "Blank screen", "Exit".
constexpr std::array<MenuRow, kMainMenuRows> kMainMenu = {{
    {1, {}, 3, false, false},
    {2, {}, 5, false, false},
    {3, {}, 6, true, false},
    {4, {}, 7, true, false},
    {5, {}, 8, false, true},
    {6, {}, 9, true, false},
    {7, {}, 10, false, false},
    {kStrExit, {}, 11, false, false},
}};

// Settings menu: "General settings", "File associations", "Lists and browsers", "Equalizer",
// "Skin selector", "Language selector", the key and sensor pages (fixed English names), "Back
// to previous menu".
constexpr std::array<MenuRow, kSettingsMenuRows> kSettingsMenu = {{
    {9, {}, 39, false, false},
    {10, {}, 40, false, false},
    {11, {}, 41, false, false},
    {12, {}, 4, false, false},
    {13, {}, 38, false, false},
    {99, {}, 54, false, false},
    {kNoTextId, u"Key assignments", 19, false, false},
    {kNoTextId, u"G-Sensor settings", 19, true, false},
    {14, {}, 19, false, false},
}};

// Positions in kMainMenu. ChooseMainMenuRow and the check marks find their rows by these values,
// so a row added or moved in the table has to be added or moved here too.
enum MainMenuRow {
  kRowMediaBrowser = 0,
  kRowShuffle = 1,
  kRowRepeat = 2,
  kRowSleepMode = 3,
  kRowSettings = 4,
  kRowAbout = 5,
  kRowBlankScreen = 6,
  kRowExit = 7,
};

// Positions in kSettingsMenu, to be kept in the same order as that table, or a tapped row would
// open its neighbour's page.
enum SettingsMenuRow {
  kRowGeneralSettings = 0,
  kRowFileAssociations = 1,
  kRowListsAndBrowsers = 2,
  kRowEqualizer = 3,
  kRowSkinSelector = 4,
  kRowLanguageSelector = 5,
  kRowKeyAssignments = 6,
  kRowGSensorSettings = 7,
  kRowBackToMainMenu = 8,
};

// Widens each byte to one unit without decoding, which is enough for the digits and colons
// formatted here. The step through unsigned char keeps a byte above 127 from being sign-extended
// into a different character.
std::u16string ToU16(const char* text) {
  std::u16string result;
  for (const char* c = text; *c != '\0'; ++c) {
    result.push_back(static_cast<char16_t>(static_cast<unsigned char>(*c)));
  }
  return result;
}

// "mm:ss" below an hour, "hh:mm:ss" from an hour on.
std::u16string FormatTime(int seconds) {
  // A negative time is shown as 00:00.
  seconds = std::max(seconds, 0);
  char text[32];
  if (seconds < kSecondsPerHour) {
    std::snprintf(text, sizeof text, "%02i:%02i", seconds / kSecondsPerMinute,
                  seconds % kSecondsPerMinute);
  } else {
    // For 3725 seconds this gives 01:02:05: 3725 / 3600 is 1, the remaining 125 seconds hold 2
    // minutes, and 3725 % 60 is 5. The branch above ends at 3599, shown as 59:59.
    std::snprintf(text, sizeof text, "%02i:%02i:%02i", seconds / kSecondsPerHour,
                  seconds % kSecondsPerHour / kSecondsPerMinute, seconds % kSecondsPerMinute);
  }
  return ToU16(text);
}

// The clock a new screen starts with, and the fallback of UpdateClock when an empty clock source
// was set.
PlayerScreen::TimeOfDay LocalTimeOfDay() {
  const QTime now = QTime::currentTime();
  return {now.hour(), now.minute()};
}

// Writes the table's rows into the menu, reusing the existing rows when their number fits. With
// keepChecks each row keeps its check mark while text, icon and flags are written anew.
void FillMenu(ItemList& menu, const auto& rows, bool keepChecks) {
  if (menu.Count() != static_cast<int>(rows.size())) {
    menu.Resize(static_cast<int>(rows.size()));
    // The old checks belonged to a list of another length, so they cannot be matched to the new
    // rows.
    keepChecks = false;
  }
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    const MenuRow& row = rows[static_cast<size_t>(i)];
    const std::u16string_view text =
        row.textId == kNoTextId ? row.fixedText : GetUiString(row.textId);
    // Has to be read before SetListItem writes the row.
    const bool checked = keepChecks && menu.rows[static_cast<size_t>(i)].checked;
    SetListItem(menu, i, text, row.icon, checked, row.separatorAfter, row.leadsOn);
  }
}

}  // namespace

// The screen starts with the normal album art composer and the system's time. SetAlbumArtComposer
// and SetClockSource can replace either one afterwards.
PlayerScreen::PlayerScreen(Application& app, SkinData& skin, Skin& state, SkinDrawing& drawing,
                           const KeyMap& keys, ScreenHost& host)
    : app_(app),
      skin_(skin),
      state_(state),
      drawing_(drawing),
      keys_(keys),
      host_(host),
      composeAlbumArt_([](SkinData& s, const std::u16string& path, DirtyRect* dirty,
                          QPainter* target) { ComposeAlbumArt(s, path, dirty, target); }),
      clock_(LocalTimeOfDay) {}

PlayerScreen::~PlayerScreen() = default;

// --- Menus -------------------------------------------------------------------------------

void PlayerScreen::BuildMenus() {
  // Starts with all checks off; shuffle and repeat then get theirs from the settings, while sleep
  // mode stays unchecked until ShowSleepTimerActive reports it.
  FillMenus(false);
}

void PlayerScreen::RelabelMenus() {
  // The checks are kept for the sake of the sleep mode row, whose mark FillMenus cannot work out
  // from the settings as it does for shuffle and repeat.
  FillMenus(true);
}

void PlayerScreen::FillMenus(bool keepChecks) {
  FillMenu(mainMenu_, kMainMenu, keepChecks);
  FillMenu(settingsMenu_, kSettingsMenu, keepChecks);
  ShowPlayModeMarks();
}

// Copies the two settings to their rows. The rows are addressed directly, so the main menu must
// already have been filled.
void PlayerScreen::ShowPlayModeMarks() {
  const Settings& settings = app_.GetSettings();
  mainMenu_.rows[kRowShuffle].checked = settings.shuffle != 0;
  mainMenu_.rows[kRowRepeat].checked = settings.repeat != 0;
}

ItemList& PlayerScreen::MainMenu() {
  return mainMenu_;
}

ItemList& PlayerScreen::SettingsMenu() {
  return settingsMenu_;
}

void PlayerScreen::OpenMenu(ItemList& menu, bool switching) {
  // Shuffle and repeat may have changed elsewhere too (a button, a key, the media controls).
  ShowPlayModeMarks();
  // OnEvent reads the chosen row from this list, so it has to change together with the popup.
  shownMenu_ = &menu;
  // When switching, the popup is already open and gets another list; otherwise a new popup is
  // opened.
  if (switching) {
    host_.SwitchPopup(menu);
  } else {
    host_.OpenPopup(menu);
  }
}

void PlayerScreen::OnEvent(int event) {
  // A tapped row and the "OK" soft key (or Enter) on the highlighted row choose alike.
  if ((event != kEventPopupChoice && event != kEventPopupSoftKey) || shownMenu_ == nullptr) {
    return;
  }
  // Only the menu on show answers: the other one may still hold the row that led here.
  ItemList& menu = *shownMenu_;
  const int row = menu.selected;
  // The event brings no row number, so the list's own selection decides. A negative selection or
  // one past the last row chooses nothing.
  if (row < 0 || row >= menu.Count()) {
    return;
  }
  if (&menu == &mainMenu_) {
    ChooseMainMenuRow(row);
  } else {
    ChooseSettingsMenuRow(row);
  }
}

void PlayerScreen::ChooseMainMenuRow(int row) {
  Settings& settings = app_.GetSettings();
  switch (row) {
    case kRowMediaBrowser:
      host_.ClosePopup(true);
      host_.OpenPage(PlayerPage::kMediaBrowser);
      break;
    case kRowShuffle:
      settings.shuffle = settings.shuffle ? 0 : 1;
      ShowPlayModeMarks();
      // The skin flag is set while the popup still covers the screen, so the player already has
      // the new state when the popup goes.
      state_.SetElementFlag(kFlagShuffle, settings.shuffle != 0);
      host_.ClosePopup(true);
      // Runs for both directions of the switch, on and off, as in ToggleShuffle.
      app_.GetPlaylist().RebuildShuffle();
      break;
    case kRowRepeat:
      settings.repeat = settings.repeat ? 0 : 1;
      ShowPlayModeMarks();
      state_.SetElementFlag(kFlagRepeat, settings.repeat != 0);
      // Repeat has a say in which song comes after the present one, so the following song is
      // queued again once the setting has changed.
      app_.QueueFollowingSong();
      host_.ClosePopup(true);
      break;
    case kRowSleepMode:
      host_.ClosePopup(true);
      host_.OpenPage(PlayerPage::kSleepTimer);
      break;
    case kRowSettings:
      // The popup stays open and changes to the settings list, so this row does not call
      // ClosePopup as the page rows do.
      OpenMenu(settingsMenu_, true);
      break;
    case kRowAbout:
      host_.ClosePopup(false);
      host_.ShowScreen(kScreenAbout);
      break;
    case kRowBlankScreen:
      host_.ClosePopup(true);
      app_.SetDisplayPower(kDisplayOff);
      break;
    case kRowExit:
      host_.CloseMainWindow();
      break;
    default:
      break;
  }
}

void PlayerScreen::ChooseSettingsMenuRow(int row) {
  // Handled ahead of ClosePopup, because going back swaps the list inside the open popup, while
  // the other rows leave the menu altogether.
  if (row == kRowBackToMainMenu) {
    OpenMenu(mainMenu_, true);
    return;
  }
  host_.ClosePopup(false);
  switch (row) {
    case kRowGeneralSettings:
      host_.OpenPage(PlayerPage::kGeneralSettings);
      break;
    case kRowFileAssociations:
      host_.OpenPage(PlayerPage::kFileAssociations);
      break;
    case kRowListsAndBrowsers:
      host_.OpenPage(PlayerPage::kListsAndBrowsers);
      break;
    case kRowEqualizer:
      host_.ShowScreen(kScreenEqualizer);
      break;
    case kRowSkinSelector:
      host_.OpenPage(PlayerPage::kSkinSelector);
      break;
    case kRowLanguageSelector:
      host_.OpenPage(PlayerPage::kLanguageSelector);
      break;
    case kRowKeyAssignments:
      host_.OpenPage(PlayerPage::kKeyAssignments);
      break;
    case kRowGSensorSettings:
      host_.OpenPage(PlayerPage::kGSensorSettings);
      break;
    default:
      break;
  }
}

// --- Framework -----------------------------------------------------------------------------

void PlayerScreen::Enter() {
  // The host has to report the player as the current screen by now, or the request is merely kept.
  // Once it is drawn, the full redraw also covers the parts that were requested while another
  // screen was in front.
  RedrawFull();
}

void PlayerScreen::RedrawFull() {
  RequestRedraw(kRedrawAll);
}

SoftKeyLabels PlayerScreen::Labels() const {
  // The cases here and those in OnSoftKey have to stay paired, or the key would do something other
  // than its label says.
  int left = kStrExit;
  switch (app_.GetSettings().leftSoftkeyAction) {
    case kLeftMinimize:
      left = kStrMinimize;
      break;
    case kLeftBlank:
      left = kStrBlank;
      break;
    case kLeftLibrary:
      left = kStrLibrary;
      break;
    default:
      break;  // exit, and what a damaged settings file holds
  }
  SoftKeyLabels labels;
  labels.left = std::u16string(GetUiString(left));
  labels.right = std::u16string(GetUiString(kStrOptions));
  labels.title = std::u16string(kWindowTitle);
  labels.okButton = false;
  return labels;
}

void PlayerScreen::OnSoftKey(SoftKey key) {
  // The right key has a fixed action; only the left one follows the leftSoftkeyAction setting.
  if (key == SoftKey::kRight) {
    OpenMenu(mainMenu_, false);
    return;
  }
  switch (app_.GetSettings().leftSoftkeyAction) {
    case kLeftMinimize:
      host_.MinimizeMainWindow();
      break;
    case kLeftBlank:
      app_.SetDisplayPower(kDisplayOff);
      break;
    case kLeftLibrary:
      host_.OpenPage(PlayerPage::kMediaBrowser);
      break;
    default:
      host_.CloseMainWindow();  // the label says "Exit" for every other value
      break;
  }
}

void PlayerScreen::OnTimer(int id) {
  switch (id) {
    case kTimerPosition:
      // The position goes into the shared playback link first, because UpdateTimeDisplay takes its
      // numbers from there and not from the engine.
      app_.Playback().playPositionSec = app_.Engine().GetPosition() / kMsPerSecond;
      UpdateTimeDisplay(true);
      break;
    case kTimerSleep:
      // Empty until SetSleepTick has supplied a function; calling an empty std::function would
      // throw.
      if (sleepTick_) {
        sleepTick_();
      }
      break;
    case kTimerIdleReset:
      host_.ResetIdleTimer();
      break;
    case kTimerClock:
      UpdateClock();
      break;
    case kTimerAlbumArt:
      // Stopping the timer makes this a single shot: the art is composed once for each start of
      // the timer.
      host_.StopTimer(kTimerAlbumArt);
      RedrawAlbumArt();
      break;
    case kTimerHold:
      // Each tick repeats the held command's action. The first one also lets ChooseRepeatPeriod
      // set the pace of the ticks after it and sets holdFired_, by which RunCommand knows that
      // this press has already had its effect.
      RunHoldAction(heldCommand_);
      if (!holdFired_) {
        ChooseRepeatPeriod(heldCommand_);
        holdFired_ = true;
      }
      break;
    case kTimerKeyLock:
      app_.OnKeyLockTimer();
      break;
    default:
      break;
  }
}

void PlayerScreen::SetAlbumArtComposer(AlbumArtComposer composer) {
  // An empty composer is allowed: RedrawAlbumArt and Draw then leave the composing out.
  composeAlbumArt_ = std::move(composer);
}

void PlayerScreen::SetClockSource(ClockSource clock) {
  clock_ = std::move(clock);
}

void PlayerScreen::SetSleepTick(std::function<void()> tick) {
  sleepTick_ = std::move(tick);
}

// --- Commands ------------------------------------------------------------------------------

void PlayerScreen::RunCommand(int command) {
  if (holdFired_) {
    return;  // the hold already acted for this press
  }
  switch (command) {
    case kCmdVolumeUp:
      app_.ChangeVolume(kVolumeStep, true);
      break;
    case kCmdVolumeDown:
      app_.ChangeVolume(-kVolumeStep, true);
      break;
    case kCmdSettingsMenu:
      // Opened by a command, with no main menu before it, so this is a new popup and not a switch.
      OpenMenu(settingsMenu_, false);
      break;
    case kCmdMediaBrowser:
      host_.OpenPage(PlayerPage::kMediaBrowser);
      break;
    case kCmdPrevious:
      Step(-1);
      break;
    case kCmdNext:
      Step(1);
      break;
    case kCmdPlayPause:
      PlayPause();
      break;
    case kCmdExit:
      host_.CloseMainWindow();
      break;
    case kCmdBlankScreen:
      app_.SetDisplayPower(kDisplayOff);
      break;
    case kCmdShuffle:
      ToggleShuffle();
      break;
    case kCmdRepeat:
      ToggleRepeat();
      break;
    case kCmdGoToPlaying:
      // With prevNextChangeSong on, Step loads what it selects, so there is no separate selection
      // to bring back. A negative loadedIndex means that no song is loaded. The false passed to
      // SelectSong makes the index a position in the list, where Step passes true with an offset.
      if (!app_.GetSettings().prevNextChangeSong && app_.Playback().loadedIndex >= 0) {
        app_.SelectSong(app_.Playback().loadedIndex, false);
      }
      break;
    case kCmdSleepMode:
      host_.OpenPage(PlayerPage::kSleepTimer);
      break;
    case kCmdEqualizer:
      host_.ShowScreen(kScreenEqualizer);
      break;
    case kCmdMinimize:
      host_.MinimizeMainWindow();
      break;
    case kCmdBringToFront:
      host_.BringMainWindowToFront();
      break;
    case kCmdToggleDisplay:
      ToggleDisplay();
      break;
    default:
      break;  // not a player command
  }
}

void PlayerScreen::PlayPause() {
  // Pausing needs both a playing engine and a selection that is still on the loaded song. If entry
  // 4 plays and the user has stepped to entry 6, the command goes to PlayCurrent for entry 6
  // instead of pausing entry 4.
  const bool playing = app_.Engine().GetState() == PlayerState::Playing;
  if (playing && app_.Playback().loadedIndex == app_.GetPlaylist().currentIndex) {
    app_.PausePlayback();
  } else {
    app_.PlayCurrent();
  }
}

void PlayerScreen::ToggleShuffle() {
  Settings& settings = app_.GetSettings();
  // Any value other than 0 counts as on and is turned to 0.
  settings.shuffle = settings.shuffle ? 0 : 1;
  ShowPlayModeMarks();
  state_.SetElementFlag(kFlagShuffle, settings.shuffle != 0);
  app_.GetPlaylist().RebuildShuffle();
  RequestRedraw(kRedrawAll);
}

void PlayerScreen::ToggleRepeat() {
  Settings& settings = app_.GetSettings();
  settings.repeat = settings.repeat ? 0 : 1;
  ShowPlayModeMarks();
  state_.SetElementFlag(kFlagRepeat, settings.repeat != 0);
  app_.QueueFollowingSong();
  // Only the elements that carry the repeat command need drawing. RequestRedraw marks the command,
  // and DrawMarked then looks for the buttons and wheels that have it.
  RequestRedraw(kRedrawMarked, kCmdRepeat);
}

void PlayerScreen::ShowSleepTimerActive(bool active) {
  // The menu's check, the skin's flag and the picture are changed together here, so that they
  // agree on whether the sleep timer runs.
  mainMenu_.rows[kRowSleepMode].checked = active;
  state_.SetElementFlag(kFlagSleepTimer, active);
  RequestRedraw(kRedrawAll);
}

void PlayerScreen::ToggleDisplay() {
  app_.SetDisplayPower(app_.IsDisplayOn() ? kDisplayOff : kDisplayOn);
}

void PlayerScreen::Step(int delta) {
  // Moves the selection by delta. Whether the song is loaded as well depends on
  // prevNextChangeSong; without it the selection alone moves, and PlayPause can start it later. An
  // empty playlist has nothing to load.
  app_.SelectSong(delta, true);
  if (app_.GetSettings().prevNextChangeSong && app_.GetPlaylist().Count() > 0) {
    app_.LoadSelectedSong();
  }
}

// --- Time, clock and album art -------------------------------------------------------------

void PlayerScreen::UpdateTimeDisplay(bool publish) {
  const PlaybackLink& link = app_.Playback();
  // A duration of 0 or less, when no length is known, puts the slider at its start and avoids a
  // division by zero. At 90 of 240 seconds the fraction is 0.375, with 01:30 elapsed and 02:30
  // remaining.
  const double fraction = link.loadedDurationSec >= 1
                              ? static_cast<double>(link.playPositionSec) / link.loadedDurationSec
                              : 0.0;
  state_.SetSliderValue(kSliderPosition, fraction);
  state_.SetTextSlot(kTextSlotElapsed, FormatTime(link.playPositionSec));
  // The position can run past the stated duration; the remaining time then stays at 00:00.
  state_.SetTextSlot(kTextSlotRemaining,
                     FormatTime(std::max(link.loadedDurationSec - link.playPositionSec, 0)));
  // Callers that pass false refresh the display without announcing the times, and the user's
  // setting can turn the announcement off as well.
  if (publish && app_.GetSettings().publishSongInfo) {
    app_.Status().PublishTimes(link.playPositionSec, link.loadedDurationSec);
  }
  RequestRedraw(kRedrawPosition);
}

void PlayerScreen::UpdateClock() {
  const TimeOfDay now = clock_ ? clock_() : LocalTimeOfDay();
  char text[16];
  // Both parts are padded to two digits, so five past seven reads 07:05.
  std::snprintf(text, sizeof text, "%02i:%02i", now.hour, now.minute);
  state_.SetTextSlot(kTextSlotClock, ToU16(text));
  RequestRedraw(kRedrawClock);
}

void PlayerScreen::RedrawAlbumArt() {
  // This call has no painter, so it cannot reach the window itself. The picture gets there through
  // the request below, when Draw either repaints everything or calls the composer again with a
  // painter and a dirty rectangle.
  if (composeAlbumArt_) {
    composeAlbumArt_(skin_, app_.GetPlaylist().albumArtPath, nullptr, nullptr);
  }
  RequestRedraw(kRedrawAlbumArt);
}

// --- Redraw --------------------------------------------------------------------------------

void PlayerScreen::RequestRedraw(int flags, int command) {
  // Flags of 0 ask for everything. The request is added to those still waiting before any check
  // below can return, so a redraw that cannot happen now is made up for by the next one that can.
  redrawFlags_ |= flags == 0 ? kRedrawAll : flags;
  // Marks tell DrawMarked which commands' elements to draw. A command outside the table sets no
  // mark, and the array is not touched.
  if ((flags & kRedrawMarked) != 0 && command >= 0 && command < Skin::kFlagCount) {
    commandMarks_[static_cast<size_t>(command)] = 1;
  }
  if (host_.IsPopupOpen() || host_.CurrentScreen() != kScreenPlayer) {
    return;  // kept until the player screen shows again
  }
  QPainter* painter = host_.GetDrawingContext(kScreenPlayer);
  // Without a painter the flags and marks stay as they are and wait for the next request.
  if (painter == nullptr) {
    return;
  }
  DirtyRect dirty;
  // The flags are taken and reset before drawing, but the marks may be cleared only after it,
  // because Draw reads them through IsMarked.
  const int pending = redrawFlags_;
  redrawFlags_ = 0;
  Draw(*painter, dirty, pending);
  commandMarks_.fill(0);
  if (dirty.IsEmpty()) {
    // A pass that drew nothing presents the rectangle 0, 0, 0, 0. Present is still called, so the
    // painter obtained above goes back to the host.
    dirty = DirtyRect{0, 0, 0, 0};
  }
  host_.Present(painter, kScreenPlayer, &dirty);
}

void PlayerScreen::Draw(QPainter& painter, DirtyRect& dirty, int flags) {
  // The whole mask is compared, so a request for some of its bits is not taken for a full redraw.
  // DrawAll covers the single parts, which is why the rest is skipped.
  if ((flags & kRedrawAll) == kRedrawAll) {
    drawing_.DrawAll(dirty, painter);
    return;
  }
  if ((flags & kRedrawWheel) != 0) {
    DrawPressedWheel(painter, dirty);
  }
  if ((flags & kRedrawTitles) != 0) {
    // With no area given, the slot number alone picks the texts to draw.
    drawing_.RedrawTexts(dirty, painter, nullptr, kTextSlotTitle);
    drawing_.RedrawTexts(dirty, painter, nullptr, kTextSlotArtist);
  }
  if ((flags & kRedrawButton) != 0) {
    DrawPressedButton(painter, dirty);
  }
  if ((flags & kRedrawVolume) != 0) {
    DrawSlidersWithIndex(painter, dirty, kSliderVolume);
    drawing_.RedrawTexts(dirty, painter, nullptr, kTextSlotVolume);
  }
  if ((flags & kRedrawPosition) != 0) {
    DrawSlidersWithIndex(painter, dirty, kSliderPosition);
    drawing_.RedrawTexts(dirty, painter, nullptr, kTextSlotElapsed);
    drawing_.RedrawTexts(dirty, painter, nullptr, kTextSlotRemaining);
  }
  if ((flags & kRedrawMarked) != 0) {
    DrawMarked(painter, dirty);
  }
  if ((flags & kRedrawClock) != 0) {
    drawing_.RedrawTexts(dirty, painter, nullptr, kTextSlotClock);
  }
  if ((flags & kRedrawListButtons) != 0) {
    DrawListButtons(painter, dirty);
  }
  if ((flags & kRedrawAlbumArt) != 0 && composeAlbumArt_) {
    composeAlbumArt_(skin_, app_.GetPlaylist().albumArtPath, &dirty, &painter);
  }
}

// The bounds are tested before the element is read, so a negative index (no element pressed) or
// one beyond the skin's elements gives false.
bool PlayerScreen::PressedElementIs(uint16_t kind) const {
  return pressedElement_ >= 0 && pressedElement_ < skin_.ElementCount() &&
         skin_.Element(pressedElement_).kind == kind;
}

// Command numbers come straight from skin elements and may lie outside the table; those count as
// unmarked.
bool PlayerScreen::IsMarked(int command) const {
  return command >= 0 && command < Skin::kFlagCount &&
         commandMarks_[static_cast<size_t>(command)] != 0;
}

// A wheel is drawn as a whole, so a mark on any of its left, right and centre commands is enough.
bool PlayerScreen::WheelHasMarkedPart(int element) const {
  const SkinElement& wheel = skin_.Element(element);
  return IsMarked(ElementValue(wheel, kJogLeftCommand)) ||
         IsMarked(ElementValue(wheel, kJogRightCommand)) ||
         IsMarked(ElementValue(wheel, kJogCentreCommand));
}

void PlayerScreen::DrawPressedWheel(QPainter& painter, DirtyRect& dirty) {
  if (!PressedElementIs(kSkinJogWheel)) {
    return;
  }
  if (WheelHasMarkedPart(pressedElement_)) {
    return;  // the marked pass draws it (marks come only with that pass)
  }
  drawing_.DrawJogWheel(dirty, painter, pressedElement_);
}

void PlayerScreen::DrawPressedButton(QPainter& painter, DirtyRect& dirty) {
  if (!PressedElementIs(kSkinButton)) {
    return;
  }
  // One press can leave both kRedrawButton and a mark for the button's command waiting; without
  // this test the button would be drawn twice in the same pass.
  if (IsMarked(ElementValue(skin_.Element(pressedElement_), kButtonCommand))) {
    return;  // the marked pass draws it
  }
  drawing_.DrawButton(dirty, painter, pressedElement_);
}

// The index is the number a slider element carries, not its place among the elements. Every slider
// with that number is drawn, so a skin may show the same value more than once.
void PlayerScreen::DrawSlidersWithIndex(QPainter& painter, DirtyRect& dirty, int index) {
  for (int i = 0; i < skin_.ElementCount(); ++i) {
    const SkinElement& element = skin_.Element(i);
    if (element.kind != kSkinSlider || ElementValue(element, kSliderIndex) != index) {
      continue;
    }
    drawing_.DrawSlider(dirty, painter, i, false);
    const PixelRect rect = ElementRect(element);
    // Drawing the slider paints over texts that lie on it, so they are drawn again afterwards.
    // Here the area picks the texts, and -1 names no particular slot.
    drawing_.RedrawTexts(dirty, painter, &rect, -1);
  }
}

// Goes through all elements because the same command may sit on several buttons and wheels, and
// each of them has to show the change.
void PlayerScreen::DrawMarked(QPainter& painter, DirtyRect& dirty) {
  for (int i = 0; i < skin_.ElementCount(); ++i) {
    const SkinElement& element = skin_.Element(i);
    if (element.kind == kSkinButton && IsMarked(ElementValue(element, kButtonCommand))) {
      drawing_.DrawButton(dirty, painter, i);
    } else if (element.kind == kSkinJogWheel && WheelHasMarkedPart(i)) {
      drawing_.DrawJogWheel(dirty, painter, i);
    }
  }
}

// Redraws the controls for previous, next and play/pause, wherever the skin has placed them.
void PlayerScreen::DrawListButtons(QPainter& painter, DirtyRect& dirty) {
  const auto isListCommand = [](int command) {
    return command == kCmdPrevious || command == kCmdNext || command == kCmdPlayPause;
  };
  for (int i = 0; i < skin_.ElementCount(); ++i) {
    const SkinElement& element = skin_.Element(i);
    if (element.kind == kSkinButton && isListCommand(ElementValue(element, kButtonCommand))) {
      // A button has one command to compare, while a wheel qualifies through any of its three.
      // Since the three tests are joined into one condition, a wheel holding previous, play/pause
      // and next is still drawn just once.
      drawing_.DrawButton(dirty, painter, i);
    } else if (element.kind == kSkinJogWheel &&
               (isListCommand(ElementValue(element, kJogLeftCommand)) ||
                isListCommand(ElementValue(element, kJogRightCommand)) ||
                isListCommand(ElementValue(element, kJogCentreCommand)))) {
      drawing_.DrawJogWheel(dirty, painter, i);
    }
  }
}

}  // namespace qv
