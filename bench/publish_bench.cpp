// The registry cost of publishing one song change: the state values and the home-screen page,
// with its change counter, as SelectSong writes them; written at once, or handed to the
// player's publisher thread (what the user-interface thread then pays, and what it pays while
// another program holds the registry).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/ShellStatus.h"
#include "platform/RegistryPublisher.h"
#include "platform/RegistryStore.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

enum Mode { kImmediate = 0, kBackground = 1, kBackgroundHeld = 2 };

void BM_PublishSong(benchmark::State& state) {
  std::string folder = (fs::temp_directory_path() / "qv-pubbench-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) {
    state.SkipWithError("no scratch folder");
    return;
  }
  const std::string path = folder + "/registry.db";
  {
    RegistryStore registry;
    RegistryStore holder;
    if (!registry.Open(path) || !holder.Open(path)) {
      state.SkipWithError("no registry");
      return;
    }
    RegistryKey home;
    registry.CreateKey(RegistryRoot::LocalMachine, u"Software\\Microsoft\\CHome\\CPQuorvane", home);
    const auto mode = static_cast<Mode>(state.range(1));
    std::unique_ptr<RegistryPublisher> publisher;
    if (mode == kImmediate) {
      publisher = std::make_unique<ImmediateRegistryPublisher>(registry);
    } else {
      publisher = std::make_unique<BackgroundRegistryPublisher>(path);
    }
    if (mode == kBackgroundHeld) {
      holder.BeginGroup();
    }
    ShellStatus status(registry, *publisher, u"/opt/quorvane/");
    status.SetHomePluginPresent(state.range(0) != 0);
    PublishedSong song{u"A Song Title", u"An Artist", u"/music/album/Folder.jpg", 0};
    for (auto _ : state) {
      ++song.musicCode;
      status.PublishSong(song, 3, PlayerState::Playing, true);
    }
    if (mode == kBackgroundHeld) {
      holder.EndGroup();
    }
  }
  fs::remove_all(folder);
}
// First argument 0: state values only; 1: also the home-screen page and its counter.
// Second argument: written at once, by the publisher thread, by the publisher thread while
// another connection holds the registry.
BENCHMARK(BM_PublishSong)
    ->ArgsProduct({{0, 1}, {kImmediate, kBackground, kBackgroundHeld}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
