#pragma once

#include <array>
#include <cstdint>

namespace qv {

enum class PlayerState : int32_t {
  Stopped = 0,
  Playing = 1,
  Paused = 2,
  Starting = 3,
};

enum class DecoderType : int32_t {
  None = 0,
  Mp3 = 1,
  OggVorbis = 2,
  Wav = 3,
  Plugin = 4,
};

// What the decoder learned about the stream at open; fields it does not know are 0.
struct StreamInfo {
  int32_t mpegVersion = 0;  // MP3 only: 1 MPEG-1, 2 MPEG-2, 3 MPEG-2.5
  int32_t layer = 0;        // MP3 only: 1 to 3
  int32_t channels = 0;
  int32_t sampleRate = 0;
  int32_t bitrateKbps = 0;
  int32_t frameBytes = 0;       // MP3 only
  int32_t samplesPerFrame = 0;  // MP3 only: 384, 576 or 1152
};

struct OutputOptions {
  int32_t priorityLevel = 2;            // decode thread priority after prebuffering, 1 to 5
  int32_t prebufferMs = 1000;           // length of the output ring
  int32_t outputPrebufferPercent = 50;  // share of the ring queued before the device starts
};

// [0] enabled, [1] preamp level, [2] to [11] the ten band levels; 31 is neutral.
using EqualizerSettings = std::array<int32_t, 12>;
constexpr int32_t kEqualizerNeutralLevel = 31;
constexpr int kEqualizerEnabledIndex = 0;
constexpr int kEqualizerPreampIndex = 1;
constexpr int kEqualizerFirstBandIndex = 2;
constexpr int kEqualizerBandCount = 10;
// Switched off, with the preamp and every band at the neutral level.
constexpr EqualizerSettings kEqualizerOff = {0, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31};

// The engine's messages to the user interface, posted, never sent.
// WM_PLAYER_STATE: wParam the new PlayerState, lParam 1 when the run ended by a failure.
// WM_PLAYER_END: a song played to its end (after the WM_PLAYER_STATE with Stopped).
// WM_PLAYER_NEXT: the song queued to follow the open one is heard now; it is the open song,
// the state stays as it was.
constexpr uint32_t WM_USER = 0x0400;
constexpr uint32_t WM_PLAYER_STATE = WM_USER + 10001;
constexpr uint32_t WM_PLAYER_END = WM_USER + 10002;
constexpr uint32_t WM_PLAYER_NEXT = WM_USER + 10003;

// A volume: left level in the low 16 bits, right in the high 16 bits.
constexpr uint32_t kFullVolume = 0xFFFFFFFF;

}  // namespace qv
