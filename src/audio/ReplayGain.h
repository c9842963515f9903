#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// ReplayGain: every song played at the loudness its tags ask for, by track or by album.

enum class ReplayGainMode : int32_t {
  Off = 0,
  Track = 1,
  Album = 2,
};

struct ReplayGainSettings {
  ReplayGainMode mode = ReplayGainMode::Off;
  int32_t preampDb = 0;         // added to every tagged song's gain
  bool preventClipping = true;  // never more gain than the song's peak allows
};

// The preamp's range on the settings page and in the registry.
constexpr int32_t kReplayGainMinPreampDb = -15;
constexpr int32_t kReplayGainMaxPreampDb = 15;
// Gains beyond this in a tag are taken as this, with a note in the log.
constexpr double kReplayGainLimitDb = 20.0;

// What a file's tags say; a value the tags lack (or that is not a number) is empty.
struct ReplayGainTags {
  std::optional<double> trackGainDb;
  std::optional<double> trackPeak;
  std::optional<double> albumGainDb;
  std::optional<double> albumPeak;
  bool operator==(const ReplayGainTags&) const = default;
};

// Reads REPLAYGAIN_TRACK_GAIN, _TRACK_PEAK, _ALBUM_GAIN and _ALBUM_PEAK from the file's tags:
// Vorbis comments (Ogg Vorbis, Opus, FLAC), ID3v2 TXXX frames and APEv2 items (MP3, WavPack,
// Monkey's Audio), whatever the case of the names.
ReplayGainTags ReadReplayGainTags(const std::u16string& path);

// A gain text such as "-6.48 dB" or "+2.1" in dB, limited to +-20 dB (with a note in the log
// naming field); empty when it does not start with a number.
std::optional<double> ParseReplayGain(std::string_view text, std::string_view field);
// A peak text such as "0.988547"; empty unless it is a positive number.
std::optional<double> ParseReplayPeak(std::string_view text);

// The factor for the song's samples: 1 when off or when the tags give no gain; otherwise the
// mode's gain (the other one when the tags lack it) plus the preamp, lowered so that the
// peak stays at full scale when clipping is prevented.
double ReplayGainFactor(const ReplayGainTags& tags, const ReplayGainSettings& settings);

// Scales 16- or 32-bit signed little-endian or 8-bit unsigned samples in place, rounding and
// saturating. Other widths are left alone.
void ApplyReplayGainFactor(uint8_t* bytes, uint32_t count, int bitsPerSample, double factor);

}  // namespace qv
