/*
 * Joins the screens, the menu popup, the settings pages and the playback engine into one window
 * and decides which of them gets an event. Pen and key input goes first to an open popup, else to
 * the current screen; engine messages arrive through the event queue and go on to the application.
 * Screens draw between GetDrawingContext and Present, which brings the result to the visible
 * surface. ready_ and closed_ frame the window's life: drawing and resizing work only once Start
 * has set ready_, and timers, commands and engine messages do nothing after closed_ is set.
 */
#include "app/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <utility>

#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/KeyCodes.h"
#include "app/ListeningPreferences.h"
#include "app/MainWindowWidgets.h"
#include "app/ProgramIcon.h"
#include "app/Settings.h"
#include "app/WindowActivation.h"
#include "app/WindowSelectors.h"
#include "audio/EngineTypes.h"
#include "audio/PlayerEngine.h"
#include "platform/Text.h"
#include "screens/AboutScreen.h"
#include "screens/AddPresetDialog.h"
#include "screens/EqualizerScreen.h"
#include "screens/PlayerScreen.h"
#include "settings/SettingsPages.h"
#include "skin/AlbumArtComposer.h"
#include "skin/QtText.h"
#include "skin/SkinDrawing.h"
#include "skin/SkinFile.h"
#include "skin/SliderComposition.h"
#include "skin/StringTable.h"

namespace qv {
namespace {

// Engine messages travel to the window as events of this type.
constexpr QEvent::Type kPlayerMessageEvent = static_cast<QEvent::Type>(QEvent::User + 1);

constexpr char kWindowTitle[] = "Quorvane";
constexpr char kWindowClassName[] = "CQuorvane";
constexpr int kRegistryPollMs = 250;
constexpr uint32_t kPhoneCallBit = 0x10000;
constexpr char16_t kPhoneStatusKey[] = u"System\\State\\Phone";
constexpr char16_t kPhoneStatusValue[] = u"Status";
constexpr char kSurfaceFailure[] = "Could not start DirectDraw (error %i).";
constexpr int kSurfaceErrorCode = 12;  // out of memory: the only way an image cannot be made
constexpr char16_t kSkinExtension[] = u".sk2";
constexpr char16_t kBeepFile[] = u"res/beep.wav";

// Player commands the shake runs, by the shakeCommand setting.
constexpr int kShakeCommands[] = {6, 4, 5, 16, 7};
constexpr int kShakePrevious = 1;
constexpr int kShakeNext = 2;

constexpr int kPlayerCommandToggleDisplay = 16;
constexpr int kPlayerCommandPlayPause = 6;

enum OpenAction : int32_t { kAppendToPlaylist = 0, kFileAsPlaylist = 1, kFolderAsPlaylist = 2 };

// The key of a chord of one key, or kVkNone for a chord of several.
int SingleKeyOf(const KeyCombination& chord) {
  // The scan goes on after the first hit, since a second key makes the chord ambiguous; an empty
  // chord gives kVkNone as well.
  int found = kVkNone;
  for (int code = 0; code < KeyCombination::kKeyCount; ++code) {
    if (chord.Has(code)) {
      if (found != kVkNone) {
        return kVkNone;
      }
      found = code;
    }
  }
  return found;
}

// FindEntry answers 0 for a path it does not find, so the entry it names is checked.
bool IsListed(const Playlist& playlist, const std::u16string& path) {
  const int32_t index = playlist.FindEntry(path);
  return playlist.IsValidIndex(index) && playlist.Entry(index).path.size() == path.size() &&
         CompareNoCase(playlist.Entry(index).path, path) == 0;
}

class PlayerMessageEvent : public QEvent {
 public:
  explicit PlayerMessageEvent(const PostedMessage& message)
      : QEvent(kPlayerMessageEvent), message_(message) {}
  const PostedMessage& Message() const { return message_; }

 private:
  PostedMessage message_;
};

}  // namespace

// Posts the engine's messages to the window's queue, in order, without waiting.
class MainWindow::EngineNotifier : public Notifier {
 public:
  explicit EngineNotifier(QObject* window) : window_(window) {}
  void Post(const PostedMessage& message) override {
    // postEvent may be called from another thread and takes ownership of the event; the window
    // receives it later in customEvent, on its own thread.
    QCoreApplication::postEvent(window_, new PlayerMessageEvent(message));
  }

 private:
  QObject* window_;
};

// Builds the window without showing it. The list screen is created before the browser and the
// selectors, which refer to it, and screens_ holds plain pointers to screens the window owns. The
// skin is loaded and the soft keys are labelled in Start.
MainWindow::MainWindow(MainWindowParts parts)
    : parts_(std::move(parts)),
      app_(parts_.app),
      skin_(parts_.skin),
      notifier_(std::make_unique<EngineNotifier>(this)),
      popup_(*this, skin_, listObjects_),
      timers_([this](int id) { DispatchTimer(id); }),
      phoneWatch_(parts_.registry),
      registryPoll_(std::make_unique<QTimer>()) {
  setObjectName(QString::fromLatin1(kWindowClassName));
  setWindowTitle(QString::fromLatin1(kWindowTitle));
  // The program's icon for this window and for the pages and message boxes over it.
  QApplication::setWindowIcon(ProgramIcon());
  playerScreen_ =
      std::make_unique<PlayerScreen>(app_, skin_, parts_.state, parts_.drawing, parts_.keys, *this);
  screens_[kScreenPlayer] = playerScreen_.get();
  equalizerScreen_ = std::make_unique<EqualizerScreen>(
      *this, skin_, app_.Engine(), app_.FilesPath() + u"preset.eql",
      [this](std::u16string& name) { return AskPresetName(this, name); });
  screens_[kScreenEqualizer] = equalizerScreen_.get();
  aboutScreen_ = std::make_unique<AboutScreen>(*this, skin_);
  screens_[kScreenAbout] = aboutScreen_.get();
  pages_ = std::make_unique<SettingsPages>(PageParts{app_, parts_.keys, parts_.sensor, *this});
  playerScreen_->SetSleepTick([this] { pages_->SleepTick(); });
  listScreen_ = std::make_unique<ListScreen>(*this, skin_, listObjects_, app_.GetSettings(),
                                             [this] { return QSize(clientWidth_, clientHeight_); });
  // ListOptions asks the list screen whether it scrolls, so the new state need not be passed on;
  // the fonts are built again for it only when the setting ties quality to scrolling and the list
  // objects exist.
  listScreen_->SetScrollingObserver([this](bool) {
    if (app_.GetSettings().lowQualityWhileScrolling != 0 && listObjects_.Built()) {
      listObjects_.BuildFonts(skin_, ListOptions());
    }
  });
  screens_[kScreenList] = listScreen_.get();
  browser_ = std::make_unique<MediaBrowser>(app_, *listScreen_, *this);
  selectors_ = std::make_unique<WindowSelectors>(*this, *listScreen_, app_);

  surface_ = new SurfaceWidget(*this);
  surface_->SetHint(parts_.initialClientSize);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(surface_, 1);
  BuildSoftKeyBar();
  // Focus given to the window lands on the drawing surface, which keeps it through clicks on the
  // soft keys too.
  setFocusProxy(surface_);
  cover_ = new DisplayCover(*this);

  registryPoll_->setInterval(kRegistryPollMs);
  QObject::connect(registryPoll_.get(), &QTimer::timeout, this, [this] { PollRegistry(); });
  parts_.device.Attach(this);
}

MainWindow::~MainWindow() {
  // Detached first, so that the device cannot call into a window whose members are going.
  parts_.device.Attach(nullptr);
  registryPoll_->stop();
  timers_.StopAll();
  // The engine outlives the window and would keep a pointer to notifier_; after a normal close
  // SaveStateAtDestruction has already taken it away.
  if (!closed_) {
    app_.Engine().SetNotifyWindow(nullptr);
  }
  surfaces_.End();
}

void MainWindow::BuildSoftKeyBar() {
  auto* bar = new QWidget(this);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto makeKey = [this, bar, row](uint32_t command) {
    auto* button = new QPushButton(bar);
    button->setFocusPolicy(Qt::NoFocus);
    // The label's width is ignored and the stretch is equal, so the visible buttons share the row
    // evenly, whatever the length of their texts.
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    button->setMinimumWidth(0);
    row->addWidget(button, 1);
    QObject::connect(button, &QPushButton::clicked, this, [this, command] { RunCommand(command); });
    return button;
  };
  leftSoftKey_ = makeKey(kCommandLeftSoftKey);
  okButton_ = makeKey(kCommandOk);
  okButton_->setText(ToQt(GetUiString(kStrOk)));
  okButton_->hide();
  rightSoftKey_ = makeKey(kCommandRightSoftKey);
  static_cast<QVBoxLayout*>(layout())->addWidget(bar, 0);
}

// ---------------------------------------------------------------------------------------
// Start, creation and destruction

bool MainWindow::Start(bool minimized) {
  // While ready_ is false GetDrawingContext gives no painter and OnClientResized returns at once,
  // so nothing draws and no resize reloads the skin before the parts below exist.
  ready_ = false;
  currentScreen_ = kScreenPlayer;
  Settings& settings = app_.GetSettings();
  std::u16string skinFile = FieldText(settings.skinFile);
  const SkinMessageSink sink = [this](const SkinMessage& message) {
    ReportSkinMessage(message.textId, message.captionId, message.icon == SkinMessageIcon::kError);
  };
  if (!SelectStartupSkin(app_.CommandLine(), app_.SkinsPath(), skinFile, kSkinFileUnits - 1,
                         sink)) {
    return false;
  }
  // Stored before the load, because LoadSkinForClient takes the file name from the settings.
  SetFieldText(settings.skinFile, skinFile);
  targetOrientation_ = app_.InitialOrientation();
  // Must come before the skin is loaded, since it resets skin_.
  CreateCreationParts();

  clientWidth_ = parts_.initialClientSize.width();
  clientHeight_ = parts_.initialClientSize.height();
  ApplyClientSizeToWindow();
  if (!CreateSurfaces()) {
    char text[sizeof kSurfaceFailure + 16];
    std::snprintf(text, sizeof text, kSurfaceFailure, kSurfaceErrorCode);
    ShowMessageBox(FromUtf8(text), GetUiString(kStrError), MessageIcon::Error);
    return false;
  }

  playerScreen_->BuildMenus();
  // The skin file passed its check but its body may still be unusable; without a skin there
  // is nothing to show, so the start ends here after the loader's message.
  if (!LoadSkinForClient()) {
    return false;
  }
  app_.StartUserInterface();
  playerScreen_->UpdateClock();
  UpdateSoftKeys();

  if (minimized) {
    showMinimized();
  } else {
    show();
  }
  surface_->setFocus();
  // Set after show(), so resizes that arrive while showing are ignored; SyncClientSize catches up
  // with the size that came out.
  ready_ = true;
  // The window system may have given the window another size than asked for (a small
  // screen); the skin then follows the client area it really has.
  SyncClientSize();
  // Runs the reload that SyncClientSize may have queued, so the first picture has the right size;
  // the queued call later finds nothing pending.
  FlushPendingResize();
  RedrawCurrentScreen();
  return true;
}

void MainWindow::CreateCreationParts() {
  PlayerEngine& engine = app_.Engine();
  engine.SetNotifyWindow(notifier_.get());
  engine.SetEqualizer(app_.GetSettings().equalizer);
  engine.SetReplayGain(LoadReplayGainSettings(app_.Registry()));
  engine.SetOutputDevice(LoadOutputDevice(app_.Registry()));
  ApplyOutputOptions(app_.GetSettings(), engine);
  ResetSkin(skin_);
  // The callback runs from phoneWatch_.Poll(), which the registry timer calls every 250 ms, so a
  // status change is noticed with up to about that delay.
  phoneWatch_.AddWatch(RegistryRoot::LocalMachine, kPhoneStatusKey, kPhoneStatusValue,
                       [this](uint32_t status) { OnPhoneStatus(status); });
  registryPoll_->start();
}

void MainWindow::ApplyClientSizeToWindow() {
  surface_->SetHint(QSize(clientWidth_, clientHeight_));
  if (layout() != nullptr) {
    // Applies pending layout changes, so that the surface size read below is current.
    layout()->activate();
  }
  const QSize now = surface_->size();
  if (now.isValid() && !now.isEmpty() && isVisible()) {
    // Keeps what the window has beyond the surface: a 240 x 350 window with a 240 x 320 surface
    // that should be 320 x 240 becomes 320 x 270, with the 30 pixels of the soft-key bar
    // unchanged.
    resize(width() + clientWidth_ - now.width(), height() + clientHeight_ - now.height());
  } else {
    // Not adjustSize: it would hold the window to two thirds of the screen.
    resize(sizeHint());
  }
}

void MainWindow::SyncClientSize() {
  const QSize now = surface_->size();
  if (!now.isEmpty() && now != QSize(clientWidth_, clientHeight_)) {
    OnClientResized(now.width(), now.height());
  }
}

bool MainWindow::CreateSurfaces() {
  return surfaces_.CreateClientSurface(clientWidth_, clientHeight_);
}

void MainWindow::ReportSkinMessage(int textId, int captionId, bool error) {
  ShowMessageBox(GetUiString(textId), GetUiString(captionId),
                 error ? MessageIcon::Error : MessageIcon::Information);
}

bool MainWindow::LoadSkinForClient() {
  return LoadSkinFile(app_.SkinsPath() + FieldText(app_.GetSettings().skinFile));
}

bool MainWindow::LoadSkinFile(const std::u16string& path) {
  const SkinMessageSink sink = [this](const SkinMessage& message) {
    ReportSkinMessage(message.textId, message.captionId, message.icon == SkinMessageIcon::kError);
  };
  if (!LoadSkin(skin_, path, ScreenSize{clientWidth_, clientHeight_}, false, sink)) {
    return false;
  }
  AfterSkinLoad();
  return true;
}

bool MainWindow::ChangeSkin(const std::u16string& path) {
  // The path is not written to the settings here, and a later Rotate loads the skin the settings
  // name; a lasting change needs both.
  if (!LoadSkinFile(path)) {
    return false;  // the loader told the user; the skin in use stays
  }
  RedrawAll();  // drawn now, or when the player screen shows again
  return true;
}

void MainWindow::RelabelForLanguage() {
  playerScreen_->RelabelMenus();
  browser_->Relabel();
  okButton_->setText(ToQt(GetUiString(kStrOk)));
  UpdateSoftKeys();
  // Texts made for the current song (the placeholders of an empty playlist) are made again.
  app_.SelectSong(0, true);
  RedrawCurrentScreen();
}

void MainWindow::AfterSkinLoad() {
  // The surface takes its size from the skin just loaded. Images cached from the skin before it
  // are dropped ahead of the composing, which draws through the same parts_.drawing.
  surfaces_.CreateSkinSurface(skin_.SkinWidth(), skin_.SkinHeight());
  parts_.drawing.ClearImageCache();
  ApplyTextQuality();
  ComposeAllSliders(parts_.drawing, skin_);
  ComposeAlbumArt(skin_, app_.GetPlaylist().albumArtPath, nullptr, nullptr);
}

ListDrawingOptions MainWindow::ListOptions() const {
  const Settings& settings = app_.GetSettings();
  return ListDrawingOptions{settings.lowQualityWhileScrolling != 0, listScreen_->Scrolling(),
                            settings.forceClearType != 0};
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The first close saves the state and calls the handler; closed_ is set by then, so a further
  // close event is merely accepted.
  if (!closed_) {
    SaveStateAtDestruction();
    event->accept();
    if (closedHandler_) {
      closedHandler_();
    }
    return;
  }
  event->accept();
}

void MainWindow::SaveStateAtDestruction() {
  // Set before the rest, because timers, commands and engine messages that arrive during the steps
  // below test closed_ and return.
  closed_ = true;
  ready_ = false;
  phoneWatch_.RemoveAll();
  registryPoll_->stop();
  if (currentScreen_ == kScreenEqualizer) {
    equalizerScreen_->Leave();  // presets added or removed are kept
  }
  app_.SaveStateAtClose();
  // The engine lives on until the application goes; from now on it reports to nobody.
  app_.Engine().SetNotifyWindow(nullptr);
  timers_.StopAll();
  ClosePopup(false);
  pages_->CloseAll();
}

// ---------------------------------------------------------------------------------------
// Application user interface

void MainWindow::StartTimer(int id, uint32_t periodMs) {
  if (!closed_) {
    timers_.Start(id, periodMs);
  }
}

void MainWindow::StopTimer(int id) {
  timers_.Stop(id);
}

void MainWindow::ShowMessageBox(std::u16string_view text, std::u16string_view caption,
                                MessageIcon icon) {
  if (closeRequested_) {
    return;  // the player is closing; nobody is left to read it
  }
  if (parts_.showMessage) {
    parts_.showMessage(text, caption, icon);
    return;
  }
  QMessageBox box(icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::Information,
                  ToQt(caption), ToQt(text), QMessageBox::Ok, isVisible() ? this : nullptr);
  // exec() runs a nested event loop, during which RequestClose can arrive and dismiss the box
  // through this pointer; it is cleared before the box leaves scope.
  openBox_ = &box;
  box.exec();
  openBox_ = nullptr;
}

void MainWindow::RequestClose() {
  if (ready_) {
    CloseMainWindow();
    return;
  }
  // Without a ready window there is nothing to close: the flag silences further messages, and
  // rejecting the open box lets the code that showed it go on.
  closeRequested_ = true;
  if (openBox_) {
    openBox_->reject();
  }
}

void MainWindow::UpdateTimeDisplay(bool publish) {
  playerScreen_->UpdateTimeDisplay(publish);
}
void MainWindow::RedrawPlayButton() {
  playerScreen_->RequestRedraw(kRedrawMarked, kPlayerCommandPlayPause);
}
void MainWindow::RedrawListButtons() {
  playerScreen_->RequestRedraw(kRedrawListButtons);
}
void MainWindow::RedrawSliders() {
  playerScreen_->RequestRedraw(kRedrawVolume | kRedrawPosition);
}
void MainWindow::RedrawTitles() {
  playerScreen_->RequestRedraw(kRedrawTitles);
}
void MainWindow::RefreshBrowserPlaylist() {
  if (browser_) {
    browser_->RefreshView();
  }
}

void MainWindow::RedrawAll() {
  playerScreen_->RequestRedraw(kRedrawAll);
}

// ---------------------------------------------------------------------------------------
// Presentation

QPainter* MainWindow::GetDrawingContext(int target) {
  // Null is a normal answer that callers must expect: there is nothing to draw on before Start has
  // set ready_, after the close, or while the window is hidden or minimised.
  if (!ready_ || closed_ || !isVisible() || isMinimized()) {
    return nullptr;
  }
  // An open popup owns the client surface: redraws of the screens under it are refused until it
  // closes.
  const bool current = popup_.IsOpen() ? target == kScreenPopup : target == currentScreen_;
  if (!current) {
    return nullptr;
  }
  // The player draws on the skin surface, other targets on the client surface; Present must follow
  // to end the painter.
  return surfaces_.Begin(target == kScreenPlayer);
}

void MainWindow::Present(QPainter* /*context*/, int target, const DirtyRect* dirty) {
  surfaces_.End();
  // The player picture comes from the skin surface and can be limited to dirty, which other
  // targets do not use. The widget is then asked to repaint just the rectangle returned.
  const QRect changed =
      target == kScreenPlayer ? surfaces_.PresentSkin(dirty) : surfaces_.PresentClient();
  ShowFrameRect(changed);
}

void MainWindow::ShowFrameRect(const QRect& rect) {
  if (!rect.isEmpty()) {
    surface_->update(rect);
  }
}

// ---------------------------------------------------------------------------------------
// Screens and popups

Screen* MainWindow::Current() const {
  return currentScreen_ >= 0 && currentScreen_ < static_cast<int>(screens_.size())
             ? screens_[static_cast<size_t>(currentScreen_)]
             : nullptr;
}

void MainWindow::ShowScreen(int id) {
  if (id < 0 || id >= static_cast<int>(screens_.size()) || id == kScreenPopup ||
      screens_[static_cast<size_t>(id)] == nullptr) {
    // No such screen: the current one stays and shows itself again, in place of the menu
    // that led here.
    RedrawCurrentScreen();
    return;
  }
  // Leave runs while the old screen is still current and Enter after the switch, so both may draw
  // through GetDrawingContext. Showing the current screen again runs the pair as well.
  if (Screen* leaving = Current()) {
    leaving->Leave();
  }
  currentScreen_ = id;
  // Cancels the redraw ClosePopup may have queued, since the screen shown now replaces the picture
  // under the menu.
  screenStale_ = false;
  Current()->Enter();
  UpdateSoftKeys();
}

void MainWindow::UpdateSoftKeys() {
  const Screen* screen = Current();
  if (screen == nullptr) {
    return;
  }
  const SoftKeyLabels labels = screen->Labels();
  // While a popup is open its Cancel and OK labels stay on the keys; ClosePopup calls this again
  // to bring the screen's own back.
  if (!popup_.IsOpen()) {
    leftSoftKey_->setText(ToQt(labels.left));
    rightSoftKey_->setText(ToQt(labels.right));
  }
  setWindowTitle(ToQt(labels.title));
  // The OK button does nothing while a popup is open, where the right soft key is OK.
  okButton_->setVisible(labels.okButton && !popup_.IsOpen());
}

void MainWindow::RedrawCurrentScreen() {
  if (popup_.IsOpen()) {
    popup_.Draw();
  } else if (Screen* screen = Current()) {
    screenStale_ = false;
    screen->RedrawFull();
  }
}

void MainWindow::RedrawIfStale() {
  if (screenStale_ && !popup_.IsOpen()) {
    RedrawCurrentScreen();
  }
}

void MainWindow::OpenPopup(ItemList& menu) {
  // Opened before anything is drawn, since GetDrawingContext grants the popup target only once
  // IsOpen() is true.
  popup_.Open(menu, clientWidth_, clientHeight_);
  if (PlayerIsCurrent()) {
    // The player picture lies under the menu and its dimmed surroundings.
    surfaces_.CopySkinOntoClient();
  }
  popup_.Draw();
  okButton_->hide();
  leftSoftKey_->setText(ToQt(GetUiString(kStrCancel)));
  rightSoftKey_->setText(ToQt(GetUiString(kStrOk)));
}

void MainWindow::SwitchPopup(ItemList& menu) {
  popup_.Switch(menu);
}

void MainWindow::ClosePopup(bool redraw) {
  if (!popup_.IsOpen()) {
    return;
  }
  // Closed before the labels are set, because UpdateSoftKeys leaves them alone while the popup is
  // open.
  popup_.Close();
  UpdateSoftKeys();
  if (redraw) {
    RedrawCurrentScreen();
    return;
  }
  // The closed menu is still on the client surface. Whoever closed it means to show
  // something else; if nothing is drawn by the time the queue runs (a page that does not
  // exist, a dialog over the window), the screen under the menu is drawn again.
  screenStale_ = true;
  // With this as context Qt drops the call if the window is destroyed first.
  QMetaObject::invokeMethod(
      this, [this] { RedrawIfStale(); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------
// The window itself

void MainWindow::CloseMainWindow() {
  close();
}

void MainWindow::MinimizeMainWindow() {
  showMinimized();
}

void MainWindow::BringMainWindowToFront() {
  if (isMinimized()) {
    showNormal();
  }
  raise();
  activateWindow();
}

void MainWindow::OpenPage(PlayerPage page) {
  if (closed_) {
    return;
  }
  // The browser and the selectors are lists in the window, not pages over it.
  switch (page) {
    case PlayerPage::kMediaBrowser:
      browser_->Open();
      break;
    case PlayerPage::kSkinSelector:
      selectors_->OpenSkinSelector();
      break;
    case PlayerPage::kLanguageSelector:
      selectors_->OpenLanguageSelector();
      break;
    default:
      // Pages the settings do not keep (file associations) the program shows itself.
      if (!pages_->Open(page) && parts_.showPage) {
        parts_.showPage(page);
      }
      break;
  }
}

void MainWindow::RedrawPlayerScreen() {
  playerScreen_->RequestRedraw(kRedrawAll);
}

void MainWindow::ApplyChangedSettings() {
  ApplyTextQuality();
  UpdateSoftKeys();
}

void MainWindow::ApplyTextQuality() {
  listObjects_.Build(skin_, ListOptions());
  parts_.drawing.SetForceClearType(app_.GetSettings().forceClearType != 0);
}

void MainWindow::ShowSleepTimerActive(bool active) {
  playerScreen_->ShowSleepTimerActive(active);
}

void MainWindow::ReturnToInitialOrientation() {
  // The target changes too, otherwise the next activation would turn the display back to the old
  // one.
  targetOrientation_ = app_.InitialOrientation();
  parts_.device.SetOrientation(targetOrientation_);
}

void MainWindow::ResetIdleTimer() {
  if (parts_.resetIdle) {
    parts_.resetIdle();
  }
}

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange) {
    SetWindowActive(isActiveWindow());
  } else if (event->type() == QEvent::WindowStateChange && !isMinimized()) {
    // Nothing was drawn while minimised.
    RedrawCurrentScreen();
  }
}

void MainWindow::SetWindowActive(bool active) {
  if (!active) {
    // A dialog of this window taking the focus does not turn the display back.
    const QWidget* now = QApplication::activeWindow();
    if (now != nullptr && now != this && now->parentWidget() == this) {
      return;
    }
    // active_ filters repeated notices, so the device is turned once per change.
    // targetOrientation_ is left alone: it is what the window returns to when it becomes active
    // again.
    if (active_) {
      active_ = false;
      parts_.device.SetOrientation(app_.InitialOrientation());
    }
    return;
  }
  if (!active_) {
    active_ = true;
    parts_.device.SetOrientation(targetOrientation_);
  }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  cover_->setGeometry(rect());
}

// ---------------------------------------------------------------------------------------
// Display power and rotation

void MainWindow::ApplyDisplayPower(bool on) {
  if (on) {
    cover_->hide();
    return;
  }
  cover_->setGeometry(rect());
  // Raised above the surface and the soft keys, so that it hides both.
  cover_->raise();
  cover_->show();
}

bool MainWindow::DisplayCovered() const {
  // isHidden() reports whether the cover itself was hidden, so the answer holds even while the
  // window is not shown, where isVisible() would be false.
  return !cover_->isHidden();
}

void MainWindow::LiftCover() {
  // Goes through the device rather than hiding cover_ here, so that the device learns of the
  // change.
  parts_.device.SetDisplayPower(kDisplayPowerOn);
}

void MainWindow::ApplyOrientation(int code) {
  const bool landscape = IsLandscapeOrientation(code);
  // The sizes are swapped only when the shape differs: a 240 x 320 client turned to landscape
  // becomes 320 x 240, while a half turn from one landscape to the other leaves them. They are set
  // before the window is resized, so an OnClientResized with that size returns at once.
  if (landscape != (clientWidth_ > clientHeight_)) {
    std::swap(clientWidth_, clientHeight_);
    ApplyClientSizeToWindow();
    listScreen_->ClampScroll();
  }
  if (ready_) {
    Rotate();
  }
}

void MainWindow::OnClientResized(int width, int height) {
  if (!ready_ || width <= 0 || height <= 0 || (width == clientWidth_ && height == clientHeight_)) {
    return;
  }
  clientWidth_ = width;
  clientHeight_ = height;
  if (popup_.IsOpen()) {
    ClosePopup(false);
  }
  listScreen_->ClampScroll();
  CreateSurfaces();
  // A drag of the window border resizes many times; the skin follows once it settles.
  if (!resizePending_) {
    // The flag folds resizes into one reload: however many arrive before the queue runs, a single
    // call is queued.
    resizePending_ = true;
    QMetaObject::invokeMethod(
        this, [this] { FlushPendingResize(); }, Qt::QueuedConnection);
  }
}

void MainWindow::FlushPendingResize() {
  if (!resizePending_) {
    return;
  }
  // Cleared before Rotate, so that a resize during the reload queues a new one.
  resizePending_ = false;
  Rotate();
}

void MainWindow::Rotate() {
  // The order counts: the popup was laid out for the old size and goes first, the skin is loaded
  // for the new one, and the redraw comes last, when surfaces and scroll position fit.
  ClosePopup(false);
  LoadSkinForClient();  // a skin that went missing keeps the one loaded
  CreateSurfaces();
  listScreen_->ClampScroll();  // the new size and row height
  RedrawCurrentScreen();
}

// ---------------------------------------------------------------------------------------
// Pen and keys

void MainWindow::PenDown(int x, int y) {
  if (popup_.IsOpen()) {
    popup_.PenDown(x, y);
  } else if (PlayerIsCurrent()) {
    // The player screen works in skin coordinates, so the client position is scaled to the skin's
    // size; other screens get client coordinates. The about screen takes no pen input.
    const QPoint at =
        ScalePenToSkin(x, y, clientWidth_, clientHeight_, skin_.SkinWidth(), skin_.SkinHeight());
    playerScreen_->PenDown(at.x(), at.y());
  } else if (currentScreen_ != kScreenAbout && Current() != nullptr) {
    Current()->PenDown(x, y);
  }
}

void MainWindow::PenMove(int x, int y) {
  if (popup_.IsOpen()) {
    popup_.PenMove(x, y);
  } else if (PlayerIsCurrent()) {
    const QPoint at =
        ScalePenToSkin(x, y, clientWidth_, clientHeight_, skin_.SkinWidth(), skin_.SkinHeight());
    playerScreen_->PenMove(at.x(), at.y());
  } else if (currentScreen_ != kScreenAbout && Current() != nullptr) {
    Current()->PenMove(x, y);
  }
}

void MainWindow::PenUp(int x, int y) {
  if (popup_.IsOpen()) {
    if (popup_.PenUp(x, y) && Current() != nullptr) {
      Current()->OnEvent(kEventPopupChoice);
    }
  } else if (PlayerIsCurrent()) {
    const QPoint at =
        ScalePenToSkin(x, y, clientWidth_, clientHeight_, skin_.SkinWidth(), skin_.SkinHeight());
    playerScreen_->PenUp(at.x(), at.y());
  } else if (currentScreen_ != kScreenAbout && Current() != nullptr) {
    Current()->PenUp(x, y);
  }
}

bool MainWindow::PopupKey(int virtualKey) {
  switch (virtualKey) {
    case kVkUp:
      popup_.MoveSelection(-1);
      return true;
    case kVkDown:
      popup_.MoveSelection(1);
      return true;
    case kVkReturn:  // as the "OK" soft key: the highlighted row is chosen
      RunCommand(kCommandRightSoftKey);
      return true;
    case kVkEscape:  // as the "Cancel" soft key
      RunCommand(kCommandLeftSoftKey);
      return true;
    default:
      return false;
  }
}

void MainWindow::KeyDown(int virtualKey) {
  // The menu's own keys do not reach the key assignments as well.
  if (popup_.IsOpen() && PopupKey(virtualKey)) {
    return;
  }
  // The screen sees the plain key at once; the same press then also goes into the chord collector,
  // which may deliver it again as part of a combination.
  if (!PlayerIsCurrent() && !popup_.IsOpen() && Current() != nullptr) {
    Current()->OnKey(virtualKey);
  }
  switch (chords_.KeyDown(virtualKey)) {
    case KeyChordCollector::Press::kImmediate: {
      // A copy, since delivering can run commands during which another key press overwrites the
      // collector's own.
      const KeyCombination chord = chords_.Immediate();
      DeliverKeyDown(chord);
      DeliverKeyUp(chord);
      break;
    }
    case KeyChordCollector::Press::kCollect:
      // Starting the timer again with each key gives the next one its 20 ms; keys at 0 and 15 ms
      // end up in one chord.
      timers_.Start(kTimerChord, KeyChordCollector::kChordPeriodMs);
      break;
    case KeyChordCollector::Press::kIgnored:
      break;
  }
}

void MainWindow::KeyUp(int /*virtualKey*/) {
  // Whichever key is released ends the whole chord; Released() holds its keys, as Pressed() is
  // empty by now.
  if (chords_.KeyUp()) {
    DeliverKeyUp(chords_.Released());
  }
  timers_.Stop(kTimerChord);
}

bool MainWindow::KeysReachPlayer() const {
  // Bindings rest while a dialog is in front and while the keys are locked in standby.
  return QApplication::activeModalWidget() == nullptr && !app_.KeysLocked();
}

void MainWindow::DeliverKeyDown(const KeyCombination& chord) {
  // Comes before the checks below, because a key may be captured for an assignment while a dialog
  // is in front, where KeysReachPlayer is false.
  if (parts_.keys.OfferToCapture(chord)) {
    return;
  }
  // Locked keys only wake the display, as a key press wakes a monitor that was switched off.
  if (app_.KeysLocked() && DisplayCovered()) {
    LiftCover();
  }
  if (!KeysReachPlayer()) {
    return;
  }
  // With the display off, keys that are not assigned bring it back; assigned keys act as
  // they do on a blanked handheld.
  const bool assigned = parts_.keys.Find(chord) != nullptr;
  if (DisplayCovered() && !assigned) {
    LiftCover();
  }
  // Keys assigned to player commands act on every screen that takes keys; on the list screen
  // the others move and open the selection.
  if (PlayerIsCurrent() || (ListIsCurrent() && assigned)) {
    playerScreen_->KeyDown(chord);
  } else if (ListIsCurrent() && !popup_.IsOpen()) {
    listScreen_->KeyDown(SingleKeyOf(chord));
  }
}

void MainWindow::DeliverKeyUp(const KeyCombination& chord) {
  if (parts_.keys.Capturing() || !KeysReachPlayer()) {
    return;
  }
  if (PlayerIsCurrent() || (ListIsCurrent() && parts_.keys.Find(chord) != nullptr)) {
    playerScreen_->KeyUp(chord);
  }
}

void MainWindow::KeyRepeat(int virtualKey) {
  // Held keys repeat on the list screen alone and bypass the chord collector, which would ignore
  // them after its one delivery; assigned keys do not repeat.
  KeyCombination chord;
  chord.Set(virtualKey);
  if (closed_ || !ListIsCurrent() || popup_.IsOpen() || parts_.keys.Find(chord) != nullptr) {
    return;
  }
  listScreen_->KeyDown(virtualKey);
}

void MainWindow::Wheel(int notches) {
  if (!closed_ && ListIsCurrent() && !popup_.IsOpen()) {
    listScreen_->Wheel(notches);
  }
}

// ---------------------------------------------------------------------------------------
// Commands

void MainWindow::RunCommand(uint32_t id) {
  if (closed_) {
    return;
  }
  // Two groups of commands: OK and the soft keys are settled by the popup or the current screen
  // and return; player commands go on to the second switch and work whatever screen is shown.
  Screen* screen = Current();
  switch (id) {
    case kCommandOk:
      if (popup_.IsOpen()) {
        return;
      }
      if (currentScreen_ == kScreenList && screen != nullptr) {
        screen->OnOkButton();
      } else if (currentScreen_ == kScreenEqualizer || currentScreen_ == kScreenAbout) {
        ShowScreen(kScreenPlayer);
      }
      return;
    case kCommandLeftSoftKey:
      if (popup_.IsOpen()) {
        ClosePopup(true);
      } else if (screen != nullptr) {
        screen->OnSoftKey(SoftKey::kLeft);
      }
      return;
    case kCommandRightSoftKey:
      if (screen == nullptr) {
        return;
      }
      if (popup_.IsOpen()) {
        // The popup is not closed here: that is left to the screen that receives the event.
        screen->OnEvent(kEventPopupSoftKey);
      } else {
        screen->OnSoftKey(SoftKey::kRight);
      }
      return;
    default:
      break;
  }
  PlayerEngine& engine = app_.Engine();
  switch (id) {
    case kCommandPlayPause:
      // Pauses only when the song that plays is also the selected one. With song 3 loaded and song
      // 5 selected, the command starts song 5 instead.
      if (engine.GetState() == PlayerState::Playing &&
          app_.Playback().loadedIndex == app_.GetPlaylist().currentIndex) {
        app_.PausePlayback();
      } else {
        app_.PlayCurrent();
      }
      break;
    case kCommandPreviousSong:
      StepSong(-1);
      break;
    case kCommandNextSong:
      StepSong(1);
      break;
    case kCommandVolumeDown:
      app_.ChangeVolume(-5, true);
      break;
    case kCommandVolumeUp:
      app_.ChangeVolume(5, true);
      break;
    case kCommandToggleDisplay:
      playerScreen_->RunCommand(kPlayerCommandToggleDisplay);
      break;
    default:
      break;  // 40000 and 40007 to 40009 have no meaning; others are not commands
  }
}

void MainWindow::StepSong(int delta) {
  app_.SelectSong(delta, true);
  if (app_.GetPlaylist().Count() > 0) {  // else the loaded index stays "none"
    app_.LoadSelectedSong();
  }
}

void MainWindow::OnCommand(uint32_t id) {
  if (IsPlayerCommandFamily(id)) {
    RunCommand(id);
  }
}

void MainWindow::OnHandOver(std::u16string path) {
  OpenHandedOverFile(path);
}

void MainWindow::OnRaise(std::string activationToken) {
  if (isMinimized()) {
    showNormal();
  }
  ActivateWindow(*this, activationToken);
}

void MainWindow::OnAppendFiles(std::vector<std::u16string> paths) {
  AppendFiles(paths, app_.GetSettings().openActionRunning);
}

void MainWindow::AppendFiles(const std::vector<std::u16string>& paths, int32_t openAction) {
  if (closed_) {
    return;
  }
  Playlist& playlist = app_.GetPlaylist();
  const bool wasEmpty = playlist.Count() == 0;
  bool added = false;
  for (const std::u16string& path : paths) {
    // Duplicates are skipped only in folder mode, where the folder of an earlier file may have
    // brought them in already; in the other modes a song can be listed twice.
    if (path.empty() || EndsWithNoCase(path, kSkinExtension) ||
        (openAction == kFolderAsPlaylist && IsListed(playlist, path))) {
      continue;
    }
    // AppendFile stands left of the || so that it runs for every path that gets here; the other
    // way round, appending would stop after the first success.
    added = playlist.AppendFile(path) != Playlist::kNoIndex || added;
  }
  if (!added) {
    return;
  }
  // Rebuilt once for the whole batch, as the shuffle order must cover the new entries.
  playlist.RebuildShuffle();
  if (wasEmpty) {
    app_.SelectSong(0, false);  // the first song takes the place of "(empty playlist)"
  }
  RefreshBrowserPlaylist();
}

void MainWindow::OpenHandedOverFile(const std::u16string& path) {
  if (closed_ || path.empty() || EndsWithNoCase(path, kSkinExtension)) {
    return;  // skins are installed by a start of the program, not by a hand-over
  }
  Playlist& playlist = app_.GetPlaylist();
  const Settings& settings = app_.GetSettings();
  int32_t index = 0;
  switch (settings.openActionRunning) {
    case kAppendToPlaylist:
      index = playlist.AppendFile(path);
      break;
    case kFileAsPlaylist:
      // Playback stops before the list is emptied, so that the engine is not left playing an entry
      // that is gone.
      app_.StopPlayback();
      playlist.ClearPlaylist();
      index = playlist.AppendFile(path);
      break;
    default: {
      app_.StopPlayback();
      playlist.ClearPlaylist();
      const std::u16string folder = FolderPart(path);
      if (settings.recursiveSearch) {
        playlist.AddFolderRecursive(folder);
      } else {
        playlist.AddFolder(folder);
      }
      // A path that is not found gives 0, so the first song is selected; max also turns a negative
      // answer into 0.
      index = std::max(playlist.FindEntry(path), 0);
      break;
    }
  }
  playlist.RebuildShuffle();
  app_.SelectSong(index, false);
  if (playlist.Count() > 0) {
    app_.PlayCurrent();
  }
}

// ---------------------------------------------------------------------------------------
// Timers, engine messages and phone status

void MainWindow::DispatchTimer(int id) {
  if (closed_) {
    return;
  }
  switch (id) {
    case kTimerChord:
      // Stopped before the delivery, so the chord timer fires once per chord even if the delivery
      // opens a dialog.
      timers_.Stop(kTimerChord);
      if (!chords_.Pressed().Empty() && !chords_.Delivered()) {
        DeliverKeyDown(chords_.Deliver());
      }
      return;
    case kTimerSensor:
      PollSensor();
      return;
    case kTimerOrientation:
      ApplyTargetOrientation();
      return;
    case kTimerSleep:
      // The countdown goes on whatever screen is in front.
      playerScreen_->OnTimer(kTimerSleep);
      return;
    default:
      break;
  }
  if (currentScreen_ == kScreenPlayer || currentScreen_ == kScreenList) {
    if (Screen* screen = Current()) {
      screen->OnTimer(id);
    }
  }
}

void MainWindow::PollSensor() {
  // After a shake the timer runs once with the cool-down period; this first tick brings back the
  // normal one and polls again.
  if (shakeCoolDown_) {
    timers_.Start(kTimerSensor, kSensorPeriodMs);
    shakeCoolDown_ = false;
  }
  const Settings& settings = app_.GetSettings();
  GSensorSample sample;
  // A failed read is passed to Poll as a null sample, not as zeros.
  const bool read = parts_.sensor.Read(sample);
  ShakeSettings shake;
  shake.shakeEnabled = settings.shakeEnabled != 0;
  shake.autoOrientation = settings.autoOrientation != 0;
  shake.shakeSensitivity = static_cast<uint32_t>(settings.shakeSensitivity);
  shake.shakeTriggerPoint = static_cast<uint32_t>(settings.shakeTriggerPoint);
  const bool pageShown = pages_->SensorPageOpen();
  const ShakePollResult result = shake_.Poll(read ? &sample : nullptr, shake, pageShown, active_,
                                             app_.IsDisplayOn(), targetOrientation_);
  if (result.graphSample) {
    pages_->ShowSensorSample(result.graphValue);
  }
  if (result.triggered) {
    if (settings.shakeBeep && parts_.playSound) {
      parts_.playSound(app_.AppFolder() + kBeepFile);
    }
    // Set before the command runs, so that a command that closes the player has this timer stopped
    // with the others.
    timers_.Start(kTimerSensor, kShakeCoolDownMs);
    shakeCoolDown_ = true;
    RunShakeCommand(settings.shakeCommand);
  }
  if (result.orientationWanted) {
    targetOrientation_ = result.targetOrientation;
    // The turn is made later by ApplyTargetOrientation; a new target in the meantime overwrites
    // this one and starts the delay again.
    timers_.Start(kTimerOrientation, kOrientationDelayMs);
  }
}

void MainWindow::RunShakeCommand(int shakeCommand) {
  // The setting is used as an index into kShakeCommands, so a value outside 0 to 4 is dropped; 3,
  // for example, runs command 16.
  if (shakeCommand < 0 || shakeCommand >= static_cast<int>(std::size(kShakeCommands))) {
    return;
  }
  playerScreen_->RunCommand(kShakeCommands[shakeCommand]);
  // After previous or next the newly selected song is started here when music is playing and
  // prevNextChangeSong is 0. closed_ is tested because the command may have closed the window.
  if ((shakeCommand == kShakePrevious || shakeCommand == kShakeNext) && !closed_ &&
      app_.Engine().GetState() == PlayerState::Playing &&
      app_.GetSettings().prevNextChangeSong == 0) {
    app_.PlayCurrent();
  }
}

void MainWindow::ApplyTargetOrientation() {
  timers_.Stop(kTimerOrientation);
  parts_.device.SetOrientation(targetOrientation_);
}

void MainWindow::customEvent(QEvent* event) {
  // The type is checked before the cast, as other custom events may arrive here too.
  if (event->type() == kPlayerMessageEvent) {
    OnPlayerMessage(static_cast<PlayerMessageEvent*>(event)->Message());
  }
}

void MainWindow::OnPlayerMessage(const PostedMessage& message) {
  // Messages posted before the engine was detached can still be in the queue after the close.
  if (closed_) {
    return;
  }
  if (message.message == WM_PLAYER_STATE) {
    const uint64_t state = message.wParam;
    // The state arrives as a plain number, so it is checked against PlayerState::Starting before
    // it becomes an enum value; higher numbers are dropped.
    if (state <= static_cast<uint64_t>(PlayerState::Starting)) {
      app_.OnPlayerStateChanged(static_cast<PlayerState>(state));
    }
  } else if (message.message == WM_PLAYER_END) {
    app_.OnSongEnded();
  } else if (message.message == WM_PLAYER_NEXT) {
    app_.OnNextSongStarted();
  }
}

void MainWindow::OnPhoneStatus(uint32_t status) {
  if (closed_) {
    return;
  }
  if ((status & kPhoneCallBit) != 0) {
    wasPlayingBeforeCall_ = app_.Engine().GetState() == PlayerState::Playing;
    app_.PausePlayback();
  } else if (wasPlayingBeforeCall_) {
    app_.PlayCurrent();
  }
}

void MainWindow::PollRegistry() {
  phoneWatch_.Poll();
}

QWidget* MainWindow::Surface() const {
  return surface_;
}

QString MainWindow::LeftSoftKeyText() const {
  return leftSoftKey_->text();
}
QString MainWindow::RightSoftKeyText() const {
  return rightSoftKey_->text();
}
bool MainWindow::OkButtonShown() const {
  // Tells whether the button itself was hidden, so the answer holds even while the window is not
  // shown.
  return !okButton_->isHidden();
}
QString MainWindow::OkButtonText() const {
  return okButton_->text();
}

}  // namespace qv
