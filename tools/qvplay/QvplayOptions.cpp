/*
 * Turns qvplay's arguments into QvplayOptions and builds the texts and numbers derived from them
 * or from a decoded file: the device selection, the packed volume, and the stream and tag lines.
 * ParseQvplayOptions walks the arguments once, trying each as a file, then as a flag, then as an
 * option whose handler checks and stores the value that follows. The first failure ends the walk
 * with a reason in error. Rules that involve several options are checked after the walk, so they
 * do not depend on the order of the arguments.
 */
#include "QvplayOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <string_view>
#include <system_error>

#include "audio/Equalizer.h"
#include "platform/Text.h"

namespace qv {

namespace {

constexpr uint32_t kFullLevel = 0xFFFF;
constexpr int32_t kMaxPercent = 100;
constexpr std::string_view kWavSinkPrefix = "wav:";

// The whole text must be a number: "12x", a leading space or plus sign, and values beyond 32 bits
// all fail. Negative numbers pass, so a lower bound is the caller's matter.
bool ParseInt(std::string_view text, int32_t& value) {
  const char* end = text.data() + text.size();
  auto [last, status] = std::from_chars(text.data(), end, value);
  return status == std::errc() && last == end && !text.empty();
}

bool ParseSpeed(std::string_view text, double& value) {
  const char* end = text.data() + text.size();
  auto [last, status] = std::from_chars(text.data(), end, value);
  // from_chars also reads "inf" and "nan", which the finite test refuses. Zero is allowed and
  // means unpaced.
  return status == std::errc() && last == end && !text.empty() && std::isfinite(value) &&
         value >= 0.0;
}

bool ParseEqualizer(std::string_view text, EqualizerSettings& settings) {
  size_t count = 0;
  while (true) {
    size_t comma = text.find(',');
    std::string_view field = text.substr(0, comma);
    // The count is tested before it is used as an index, so a field too many is refused without
    // writing past the array. An empty field, as in "1,,2", fails in ParseInt.
    if (count == settings.size() || !ParseInt(field, settings[count])) {
      return false;
    }
    ++count;
    if (comma == std::string_view::npos) {
      break;
    }
    text.remove_prefix(comma + 1);
  }
  // A list that ends early, such as "1,31", gets here with a count of 2 and is refused.
  return count == settings.size();
}

bool IsKnownSink(std::string_view sink) {
  if (sink == "sdl" || sink == "null") {
    return true;
  }
  // The length test refuses "wav:" without a path.
  return sink.starts_with(kWavSinkPrefix) && sink.size() > kWavSinkPrefix.size();
}

// Each option that takes a value stores it or says why it cannot.
using ValueHandler =
    std::function<bool(std::string_view value, QvplayOptions& options, std::string& error)>;

std::string Quoted(std::string_view value) {
  return "'" + std::string(value) + "'";
}

// The values an integer option accepts, both bounds inclusive.
struct IntRange {
  std::optional<int32_t> minimum;
  std::optional<int32_t> maximum;

  // A bound that is not set does not limit the value.
  bool Contains(int32_t value) const {
    return (!minimum || value >= *minimum) && (!maximum || value <= *maximum);
  }
  std::string Describe() const {
    if (minimum && maximum) {
      return "a whole number from " + std::to_string(*minimum) + " to " + std::to_string(*maximum);
    }
    if (minimum) {
      return "a whole number of at least " + std::to_string(*minimum);
    }
    return "a whole number";
  }
};

// Builds a handler that holds its own copies of the name, range and member pointer, so it stays
// valid after this call. With the range of --volume, "101" gives "--volume needs a whole number
// from 0 to 100, not '101'", and the field keeps its earlier state.
ValueHandler IntOption(std::optional<int32_t> QvplayOptions::*field, std::string name,
                       IntRange range) {
  return [=](std::string_view value, QvplayOptions& options, std::string& error) {
    int32_t number = 0;
    if (!ParseInt(value, number) || !range.Contains(number)) {
      error = name + " needs " + range.Describe() + ", not " + Quoted(value);
      return false;
    }
    options.*field = number;
    return true;
  };
}

// The map is built at the first call and shared by later ones; the handlers write only to the
// options and error passed to them.
const std::map<std::string, ValueHandler, std::less<>>& ValueOptions() {
  static const std::map<std::string, ValueHandler, std::less<>> handlers = {
      {"--out",
       [](std::string_view value, QvplayOptions& options, std::string& error) {
         if (!IsKnownSink(value)) {
           error = "--out takes sdl, null or wav:PATH, not " + Quoted(value);
           return false;
         }
         options.sink = value;
         return true;
       }},
      {"--speed",
       [](std::string_view value, QvplayOptions& options, std::string& error) {
         double speed = 0.0;
         if (!ParseSpeed(value, speed)) {
           error = "--speed needs a number of at least 0, not " + Quoted(value);
           return false;
         }
         options.speed = speed;
         return true;
       }},
      {"--eq",
       [](std::string_view value, QvplayOptions& options, std::string& error) {
         // Parsed into a local first, because a list that fails halfway has already filled some of
         // the levels.
         EqualizerSettings settings{};
         if (!ParseEqualizer(value, settings)) {
           error = "--eq needs twelve comma-separated whole numbers, not " + Quoted(value);
           return false;
         }
         // Levels beyond the sliders' 0..63 count as the nearest end, as in the player.
         options.equalizer = ClampEqualizer(settings);
         return true;
       }},
      {"--seek", IntOption(&QvplayOptions::seekMs, "--seek", {0, std::nullopt})},
      {"--length", IntOption(&QvplayOptions::lengthMs, "--length", {1, std::nullopt})},
      // The engine judges the ring options; a value it refuses is reported then.
      {"--prebuffer", IntOption(&QvplayOptions::prebufferMs, "--prebuffer", {})},
      {"--output-prebuffer",
       IntOption(&QvplayOptions::outputPrebufferPercent, "--output-prebuffer", {})},
      {"--volume", IntOption(&QvplayOptions::volumePercent, "--volume", {0, kMaxPercent})},
  };
  return handlers;
}

// False means that the argument is not a flag, not that it is wrong; the caller then looks it up
// among the options with a value.
bool ParseFlag(std::string_view arg, QvplayOptions& options) {
  if (arg == "--help" || arg == "-h") {
    options.help = true;
    return true;
  }
  if (arg == "--info") {
    options.info = true;
    return true;
  }
  if (arg == "--tags") {
    options.tags = true;
    return true;
  }
  return false;
}

bool AddFile(std::string_view arg, QvplayOptions& options, std::string& error) {
  if (!options.file.empty()) {
    error = "only one FILE may be given, " + Quoted(arg) + " is a second one";
    return false;
  }
  // An empty file name in the options stands for "none given yet", so an empty argument must not
  // be stored as one.
  if (arg.empty()) {
    error = "FILE must not be empty";
    return false;
  }
  options.file = arg;
  return true;
}

bool CheckCombination(const QvplayOptions& options, std::string& error) {
  // Help needs no FILE and skips the rules below, but a bad argument elsewhere on the line has
  // already failed during the walk.
  if (options.help) {
    return true;
  }
  if (options.file.empty()) {
    error = "no FILE given";
    return false;
  }
  if (options.info && options.tags) {
    error = "--info and --tags cannot be combined";
    return false;
  }
  // As sdl is the default sink, --speed has to come with an --out that names another one.
  if (options.speed && options.sink == "sdl") {
    error = "--speed applies to the null and wav sinks only";
    return false;
  }
  return true;
}

// One text field of a TrackInfo as a single line of UTF-8.
std::string TagText(const char16_t (&field)[QV_TRACK_TEXT_UNITS]) {
  // The view covers the whole array because a completely filled field may have no terminator; the
  // search then finds nothing and all units are kept.
  std::u16string_view text(field, QV_TRACK_TEXT_UNITS);
  text = text.substr(0, text.find(u'\0'));
  std::string line = ToUtf8(text);
  // Replacing single bytes is sound in UTF-8, where these two values never occur inside a longer
  // character. Without this a tag could break the one-line-per-key output.
  std::replace_if(
      line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return line;
}

}  // namespace

bool ParseQvplayOptions(const std::vector<std::string>& args, QvplayOptions& options,
                        std::string& error) {
  // Nothing from an earlier parse survives. After a failure the options hold what was read up to
  // that point.
  options = QvplayOptions{};
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // After "--" even "-song.mp3" is a file, and a lone "-" is one anywhere.
    if (optionsEnded || !arg.starts_with("-") || arg == "-") {
      if (!AddFile(arg, options, error)) {
        return false;
      }
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (ParseFlag(arg, options)) {
      continue;
    }
    auto handler = ValueOptions().find(arg);
    if (handler == ValueOptions().end()) {
      error = "unknown option " + Quoted(arg);
      return false;
    }
    if (i + 1 == args.size()) {
      error = arg + " needs a value";
      return false;
    }
    // The next argument is taken as the value whatever it looks like, so "--seek -5" reaches the
    // handler and is refused by its range. Advancing the index here keeps the loop from reading
    // the value again as a file or option.
    if (!handler->second(args[++i], options, error)) {
      return false;
    }
  }
  return CheckCombination(options, error);
}

std::string DeviceSelection(const QvplayOptions& options) {
  std::string selection = options.sink;
  if (options.speed) {
    char text[32];
    // Writes the shortest form that reads back as the same number, independent of the locale and
    // without a terminator, hence the end pointer below. A speed of 2.5 on the null sink gives
    // "null,speed=2.5".
    auto [last, status] = std::to_chars(text, text + sizeof text, *options.speed);
    selection += ",speed=" + std::string(text, status == std::errc() ? last : text);
  }
  return selection;
}

uint32_t VolumeFromPercent(int32_t percent) {
  // Expects 0 to 100. Multiplying first keeps the precision: 50 gives 3276750 / 100 = 32767, or
  // 0x7FFF, and the result is 0x7FFF7FFF with the same level in both halves. A larger percentage
  // would spill into the upper half.
  uint32_t level = static_cast<uint32_t>(percent) * kFullLevel / kMaxPercent;
  return level | (level << 16);
}

std::string FormatStreamInfo(DecoderType type, int32_t durationMs, const StreamInfo& info) {
  static const std::map<DecoderType, const char*> kNames = {
      {DecoderType::None, "none"}, {DecoderType::Mp3, "mp3"},       {DecoderType::OggVorbis, "ogg"},
      {DecoderType::Wav, "wav"},   {DecoderType::Plugin, "plugin"},
  };
  auto line = [](const char* key, auto value) {
    return std::string(key) + "=" + std::to_string(value) + "\n";
  };
  auto name = kNames.find(type);
  // A type without an entry in the table is shown as "none".
  std::string text = std::string("decoder=") + (name != kNames.end() ? name->second : "none") +
                     "\n" + line("duration_ms", durationMs) + line("channels", info.channels) +
                     line("sample_rate", info.sampleRate) + line("bitrate_kbps", info.bitrateKbps);
  // These four lines appear for MP3 only, so a reader of the output cannot count on them for other
  // decoders.
  if (type == DecoderType::Mp3) {
    text += line("mpeg_version", info.mpegVersion) + line("layer", info.layer) +
            line("frame_bytes", info.frameBytes) + line("samples_per_frame", info.samplesPerFrame);
  }
  return text;
}

std::string FormatTrackInfo(const TrackInfo& info) {
  auto line = [](const char* key, const std::string& value) {
    return std::string(key) + "=" + value + "\n";
  };
  // A value may itself contain "=", so a reader has to split at the first one; the keys contain
  // none.
  return line("title", TagText(info.title)) + line("artist", TagText(info.artist)) +
         line("album", TagText(info.album)) + line("comment", TagText(info.comment)) +
         line("genre", TagText(info.genre)) + line("year", std::to_string(info.year)) +
         line("track", std::to_string(info.track));
}

const char* QvplayUsage() {
  return R"(usage: qvplay [options] FILE
Plays FILE through the Quorvane engine to its end.

  --info               print the stream description (key=value lines) and exit
  --tags               print the tags (title, artist, album, comment, genre, year, track)
                       as key=value lines in UTF-8 and exit
  --out SINK           sdl (default), null, or wav:PATH (writes what is played to PATH)
  --speed X            pace the null and wav sinks at X times real time (default 1, 0 unpaced)
  --seek MS            start MS milliseconds into the file
  --length MS          stop after exactly MS milliseconds of audio
  --eq E,P,B1,...,B10  equalizer: enabled (0/1), preamp, ten bands, 0 to 63 (values beyond
                       count as 0 or 63); 31 is neutral
  --prebuffer MS       length of the output ring in milliseconds
  --output-prebuffer PCT
                       share of the ring queued before the device starts
  --volume PCT         own output volume, 0 to 100
  --help               show this text

Exit status: 0 played to the end (or for the --length), 1 no decoder accepts FILE
(for --tags: no tag reader succeeds),
2 usage error, 3 playback failed, the --seek was refused or the audio output cannot be
opened,
128+N stopped by signal N.
)";
}

}  // namespace qv
