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

#include "audio/EngineTypes.h"
#include "audio/FileSinkDevice.h"
#include "audio/PlayerEngine.h"
#include "platform/Notifier.h"
#include "platform/Text.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kRate = 44100;
constexpr uint16_t kChannels = 2;
constexpr uint16_t kBits = 16;
constexpr uint32_t kBlockAlign = kChannels * kBits / 8;
constexpr uint32_t kLongSeconds = 600;
constexpr uint32_t kShortSeconds = 5;
constexpr double kUnpaced = 0.0;
constexpr double kRealTime = 1.0;
constexpr uint32_t kMessageWaitMs = 60'000;

void PutLe(std::ofstream& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
}

// A canonical 44.1 kHz stereo 16-bit WAV of the given length. The samples come from a fixed
// linear congruential sequence, so every run plays the same bytes.
void WritePcmWav(const fs::path& path, uint32_t seconds) {
  constexpr uint32_t kChunkFrames = 65536;
  const uint32_t dataBytes = seconds * kRate * kBlockAlign;
  std::ofstream out(path, std::ios::binary);
  out.write("RIFF", 4);
  PutLe(out, 36 + dataBytes, 4);
  out.write("WAVEfmt ", 8);
  PutLe(out, 16, 4);
  PutLe(out, 1, 2);
  PutLe(out, kChannels, 2);
  PutLe(out, kRate, 4);
  PutLe(out, kRate * kBlockAlign, 4);
  PutLe(out, kBlockAlign, 2);
  PutLe(out, kBits, 2);
  out.write("data", 4);
  PutLe(out, dataBytes, 4);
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
  ~Songs() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  Songs(const Songs&) = delete;
  Songs& operator=(const Songs&) = delete;

  std::u16string Long() const { return FromUtf8((dir_ / "long.wav").string()); }
  std::u16string Short() const { return FromUtf8((dir_ / "short.wav").string()); }

 private:
  Songs() {
    std::string pattern = (fs::temp_directory_path() / "qv-engine-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::abort();
    }
    dir_ = pattern;
    WritePcmWav(dir_ / "long.wav", kLongSeconds);
    WritePcmWav(dir_ / "short.wav", kShortSeconds);
  }

  fs::path dir_;
};

// An engine on a null sink, with the song open and its messages in a queue.
class Player {
 public:
  Player(const std::u16string& song, double speed) {
    auto device = std::make_unique<FileSinkDevice>(std::nullopt, speed);
    sink_ = device.get();
    engine_ = std::make_unique<PlayerEngine>(std::move(device));
    engine_->SetNotifyWindow(&notifier_);
    opened_ = engine_->Open(song);
  }

  bool Opened() const { return opened_; }
  PlayerEngine& Engine() { return *engine_; }
  const FileSinkDevice& Sink() const { return *sink_; }

  bool WaitForPlaying() {
    return WaitUntil([](const PostedMessage& message) {
      return message.message == WM_PLAYER_STATE &&
             message.wParam == static_cast<uint64_t>(PlayerState::Playing);
    });
  }
  bool PlayToEnd() {
    return engine_->Play() &&
           WaitUntil([](const PostedMessage& message) { return message.message == WM_PLAYER_END; });
  }

 private:
  // Takes messages until one matches; false on a failure report or when none comes in time.
  template <typename Match>
  bool WaitUntil(Match match) {
    PostedMessage message;
    while (notifier_.Take(message, kMessageWaitMs)) {
      if (message.message == WM_PLAYER_STATE && message.lParam == 1) {
        return false;
      }
      if (match(message)) {
        return true;
      }
    }
    return false;
  }

  QueueNotifier notifier_;
  FileSinkDevice* sink_ = nullptr;  // owned by the engine
  std::unique_ptr<PlayerEngine> engine_;
  bool opened_ = false;
};

double Seconds(Clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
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
