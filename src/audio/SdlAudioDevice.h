#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "audio/AudioDevice.h"
#include "audio/PcmFormat.h"
#include "audio/SampleVolume.h"

struct SDL_AudioSpec;

namespace qv {

// The default output: SDL2's audio subsystem playing through the system's sound server. The
// queued buffers are pulled by SDL's audio callback on SDL's own thread, which also reports
// each finished buffer. Calls other than PlayPosition come from one thread at a time.
class SdlAudioDevice : public AudioDevice {
 public:
  SdlAudioDevice() = default;
  ~SdlAudioDevice() override;
  SdlAudioDevice(const SdlAudioDevice&) = delete;
  SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

  bool IsPresent() override;
  DeviceOpenResult Open(const PcmFormat& format, AudioDeviceListener* listener) override;
  void Close() override;
  bool Write(WaveHeader* header) override;
  void Pause() override;
  void Restart() override;
  void Reset() override;
  uint64_t PlayPosition() override;
  void SetVolume(uint32_t volume) override;
  std::string Describe() const override;
  std::vector<std::string> OutputNames() override;
  void ChooseOutput(const std::string& name) override { chosen_ = name; }
  std::string ChosenOutput() const override { return chosen_; }

 private:
  static void FillStream(void* self, uint8_t* stream, int length);
  // Runs on SDL's audio thread with the SDL device lock held.
  void Fill(uint8_t* stream, size_t length);
  size_t CopyQueued(uint8_t* stream, size_t length);
  DeviceOpenResult OpenSdlDevice(const SDL_AudioSpec& wanted, SDL_AudioSpec& obtained);

  bool subsystemReady_ = false;
  std::string chosen_;   // empty: the system's default output
  uint32_t device_ = 0;  // SDL_AudioDeviceID, 0 while closed
  AudioDeviceListener* listener_ = nullptr;
  PcmFormat format_;
  uint8_t silence_ = 0;
  // Guarded by the SDL device lock while a device is open.
  std::deque<WaveHeader*> queue_;
  uint32_t frontOffset_ = 0;
  std::atomic<uint64_t> bytesPlayed_{0};
  std::atomic<uint16_t> blockAlign_{0};
  std::atomic<uint32_t> volume_{kOwnVolumeUnity};
};

}  // namespace qv
