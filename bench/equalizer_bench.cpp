// The cost of the MP3 equalizer: a minute of MP3 decoded through the engine into a null sink
// that takes everything at once, with the equalizer off and with every band moved. And the
// cost of the PCM equalizer of the other formats: filtering one second of 44100 Hz stereo,
// and designing its filters for new settings. And dithering one second of 32-bit stereo to
// 16 bits.

#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "audio/ByteOrder.h"
#include "audio/Dither.h"
#include "audio/EngineTypes.h"
#include "audio/PcmEqualizer.h"
#include "audio/PlayerEngine.h"
#include "platform/Text.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using bench::Player;
using bench::ProcessCpuSeconds;
using bench::PutLe;
using bench::TempDir;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kRate = 44100;
constexpr uint16_t kChannels = 2;
constexpr uint32_t kSongSeconds = 60;
constexpr double kUnpaced = 0.0;
constexpr double kMsPerSecond = 1000.0;

// Off: the settings are stored but no frame is touched. On: preamp neutral, the ten bands
// spread over boosts and cuts, so every subband gets a gain other than 1.0.
constexpr EqualizerSettings kEqualizerOff = {0, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31};
constexpr EqualizerSettings kEqualizerMoved = {1, 31, 10, 50, 20, 40, 0, 63, 45, 15, 55, 25};

// A 16-bit stereo WAV of a sweep per channel with noise from a fixed sequence mixed in, so the
// encoder spends bits across the band and every run decodes the same file.
void WriteSourceWav(const fs::path& path) {
  constexpr double kPi = 3.14159265358979323846;
  constexpr double kSweepAmplitude = 9000;
  constexpr double kNoiseAmplitude = 2000;
  const uint32_t frames = kSongSeconds * kRate;
  const uint32_t dataBytes = frames * kChannels * 2;
  std::ofstream out(path, std::ios::binary);
  bench::WritePcmWavHeader(out, kRate, kChannels, 16, dataBytes);
  uint32_t state = 12345;
  double phase[kChannels] = {0, 0};
  for (uint32_t i = 0; i < frames; ++i) {
    const double progress = static_cast<double>(i % kRate) / kRate;  // one sweep a second
    for (uint16_t channel = 0; channel < kChannels; ++channel) {
      const double hertz = 200.0 * (channel + 1) * (1 + 9 * progress);
      phase[channel] += 2 * kPi * hertz / kRate;
      state = state * 1664525u + 1013904223u;
      const double noise = (static_cast<double>(state >> 16) / 65536.0 - 0.5) * kNoiseAmplitude;
      const double sample = kSweepAmplitude * std::sin(phase[channel]) + noise;
      PutLe(out, static_cast<uint32_t>(static_cast<int32_t>(sample)) & 0xFFFF, 2);
    }
  }
}

// The MP3, encoded once per run with lame into a temporary folder removed at exit.
class Song {
 public:
  static const Song& Get() {
    static const Song song;
    return song;
  }
  Song(const Song&) = delete;
  Song& operator=(const Song&) = delete;

  bool Made() const { return made_; }
  std::u16string Path() const { return FromUtf8((dir_.Path() / "song.mp3").string()); }

 private:
  Song() : dir_("qv-equalizer-bench") {
    if (dir_.Path().empty()) {
      return;
    }
    const fs::path& dir = dir_.Path();
    WriteSourceWav(dir / "source.wav");
    const std::string command = "lame --quiet --noreplaygain --cbr -b 192 '" +
                                (dir / "source.wav").string() + "' '" +
                                (dir / "song.mp3").string() + "'";
    made_ = std::system(command.c_str()) == 0;
  }

  TempDir dir_;
  bool made_ = false;
};

// What one play of the song took.
struct PlayTimes {
  double wallSeconds = 0;
  double cpuSeconds = 0;  // decode thread, sink worker and waiting together
};

// Plays the song to its end on an engine with a null sink; the times, or none on failure.
std::optional<PlayTimes> PlayOnce(const std::u16string& song, const EqualizerSettings& settings,
                                  double& audioSeconds) {
  Player player(song, kUnpaced);
  if (!player.Opened()) {
    return std::nullopt;
  }
  player.Engine().SetEqualizer(settings);
  audioSeconds = player.Engine().GetDuration() / kMsPerSecond;
  const Clock::time_point start = Clock::now();
  const double cpuStart = ProcessCpuSeconds();
  if (!player.PlayToEnd()) {
    return std::nullopt;
  }
  return PlayTimes{std::chrono::duration<double>(Clock::now() - start).count(),
                   ProcessCpuSeconds() - cpuStart};
}

// Argument 0: equalizer off; 1: on with every band moved.
void BM_Mp3Equalizer(benchmark::State& state) {
  const Song& song = Song::Get();
  if (!song.Made()) {
    state.SkipWithError("lame could not encode the song");
    return;
  }
  const EqualizerSettings& settings = state.range(0) == 0 ? kEqualizerOff : kEqualizerMoved;
  double totalAudio = 0;
  double totalWall = 0;
  double totalCpu = 0;
  double bestRate = 0;
  for (auto _ : state) {
    double audioSeconds = 0;
    const std::optional<PlayTimes> times = PlayOnce(song.Path(), settings, audioSeconds);
    if (!times) {
      state.SkipWithError("the song did not play to its end");
      return;
    }
    state.SetIterationTime(times->wallSeconds);
    totalAudio += audioSeconds;
    totalWall += times->wallSeconds;
    totalCpu += times->cpuSeconds;
    bestRate = std::max(bestRate, audioSeconds / times->wallSeconds);
  }
  // The best run and the CPU time as well: on a shared machine they are the steadier figures.
  state.counters["x_realtime"] = totalAudio / totalWall;
  state.counters["x_realtime_best"] = bestRate;
  state.counters["cpu_ms_per_audio_s"] = totalCpu * kMsPerSecond / totalAudio;
}
BENCHMARK(BM_Mp3Equalizer)
    ->ArgName("equalizer")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One second of 16-bit stereo noise through the ten filters; the time per iteration is the
// cost per second of audio.
void BM_PcmEqualizerSecond(benchmark::State& state) {
  std::vector<uint8_t> second(kRate * kChannels * 2);
  uint32_t noise = 12345;
  for (size_t i = 0; i + 1 < second.size(); i += 2) {
    noise = noise * 1664525u + 1013904223u;
    const auto sample = static_cast<int16_t>(static_cast<int32_t>(noise >> 16) / 4 - 8192);
    WriteLe16(&second[i], static_cast<uint16_t>(sample));
  }
  PcmEqualizer equalizer;
  equalizer.Configure(kEqualizerMoved, kRate, kChannels);
  std::vector<uint8_t> work = second;
  for (auto _ : state) {
    equalizer.Process(work.data(), static_cast<uint32_t>(work.size()), 16);
    benchmark::DoNotOptimize(work.data());
    benchmark::ClobberMemory();
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PcmEqualizerSecond)->Unit(benchmark::kMillisecond);

// One second of 32-bit stereo dithered to 16 bits, as the output does for a device that takes
// no more; the time per iteration is the cost per second of audio.
void BM_DitherSecond(benchmark::State& state) {
  std::vector<uint8_t> second(kRate * kChannels * 4);
  uint32_t noise = 12345;
  for (size_t i = 0; i + 3 < second.size(); i += 4) {
    noise = noise * 1664525u + 1013904223u;
    WriteLe32(&second[i], noise / 4 - (1u << 29));
  }
  TpdfDither dither;
  std::vector<uint8_t> work(second.size());
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(second.begin(), second.end(), work.begin());
    state.ResumeTiming();
    benchmark::DoNotOptimize(dither.ReduceInPlace(work.data(), static_cast<uint32_t>(work.size())));
    benchmark::ClobberMemory();
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DitherSecond)->Unit(benchmark::kMicrosecond);

// Designing the filters: at every change of the settings, on the decode thread.
void BM_PcmEqualizerDesign(benchmark::State& state) {
  PcmEqualizer equalizer;
  EqualizerSettings settings = kEqualizerMoved;
  int32_t level = 0;
  for (auto _ : state) {
    settings[kEqualizerFirstBandIndex] = level;
    level = (level + 1) % 64;
    equalizer.Configure(settings, kRate, kChannels);
    benchmark::DoNotOptimize(equalizer);
  }
}
BENCHMARK(BM_PcmEqualizerDesign)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
