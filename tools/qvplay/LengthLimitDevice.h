#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/AudioDevice.h"

namespace qv {

// Passes exactly `lengthMs` of audio on to the device it wraps and no more: the buffer that
// crosses the limit is cut there, and later buffers reach the device empty. The limit is
// counted in time, so it holds across a change of the stream's format. qvplay's --length
// ends the run once Finished says the device has played all it was given, at any speed.
class LengthLimitDevice : public AudioDevice {
 public:
  LengthLimitDevice(std::unique_ptr<AudioDevice> device, int32_t lengthMs);

  bool IsPresent() override { return device_->IsPresent(); }
  DeviceOpenResult Open(const PcmFormat& format, AudioDeviceListener* listener) override;
  void Close() override;
  bool Write(WaveHeader* header) override;
  void Pause() override { device_->Pause(); }
  void Restart() override { device_->Restart(); }
  void Reset() override;
  uint64_t PlayPosition() override { return device_->PlayPosition(); }
  void SetVolume(uint32_t volume) override { device_->SetVolume(volume); }
  std::string Describe() const override { return device_->Describe(); }

  // The whole length has been passed on and played.
  bool Finished();

 private:
  uint64_t FramesLeft() const;

  std::unique_ptr<AudioDevice> device_;
  const double lengthMs_;
  std::atomic<double> passedMs_{0};       // before the current open
  std::atomic<uint64_t> openFrames_{0};   // passed on since the current open
  std::atomic<uint64_t> resetFrames_{0};  // of those, passed on before the last reset
  std::atomic<uint32_t> rate_{0};
  std::atomic<uint16_t> blockAlign_{0};
};

}  // namespace qv
