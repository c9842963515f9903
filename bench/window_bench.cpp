// The main window's drawing: a full redraw of the player screen presented into the window at
// two client sizes, the time display's partial redraw of every second, opening the popup menu,
// one frame of dragging its rows or an equalizer slider, the about page, the list screen's frames
// and inertial scroll, the media browser on big folders, opening a settings page, and one tick of
// the sensor polling drawn into the open sensor page's graph. Headless (offscreen), on a
// generated skin with the element kinds the shipped skins use.

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/PlayerProgram.h"
#include "app/Settings.h"
#include "platform/Text.h"
#include "screens/EqualizerScreen.h"
#include "screens/ListScreen.h"
#include "screens/MediaBrowser.h"
#include "screens/PlayerScreen.h"
#include "settings/GSensorPage.h"
#include "settings/SettingsPages.h"
#include "settings/ShakeMonitor.h"
#include "skin/SkinWriter.h"
#include "ui_GSensorPage.h"

namespace qv::bench {
namespace {

SkinImage Picture(int width, int height, QColor color) {
  SkinImage picture;
  picture.present = true;
  picture.width = width;
  picture.height = height;
  picture.image = QImage(width, height, kSkinImageFormat);
  picture.image.fill(color);
  QPainter painter(&picture.image);
  painter.setPen(color.darker());
  for (int y = 0; y < height; y += 7) {
    painter.drawLine(0, y, width, height - y);  // some detail, so the copies are not trivial
  }
  return picture;
}

SkinElement Element(uint16_t kind, std::vector<int32_t> values, std::vector<SkinImage> images) {
  SkinElement element;
  element.kind = kind;
  element.values = std::move(values);
  element.images = std::move(images);
  return element;
}

// One body for a screen of width x height: a row of buttons, the title, artist, time and
// clock texts, the two sliders and the album-art frame.
std::vector<uint8_t> SkinBodyFor(int width, int height) {
  SkinBody body;
  body.mainImage = Picture(width, height, QColor(30, 40, 90));
  const int button = width / 8;
  for (int i = 0; i < 7; ++i) {
    std::vector<SkinImage> states;
    for (QColor color : {Qt::darkGray, Qt::gray, Qt::darkGreen, Qt::green}) {
      states.push_back(Picture(button, button, color));
    }
    body.elements.push_back(
        Element(kSkinButton,
                {i * button + button / 2, height - button * 2, button, button, i == 6 ? 6 : i + 4},
                std::move(states)));
  }
  const int line = height / 16;
  const int32_t white = 0x00FFFFFF;
  int slot = 0;
  for (int top : {line, 2 * line}) {
    body.elements.push_back(
        Element(kSkinText, {10, top, width - 20, line, slot++, line * 3 / 4, white, 1, 1, 1}, {}));
  }
  body.elements.push_back(
      Element(kSkinText, {10, 9 * line, width / 3, line, 3, line / 2, white, 0, 1, 0}, {}));
  body.elements.push_back(Element(
      kSkinText, {width * 2 / 3 - 10, 9 * line, width / 3, line, 4, line / 2, white, 2, 1, 0}, {}));
  body.elements.push_back(
      Element(kSkinText, {width - 90, 4, 80, line, 5, line / 2, white, 2, 0, 0}, {}));
  body.elements.push_back(
      Element(kSkinSlider, {10, 10 * line, width - 20, line / 2, 1, 0},
              {Picture(width - 20, line / 2, Qt::yellow), Picture(line / 2, line / 2, Qt::white)}));
  body.elements.push_back(
      Element(kSkinSlider, {10, 11 * line, width - 20, line / 2, 1, 1},
              {Picture(width - 20, line / 2, Qt::cyan), Picture(line / 2, line / 2, Qt::white)}));
  body.elements.push_back(
      Element(kSkinAlbumArt, {width / 4, 3 * line, width / 2, 5 * line, 0}, {}));
  body.colors = {0x00F0F0F0, 0x00000000, 0x00703000, 0x00F8F8F8, 0x00C06000, 0x00F8F8F8,
                 0x00008000, 0x00A0A0A0, 0x0000C0C0, 0x000000F8, 0x00000000};
  body.metrics = {line, line / 2, 1, line, line / 2, 0, 0};
  body.iconSize = static_cast<uint16_t>(line * 3 / 4);
  for (int i = 0; i < 60; ++i) {
    body.icons.push_back(Picture(body.iconSize, body.iconSize, QColor(8 * (i % 30), 60, 200)));
  }
  std::vector<uint8_t> bytes;
  WriteSkinBody(body, bytes);
  return bytes;
}

// A sensor being shaken: every other reading is a strong push sideways.
class ShakenSensor : public AccelerationSensor {
 public:
  bool Present() const override { return true; }
  bool Read(GSensorSample& sample) override {
    push_ = !push_;
    sample = {static_cast<int16_t>(push_ ? 3000 : 100), 40, 980};
    return true;
  }

 private:
  bool push_ = false;
};

// The player started on a generated two-size skin with a three-song playlist.
class BenchPlayer {
 public:
  explicit BenchPlayer(QSize client, std::unique_ptr<AccelerationSensor> sensor = nullptr)
      : folder_("qv-window-bench") {
    const std::filesystem::path program = folder_.Path() / "program";
    std::filesystem::create_directories(program / "skins");
    std::vector<SkinVariantBody> variants = {{480, 640, SkinBodyFor(480, 640)},
                                             {800, 480, SkinBodyFor(800, 480)}};
    std::vector<uint8_t> container;
    WriteSkinContainer(variants, container);
    std::ofstream(program / "skins" / "default-240-320.sk2", std::ios::binary)
        .write(reinterpret_cast<const char*>(container.data()),
               static_cast<std::streamsize>(container.size()));
    ProgramOptions options;
    options.programFilePath = FromUtf8((program / "quorvane").string());
    options.registryPath = (folder_.Path() / "registry.db").string();
    options.initialClientSize = client;
    options.showMessage = [](std::u16string_view, std::u16string_view, MessageIcon) {};
    options.playSound = [](const std::u16string&) {};
    options.resetIdle = [] {};
    options.sensor = std::move(sensor);
    player_ = std::make_unique<PlayerProgram>(std::move(options));
    started_ = player_->Start(false);
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
      const std::filesystem::path song = folder_.Path() / name;
      std::ofstream out(song, std::ios::binary);
      WritePcmWavHeader(out, 8000, 1, 16, 16000);
      out << std::string(16000, '\0');
      player_->App().GetPlaylist().AppendFile(FromUtf8(song.string()));
    }
    player_->App().SelectSong(0, false);
  }

  bool Started() const { return started_; }
  MainWindow& Window() { return player_->Window(); }
  Application& App() { return player_->App(); }

 private:
  TempDir folder_;
  std::unique_ptr<PlayerProgram> player_;
  bool started_ = false;
};

void BM_FullRedrawAndPresent(benchmark::State& state) {
  BenchPlayer player(QSize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
  if (!player.Started()) {
    state.SkipWithError("the player did not start");
    return;
  }
  for (auto _ : state) {
    player.Window().Player().RedrawFull();
  }
  benchmark::DoNotOptimize(player.Window().Frame().constBits());
  state.SetLabel(std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)));
}
BENCHMARK(BM_FullRedrawAndPresent)
    ->Args({480, 640})
    ->Args({800, 480})
    ->Unit(benchmark::kMicrosecond);

void BM_TimeDisplayUpdate(benchmark::State& state) {
  BenchPlayer player(QSize(480, 640));
  if (!player.Started()) {
    state.SkipWithError("the player did not start");
    return;
  }
  PlaybackLink& link = player.App().Playback();
  link.loadedDurationSec = 3600;
  int32_t second = 0;
  for (auto _ : state) {
    link.playPositionSec = second;
    second = (second + 1) % link.loadedDurationSec;
    player.Window().Player().UpdateTimeDisplay(false);
  }
}
BENCHMARK(BM_TimeDisplayUpdate)->Unit(benchmark::kMicrosecond);

void BM_PopupOpen(benchmark::State& state) {
  BenchPlayer player(QSize(480, 640));
  if (!player.Started()) {
    state.SkipWithError("the player did not start");
    return;
  }
  ItemList& menu = player.Window().Player().MainMenu();
  for (auto _ : state) {
    player.Window().OpenPopup(menu);
    state.PauseTiming();
    player.Window().ClosePopup(false);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PopupOpen)->Unit(benchmark::kMicrosecond);

void BM_PopupDragFrame(benchmark::State& state) {
  BenchPlayer player(QSize(480, 640));
  if (!player.Started()) {
    state.SkipWithError("the player did not start");
    return;
  }
  ItemList menu;
  menu.Resize(60);
  for (int i = 0; i < menu.Count(); ++i) {
    SetListItem(menu, i, u"A menu row long enough to be cut with an ellipsis at the end", i % 50,
                i % 3 == 0, i % 4 == 0, i % 5 == 0);
  }
  MainWindow& window = player.Window();
  window.OpenPopup(menu);
  window.PenDown(200, 300);
  int y = 300;
  int step = -7;
  for (auto _ : state) {
    y += step;
    if (y < 60 || y > 580) {
      step = -step;
    }
    window.PenMove(200, y);  // one redrawn and presented frame
  }
  window.PenUp(200, y);
}
BENCHMARK(BM_PopupDragFrame)->Unit(benchmark::kMicrosecond);

// One frame of dragging an equalizer slider: every pen move redraws the whole screen.
void BM_EqualizerDragFrame(benchmark::State& state) {
  BenchPlayer player(QSize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
  if (!player.Started()) {
    state.SkipWithError("the player did not start");
    return;
  }
  MainWindow& window = player.Window();
  window.ShowScreen(kScreenEqualizer);
  const EqualizerLayout layout = window.Equalizer().Layout();
  const int x = layout.ColumnX(5);
  window.PenDown(x, layout.LevelY(31));
  int level = 31;
  int step = 1;
  for (auto _ : state) {
    level += step;
    if (level <= 0 || level >= 63) {
      step = -step;
    }
    window.PenMove(x, layout.LevelY(level));
  }
  window.PenUp(x, layout.LevelY(level));
  state.SetLabel(std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)));
}
BENCHMARK(BM_EqualizerDragFrame)->Args({480, 640})->Args({800, 480})->Unit(benchmark::kMicrosecond);

void BM_AboutPage(benchmark::State& state) {
  BenchPlayer player(QSize(480, 640));
  if (!player.Started()) {
    state.SkipWithError("the player did not start");
    return;
  }
  player.Window().ShowScreen(kScreenAbout);
  for (auto _ : state) {
    player.Window().RedrawCurrentScreen();
  }
}
BENCHMARK(BM_AboutPage)->Unit(benchmark::kMicrosecond);

// A list of 65,535 rows (the most a playlist holds) with icons, check marks and arrows.
ItemList LongList() {
  ItemList list;
  list.Resize(kMaxPlaylistEntries);
  for (int i = 0; i < list.Count(); ++i) {
    SetListItem(list, i, u"A row of the list long enough to be cut with an ellipsis at its end",
                i % 3, i % 7 == 0, false, i % 11 == 0);
  }
  list.title = u"/home/user/Music/A folder with a long name/";
  list.titleIcon = 1;
  list.checkMarks = true;
  list.selected = 32000;
  return list;
}

// One full redraw of the list screen, presented into the window.
void BM_ListFrame(benchmark::State& state) {
  BenchPlayer player(QSize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
  if (!player.Started()) {
    state.SkipWithError("the player did not start");
    return;
  }
  ItemList list = LongList();
  ListScreen& screen = player.Window().List();
  screen.ShowList(u"Playlist editor", u"Options", u"Media", list, [](int, ItemList&, int) {});
  screen.EnsureSelectionVisible();
  for (auto _ : state) {
    screen.DrawList();
  }
  state.SetLabel(std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)));
}
BENCHMARK(BM_ListFrame)->Args({480, 640})->Args({800, 480})->Unit(benchmark::kMillisecond);

// The steps of an inertial scroll, each moved, drawn and presented as the timer tick does;
// the frames per second it reaches are reported.
void BM_ListInertialScroll(benchmark::State& state) {
  BenchPlayer player(QSize(480, 640));
  if (!player.Started()) {
    state.SkipWithError("the player did not start");
    return;
  }
  ItemList list = LongList();
  MainWindow& window = player.Window();
  ListScreen& screen = window.List();
  uint32_t tick = 0;
  screen.SetTickSource([&tick] { return tick; });
  screen.ShowList(u"Playlist editor", u"Options", u"Media", list, [](int, ItemList&, int) {});
  int64_t frames = 0;
  for (auto _ : state) {
    if (!window.Timers().IsActive(kTimerKinetic)) {
      state.PauseTiming();
      window.PenDown(240, 500);  // a fast upward flick: 400 pixels in 100 ms
      for (int y = 480; y >= 100; y -= 20) {
        window.PenMove(240, y);
      }
      tick += 100;
      window.PenUp(240, 100);
      state.ResumeTiming();
    }
    window.DispatchTimer(kTimerKinetic);
    ++frames;
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ListInertialScroll)->UseRealTime()->Unit(benchmark::kMillisecond);

// A tiny playable WAV file (a tenth of a second of silence).
void WriteTinySong(const std::filesystem::path& path) {
  constexpr uint32_t kBytes = 1600;
  std::ofstream out(path, std::ios::binary);
  WritePcmWavHeader(out, 8000, 1, 16, kBytes);
  out << std::string(kBytes, '\0');
}

void PointBrowserAt(Application& app, const std::filesystem::path& folder) {
  SetFieldText(app.GetSettings().browserFolder, FromUtf8(folder.string() + "/"));
}

// Opening the browser on a folder of 10,000 songs: reading, sorting and the rows, to the end.
void BM_BrowserListFolder(benchmark::State& state) {
  BenchPlayer player(QSize(480, 640));
  TempDir songs("qv-list-bench");
  if (!player.Started() || songs.Path().empty()) {
    state.SkipWithError("the player did not start");
    return;
  }
  const int count = static_cast<int>(state.range(0));
  for (int i = 0; i < count; ++i) {
    std::ofstream(songs.Path() / ("Song number " + std::to_string(i * 7919 % count) + ".mp3"))
        << 'x';
  }
  PointBrowserAt(player.App(), songs.Path());
  MediaBrowser& browser = player.Window().Browser();
  for (auto _ : state) {
    browser.Open();
    browser.FinishWork();
    state.PauseTiming();
    player.Window().ShowScreen(kScreenPlayer);
    state.ResumeTiming();
  }
  if (browser.FolderList().Count() != count) {
    state.SkipWithError("the folder was not listed whole");
  }
}
BENCHMARK(BM_BrowserListFolder)->Arg(10000)->Unit(benchmark::kMillisecond);

// "Append current folder" with subfolders on a tree of 20,000 songs (200 folders of 100),
// through the browser's menu, up to the first song playing.
void BM_BrowserAddTree(benchmark::State& state) {
  BenchPlayer player(QSize(480, 640));
  TempDir tree("qv-add-bench");
  if (!player.Started() || tree.Path().empty()) {
    state.SkipWithError("the player did not start");
    return;
  }
  constexpr int kFolders = 200;
  constexpr int kSongsPerFolder = 100;
  for (int folder = 0; folder < kFolders; ++folder) {
    const std::filesystem::path dir = tree.Path() / ("Artist " + std::to_string(folder / 20)) /
                                      ("Album " + std::to_string(folder));
    std::filesystem::create_directories(dir);
    for (int song = 0; song < kSongsPerFolder; ++song) {
      WriteTinySong(dir / ("Track " + std::to_string(song) + ".wav"));
    }
  }
  Application& app = player.App();
  app.GetSettings().recursiveSearch = 1;
  MainWindow& window = player.Window();
  MediaBrowser& browser = window.Browser();
  for (auto _ : state) {
    state.PauseTiming();
    app.GetPlaylist().ClearPlaylist();
    PointBrowserAt(app, tree.Path());
    browser.Open();
    browser.FinishWork();
    window.List().OpenListMenu(browser.BrowseOptionsMenu());
    browser.BrowseOptionsMenu().selected = 1;  // "Append current folder"
    state.ResumeTiming();
    window.List().OnEvent(kEventPopupChoice);
    browser.FinishWork();
  }
  if (app.GetPlaylist().Count() != kFolders * kSongsPerFolder) {
    state.SkipWithError("the tree was not added whole");
  }
}
BENCHMARK(BM_BrowserAddTree)->Unit(benchmark::kMillisecond)->Iterations(3);

// Opening "General settings" (its texts, the settings and the options list's rows) and leaving
// it with Cancel.
void BM_GeneralPageOpen(benchmark::State& state) {
  BenchPlayer player(QSize(480, 640));
  if (!player.Started()) {
    state.SkipWithError("the player did not start");
    return;
  }
  SettingsPages& pages = player.Window().Pages();
  for (auto _ : state) {
    pages.Open(PlayerPage::kGeneralSettings);
    QCoreApplication::processEvents();
    pages.CloseAll();
  }
}
BENCHMARK(BM_GeneralPageOpen)->Unit(benchmark::kMicrosecond);

// One tick of the sensor polling (every 50 ms) with the sensor page open: the reading, the
// shake level, and the graph drawn again with the new sample, at two page sizes.
void BM_SensorGraphTick(benchmark::State& state) {
  const QSize client(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  BenchPlayer player(client, std::make_unique<ShakenSensor>());
  if (!player.Started()) {
    state.SkipWithError("the player did not start");
    return;
  }
  player.App().GetSettings().shakeEnabled = 1;
  SettingsPages& pages = player.Window().Pages();
  pages.Open(PlayerPage::kGSensorSettings);
  if (pages.Sensor() == nullptr || !pages.Sensor()->IsOpen()) {
    state.SkipWithError("the sensor page did not open");
    return;
  }
  QCoreApplication::processEvents();
  CCtlSensorGraph& graph = *pages.Sensor()->Controls().graph;
  for (auto _ : state) {
    player.Window().DispatchTimer(kTimerSensor);
    graph.repaint();
  }
  state.SetLabel(std::to_string(graph.width()) + "x" + std::to_string(graph.height()) + " graph");
  pages.CloseAll();
}
BENCHMARK(BM_SensorGraphTick)->Args({240, 320})->Args({800, 480})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv::bench

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  setenv("QUORVANE_AUDIO", "null", 0);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
