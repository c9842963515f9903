// The registry cost of publishing one song change: the state values and the home-screen page,
// with its change counter, as SelectSong writes them.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/ShellStatus.h"
#include "platform/RegistryStore.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

void BM_PublishSong(benchmark::State& state) {
  std::string folder = (fs::temp_directory_path() / "qv-pubbench-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) {
    state.SkipWithError("no scratch folder");
    return;
  }
  {
    RegistryStore registry;
    if (!registry.Open(folder + "/registry.db")) {
      state.SkipWithError("no registry");
      return;
    }
    RegistryKey home;
    registry.CreateKey(RegistryRoot::LocalMachine, u"Software\\Microsoft\\CHome\\CPQuorvane", home);
    ShellStatus status(registry, u"/opt/quorvane/");
    status.SetHomePluginPresent(state.range(0) != 0);
    PublishedSong song{u"A Song Title", u"An Artist", u"/music/album/Folder.jpg", 0};
    for (auto _ : state) {
      ++song.musicCode;
      status.PublishSong(song, 3, PlayerState::Playing, true);
    }
  }
  fs::remove_all(folder);
}
// 0: state values only; 1: also the home-screen page and its counter.
BENCHMARK(BM_PublishSong)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
