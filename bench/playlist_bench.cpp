// Playlist benchmarks at 1,000, 10,000 and 65,535 entries (the most the file holds): appending
// one by one, adding a folder, sorting, shuffling, searching, saving and loading.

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
// Seeds both the playlist and the name generator in Fixture, so two fixtures of the same size hold
// the same paths in the same order and runs can be compared.
constexpr uint32_t kSeed = 2024;

// Stands in for the application around the playlist. SelectSong is the one callback that acts,
// handing the choice straight back to the playlist; the others do nothing or give fixed answers,
// so no playback or window work enters the timings.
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

  // Null until the body of Fixture's constructor sets it. SelectSong uses it unchecked, so no song
  // may be selected before then.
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
      // The random prefix puts the entries out of order, and the index keeps every path unique
      // even when a prefix repeats: prefix 42 at index 7 gives "42 - Track 7".
      const auto name = std::to_string(random() % 1000000) + " - Track " + std::to_string(i);
      playlist.AppendFile(FromUtf8("/home/user/Music/Some Artist/Some Album/" + name + ".mp3"));
    }
  }
  // Declared before the playlist, which is constructed with it: members are built in this order
  // and destroyed in reverse, so the host outlives the playlist.
  BenchHost host;
  Playlist playlist;
};

// A scratch folder removed at the end of the benchmark.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "qv-plbench-XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it needs a writable buffer; path_
    // stays empty when it fails.
    if (mkdtemp(pattern.data()) != nullptr) {
      path_ = pattern;
    }
  }
  ~ScratchFolder() {
    // With an error code, a failed removal is not thrown as a filesystem error, which would end
    // the program if it left a destructor.
    std::error_code ignored;
    if (!path_.empty()) {
      fs::remove_all(path_, ignored);
    }
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// The list sizes every benchmark runs at.
void ListSizes(benchmark::internal::Benchmark* bench) {
  for (const int64_t size : {int64_t{1000}, int64_t{10000}, int64_t{kFullList}}) {
    bench->Arg(size);
  }
}

int32_t Size(const benchmark::State& state) {
  return static_cast<int32_t>(state.range(0));
}

void BM_Sort(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    // Sorting changes the list, so each iteration sorts a newly filled one, built while the clock
    // is stopped.
    Fixture fixture(Size(state));
    state.ResumeTiming();
    fixture.playlist.SortRange(0, fixture.playlist.Count());
  }
}
BENCHMARK(BM_Sort)->Apply(ListSizes)->Unit(benchmark::kMillisecond);

void BM_RebuildShuffle(benchmark::State& state) {
  Fixture fixture(Size(state));
  for (auto _ : state) {
    fixture.playlist.RebuildShuffle();
  }
}
BENCHMARK(BM_RebuildShuffle)->Apply(ListSizes)->Unit(benchmark::kMillisecond);

void BM_FindEntryMissing(benchmark::State& state) {
  Fixture fixture(Size(state));
  // Shares its folder with every entry but lacks the " - Track " part of their names, so it can
  // match none of them.
  const std::u16string absent = u"/home/user/Music/Some Artist/Some Album/absent.mp3";
  for (auto _ : state) {
    benchmark::DoNotOptimize(fixture.playlist.FindEntry(absent));
  }
}
BENCHMARK(BM_FindEntryMissing)->Apply(ListSizes)->Unit(benchmark::kMicrosecond);

void BM_Save(benchmark::State& state) {
  Fixture fixture(Size(state));
  ScratchFolder folder;
  const auto file = FromUtf8((folder.Path() / "playlist.qpl").string());
  for (auto _ : state) {
    if (!fixture.playlist.SavePlaylist(file, true, 0, 10)) {
      state.SkipWithError("save failed");
      // SkipWithError does not leave the loop by itself.
      break;
    }
  }
}
BENCHMARK(BM_Save)->Apply(ListSizes)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state) {
  Fixture fixture(Size(state));
  ScratchFolder folder;
  const auto file = FromUtf8((folder.Path() / "playlist.qpl").string());
  // Saved once ahead of the loop, so only loading is timed.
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
BENCHMARK(BM_Load)->Apply(ListSizes)->Unit(benchmark::kMillisecond);

void BM_AddFolder(benchmark::State& state) {
  ScratchFolder folder;
  const char* extensions[] = {".mp3", ".ogg", ".wav"};
  for (int i = 0; i < Size(state); ++i) {
    // The temporary stream creates an empty file and closes it at once. Extensions take turns, so
    // file 4 is "song 4.ogg"; all three are among those BenchHost supports.
    std::ofstream(folder.Path() / ("song " + std::to_string(i) + extensions[i % 3]));
  }
  const auto path = FromUtf8(folder.Path().string()) + u"/";
  for (auto _ : state) {
    state.PauseTiming();
    // A new empty playlist each time, so songs added by one iteration are not there in the next.
    Fixture fixture(0);
    state.ResumeTiming();
    benchmark::DoNotOptimize(fixture.playlist.AddFolder(path));
  }
}
BENCHMARK(BM_AddFolder)->Apply(ListSizes)->Unit(benchmark::kMillisecond);

void BM_AppendFileOneByOne(benchmark::State& state) {
  for (auto _ : state) {
    // Nothing is paused here: the time covers making the names, converting and appending them, and
    // destroying the fixture.
    Fixture fixture(Size(state));
    benchmark::DoNotOptimize(fixture.playlist.Count());
  }
}
BENCHMARK(BM_AppendFileOneByOne)->Apply(ListSizes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
