#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio/EngineTypes.h"
#include "quorvane/decoder_plugin.h"

namespace qv {

// What the command line of qvplay asks for. Unset optionals leave the engine's defaults.
struct QvplayOptions {
  std::string file;
  bool help = false;
  bool info = false;
  bool tags = false;
  std::string sink = "sdl";     // "sdl", "null" or "wav:PATH"
  std::optional<double> speed;  // times real time for the null and WAV sinks, 0 unpaced
  std::optional<int32_t> seekMs;
  std::optional<int32_t> lengthMs;
  std::optional<EqualizerSettings> equalizer;
  std::optional<int32_t> prebufferMs;
  std::optional<int32_t> outputPrebufferPercent;
  std::optional<int32_t> volumePercent;  // 0 to 100

  bool operator==(const QvplayOptions&) const = default;
};

// Parses the arguments after the program name. False with a one-line reason in error when
// the command line is not usable; --help alone is enough, without a file.
bool ParseQvplayOptions(const std::vector<std::string>& args, QvplayOptions& options,
                        std::string& error);

// The device selection that CreateAudioDevice understands, for example "wav:out.wav,speed=0".
std::string DeviceSelection(const QvplayOptions& options);

// The engine volume for a percentage: the same level in both halves, PCT x 0xFFFF / 100.
uint32_t VolumeFromPercent(int32_t percent);

// The --info report: key=value lines, the MPEG fields only for MP3 streams.
std::string FormatStreamInfo(DecoderType type, int32_t durationMs, const StreamInfo& info);

// The --tags report: title, artist, album, comment, genre, year and track as key=value lines
// in UTF-8. A text ends at its first zero unit or at the end of its field; line breaks inside
// it become spaces, so every field stays on its own line.
std::string FormatTrackInfo(const TrackInfo& info);

// The usage text printed by --help and after a usage error.
const char* QvplayUsage();

}  // namespace qv
