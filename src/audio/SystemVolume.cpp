/*
 * Reads and sets the playback volume of the default ALSA card's Master control, packed as two
 * 16-bit levels with left in the low half. GetSystemVolume and SetSystemVolume each open a mixer
 * of their own through OpenMaster, convert between the control's range and 0..0xFFFF, and close
 * the mixer when their MasterControl goes out of scope. Both return false on failure.
 */
#include "audio/SystemVolume.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "audio/SampleVolume.h"

namespace qv {
namespace {

constexpr const char* kCard = "default";
constexpr const char* kControl = "Master";
constexpr unsigned kControlIndex = 0;

// Takes the place of ALSA's default handler, which prints to stderr.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void SilenceAlsaErrors() {
  // The handler is global to the library, so it is installed once however many callers ask, from
  // whichever thread.
  static std::once_flag silenced;
  std::call_once(silenced, [] { snd_lib_error_set_handler(&IgnoreAlsaError); });
}

namespace {

struct MixerCloser {
  void operator()(snd_mixer_t* mixer) const { snd_mixer_close(mixer); }
};
using MixerHandle = std::unique_ptr<snd_mixer_t, MixerCloser>;

// The open mixer with the Master element of the default card; the element lives as long as
// the mixer.
struct MasterControl {
  MixerHandle mixer;
  snd_mixer_elem_t* element = nullptr;
  // The range in the control's own steps; once OpenMaster succeeds, minimum is below maximum.
  long minimum = 0;
  long maximum = 0;
  bool mono = false;
};

bool OpenMaster(MasterControl& control) {
  SilenceAlsaErrors();
  snd_mixer_t* raw = nullptr;
  if (snd_mixer_open(&raw, 0) < 0) {
    return false;
  }
  // Ownership passes to the handle at once, so every early return below closes the mixer.
  control.mixer.reset(raw);
  // The order matters: the simple elements can be found only after the card is attached, the
  // element class registered and the mixer loaded.
  if (snd_mixer_attach(raw, kCard) < 0 || snd_mixer_selem_register(raw, nullptr, nullptr) < 0 ||
      snd_mixer_load(raw) < 0) {
    return false;
  }
  snd_mixer_selem_id_t* id = nullptr;
  // Stack memory, gone when this function returns, so there is nothing to free.
  snd_mixer_selem_id_alloca(&id);
  snd_mixer_selem_id_set_name(id, kControl);
  snd_mixer_selem_id_set_index(id, kControlIndex);
  control.element = snd_mixer_find_selem(raw, id);
  // An empty range is refused because LevelFromValue divides by its span.
  if (control.element == nullptr || !snd_mixer_selem_has_playback_volume(control.element) ||
      snd_mixer_selem_get_playback_volume_range(control.element, &control.minimum,
                                                &control.maximum) < 0 ||
      control.maximum <= control.minimum) {
    return false;
  }
  // A control without a right channel is set and read as one level, like a mono one.
  control.mono = snd_mixer_selem_is_playback_mono(control.element) != 0 ||
                 !snd_mixer_selem_has_playback_channel(control.element, SND_MIXER_SCHN_FRONT_RIGHT);
  return true;
}

// Maps a control value to 0..0xFFFF and back, rounding to the nearest step.
uint32_t LevelFromValue(const MasterControl& control, long value) {
  // With a range of 0 to 87, value 43 becomes (43 x 65535 + 43) / 87 = 32391, and ValueFromLevel
  // turns 32391 back into 43. Adding half the divisor does the rounding.
  const long long span = control.maximum - control.minimum;
  const long long offset = std::clamp(value, control.minimum, control.maximum) - control.minimum;
  return static_cast<uint32_t>((offset * kChannelLevelUnity + span / 2) / span);
}

long ValueFromLevel(const MasterControl& control, uint32_t level) {
  const long long span = control.maximum - control.minimum;
  return control.minimum +
         static_cast<long>((level * span + kChannelLevelUnity / 2) / kChannelLevelUnity);
}

bool ReadLevel(const MasterControl& control, snd_mixer_selem_channel_id_t channel,
               uint32_t& level) {
  long value = 0;
  if (snd_mixer_selem_get_playback_volume(control.element, channel, &value) < 0) {
    return false;
  }
  level = LevelFromValue(control, value);
  return true;
}

}  // namespace

bool GetSystemVolume(uint32_t& volume) {
  MasterControl control;
  if (!OpenMaster(control)) {
    return false;
  }
  uint32_t left = 0;
  if (!ReadLevel(control, SND_MIXER_SCHN_FRONT_LEFT, left)) {
    return false;
  }
  // A mono control reports its single level in both halves.
  uint32_t right = left;
  if (!control.mono && !ReadLevel(control, SND_MIXER_SCHN_FRONT_RIGHT, right)) {
    return false;
  }
  // volume is written only here, so a failed read leaves the caller's value as it was.
  volume = left | (right << kRightLevelShift);
  return true;
}

bool SetSystemVolume(uint32_t volume) {
  MasterControl control;
  if (!OpenMaster(control)) {
    return false;
  }
  const long left = ValueFromLevel(control, volume & kChannelLevelUnity);
  // A mono control takes the left level and ignores the right half.
  if (control.mono) {
    return snd_mixer_selem_set_playback_volume_all(control.element, left) >= 0;
  }
  const long right = ValueFromLevel(control, volume >> kRightLevelShift);
  // If the left channel fails, the right is not tried; if only the right fails, the left has
  // already changed although the result is false.
  return snd_mixer_selem_set_playback_volume(control.element, SND_MIXER_SCHN_FRONT_LEFT, left) >=
             0 &&
         snd_mixer_selem_set_playback_volume(control.element, SND_MIXER_SCHN_FRONT_RIGHT, right) >=
             0;
}

}  // namespace qv
