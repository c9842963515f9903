#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "screens/ItemList.h"
#include "screens/ScreenHost.h"
#include "settings/KeyMap.h"
#include "settings/SleepTimer.h"
#include "skin/Skin.h"

class QPainter;

namespace qv {

class Application;
class SkinData;
class SkinDrawing;
struct DirtyRect;

// Parts of the player screen a redraw request names.
constexpr int kRedrawWheel = 0x001;        // the pressed jog wheel
constexpr int kRedrawTitles = 0x002;       // title and artist texts
constexpr int kRedrawButton = 0x004;       // the pressed button
constexpr int kRedrawVolume = 0x008;       // volume sliders and the volume text
constexpr int kRedrawPosition = 0x010;     // position sliders and the two time texts
constexpr int kRedrawMarked = 0x040;       // buttons and wheels of the marked commands
constexpr int kRedrawClock = 0x080;        // the clock text
constexpr int kRedrawListButtons = 0x100;  // previous, next and play/pause
constexpr int kRedrawAlbumArt = 0x200;     // the album-art areas
constexpr int kRedrawAll = 1023;           // everything; a request of 0 means the same

// Player commands: what buttons, wheel parts, keys and shakes ask for.
enum PlayerCommand : int {
  kCmdVolumeUp = 0,
  kCmdVolumeDown = 1,
  kCmdSettingsMenu = 2,
  kCmdMediaBrowser = 3,
  kCmdPrevious = 4,
  kCmdNext = 5,
  kCmdPlayPause = 6,
  kCmdExit = 7,
  kCmdBlankScreen = 8,
  kCmdShuffle = 9,
  kCmdRepeat = 10,
  kCmdGoToPlaying = 11,
  kCmdSleepMode = 12,
  kCmdEqualizer = 13,
  kCmdMinimize = 14,
  kCmdBringToFront = 15,
  kCmdToggleDisplay = 16,
};
constexpr int kPlayerCommandCount = 17;

// Timers the player screen owns besides those of the application core.
constexpr int kTimerHold = 106;
constexpr uint32_t kHoldFirstPeriodMs = 500;

// Rows of the main menu and the settings menu.
constexpr int kMainMenuRows = 8;
constexpr int kSettingsMenuRows = 9;

// The skin screen: buttons, jog wheel, sliders, the time and clock texts, the hold timer,
// hardware keys and the main and settings menus.
class PlayerScreen : public Screen {
 public:
  // Brings the album-art areas up to date: without a painter the skin's background is composed
  // for the cover path, with one the areas are copied to it and dirty grows.
  using AlbumArtComposer =
      std::function<void(SkinData&, const std::u16string& albumArtPath, DirtyRect*, QPainter*)>;
  // The local time of day, for the clock text.
  struct TimeOfDay {
    int hour = 0;
    int minute = 0;
  };
  using ClockSource = std::function<TimeOfDay()>;

  PlayerScreen(Application& app, SkinData& skin, Skin& state, SkinDrawing& drawing,
               const KeyMap& keys, ScreenHost& host);
  ~PlayerScreen() override;
  PlayerScreen(const PlayerScreen&) = delete;
  PlayerScreen& operator=(const PlayerScreen&) = delete;

  // The 8-row main menu and 9-row settings menu, texts from the table; "Shuffle" and "Repeat"
  // are checked as the settings are, the other rows unchecked.
  void BuildMenus();
  void RelabelMenus();  // after a language change; check marks stay

  // Screen
  void Enter() override;
  void RedrawFull() override;
  SoftKeyLabels Labels() const override;
  void PenDown(int x, int y) override;
  void PenMove(int x, int y) override;
  void PenUp(int x, int y) override;
  void OnTimer(int id) override;
  void OnSoftKey(SoftKey key) override;
  void OnEvent(int event) override;

  void KeyDown(const KeyCombination& chord);
  void KeyUp(const KeyCombination& chord);
  void RunCommand(int command);  // player commands 0..16; others are ignored
  void Step(int delta);          // previous/next, honouring prevNextChangeSong
  void RequestRedraw(int flags, int command = -1);
  void UpdateTimeDisplay(bool publish);
  void UpdateClock();
  void RedrawAlbumArt();
  void StartHold(int command);  // -1 keeps the held command
  // The playPositionSec a gesture (or the media controls) chose becomes the engine's.
  void SeekToPlayPosition();
  // The sleep timer runs or not: the main menu row "Sleep mode" and element flag 12.
  void ShowSleepTimerActive(bool active);
  ItemList& MainMenu();
  ItemList& SettingsMenu();

  // Replaces the album-art composition (tests, or a host that composes differently).
  void SetAlbumArtComposer(AlbumArtComposer composer);
  // Replaces the local clock (tests).
  void SetClockSource(ClockSource clock);
  // The sleep countdown's minute tick (timer 101); its owner is the sleep timer dialog.
  void SetSleepTick(std::function<void()> tick);

  int PendingRedraw() const { return redrawFlags_; }
  bool HoldFired() const { return holdFired_; }

 private:
  enum class PressKind { kNone, kRing, kWheelPart, kButton, kSlider };

  // Commands and menus.
  void PlayPause();
  void ToggleShuffle();
  void ToggleRepeat();
  void ToggleDisplay();
  void OpenMenu(ItemList& menu, bool switching);
  void ChooseMainMenuRow(int row);
  void ChooseSettingsMenuRow(int row);
  void FillMenus(bool keepChecks);
  void ShowPlayModeMarks();  // the "Shuffle" and "Repeat" rows checked as the settings are

  // Drawing.
  void Draw(QPainter& painter, DirtyRect& dirty, int flags);
  void DrawPressedWheel(QPainter& painter, DirtyRect& dirty);
  void DrawPressedButton(QPainter& painter, DirtyRect& dirty);
  void DrawSlidersWithIndex(QPainter& painter, DirtyRect& dirty, int index);
  void DrawMarked(QPainter& painter, DirtyRect& dirty);
  void DrawListButtons(QPainter& painter, DirtyRect& dirty);
  bool IsMarked(int command) const;
  bool WheelHasMarkedPart(int element) const;

  // Pen, wheel and hold.
  void PressRing(int element, int x, int y);
  void PressWheelPart(int element, int part);
  bool PressSlider(int element);
  void PressButton(int element);
  void MoveRing(int x, int y);
  void MoveWheelPart(int x, int y);
  void MoveButton(int x, int y);
  void MoveSlider(int x);
  void ReleaseRing(int x, int y);
  void ReleaseWheelPart(int x, int y);
  void ReleaseButton(int x, int y);
  void ReleaseSlider(int x);
  double AngleAt(int x, int y) const;
  double DeltaAt(double angle) const;
  int DragFunction() const;
  bool PressedElementIs(uint16_t kind) const;
  bool EndHold();
  void RunHoldAction(int command);
  void ChooseRepeatPeriod(int command);
  void ShowKeyPressed(int command, bool pressed);

  Application& app_;
  SkinData& skin_;
  Skin& state_;
  SkinDrawing& drawing_;
  const KeyMap& keys_;
  ScreenHost& host_;

  ItemList mainMenu_;
  ItemList settingsMenu_;
  ItemList* shownMenu_ = nullptr;  // the menu this screen last put in the popup
  int redrawFlags_ = 0;
  std::array<uint8_t, Skin::kFlagCount> commandMarks_{};
  int pressedElement_ = -1;
  PressKind pressKind_ = PressKind::kNone;
  int pressedPart_ = 0;  // part code of the pressed wheel part
  int heldCommand_ = -1;
  bool holdFired_ = false;
  double rotationDelta_ = 0;
  double previousAngle_ = 0;
  double startAngle_ = 0;
  int startIndex_ = 0;
  int startVolume_ = 0;
  int startPosition_ = 0;
  double startRotation_ = 0;
  int dragFunctionSlot_ = 0;
  int turns_ = 0;
  int moveCount_ = 0;
  std::vector<int> keyPressedElements_;  // shown pressed by a held key chord

  AlbumArtComposer composeAlbumArt_;
  ClockSource clock_;
  std::function<void()> sleepTick_;
};

}  // namespace qv
