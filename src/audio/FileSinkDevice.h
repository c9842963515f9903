#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio/AudioDevice.h"
#include "audio/PcmFormat.h"
#include "audio/SampleVolume.h"
#include "platform/Thread.h"

namespace qv {

class WavFileWriter;

// An output without a sound card: the null sink, which only consumes, and the WAV sink, which
// writes what it plays to a canonical PCM WAV file. Paced at a multiple of real time, a worker
// thread of its own consumes the queued buffers in order while the device runs and reports
// each finished buffer on that thread. Unpaced, nothing waits for a clock: a buffer is
// consumed and reported at once by the call that makes it playable (Write while running,
// Restart for what was queued while paused), so no thread is woken for each buffer. The file is
// written beside its path under a temporary name and moved into place by Close, so an
// interrupted run never leaves a partial file at the path.
//
// Buffer-done notifications are made with the sink's mutex held; a listener must not call back
// into the sink from them, and Close must not be called while holding a lock that the listener
// takes while buffers are still queued and the device runs. Unpaced, Write and Restart make
// them on the caller's thread, so neither may be called while holding such a lock either.
class FileSinkDevice : public AudioDevice {
 public:
  static constexpr double kRealTime = 1.0;
  // Slower speeds are raised to this, so a pacing wait always stays within reach.
  static constexpr double kMinimumSpeed = 0.001;

  // wavPath: the WAV file to write, none for the null sink. speed: times real time; 0 (or a
  // negative value) plays unpaced.
  explicit FileSinkDevice(std::optional<std::string> wavPath, double speed = kRealTime);
  ~FileSinkDevice() override;
  FileSinkDevice(const FileSinkDevice&) = delete;
  FileSinkDevice& operator=(const FileSinkDevice&) = delete;

  bool IsPresent() override { return true; }
  // Supports 8-, 16- and 32-bit PCM; fails when the WAV file cannot be created.
  DeviceOpenResult Open(const PcmFormat& format, AudioDeviceListener* listener) override;
  void Close() override;
  bool Write(WaveHeader* header) override;
  void Pause() override;
  void Restart() override;
  void Reset() override;
  uint64_t PlayPosition() override;
  void SetVolume(uint32_t volume) override { volume_.store(volume); }
  std::string Describe() const override;

  // Data bytes written to the WAV file since Open; for the null sink, bytes consumed.
  uint64_t BytesWritten() const { return bytesWritten_.load(); }
  double Speed() const { return speed_; }

 private:
  using Clock = std::chrono::steady_clock;

  bool Paced() const { return speed_ > 0; }
  void Run();
  // Unpaced: consumes everything queued while the device runs. Called with the mutex held.
  void ConsumeQueued();
  bool CanConsume() const;
  size_t NextPieceBytes() const;
  bool WaitForPieceTime(std::unique_lock<std::mutex>& lock, size_t pieceBytes);
  void ConsumePiece(size_t pieceBytes);
  void Output(const uint8_t* data, size_t bytes);

  const std::optional<std::string> wavPath_;
  const double speed_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  // Guarded by mutex_.
  std::deque<WaveHeader*> queue_;
  uint32_t frontOffset_ = 0;
  bool open_ = false;
  bool paused_ = false;
  bool stopping_ = false;
  uint64_t interruptions_ = 0;  // counts pauses and resets, which cut a pacing wait short
  AudioDeviceListener* listener_ = nullptr;
  PcmFormat format_;
  size_t pieceLimit_ = 0;
  std::unique_ptr<WavFileWriter> file_;
  std::vector<uint8_t> scratch_;

  // The pacing clock, used by the worker only: it starts when playing starts after a pause or
  // an empty queue, so idle time is never caught up in a burst.
  bool clockRunning_ = false;
  Clock::time_point clockStart_;
  uint64_t bytesSinceClockStart_ = 0;

  std::atomic<uint64_t> bytesPlayed_{0};
  std::atomic<uint64_t> bytesWritten_{0};
  std::atomic<uint16_t> blockAlign_{0};
  std::atomic<uint32_t> volume_{kOwnVolumeUnity};
  Thread worker_;
};

}  // namespace qv
