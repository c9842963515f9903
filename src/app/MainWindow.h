#pragma once

#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/ApplicationUi.h"
#include "app/DesktopDevice.h"
#include "app/KeyChords.h"
#include "app/Presentation.h"
#include "app/SingleInstance.h"
#include "app/WindowTimers.h"
#include "platform/Notifier.h"
#include "platform/RegistryWatch.h"
#include "screens/ListDrawingObjects.h"
#include "screens/ListScreen.h"
#include "screens/MediaBrowser.h"
#include "screens/PopupMenu.h"
#include "screens/ScreenHost.h"
#include "settings/PageHost.h"
#include "settings/ShakeMonitor.h"

class QPushButton;
class QTimer;

namespace qv {

class AboutScreen;
class AccelerationSensor;
class Application;
class EqualizerScreen;
class KeyMap;
class PlayerScreen;
class RegistryStore;
class Skin;
class SkinData;
class SettingsPages;
class SkinDrawing;
class DisplayCover;
class SurfaceWidget;

// Commands of the soft-key bar and the title-bar OK button.
constexpr int kCommandOk = 1;
constexpr int kCommandLeftSoftKey = 1202;
constexpr int kCommandRightSoftKey = 1203;

// Main-window timers the window handles itself.
constexpr int kTimerChord = 113;
constexpr int kTimerOrientation = 114;
constexpr uint32_t kShakeCoolDownMs = 200;
constexpr uint32_t kOrientationDelayMs = 2000;

// The window starts with this client area.
constexpr int kInitialClientWidth = 480;
constexpr int kInitialClientHeight = 640;

// What the main window works with. The references must outlive the window.
struct MainWindowParts {
  Application& app;
  SkinData& skin;
  Skin& state;
  SkinDrawing& drawing;
  KeyMap& keys;
  RegistryStore& registry;
  DesktopDevice& device;
  AccelerationSensor& sensor;
  // Message boxes; unset, a modal QMessageBox is shown.
  std::function<void(std::u16string_view text, std::u16string_view caption, MessageIcon icon)>
      showMessage{};
  // Plays a sound file without waiting (the shake beep); unset, nothing is played.
  std::function<void(const std::u16string& path)> playSound{};
  // Keeps the desktop session awake while music plays; unset, nothing happens.
  std::function<void()> resetIdle{};
  // Shows a settings page the program provides; false for a page it does not have.
  std::function<bool(PlayerPage page)> showPage{};
  QSize initialClientSize{kInitialClientWidth, kInitialClientHeight};
};

class WindowSelectors;

// The player's only top-level window: the client area that shows the screens, the soft-key bar
// under it, the display surfaces, the timers, and the dispatch of pen, keys, timers, engine
// messages, phone status and remote commands to the screens and the application.
class MainWindow : public QWidget,
                   public ApplicationUi,
                   public ScreenHost,
                   public InstanceReceiver,
                   public DesktopDisplay,
                   public PageHost {
 public:
  explicit MainWindow(MainWindowParts parts);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Chooses the skin, creates the surfaces, loads the skin and the playlist and shows the
  // window. False when no usable skin exists or the surfaces cannot be made: the program ends.
  bool Start(bool minimized);
  // Called once the window has been closed and the player's state saved.
  void SetClosedHandler(std::function<void()> handler) { closedHandler_ = std::move(handler); }
  bool Closed() const { return closed_; }
  bool Ready() const { return ready_; }
  // A stop signal: a ready window closes as the exit command closes it; during the start the
  // open message box is dismissed, no other is shown, and the caller closes the window once
  // Start has returned (CloseRequested).
  void RequestClose();
  bool CloseRequested() const { return closeRequested_; }

  // ApplicationUi
  void StartTimer(int id, uint32_t periodMs) override;
  void StopTimer(int id) override;
  void ShowMessageBox(std::u16string_view text, std::u16string_view caption,
                      MessageIcon icon) override;
  void UpdateTimeDisplay(bool publish) override;
  void RedrawPlayButton() override;
  void RedrawListButtons() override;
  void RedrawSliders() override;
  void RedrawTitles() override;
  void RedrawAll() override;
  void RefreshBrowserPlaylist() override;

  // ScreenHost
  QPainter* GetDrawingContext(int target) override;
  void Present(QPainter* context, int target, const DirtyRect* dirty) override;
  int CurrentScreen() const override { return currentScreen_; }
  void ShowScreen(int id) override;
  void UpdateSoftKeys() override;
  void OpenPopup(ItemList& menu) override;
  void SwitchPopup(ItemList& menu) override;
  void ClosePopup(bool redraw) override;
  bool IsPopupOpen() const override { return popup_.IsOpen(); }
  void CloseMainWindow() override;
  void MinimizeMainWindow() override;
  void BringMainWindowToFront() override;
  void ResetIdleTimer() override;
  void OpenPage(PlayerPage page) override;

  // InstanceReceiver: later starts of the program.
  void OnCommand(uint32_t id) override;
  void OnHandOver(std::u16string path) override;
  void OnRaise(std::string activationToken) override;
  void OnAppendFiles(std::vector<std::u16string> paths) override;
  // Files after the first of a start: appended to the playlist in order (skins are left out).
  // After the first file's open action made its folder the playlist, the files that folder
  // brought in are not added twice.
  void AppendFiles(const std::vector<std::u16string>& paths, int32_t openAction);

  // DesktopDisplay
  void ApplyDisplayPower(bool on) override;
  void ApplyOrientation(int code) override;

  // PageHost (StartTimer, StopTimer, ShowMessageBox, CloseMainWindow, KeyDown and KeyUp above
  // and below serve the pages too)
  QWidget& PageParent() override { return *this; }
  void RedrawPlayerScreen() override;
  void ApplyChangedSettings() override;
  void ShowSleepTimerActive(bool active) override;
  void ResetShakeLevel() override { shake_.ResetLevel(); }
  void ReturnToInitialOrientation() override;

  void RedrawCurrentScreen();
  // Loads another skin file for the client size and redraws the player with it; the
  // playback goes on. False when the file cannot be loaded: the skin in use stays.
  bool ChangeSkin(const std::u16string& path);
  // After the string table changed: menus, soft keys, the OK button and the song texts are
  // made again in the new language.
  void RelabelForLanguage();
  // Draws the current screen again when a popup was closed without a redraw and nothing has
  // drawn it since.
  void RedrawIfStale();

  // Input as the window receives it: client pixels and virtual-key codes.
  void PenDown(int x, int y);
  void PenMove(int x, int y);
  void PenUp(int x, int y);
  void KeyDown(int virtualKey) override;
  void KeyUp(int virtualKey) override;
  // A held key repeating: the list screen keeps moving its selection.
  void KeyRepeat(int virtualKey);
  // The mouse wheel, in notches (positive away from the user).
  void Wheel(int notches);
  // Soft keys, the OK button and the remote-control family 40000..40009.
  void RunCommand(uint32_t id);
  // One tick of timer id, as the timer table dispatches it.
  void DispatchTimer(int id);
  void OnPlayerMessage(const PostedMessage& message);
  void OnPhoneStatus(uint32_t status);
  // Reads the watched registry values now (the watch also polls on its own).
  void PollRegistry();
  // The client area changed size: new client surface now, the skin for the new size soon.
  void OnClientResized(int width, int height);
  // Runs a pending skin reload for a new client size at once.
  void FlushPendingResize();

  // State, for the program and its tests.
  QSize ClientSize() const { return QSize(clientWidth_, clientHeight_); }
  QWidget* Surface() const;
  const QImage& Frame() const { return surfaces_.Frame(); }
  Presentation& Surfaces() { return surfaces_; }
  WindowTimers& Timers() { return timers_; }
  PlayerScreen& Player() { return *playerScreen_; }
  EqualizerScreen& Equalizer() { return *equalizerScreen_; }
  ListScreen& List() { return *listScreen_; }
  MediaBrowser& Browser() { return *browser_; }
  PopupMenu& Popup() { return popup_; }
  const ListDrawingObjects& ListObjects() const { return listObjects_; }
  ShakeMonitor& Shake() { return shake_; }
  SettingsPages& Pages() { return *pages_; }
  int TargetOrientation() const { return targetOrientation_; }
  bool DisplayCovered() const;
  bool WindowActive() const { return active_; }
  void SetWindowActive(bool active);
  // The black cover that stands for the display being off: a tap lifts it.
  friend class DisplayCover;
  QString LeftSoftKeyText() const;
  QString RightSoftKeyText() const;
  bool OkButtonShown() const;
  QString OkButtonText() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void customEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class EngineNotifier;

  void CreateCreationParts();
  void BuildSoftKeyBar();
  bool CreateSurfaces();
  bool LoadSkinForClient();
  bool LoadSkinFile(const std::u16string& path);
  void AfterSkinLoad();
  void ReportSkinMessage(int textId, int captionId, bool error);
  void Rotate();
  void SaveStateAtDestruction();
  Screen* Current() const;
  bool PlayerIsCurrent() const { return currentScreen_ == kScreenPlayer; }
  bool KeysReachPlayer() const;
  bool ListIsCurrent() const { return currentScreen_ == kScreenList; }
  ListDrawingOptions ListOptions() const;
  // Up, Down, Enter and Escape move through, choose in or close an open popup menu.
  bool PopupKey(int virtualKey);
  // The lists' drawing objects and the skin's text elements follow the text settings.
  void ApplyTextQuality();
  void DeliverKeyDown(const KeyCombination& chord);
  void DeliverKeyUp(const KeyCombination& chord);
  void PollSensor();
  void RunShakeCommand(int shakeCommand);
  void ApplyTargetOrientation();
  void StepSong(int delta);
  void OpenHandedOverFile(const std::u16string& path);
  void ShowFrameRect(const QRect& rect);
  void LiftCover();
  void ApplyClientSizeToWindow();
  void SyncClientSize();

  MainWindowParts parts_;
  Application& app_;
  SkinData& skin_;
  std::unique_ptr<EngineNotifier> notifier_;
  std::unique_ptr<PlayerScreen> playerScreen_;
  std::unique_ptr<ListScreen> listScreen_;
  std::unique_ptr<MediaBrowser> browser_;
  std::unique_ptr<WindowSelectors> selectors_;
  std::unique_ptr<EqualizerScreen> equalizerScreen_;
  std::unique_ptr<AboutScreen> aboutScreen_;
  std::unique_ptr<SettingsPages> pages_;
  std::array<Screen*, kScreenAbout + 1> screens_{};
  ListDrawingObjects listObjects_;
  PopupMenu popup_;
  Presentation surfaces_;
  WindowTimers timers_;
  KeyChordCollector chords_;
  ShakeMonitor shake_;
  RegistryWatcher phoneWatch_;
  std::unique_ptr<QTimer> registryPoll_;
  std::function<void()> closedHandler_;

  SurfaceWidget* surface_ = nullptr;
  DisplayCover* cover_ = nullptr;
  QPushButton* leftSoftKey_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QPushButton* rightSoftKey_ = nullptr;

  bool active_ = false;
  bool shakeCoolDown_ = false;
  bool wasPlayingBeforeCall_ = false;
  int targetOrientation_ = 0;
  int currentScreen_ = kScreenPlayer;
  int clientWidth_ = 0;
  int clientHeight_ = 0;
  bool ready_ = false;
  bool closed_ = false;
  bool closeRequested_ = false;
  QPointer<QMessageBox> openBox_;  // the message box shown now, if any
  bool resizePending_ = false;
  bool screenStale_ = false;  // a closed popup still shows over the current screen
};

}  // namespace qv
