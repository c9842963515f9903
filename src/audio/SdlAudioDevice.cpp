#include "audio/SdlAudioDevice.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "audio/SampleVolume.h"
#include "audio/SystemVolume.h"

namespace qv {
namespace {

// The callback asks for about this much audio at a time: short enough for a prompt pause and
// position, long enough not to starve on a busy desktop.
constexpr uint32_t kCallbackMs = 20;
constexpr uint32_t kMsPerSecond = 1000;
constexpr uint16_t kMaxCallbackFrames = 32768;  // SDL counts samples in 16 bits
// An output that plays samples this wide or narrower gets 32-bit streams dithered to 16 bits.
constexpr int kMostBitsDithered = 16;
constexpr const char* kApplicationName = "Quorvane";
constexpr const char* kStreamName = "Music";
constexpr const char* kStreamRole = "music";

// The power of two nearest to kCallbackMs worth of frames.
uint16_t CallbackFrames(uint32_t sampleRate) {
  const uint64_t wanted = std::max<uint64_t>(1, uint64_t{sampleRate} * kCallbackMs / kMsPerSecond);
  uint32_t frames = 1;
  while (frames < kMaxCallbackFrames && frames * 2 <= wanted) {
    frames *= 2;
  }
  // Round up when the next power of two is nearer.
  if (frames < kMaxCallbackFrames && wanted - frames > frames * 2 - wanted) {
    frames *= 2;
  }
  return static_cast<uint16_t>(frames);
}

bool SdlFormatFor(uint16_t bitsPerSample, SDL_AudioFormat& sdlFormat) {
  switch (bitsPerSample) {
    case 8:
      sdlFormat = AUDIO_U8;
      return true;
    case 16:
      sdlFormat = AUDIO_S16LSB;
      return true;
    case 32:
      sdlFormat = AUDIO_S32LSB;
      return true;
    default:
      return false;
  }
}

// The sound server shows the stream under the player's name, as music. The environment's
// SDL variables still have the last word.
void NameTheStream() {
  SDL_SetHintWithPriority(SDL_HINT_APP_NAME, kApplicationName, SDL_HINT_DEFAULT);
  SDL_SetHintWithPriority(SDL_HINT_AUDIO_DEVICE_APP_NAME, kApplicationName, SDL_HINT_DEFAULT);
  SDL_SetHintWithPriority(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, kStreamName, SDL_HINT_DEFAULT);
  SDL_SetHintWithPriority(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, kStreamRole, SDL_HINT_DEFAULT);
}

}  // namespace

SdlAudioDevice::~SdlAudioDevice() {
  Close();
  if (subsystemReady_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

bool SdlAudioDevice::IsPresent() {
  // SDL counts the subsystem's users; this device holds at most one reference.
  if (!subsystemReady_) {
    SilenceAlsaErrors();
    NameTheStream();
    subsystemReady_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  }
  return subsystemReady_;
}

DeviceOpenResult SdlAudioDevice::Open(const PcmFormat& format, AudioDeviceListener* listener) {
  Close();
  SDL_AudioFormat sdlFormat = 0;
  if (listener == nullptr || format.channels == 0 ||
      format.channels > std::numeric_limits<Uint8>::max() || format.sampleRate == 0 ||
      format.sampleRate > static_cast<uint32_t>(std::numeric_limits<int>::max()) ||
      !SdlFormatFor(format.bitsPerSample, sdlFormat) || !IsPresent()) {
    return DeviceOpenResult::Failed;
  }
  SDL_AudioSpec wanted{};
  wanted.freq = static_cast<int>(format.sampleRate);
  wanted.format = sdlFormat;
  wanted.channels = static_cast<Uint8>(format.channels);
  wanted.samples = CallbackFrames(format.sampleRate);
  wanted.callback = &SdlAudioDevice::FillStream;
  wanted.userdata = this;
  // Everything the callback reads is in place before the device exists.
  listener_ = listener;
  format_ = format;
  queue_.clear();
  frontOffset_ = 0;
  bytesPlayed_.store(0);
  blockAlign_.store(format.BlockAlign());
  SDL_AudioSpec obtained{};
  const DeviceOpenResult result = OpenSdlDevice(wanted, obtained);
  if (result != DeviceOpenResult::Ok) {
    listener_ = nullptr;
    return result;
  }
  // SDL opens a device paused, so the callback has not run yet.
  silence_ = obtained.silence;
  SDL_PauseAudioDevice(device_, 0);
  return DeviceOpenResult::Ok;
}

// 8- and 16-bit samples are taken as they are: SDL converts them to whatever the output
// plays. For 32-bit ones SDL first says what the output takes: the samples themselves when
// it plays 32-bit integers; TooWide when it plays 16 bits or fewer, so that the owner dithers
// them to 16 bits rather than SDL cutting them; otherwise (floating point) SDL converts them.
DeviceOpenResult SdlAudioDevice::OpenSdlDevice(const SDL_AudioSpec& wanted,
                                               SDL_AudioSpec& obtained) {
  const char* name = chosen_.empty() ? nullptr : chosen_.c_str();
  if (wanted.format == AUDIO_S32LSB) {
    device_ = SDL_OpenAudioDevice(name, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FORMAT_CHANGE);
    if (device_ == 0) {
      return DeviceOpenResult::Failed;
    }
    if (obtained.format == AUDIO_S32LSB) {
      return DeviceOpenResult::Ok;
    }
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    if (SDL_AUDIO_BITSIZE(obtained.format) <= kMostBitsDithered) {
      return DeviceOpenResult::TooWide;
    }
  }
  // No changes allowed: SDL converts to whatever the hardware takes.
  device_ = SDL_OpenAudioDevice(name, 0, &wanted, &obtained, 0);
  return device_ != 0 ? DeviceOpenResult::Ok : DeviceOpenResult::Failed;
}

std::vector<std::string> SdlAudioDevice::OutputNames() {
  std::vector<std::string> names;
  if (!IsPresent()) {
    return names;
  }
  const int count = SDL_GetNumAudioDevices(0);
  for (int i = 0; i < count; ++i) {
    if (const char* name = SDL_GetAudioDeviceName(i, 0); name != nullptr && *name != 0) {
      names.emplace_back(name);
    }
  }
  return names;
}

void SdlAudioDevice::Close() {
  if (device_ == 0) {
    return;
  }
  // Waits for a running callback to return; no callback runs afterwards.
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  queue_.clear();
  frontOffset_ = 0;
  listener_ = nullptr;
}

bool SdlAudioDevice::Write(WaveHeader* header) {
  if (device_ == 0 || header == nullptr) {
    return false;
  }
  SDL_LockAudioDevice(device_);
  queue_.push_back(header);
  SDL_UnlockAudioDevice(device_);
  return true;
}

void SdlAudioDevice::Pause() {
  if (device_ != 0) {
    SDL_PauseAudioDevice(device_, 1);
  }
}

void SdlAudioDevice::Restart() {
  if (device_ != 0) {
    SDL_PauseAudioDevice(device_, 0);
  }
}

void SdlAudioDevice::Reset() {
  if (device_ == 0) {
    return;
  }
  std::deque<WaveHeader*> returned;
  SDL_LockAudioDevice(device_);
  returned.swap(queue_);
  frontOffset_ = 0;
  bytesPlayed_.store(0);
  SDL_UnlockAudioDevice(device_);
  // Outside the SDL lock, so the listener never waits on the audio thread.
  for (WaveHeader* header : returned) {
    listener_->OnBufferDone(header);
  }
}

uint64_t SdlAudioDevice::PlayPosition() {
  const uint16_t blockAlign = blockAlign_.load();
  return blockAlign == 0 ? 0 : bytesPlayed_.load() / blockAlign;
}

void SdlAudioDevice::SetVolume(uint32_t volume) {
  volume_.store(volume);
}

std::string SdlAudioDevice::Describe() const {
  return "SDL audio";
}

void SdlAudioDevice::FillStream(void* self, uint8_t* stream, int length) {
  if (length > 0) {
    static_cast<SdlAudioDevice*>(self)->Fill(stream, static_cast<size_t>(length));
  }
}

void SdlAudioDevice::Fill(uint8_t* stream, size_t length) {
  const size_t copied = CopyQueued(stream, length);
  ApplyOwnVolume(stream, copied, format_, volume_.load());
  std::memset(stream + copied, silence_, length - copied);
}

size_t SdlAudioDevice::CopyQueued(uint8_t* stream, size_t length) {
  size_t copied = 0;
  while (copied < length && !queue_.empty()) {
    WaveHeader* header = queue_.front();
    const size_t left = header->bytesRecorded - std::min(frontOffset_, header->bytesRecorded);
    const size_t take = std::min(left, length - copied);
    if (take > 0) {
      std::memcpy(stream + copied, header->data + frontOffset_, take);
    }
    copied += take;
    frontOffset_ += static_cast<uint32_t>(take);
    bytesPlayed_.fetch_add(take);
    if (frontOffset_ >= header->bytesRecorded) {
      queue_.pop_front();
      frontOffset_ = 0;
      listener_->OnBufferDone(header);
    }
  }
  return copied;
}

}  // namespace qv
