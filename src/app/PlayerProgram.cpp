#include "app/PlayerProgram.h"

#include <QString>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <utility>

#include "app/Application.h"
#include "app/DesktopSensor.h"
#include "app/KeyCodes.h"
#include "app/SongInfo.h"
#include "audio/PlayerEngine.h"
#include "audio/PluginHost.h"
#include "platform/ProgramPath.h"
#include "platform/Text.h"
#include "platform/Tick.h"
#include "playlist/ScratchEngineMeter.h"
#include "resources/BuiltInStrings.h"
#include "settings/AssociationPage.h"
#include "skin/SliderComposition.h"
#include "skin/StringTable.h"

namespace qv {

// What the application asks of the user interface, passed on to the main window once it
// exists; before that there is no window to draw in.
class PlayerProgram::UiRelay : public ApplicationUi {
 public:
  void SetWindow(MainWindow* window) { window_ = window; }
  void StartTimer(int id, uint32_t periodMs) override {
    if (window_ != nullptr) {
      window_->StartTimer(id, periodMs);
    }
  }
  void StopTimer(int id) override {
    if (window_ != nullptr) {
      window_->StopTimer(id);
    }
  }
  void ShowMessageBox(std::u16string_view text, std::u16string_view caption,
                      MessageIcon icon) override {
    if (window_ != nullptr) {
      window_->ShowMessageBox(text, caption, icon);
    }
  }
  void UpdateTimeDisplay(bool publish) override {
    if (window_ != nullptr) {
      window_->UpdateTimeDisplay(publish);
    }
  }
  void RedrawPlayButton() override {
    if (window_ != nullptr) {
      window_->RedrawPlayButton();
    }
  }
  void RedrawListButtons() override {
    if (window_ != nullptr) {
      window_->RedrawListButtons();
    }
  }
  void RedrawSliders() override {
    if (window_ != nullptr) {
      window_->RedrawSliders();
    }
  }
  void RedrawTitles() override {
    if (window_ != nullptr) {
      window_->RedrawTitles();
    }
  }
  void RedrawAll() override {
    if (window_ != nullptr) {
      window_->RedrawAll();
    }
  }
  void RefreshBrowserPlaylist() override {
    if (window_ != nullptr) {
      window_->RefreshBrowserPlaylist();
    }
  }

 private:
  MainWindow* window_ = nullptr;
};

// The song labels and covers come from the engine, which the application creates itself.
class PlayerProgram::SongInfoRelay : public SongInfoSource {
 public:
  void SetEngine(PlayerEngine& engine) { source_ = std::make_unique<EngineSongInfo>(engine); }
  SongLabels MakeSongLabels(const std::u16string& path, bool readTags) override {
    return source_ ? source_->MakeSongLabels(path, readTags) : SongLabels{};
  }
  std::u16string FindAlbumArt(const std::u16string& path, const std::u16string& album) override {
    return source_ ? source_->FindAlbumArt(path, album) : std::u16string();
  }

 private:
  std::unique_ptr<EngineSongInfo> source_;
};

namespace {

// Told once, when the registry database proves damaged; the player then goes on without it.
constexpr char kRegistryDamaged[] =
    "The registry database %1 is damaged (%2). Quorvane goes on without it: the folders, the "
    "published song and the file associations kept there are not read or written until the "
    "file is repaired or removed.";
constexpr std::chrono::milliseconds kInteractiveBusyTimeout{100};

// The extensions the engine's decoder plug-ins declare, with their descriptions.
std::vector<PluginExtension> PluginExtensionsOf(const PlayerEngine& engine) {
  std::vector<PluginExtension> extensions;
  for (int plugin = 0; plugin < engine.GetPluginCount(); ++plugin) {
    ForEachPluginExtension(*engine.GetPluginTable(plugin),
                           [&](std::u16string extension, std::u16string description) {
                             extensions.push_back({std::move(extension), std::move(description)});
                           });
  }
  return extensions;
}

std::unique_ptr<AccelerationSensor> ChosenSensor(std::unique_ptr<AccelerationSensor> given) {
  if (given) {
    return given;
  }
  return std::make_unique<IioAccelerationSensor>();
}

}  // namespace

PlayerProgram::PlayerProgram(ProgramOptions options)
    : options_(std::move(options)),
      drawing_(skinData_, state_),
      sensor_(ChosenSensor(std::move(options_.sensor))),
      monitor_(OpenX11MonitorPower()),
      device_(*sensor_),
      ui_(std::make_unique<UiRelay>()),
      songInfo_(std::make_unique<SongInfoRelay>()) {
  const std::string registryPath =
      options_.registryPath.empty() ? RegistryStore::DefaultDatabasePath() : options_.registryPath;
  // Without a registry the player still plays; its registry reads and writes fail quietly.
  // A damaged one is also left alone, but the user is told once.
  registry_.SetDamageHandler(
      [this, registryPath](const std::string& reason) { OnRegistryDamaged(registryPath, reason); });
  // The window's own connection only reads and so never waits long.
  registry_.SetBusyTimeout(kInteractiveBusyTimeout);
  if (!registryPath.empty()) {
    registry_.Open(registryPath);
  }
  if (options_.registryWritesInBackground && registry_.IsOpen()) {
    publisher_ = std::make_unique<BackgroundRegistryPublisher>(registryPath);
  } else {
    publisher_ = std::make_unique<ImmediateRegistryPublisher>(registry_);
  }
  state_.SetSliderObserver(MakeSliderComposer(drawing_, skinData_));
  device_.UseMonitorPower(monitor_.get());

  ApplicationContext context{registry_, *ui_, *songInfo_, device_, state_};
  context.createEngine = options_.createEngine ? options_.createEngine
                                               : [] { return std::make_unique<PlayerEngine>(); };
  context.measureSong =
      options_.measureSong ? options_.measureSong : SongDurationMeter(MeasureWithScratchEngine);
  programFilePath_ =
      options_.programFilePath.empty() ? ProgramFilePath() : options_.programFilePath;
  context.programFilePath = programFilePath_;
  context.randomSeed = options_.randomSeed.value_or(GetTickCount());
  context.publisher = publisher_.get();
  // The texts start English; the application loads the language its settings name over them.
  UiStrings().LoadBuiltIn();
  context.loadLanguage = [](const std::u16string& path) {
    return UiStrings().LoadLanguageFile(path);
  };
  app_ = std::make_unique<Application>(std::move(context), options_.commandLine);
  songInfo_->SetEngine(app_->Engine());
  if (!keys_.Load(KeysFilePath())) {
    keys_.Bindings() = DefaultKeyBindings();  // a first start: the media keys work at once
  }

  if (!options_.playSound) {
    sound_ = std::make_unique<DesktopSoundPlayer>();
  }
  MainWindowParts parts{*app_, skinData_, state_, drawing_, keys_, registry_, device_, *sensor_};
  parts.showMessage = options_.showMessage;
  parts.playSound = options_.playSound ? options_.playSound
                                       : [this](const std::u16string& path) { sound_->Play(path); };
  // The idle timer's tick makes sure the suspend inhibitor is held while music plays.
  parts.resetIdle = options_.resetIdle ? options_.resetIdle : [this] {
    if (desktop_) {
      desktop_->Refresh();
    }
  };
  parts.showPage = [this](PlayerPage page) { return ShowPage(page); };
  parts.initialClientSize = options_.initialClientSize;
  window_ = std::make_unique<MainWindow>(std::move(parts));
  ui_->SetWindow(window_.get());
}

PlayerProgram::~PlayerProgram() {
  Finish();
}

std::u16string PlayerProgram::KeysFilePath() const {
  return app_->FilesPath() + u"keys.dat";
}

bool PlayerProgram::Start(bool minimized) {
  started_ = window_->Start(minimized);
  if (started_) {
    ShowRegistryMessage();
    window_->AppendFiles(options_.moreFiles, app_->GetSettings().openActionNotRunning);
    desktop_ = std::make_unique<DesktopIntegration>(
        MprisService::Parts{*app_, *window_, *songInfo_},
        options_.desktopBuses ? options_.desktopBuses() : UserBuses());
  }
  return started_;
}

void PlayerProgram::OnRegistryDamaged(const std::string& path, const std::string& reason) {
  registryMessage_ = QString::fromUtf8(kRegistryDamaged)
                         .arg(QString::fromStdString(path), QString::fromStdString(reason))
                         .toStdU16String();
  // Found in the middle of some registry work: the message waits for the event loop. Before
  // the window has started it waits for the start.
  if (window_ && window_->Ready()) {
    QTimer::singleShot(0, window_.get(), [this] { ShowRegistryMessage(); });
  }
}

void PlayerProgram::ShowRegistryMessage() {
  const std::u16string text = std::exchange(registryMessage_, std::u16string());
  if (!text.empty() && window_) {
    window_->ShowMessageBox(text, GetUiString(kStrError), MessageIcon::Error);
  }
}

bool PlayerProgram::ShowPage(PlayerPage page) {
  if (page != PlayerPage::kFileAssociations) {
    return false;
  }
  // Made at its first opening and kept, as the other settings pages are.
  if (!associations_) {
    AssociationPageParts parts{app_->GetSettings(),
                               registry_,
                               *publisher_,
                               programFilePath_,
                               PluginExtensionsOf(app_->Engine()),
                               UserDesktopFolders(),
                               ::access(ToUtf8(app_->AppFolder()).c_str(), W_OK) == 0};
    associations_ = std::make_unique<AssociationPage>(*window_, std::move(parts));
  }
  associations_->Open([this] { window_->RedrawPlayerScreen(); });
  return true;
}

void PlayerProgram::Finish() {
  if (finished_) {
    return;
  }
  finished_ = true;
  desktop_.reset();       // the inhibitor goes before the player it follows
  associations_.reset();  // before the window it covers
  if (window_->Ready() && !window_->Closed()) {
    window_->close();
  }
  ui_->SetWindow(nullptr);
  window_.reset();
  // A start that failed ends at once, without writing anything.
  if (started_) {
    keys_.Save(KeysFilePath());
  }
  app_.reset();
  state_.SetSliderObserver(nullptr);
  // The last published values (Running = 0, the home-screen page) are written before the
  // program ends.
  publisher_.reset();
}

}  // namespace qv
