// Playlist benchmarks at the sizes the file allows: sorting, shuffling, searching, saving and
// loading 65,535 entries, and adding a folder of 10,000 songs.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "playlist/Playlist.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kFullList = kMaxPlaylistEntries;
constexpr int kFolderFiles = 10000;
constexpr uint32_t kSeed = 2024;

class BenchHost : public PlaylistHost {
 public:
  void SelectSong(int32_t index, bool relative) override {
    playlist->MoveCurrent(index, relative, true);
  }
  void StopPlayback() override {}
  void UpdateListButtons() override {}
  PlaybackLink& Playback() override { return link; }
  bool ShuffleOn() const override { return true; }
  bool RememberPosition() const override { return true; }
  const std::vector<std::u16string>& SupportedExtensions() const override { return extensions; }

  Playlist* playlist = nullptr;
  PlaybackLink link;
  std::vector<std::u16string> extensions = {u"mp3", u"ogg", u"wav"};
};

// A host and playlist pair filled with count paths of a realistic length in random order.
struct Fixture {
  explicit Fixture(int32_t count) : playlist(host, nullptr, kSeed) {
    host.playlist = &playlist;
    std::mt19937 random(kSeed);
    for (int32_t i = 0; i < count; ++i) {
      const auto name = std::to_string(random() % 1000000) + " - Track " + std::to_string(i);
      playlist.AppendFile(FromUtf8("/home/user/Music/Some Artist/Some Album/" + name + ".mp3"));
    }
  }
  BenchHost host;
  Playlist playlist;
};

// A scratch folder removed at the end of the benchmark.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "qv-plbench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) {
      path_ = pattern;
    }
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) {
      fs::remove_all(path_, ignored);
    }
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

void BM_SortFullList(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Fixture fixture(kFullList);
    state.ResumeTiming();
    fixture.playlist.SortRange(0, fixture.playlist.Count());
  }
}
BENCHMARK(BM_SortFullList)->Unit(benchmark::kMillisecond);

void BM_RebuildShuffleFullList(benchmark::State& state) {
  Fixture fixture(kFullList);
  for (auto _ : state) {
    fixture.playlist.RebuildShuffle();
  }
}
BENCHMARK(BM_RebuildShuffleFullList)->Unit(benchmark::kMillisecond);

void BM_FindEntryMissingInFullList(benchmark::State& state) {
  Fixture fixture(kFullList);
  const std::u16string absent = u"/home/user/Music/Some Artist/Some Album/absent.mp3";
  for (auto _ : state) {
    benchmark::DoNotOptimize(fixture.playlist.FindEntry(absent));
  }
}
BENCHMARK(BM_FindEntryMissingInFullList)->Unit(benchmark::kMicrosecond);

void BM_SaveFullList(benchmark::State& state) {
  Fixture fixture(kFullList);
  ScratchFolder folder;
  const auto file = FromUtf8((folder.Path() / "playlist.qpl").string());
  for (auto _ : state) {
    if (!fixture.playlist.SavePlaylist(file, true, 0, 10)) {
      state.SkipWithError("save failed");
      break;
    }
  }
}
BENCHMARK(BM_SaveFullList)->Unit(benchmark::kMillisecond);

void BM_LoadFullList(benchmark::State& state) {
  Fixture fixture(kFullList);
  ScratchFolder folder;
  const auto file = FromUtf8((folder.Path() / "playlist.qpl").string());
  if (!fixture.playlist.SavePlaylist(file, true, 0, 10)) {
    state.SkipWithError("save failed");
    return;
  }
  for (auto _ : state) {
    if (!fixture.playlist.LoadPlaylist(file)) {
      state.SkipWithError("load failed");
      break;
    }
  }
}
BENCHMARK(BM_LoadFullList)->Unit(benchmark::kMillisecond);

void BM_AddFolderOfTenThousand(benchmark::State& state) {
  ScratchFolder folder;
  const char* extensions[] = {".mp3", ".ogg", ".wav"};
  for (int i = 0; i < kFolderFiles; ++i) {
    std::ofstream(folder.Path() / ("song " + std::to_string(i) + extensions[i % 3]));
  }
  const auto path = FromUtf8(folder.Path().string()) + u"/";
  for (auto _ : state) {
    state.PauseTiming();
    Fixture fixture(0);
    state.ResumeTiming();
    benchmark::DoNotOptimize(fixture.playlist.AddFolder(path));
  }
}
BENCHMARK(BM_AddFolderOfTenThousand)->Unit(benchmark::kMillisecond);

void BM_AppendFileOneByOne(benchmark::State& state) {
  for (auto _ : state) {
    Fixture fixture(kFolderFiles);
    benchmark::DoNotOptimize(fixture.playlist.Count());
  }
}
BENCHMARK(BM_AppendFileOneByOne)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
