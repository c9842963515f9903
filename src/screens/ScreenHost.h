#pragma once

#include <cstdint>
#include <string>

class QPainter;

namespace qv {

struct DirtyRect;
class ItemList;

// The screens of the main window. 3 is not a screen: it is the drawing target of the open
// popup menu.
enum ScreenId : int {
  kScreenPlayer = 0,
  kScreenList = 1,
  kScreenEqualizer = 2,
  kScreenPopup = 3,
  kScreenAbout = 4,
};

// Events a screen receives from the framework besides pen, key and timer input.
constexpr int kEventPopupSoftKey = 0;  // the right soft key while a popup is open
constexpr int kEventPopupChoice = 5;   // a row of the open popup was tapped

// Pages and dialogs the player screen opens that live outside the screen framework. A host
// that does not have one yet ignores the request.
enum class PlayerPage {
  kMediaBrowser,
  kSleepTimer,
  kGeneralSettings,
  kFileAssociations,
  kListsAndBrowsers,
  kSkinSelector,
  kLanguageSelector,
  kKeyAssignments,
  kGSensorSettings,
};

// What a screen needs from the main window: drawing surfaces, timers, screen switching,
// popup menus and the window itself. The main window implements it; tests record the calls.
class ScreenHost {
 public:
  virtual ~ScreenHost() = default;

  // A painter on the target's surface (the skin surface for the player screen, the client
  // surface otherwise), or null when nothing may be drawn now: the window is not ready, or
  // target is not the current screen (or 3 while a popup is open).
  virtual QPainter* GetDrawingContext(int target) = 0;
  // Ends the painting and copies dirty (skin pixels; null means the whole surface) to the
  // window, scaled to the client area.
  virtual void Present(QPainter* context, int target, const DirtyRect* dirty) = 0;

  virtual void StartTimer(int id, uint32_t periodMs) = 0;
  virtual void StopTimer(int id) = 0;

  virtual int CurrentScreen() const = 0;
  virtual void ShowScreen(int id) = 0;
  virtual void UpdateSoftKeys() = 0;

  virtual void OpenPopup(ItemList& menu) = 0;
  virtual void SwitchPopup(ItemList& menu) = 0;
  virtual void ClosePopup(bool redraw) = 0;
  virtual bool IsPopupOpen() const = 0;

  virtual void CloseMainWindow() = 0;  // as the exit command: state saved, program ends
  virtual void MinimizeMainWindow() = 0;
  virtual void BringMainWindowToFront() = 0;
  virtual void ResetIdleTimer() = 0;
  virtual void OpenPage(PlayerPage page) = 0;
};

// The labels a screen gives the soft-key bar and the window title.
struct SoftKeyLabels {
  std::u16string left;
  std::u16string right;
  std::u16string title;
  bool okButton = false;
};

enum class SoftKey { kLeft, kRight };

// One full-window screen as the framework drives it. Pen coordinates are skin pixels for the
// player screen and client pixels for the others.
class Screen {
 public:
  virtual ~Screen() = default;
  virtual void Enter() = 0;  // includes the screen's full draw
  virtual void Leave() {}
  virtual void RedrawFull() = 0;
  virtual SoftKeyLabels Labels() const = 0;
  virtual void PenDown(int /*x*/, int /*y*/) {}
  virtual void PenMove(int /*x*/, int /*y*/) {}
  virtual void PenUp(int /*x*/, int /*y*/) {}
  virtual void OnTimer(int /*id*/) {}
  virtual void OnSoftKey(SoftKey /*key*/) {}
  // kEventPopupSoftKey or kEventPopupChoice; the chosen row is the menu's selected index.
  virtual void OnEvent(int /*event*/) {}
  virtual void OnOkButton() {}
  // A key pressed while no popup is open, as a virtual-key code. The player screen takes its
  // keys as chords instead.
  virtual void OnKey(int /*virtualKey*/) {}
};

}  // namespace qv
