// Engine benchmarks: decode throughput into an unpaced sink, CPU cost of real-time playback
// and the time a seek takes to reach the device.

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "audio/FileSinkDevice.h"
#include "audio/PlayerEngine.h"
#include "platform/Notifier.h"
#include "platform/Text.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using bench::Player;
using bench::ProcessCpuSeconds;
using bench::TempDir;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kRate = 44100;
constexpr uint16_t kChannels = 2;
constexpr uint16_t kBits = 16;
constexpr uint32_t kBlockAlign = kChannels * kBits / 8;
constexpr uint32_t kLongSeconds = 600;
constexpr uint32_t kShortSeconds = 5;
constexpr double kUnpaced = 0.0;
constexpr double kRealTime = 1.0;

// A canonical 44.1 kHz stereo 16-bit WAV of the given length. The samples come from a fixed
// linear congruential sequence, so every run plays the same bytes.
void WritePcmWav(const fs::path& path, uint32_t seconds) {
  constexpr uint32_t kChunkFrames = 65536;
  const uint32_t dataBytes = seconds * kRate * kBlockAlign;
  std::ofstream out(path, std::ios::binary);
  bench::WritePcmWavHeader(out, kRate, kChannels, kBits, dataBytes);
  std::vector<char> chunk(kChunkFrames * kBlockAlign);
  uint32_t state = 12345;
  for (uint32_t written = 0; written < dataBytes;) {
    for (char& byte : chunk) {
      state = state * 1664525u + 1013904223u;
      byte = static_cast<char>(state >> 24);
    }
    const uint32_t count =
        std::min<uint32_t>(static_cast<uint32_t>(chunk.size()), dataBytes - written);
    out.write(chunk.data(), count);
    written += count;
  }
}

// The generated songs, made once per run in a temporary folder that is removed at exit.
class Songs {
 public:
  static const Songs& Get() {
    static const Songs songs;
    return songs;
  }
  Songs(const Songs&) = delete;
  Songs& operator=(const Songs&) = delete;

  std::u16string Long() const { return FromUtf8((dir_.Path() / "long.wav").string()); }
  std::u16string Short() const { return FromUtf8((dir_.Path() / "short.wav").string()); }

 private:
  Songs() : dir_("qv-engine-bench") {
    if (dir_.Path().empty()) {
      std::abort();
    }
    WritePcmWav(dir_.Path() / "long.wav", kLongSeconds);
    WritePcmWav(dir_.Path() / "short.wav", kShortSeconds);
  }

  TempDir dir_;
};

double Seconds(Clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

// Ten minutes of PCM through the engine into a sink that takes everything at once: how many
// times faster than real time the engine decodes and queues.
void BM_UnpacedThroughput(benchmark::State& state) {
  const Songs& songs = Songs::Get();
  double audioSeconds = 0;
  double wallSeconds = 0;
  for (auto _ : state) {
    Player player(songs.Long(), kUnpaced);
    if (!player.Opened()) {
      state.SkipWithError("the engine does not open the generated song");
      return;
    }
    const Clock::time_point start = Clock::now();
    if (!player.PlayToEnd()) {
      state.SkipWithError("the song did not play to its end");
      return;
    }
    const double elapsed = Seconds(Clock::now() - start);
    state.SetIterationTime(elapsed);
    audioSeconds += kLongSeconds;
    wallSeconds += elapsed;
  }
  state.counters["x_realtime"] = audioSeconds / wallSeconds;
  state.SetBytesProcessed(static_cast<int64_t>(audioSeconds * kRate * kBlockAlign));
}
BENCHMARK(BM_UnpacedThroughput)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Plays from startMs of song to its end at kSeamSpeed, then the same song again from its
// start, `follow` times, each time without a gap: the next one is queued once the one before
// is heard, as the player does. The process CPU time from Play to the end, or nothing when
// the run failed or a song did not follow without a gap.
std::optional<double> PlayBackToBack(const std::u16string& song, int32_t startMs, int follow) {
  // Fast, yet slow enough that the next song is queued while the one before still decodes.
  constexpr double kSeamSpeed = 50.0;
  QueueNotifier notifier;
  PlayerEngine engine(std::make_unique<FileSinkDevice>(std::nullopt, kSeamSpeed));
  engine.SetNotifyWindow(&notifier);
  if (!engine.Open(song) || (startMs > 0 && !engine.SeekTo(startMs))) {
    return std::nullopt;
  }
  if (follow > 0) {
    engine.SetNextSong(song);
  }
  const double start = ProcessCpuSeconds();
  if (!engine.Play()) {
    return std::nullopt;
  }
  int followed = 0;
  for (PostedMessage message; notifier.Take(message, bench::kMessageWaitMs);) {
    if (message.message == WM_PLAYER_STATE && message.lParam == 1) {
      return std::nullopt;
    }
    if (message.message == WM_PLAYER_NEXT && ++followed < follow) {
      engine.SetNextSong(song);
    }
    if (message.message == WM_PLAYER_END) {
      return followed == follow ? std::optional<double>(ProcessCpuSeconds() - start) : std::nullopt;
    }
  }
  return std::nullopt;
}

// Ten five-second songs back to back without a gap, against the last fifty seconds of the long
// song: the CPU time that opening and prebuffering the next song costs at each seam.
void BM_GaplessSeams(benchmark::State& state) {
  constexpr int kFollowing = 9;
  constexpr uint32_t kSpanSeconds = (kFollowing + 1) * kShortSeconds;
  const Songs& songs = Songs::Get();
  double gaplessSeconds = 0;
  double continuousSeconds = 0;
  for (auto _ : state) {
    const auto gapless = PlayBackToBack(songs.Short(), 0, kFollowing);
    const auto continuous =
        PlayBackToBack(songs.Long(), static_cast<int32_t>(kLongSeconds - kSpanSeconds) * 1000, 0);
    if (!gapless || !continuous) {
      state.SkipWithError("the songs did not play back to back");
      return;
    }
    state.SetIterationTime(*gapless);
    gaplessSeconds += *gapless;
    continuousSeconds += *continuous;
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["seam_cpu_ms"] = (gaplessSeconds - continuousSeconds) * 1000 / runs / kFollowing;
  state.counters["cpu_ms_per_audio_s"] = gaplessSeconds * 1000 / (kSpanSeconds * runs);
}
BENCHMARK(BM_GaplessSeams)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// Five seconds played at real time: the process CPU time spent per second of audio, decode
// thread, sink worker and waiting included.
void BM_RealTimeCpu(benchmark::State& state) {
  const Songs& songs = Songs::Get();
  double cpuSeconds = 0;
  double audioSeconds = 0;
  for (auto _ : state) {
    Player player(songs.Short(), kRealTime);
    if (!player.Opened()) {
      state.SkipWithError("the engine does not open the generated song");
      return;
    }
    const double cpuStart = ProcessCpuSeconds();
    if (!player.PlayToEnd()) {
      state.SkipWithError("the song did not play to its end");
      return;
    }
    cpuSeconds += ProcessCpuSeconds() - cpuStart;
    audioSeconds += kShortSeconds;
  }
  state.counters["cpu_ms_per_audio_s"] = cpuSeconds * 1000 / audioSeconds;
}
BENCHMARK(BM_RealTimeCpu)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// While the long song plays at real time, the time from a SeekTo call until the sink takes
// the first new samples: the reset, the refill to the output prebuffer and the restart.
void BM_SeekLatency(benchmark::State& state) {
  constexpr int kSeeks = 20;
  constexpr int32_t kSeekStepMs = 27'000;
  constexpr auto kPoll = std::chrono::microseconds(50);
  constexpr auto kListen = std::chrono::milliseconds(50);
  constexpr auto kGiveUp = std::chrono::seconds(10);
  const Songs& songs = Songs::Get();
  std::vector<double> latenciesMs;
  for (auto _ : state) {
    Player player(songs.Long(), kRealTime);
    if (!player.Opened() || !player.Engine().Play() || !player.WaitForPlaying()) {
      state.SkipWithError("the generated song does not play");
      return;
    }
    std::this_thread::sleep_for(kListen);
    for (int i = 1; i <= kSeeks; ++i) {
      const Clock::time_point start = Clock::now();
      if (!player.Engine().SeekTo(i * kSeekStepMs)) {
        state.SkipWithError("a seek was refused");
        return;
      }
      // The reset inside SeekTo has emptied the sink; anything taken from now on is new.
      const uint64_t before = player.Sink().BytesWritten();
      while (player.Sink().BytesWritten() == before && Clock::now() - start < kGiveUp) {
        std::this_thread::sleep_for(kPoll);
      }
      latenciesMs.push_back(Seconds(Clock::now() - start) * 1000);
      std::this_thread::sleep_for(kListen);
    }
    player.Engine().Stop();
  }
  double sum = 0;
  for (double latency : latenciesMs) {
    sum += latency;
  }
  state.counters["seek_mean_ms"] = sum / static_cast<double>(latenciesMs.size());
  state.counters["seek_min_ms"] = *std::min_element(latenciesMs.begin(), latenciesMs.end());
  state.counters["seek_max_ms"] = *std::max_element(latenciesMs.begin(), latenciesMs.end());
}
BENCHMARK(BM_SeekLatency)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
