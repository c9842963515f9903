#pragma once

#include <cstdint>
#include <string>

namespace qv {

// Plays a short WAV file (the shake beep) on a sound device of its own, so that the player's
// own output is not disturbed. Nothing is played when the player's audio goes to a file or
// nowhere (QUORVANE_AUDIO names the null or WAV sink), or when the file is unusable.
class DesktopSoundPlayer {
 public:
  DesktopSoundPlayer() = default;
  ~DesktopSoundPlayer();
  DesktopSoundPlayer(const DesktopSoundPlayer&) = delete;
  DesktopSoundPlayer& operator=(const DesktopSoundPlayer&) = delete;

  void Play(const std::u16string& path);

 private:
  void CloseDevice();

  uint32_t device_ = 0;
  bool audioStarted_ = false;
};

// True when QUORVANE_AUDIO leaves the sound card to the player (unset, empty or "sdl...").
bool SoundCardInUse();

}  // namespace qv
