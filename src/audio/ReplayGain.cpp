/*
 * Turns the loudness values in a song's tags into one linear factor and multiplies PCM samples by
 * it. ReadReplayGainTags collects the values through TagLib, with TakeFrom parsing each text;
 * ReplayGainFactor combines them with the settings, and ApplyReplayGainFactor scales a buffer in
 * place. No state is kept between calls, so the caller carries the tags and the factor from one
 * step to the next.
 */
#include "audio/ReplayGain.h"

#include <apetag.h>
#include <fileref.h>
#include <id3v2tag.h>
#include <mpegfile.h>
#include <tpropertymap.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "audio/PcmSamples.h"
#include "platform/Text.h"

namespace qv {
namespace {

constexpr const char* kTrackGain = "REPLAYGAIN_TRACK_GAIN";
constexpr const char* kTrackPeak = "REPLAYGAIN_TRACK_PEAK";
constexpr const char* kAlbumGain = "REPLAYGAIN_ALBUM_GAIN";
constexpr const char* kAlbumPeak = "REPLAYGAIN_ALBUM_PEAK";
constexpr double kDecibelsPerAmplitudeDecade = 20.0;
constexpr double kMax8 = 255.0;
constexpr double kSilence8 = 128.0;

// Only the leading number counts, since what follows it is not checked: "-6.48 dB" gives -6.48.
// Blank text, a number out of double's range, "inf" and "nan" all give empty.
std::optional<double> ParseNumber(std::string_view text) {
  const auto start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) {
    return std::nullopt;
  }
  text.remove_prefix(start);
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);  // from_chars takes no plus sign
  }
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// Fills what tags is still missing from one tag's properties.
void TakeFrom(const TagLib::PropertyMap& properties, ReplayGainTags& tags) {
  const auto text = [&properties](const char* name) -> std::optional<std::string> {
    const auto found = properties.find(name);
    if (found == properties.end() || found->second.isEmpty()) {
      return std::nullopt;
    }
    // Only the first value of a repeated field is used; true asks TagLib for UTF-8.
    return found->second.front().to8Bit(true);
  };
  // A field is looked up only while it is still empty, so the tag passed first wins. A text that
  // fails to parse leaves the field empty, and a later tag can still supply it.
  if (!tags.trackGainDb) {
    if (const auto value = text(kTrackGain))
      tags.trackGainDb = ParseReplayGain(*value, kTrackGain);
  }
  if (!tags.albumGainDb) {
    if (const auto value = text(kAlbumGain))
      tags.albumGainDb = ParseReplayGain(*value, kAlbumGain);
  }
  if (!tags.trackPeak) {
    if (const auto value = text(kTrackPeak))
      tags.trackPeak = ParseReplayPeak(*value);
  }
  if (!tags.albumPeak) {
    if (const auto value = text(kAlbumPeak))
      tags.albumPeak = ParseReplayPeak(*value);
  }
}

}  // namespace

std::optional<double> ParseReplayGain(std::string_view text, std::string_view field) {
  const auto value = ParseNumber(text);
  if (!value) {
    return std::nullopt;
  }
  // A tag of "-35 dB" becomes -20 here, and the difference from the parsed value triggers the note
  // in the log.
  const double limited = std::clamp(*value, -kReplayGainLimitDb, kReplayGainLimitDb);
  if (limited != *value) {
    std::fprintf(stderr, "ReplayGain: %.*s of %g dB is beyond reason; taken as %g dB\n",
                 static_cast<int>(field.size()), field.data(), *value, limited);
  }
  return limited;
}

std::optional<double> ParseReplayPeak(std::string_view text) {
  const auto value = ParseNumber(text);
  // A peak of zero or less counts as missing, which lets ReplayGainFactor turn to the other peak.
  if (!value || *value <= 0.0) {
    return std::nullopt;
  }
  return value;
}

ReplayGainTags ReadReplayGainTags(const std::u16string& path) {
  ReplayGainTags tags;
  const std::string name = ToUtf8(path);
  // The false skips reading the audio properties, as only the tags are needed.
  const TagLib::FileRef file(name.c_str(), false);
  if (file.isNull()) {
    return tags;
  }
  // An MP3 may carry ID3v2 and APEv2 at once; its joint view shows only one of them.
  if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file.file())) {
    // ID3v2 goes first, so its values take precedence and APEv2 only fills the gaps.
    if (mpeg->hasID3v2Tag()) {
      TakeFrom(mpeg->ID3v2Tag()->properties(), tags);
    }
    if (mpeg->hasAPETag()) {
      TakeFrom(mpeg->APETag()->properties(), tags);
    }
    return tags;
  }
  TakeFrom(file.file()->properties(), tags);
  return tags;
}

double ReplayGainFactor(const ReplayGainTags& tags, const ReplayGainSettings& settings) {
  if (settings.mode == ReplayGainMode::Off) {
    return 1.0;
  }
  const bool album = settings.mode == ReplayGainMode::Album;
  const std::optional<double> gain = album
                                         ? (tags.albumGainDb ? tags.albumGainDb : tags.trackGainDb)
                                         : (tags.trackGainDb ? tags.trackGainDb : tags.albumGainDb);
  if (!gain) {
    return 1.0;
  }
  // The peak is chosen separately from the gain, so an album gain may be paired with a track peak
  // when the album peak is missing.
  const std::optional<double> peak = album ? (tags.albumPeak ? tags.albumPeak : tags.trackPeak)
                                           : (tags.trackPeak ? tags.trackPeak : tags.albumPeak);
  // Decibels to amplitude: +6 dB with no preamp gives about 1.995. With a peak of 0.8 the product
  // is about 1.6, above full scale, so the factor drops to 1 / 0.8 = 1.25.
  double factor = std::pow(10.0, (*gain + settings.preampDb) / kDecibelsPerAmplitudeDecade);
  if (settings.preventClipping && peak && factor * *peak > 1.0) {
    factor = 1.0 / *peak;
  }
  return factor;
}

void ApplyReplayGainFactor(uint8_t* bytes, uint32_t count, int bitsPerSample, double factor) {
  if (bitsPerSample == 16) {
    TransformSamples<int16_t>(
        bytes, count, [factor](int16_t sample) { return RoundSaturate<int16_t>(sample * factor); });
  } else if (bitsPerSample == kPcmBits32) {
    TransformSamples<int32_t>(
        bytes, count, [factor](int32_t sample) { return RoundSaturate<int32_t>(sample * factor); });
  } else if (bitsPerSample == 8) {
    for (uint32_t i = 0; i < count; ++i) {
      // Scaling works on the distance from 128, the silent level: 200 at factor 0.5 gives 72 x 0.5
      // + 128 = 164. The clamp must come before the cast, because converting an out-of-range
      // double to uint8_t is undefined.
      const double scaled = std::round((bytes[i] - kSilence8) * factor) + kSilence8;
      bytes[i] = static_cast<uint8_t>(std::clamp(scaled, 0.0, kMax8));
    }
  }
}

}  // namespace qv
