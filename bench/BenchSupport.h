// Shared by the engine benchmarks: a temporary folder for generated songs, the header of a
// canonical PCM WAV file, the process CPU clock and an engine on a null sink driven through
// its messages.

#pragma once

#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "audio/EngineTypes.h"
#include "audio/FileSinkDevice.h"
#include "audio/PlayerEngine.h"
#include "platform/Notifier.h"

namespace qv::bench {

inline constexpr uint32_t kMessageWaitMs = 60'000;

inline void PutLe(std::ofstream& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
}

// The 44 bytes before the samples of a canonical PCM WAV holding dataBytes of audio.
inline void WritePcmWavHeader(std::ofstream& out, uint32_t rate, uint16_t channels, uint16_t bits,
                              uint32_t dataBytes) {
  const uint32_t blockAlign = channels * bits / 8;
  out.write("RIFF", 4);
  PutLe(out, 36 + dataBytes, 4);
  out.write("WAVEfmt ", 8);
  PutLe(out, 16, 4);
  PutLe(out, 1, 2);
  PutLe(out, channels, 2);
  PutLe(out, rate, 4);
  PutLe(out, rate * blockAlign, 4);
  PutLe(out, blockAlign, 2);
  PutLe(out, bits, 2);
  out.write("data", 4);
  PutLe(out, dataBytes, 4);
}

// A temporary folder made from prefix, removed with everything in it when the object goes
// away; Path() is empty when it could not be made.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) != nullptr) {
      path_ = pattern;
    }
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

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

}  // namespace qv::bench
