#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioDevice.h"
#include "audio/Dither.h"
#include "audio/PcmFormat.h"
#include "platform/Event.h"
#include "platform/Lock.h"

namespace qv {

// The output device wrapper: a ring of equally sized PCM slots queued on the device, freed
// again by the device's buffer-done notification. The ring's length in time is prebufferMs.
class WaveOutput : private AudioDeviceListener {
 public:
  static constexpr int32_t kDefaultRingMs = 1000;
  static constexpr int32_t kMinimumRingMs = 10;
  static constexpr uint32_t kFullVolume = 0xFFFFFFFF;

  explicit WaveOutput(std::unique_ptr<AudioDevice> device);
  ~WaveOutput() override;
  WaveOutput(const WaveOutput&) = delete;
  WaveOutput& operator=(const WaveOutput&) = delete;

  // Sets the ring length; refused while the device is open or below kMinimumRingMs.
  bool Configure(int32_t ringMs);
  int32_t RingMs() const { return prebufferMs_; }

  bool OpenDevice(uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample);
  void CloseDevice();
  void Reset();
  void SetPaused(bool paused);

  // Waits without limit until a slot is free and returns the slot at the write index.
  WaveHeader* NextFreeSlot();
  // Queues a slot whose bytesRecorded is set; a slot with none is handed out again.
  void QueueSlot(WaveHeader* slot);

  uint64_t PlayPosition();
  uint64_t FramesWritten();
  bool AllQueued();
  uint32_t SlotSize() const { return slotSize_; }
  uint32_t SlotCount() const { return static_cast<uint32_t>(headers_.size()); }
  bool IsOpen() const { return deviceOpen_; }
  // The format the slots are filled in, and the one the device plays: the same, but for a
  // 32-bit stream on a device that takes 16 bits, whose samples are dithered to 16 bits as
  // they are queued.
  const PcmFormat& Format() const { return format_; }
  const PcmFormat& DeviceFormat() const { return deviceFormat_; }

  uint32_t GetVolume() const { return volume_; }
  void SetVolume(uint32_t volume);

  // The slot size for a format: 1 KiB up to 11025 Hz, 2 KiB above, doubled above 22050 Hz,
  // doubled for more than one channel, for more than 8 bits and again for more than 16.
  static uint32_t SlotSizeFor(uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample);
  // The slot count for a ring length: (ms x bytes per second / slot size) / 1000 + 1, at least 2.
  static uint32_t SlotCountFor(int32_t ringMs, uint32_t avgBytesPerSec, uint32_t slotSize);

  // The system's outputs by name, and the one to open next (empty: the default). Choosing
  // another output closes the open device, so the next open goes there; when the chosen one
  // cannot be opened, the default is opened instead.
  std::vector<std::string> OutputNames();
  void ChooseOutput(const std::string& name);

  // The device itself, for descriptions in messages.
  const AudioDevice& Device() const { return *device_; }

 private:
  void OnBufferDone(WaveHeader* header) override;
  bool OpenAtWidestWidth();
  DeviceOpenResult OpenWithRetries();
  bool FallBackToDefaultOutput();
  bool BuildRing();
  void FreeRing();
  size_t SlotIndex(const WaveHeader* header) const;
  void MarkQueued(size_t index, uint32_t frames);
  void UnmarkQueued(size_t index, uint32_t frames);

  std::unique_ptr<AudioDevice> device_;
  int32_t prebufferMs_ = kDefaultRingMs;
  bool deviceOpen_ = false;
  PcmFormat format_;
  PcmFormat deviceFormat_;
  TpdfDither dither_;
  uint32_t slotSize_ = 0;
  std::vector<uint8_t> block_;
  std::vector<WaveHeader> headers_;
  // Which slots the device holds, so that a notification for a slot already returned by a
  // reset is not counted twice.
  std::vector<bool> slotQueued_;
  uint32_t writeIndex_ = 0;
  uint32_t queuedCount_ = 0;
  uint64_t framesWritten_ = 0;
  ManualResetEvent freeSlot_{true};
  std::atomic<uint32_t> volume_{kFullVolume};

  Lock deviceLock_;
  Lock ringLock_;
};

}  // namespace qv
