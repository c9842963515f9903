/*
 * Plays a WAV file by opening an SDL device in the file's own format, queueing the samples and
 * starting it. Play starts SDL audio on first use and closes the device of the previous call; the
 * destructor closes the last one before it gives the subsystem back.
 */
#include "app/DesktopServices.h"

#include <SDL.h>

#include <cstdlib>
#include <string_view>

#include "platform/Text.h"

namespace qv {

bool SoundCardInUse() {
  const char* value = std::getenv("QUORVANE_AUDIO");
  if (value == nullptr || value[0] == '\0') {
    return true;
  }
  return std::string_view(value).starts_with("sdl");
}

DesktopSoundPlayer::~DesktopSoundPlayer() {
  CloseDevice();
  if (audioStarted_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

void DesktopSoundPlayer::CloseDevice() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
}

void DesktopSoundPlayer::Play(const std::u16string& path) {
  if (!SoundCardInUse()) {
    return;
  }
  if (!audioStarted_) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      return;
    }
    audioStarted_ = true;
  }
  // The previous beep has long ended; its device goes before a new one opens.
  CloseDevice();
  SDL_AudioSpec spec{};
  Uint8* samples = nullptr;
  Uint32 length = 0;
  if (SDL_LoadWAV(ToUtf8(path).c_str(), &spec, &samples, &length) == nullptr) {
    return;
  }
  device_ = SDL_OpenAudioDevice(nullptr, 0, &spec, nullptr, 0);
  if (device_ != 0 && SDL_QueueAudio(device_, samples, length) == 0) {
    SDL_PauseAudioDevice(device_, 0);
  }
  // SDL_QueueAudio has copied the samples, so the buffer can go while the sound still plays.
  SDL_FreeWAV(samples);
}

}  // namespace qv
