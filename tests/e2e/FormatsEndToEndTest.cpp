// Plays the compressed fixtures (MP3, MP2, Ogg Vorbis, FLAC) through the qvplay program into
// the WAV sink and checks what came out against decodings by madplay, mpg123, oggdec and flac,
// made when the fixtures were built. Also checks the stream description, the tags and that
// damaged files end without a crash or a hang.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/QvplayRun.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::Compare;
using test::Difference;
using test::kExitFailed;
using test::kExitNotAccepted;
using test::kExitPlayed;
using test::KeyValues;
using test::kPcmTag;
using test::Le;
using test::Pcm;
using test::ReadFile;
using test::ReadSinkWav;
using test::RunResult;
using test::SafeName;
using test::Samples16;

const fs::path kFixtures = QV_FORMAT_FIXTURE_DIR;
const std::string kQvplay = QV_QVPLAY_PATH;

// A run that takes longer than this has hung; every fixture decodes in well under a second.
constexpr auto kGuardTimeout = std::chrono::seconds(60);
constexpr double kMsPerSecond = 1000.0;
constexpr uint32_t kMpeg1Samples = 1152;
constexpr uint32_t kMpeg2Samples = 576;
const std::string kNeutralEqualizer = "1,31,31,31,31,31,31,31,31,31,31,31";

uint32_t Be32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) {
    value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  }
  return value;
}

// 24-bit samples rounded to 16 bits half up with saturation, as the FLAC plug-in delivers them.
std::vector<int16_t> Samples24To16(const std::string& bytes) {
  constexpr int32_t kHalfStep = 128;
  constexpr int32_t kStepShift = 8;
  std::vector<int16_t> samples(bytes.size() / 3);
  for (size_t i = 0; i < samples.size(); ++i) {
    const auto sample = static_cast<int32_t>(Le(bytes, 3 * i, 3) << kStepShift) >> kStepShift;
    samples[i] = static_cast<int16_t>(
        std::min<int32_t>((sample + kHalfStep) >> kStepShift, std::numeric_limits<int16_t>::max()));
  }
  return samples;
}

fs::path Fixture(const std::string& file) {
  return kFixtures / file;
}

// A reference file beside the fixture: NAME.SUFFIX for the fixture NAME.EXT.
fs::path Reference(const std::string& file, const std::string& suffix) {
  return kFixtures / (fs::path(file).stem().string() + "." + suffix);
}

// The samples of the fixture's raw reference decoding, 16-bit (24-bit sources rounded).
std::vector<int16_t> ReferenceSamples(const std::string& file, const std::string& decoder,
                                      int sourceBits = 16) {
  const std::string bytes = ReadFile(Reference(file, decoder + ".raw"));
  EXPECT_FALSE(bytes.empty()) << "no " << decoder << " reference for " << file;
  return sourceBits == 24 ? Samples24To16(bytes) : Samples16(bytes);
}

double FfprobeMs(const std::string& file) {
  const std::string text = ReadFile(Reference(file, "duration"));
  EXPECT_FALSE(text.empty()) << "no ffprobe duration for " << file;
  return std::strtod(text.c_str(), nullptr) * kMsPerSecond;
}

void Report(const std::string& what, const Difference& difference, size_t playedFrames,
            size_t referenceFrames) {
  std::cout << "[ metrics  ] " << what << ": max_abs_diff=" << difference.maxAbs
            << " snr_db=" << difference.snrDb << " frames played=" << playedFrames
            << " reference=" << referenceFrames << "\n";
}

// qvplay is killed once the guard time has passed; a run ended by a signal reports it apart.
class FormatsTest : public test::QvplayTest {
 protected:
  FormatsTest()
      : QvplayTest(kQvplay, "qvplay-formats",
                   {.guardTimeout = kGuardTimeout, .signalAsExitCode = false}) {}

  fs::path Output(const std::string& name = "out") const { return dir_ / (name + ".wav"); }

  // Plays a fixture unpaced into the WAV sink at Output(outputName).
  RunResult PlayToWav(const std::string& file, std::vector<std::string> options = {},
                      const std::string& outputName = "out") {
    std::vector<std::string> args = {"--out", "wav:" + Output(outputName).string(), "--speed", "0"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(Fixture(file).string());
    return Run(args);
  }

  // Plays a fixture that must play to its end and returns what the sink wrote.
  Pcm Played(const std::string& file, std::vector<std::string> options = {},
             const std::string& outputName = "out") {
    RunResult run = PlayToWav(file, std::move(options), outputName);
    EXPECT_EQ(run.exitCode, kExitPlayed) << file << ": " << run;
    std::optional<Pcm> pcm = ReadSinkWav(Output(outputName));
    EXPECT_TRUE(pcm.has_value()) << "no 16-bit WAV from " << file;
    return pcm.value_or(Pcm{});
  }

  std::map<std::string, std::string> Info(const std::string& file) {
    RunResult run = Run({"--info", "--out", "null", Fixture(file).string()});
    EXPECT_EQ(run.exitCode, kExitPlayed) << file << ": " << run;
    return KeyValues(run.out);
  }

  int32_t DurationMs(const std::string& file) { return std::stoi(Info(file)["duration_ms"]); }
};

// --- MPEG audio against libmad (madplay) and mpg123 ---------------------------------------

struct MpegCase {
  const char* file;
  uint16_t channels;
  uint32_t rate;
  uint32_t samplesPerFrame;
  // The frame-count (Xing) frame is a valid frame with no audio data: the engine plays it as
  // one frame of silence, where madplay and mpg123 leave it out.
  uint32_t silentFirstFrames;
};

void PrintTo(const MpegCase& c, std::ostream* os) {
  *os << c.file;
}

class MpegReferenceTest : public FormatsTest, public testing::WithParamInterface<MpegCase> {};

// madplay decodes with libmad and rounds to 16 bits as the engine does, so the samples are the
// same. libmad decodes a frame only when 8 more bytes follow it, and the engine ends at the end
// of the file without adding any, so the last frame of a file that ends with a frame is not
// played (an ID3v1 tag after it is enough). mpg123 synthesises in floating point: its samples
// differ by the last bit now and then.
TEST_P(MpegReferenceTest, MatchesLibmadBitForBitAndMpg123Closely) {
  constexpr int32_t kMpg123MaxDiff = 2;
  constexpr double kMpg123MinSnrDb = 90;
  const MpegCase& c = GetParam();
  const Pcm played = Played(c.file);
  EXPECT_EQ(played.channels, c.channels);
  EXPECT_EQ(played.rate, c.rate);
  const size_t frameSamples = size_t{c.samplesPerFrame} * c.channels;
  const size_t silent = c.silentFirstFrames * frameSamples;
  ASSERT_GE(played.samples.size(), silent);
  EXPECT_TRUE(std::all_of(played.samples.begin(), played.samples.begin() + silent,
                          [](int16_t sample) { return sample == 0; }));
  const std::vector<int16_t> audio(played.samples.begin() + silent, played.samples.end());

  const std::vector<int16_t> madplay = ReferenceSamples(c.file, "madplay");
  const Difference toMadplay = Compare(audio, madplay);
  Report(std::string(c.file) + " vs madplay", toMadplay, audio.size() / c.channels,
         madplay.size() / c.channels);
  ASSERT_GT(toMadplay.count, 0u);
  EXPECT_EQ(toMadplay.maxAbs, 0);
  EXPECT_TRUE(audio.size() == madplay.size() || audio.size() + frameSamples == madplay.size())
      << audio.size() << " samples played, madplay has " << madplay.size();

  const std::vector<int16_t> mpg123 = ReferenceSamples(c.file, "mpg123");
  const Difference toMpg123 = Compare(audio, mpg123);
  Report(std::string(c.file) + " vs mpg123", toMpg123, audio.size() / c.channels,
         mpg123.size() / c.channels);
  ASSERT_GT(toMpg123.count, 0u);
  EXPECT_LE(toMpg123.maxAbs, kMpg123MaxDiff);
  EXPECT_GE(toMpg123.snrDb, kMpg123MinSnrDb);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, MpegReferenceTest,
    testing::Values(MpegCase{"mp3_cbr128_stereo.mp3", 2, 44100, kMpeg1Samples, 0},
                    MpegCase{"mp3_vbr_xing.mp3", 2, 44100, kMpeg1Samples, 1},
                    MpegCase{"mp3_mpeg1_mono_xing.mp3", 1, 44100, kMpeg1Samples, 1},
                    MpegCase{"mp3_mpeg2_mono_xing.mp3", 1, 22050, kMpeg2Samples, 1},
                    MpegCase{"mp3_mpeg25_mono.mp3", 1, 11025, kMpeg2Samples, 0},
                    MpegCase{"mp2_stereo.mp2", 2, 44100, kMpeg1Samples, 0},
                    MpegCase{"mp3_tag_v22.mp3", 2, 44100, kMpeg1Samples, 0},
                    MpegCase{"mp3_tag_v23_v1.mp3", 2, 44100, kMpeg1Samples, 0},
                    MpegCase{"mp3_tag_v24.mp3", 2, 44100, kMpeg1Samples, 0},
                    MpegCase{"mp3_tag_v1_only.mp3", 2, 44100, kMpeg1Samples, 0}),
    [](const auto& test) { return SafeName(test.param.file); });

// --- A frame header inside the ID3v2 tag ------------------------------------------------------

const std::string kUntagged = "mp3_cbr128_stereo.mp3";
const std::string kFalseSync = "mp3_tag_false_sync.mp3";

// The open passes over the header in the tag, whose successor does not agree, and describes the
// stream from its first real frames; the 150-byte tag is too short to add a frame to the length.
TEST_F(FormatsTest, FalseSyncInTagDescribesTheRealStream) {
  EXPECT_EQ(Info(kFalseSync), Info(kUntagged));
}

// Playback starts at the start of the file, and the decode loop takes the header in the tag for
// a frame, which swallows the first real frames and breaks the bit reservoir of the next one.
// From the fourth frame on, the song plays as it does without the tag.
TEST_F(FormatsTest, FalseSyncInTagLeavesTheRestOfTheSongIntact) {
  constexpr size_t kDisturbedFrames = 3;
  const Pcm clean = Played(kUntagged, {}, "clean");
  const Pcm played = Played(kFalseSync);
  const size_t frameSamples = size_t{kMpeg1Samples} * clean.channels;
  ASSERT_GT(clean.samples.size(), kDisturbedFrames * frameSamples);
  const size_t tail = clean.samples.size() - kDisturbedFrames * frameSamples;
  ASSERT_GE(played.samples.size(), tail);
  EXPECT_LE(played.samples.size(), clean.samples.size() + frameSamples);
  EXPECT_TRUE(
      std::equal(clean.samples.end() - tail, clean.samples.end(), played.samples.end() - tail));
}

// The tag is not audio: the song plays as it does without it.
TEST_F(FormatsTest, FalseSyncInTagPlaysLikeTheUntaggedFile) {
  const Pcm clean = Played(kUntagged, {}, "clean");
  EXPECT_TRUE(Played(kFalseSync).samples == clean.samples);
}

// --- Equalizer ---------------------------------------------------------------------------------

struct EqualizerCase {
  const char* name;
  const char* file;
  std::string settings;
  bool sameAsWithout;
};

void PrintTo(const EqualizerCase& c, std::ostream* os) {
  *os << c.name;
}

class EqualizerTest : public FormatsTest, public testing::WithParamInterface<EqualizerCase> {};

// Neutral levels give the subband gain 1.0 exactly, and a disabled equalizer leaves the frames
// alone whatever its levels: both play bit for bit as without --eq. Moved levels must change the
// sound, or the other cases would prove nothing.
TEST_P(EqualizerTest, ChangesTheSoundOnlyWhenEnabledAndMoved) {
  const EqualizerCase& c = GetParam();
  const Pcm without = Played(c.file, {}, "without");
  const Pcm with = Played(c.file, {"--eq", c.settings});
  ASSERT_FALSE(without.samples.empty());
  EXPECT_EQ(with.samples.size(), without.samples.size());
  EXPECT_EQ(with.samples == without.samples, c.sameAsWithout);
}

// Preamp neutral, every band moved, boosts and cuts.
const std::string kMovedLevels = "31,10,50,20,40,0,63,45,15,55,25";

INSTANTIATE_TEST_SUITE_P(
    Fixtures, EqualizerTest,
    testing::Values(
        EqualizerCase{"NeutralMpeg1", "mp3_cbr128_stereo.mp3", kNeutralEqualizer, true},
        EqualizerCase{"NeutralMpeg2", "mp3_mpeg2_mono_xing.mp3", kNeutralEqualizer, true},
        EqualizerCase{"NeutralMpeg25", "mp3_mpeg25_mono.mp3", kNeutralEqualizer, true},
        EqualizerCase{"NeutralLayer2", "mp2_stereo.mp2", kNeutralEqualizer, true},
        EqualizerCase{"DisabledMoved", "mp3_cbr128_stereo.mp3", "0," + kMovedLevels, true},
        EqualizerCase{"EnabledMoved", "mp3_cbr128_stereo.mp3", "1," + kMovedLevels, false},
        EqualizerCase{"EnabledMovedLayer2", "mp2_stereo.mp2", "1," + kMovedLevels, false}),
    [](const auto& test) { return std::string(test.param.name); });

// --- Ogg Vorbis and FLAC against their reference decoders -------------------------------------

struct ReferenceCase {
  const char* file;
  const char* decoder;  // the reference NAME.DECODER.raw
  int sourceBits;
  uint16_t channels;
  uint32_t rate;
  int32_t maxAbsDiff;
  double minSnrDb;
};

void PrintTo(const ReferenceCase& c, std::ostream* os) {
  *os << c.file;
}

class ReferenceTest : public FormatsTest, public testing::WithParamInterface<ReferenceCase> {};

TEST_P(ReferenceTest, MatchesReferenceDecoder) {
  const ReferenceCase& c = GetParam();
  const Pcm played = Played(c.file);
  EXPECT_EQ(played.channels, c.channels);
  EXPECT_EQ(played.rate, c.rate);
  const std::vector<int16_t> reference = ReferenceSamples(c.file, c.decoder, c.sourceBits);
  const Difference difference = Compare(played.samples, reference);
  Report(std::string(c.file) + " vs " + c.decoder, difference, played.Frames(),
         reference.size() / c.channels);
  ASSERT_GT(difference.count, 0u);
  EXPECT_EQ(played.samples.size(), reference.size());
  EXPECT_LE(difference.maxAbs, c.maxAbsDiff);
  EXPECT_GE(difference.snrDb, c.minSnrDb);
}

// Tremor computes in fixed point where oggdec's libvorbis uses floating point: the two round the
// same signal differently in the last bit (at most 1 seen). FLAC is lossless: bit for bit, the
// 24-bit file rounded to 16 bits half up as the plug-in does. The chained file plays both links;
// the mono 11025 Hz file fills output slots of only 2048 bytes.
constexpr int32_t kVorbisMaxDiff = 2;
constexpr double kVorbisMinSnrDb = 70;

INSTANTIATE_TEST_SUITE_P(Fixtures, ReferenceTest,
                         testing::Values(ReferenceCase{"ogg_stereo_tags.ogg", "oggdec", 16, 2,
                                                       44100, kVorbisMaxDiff, kVorbisMinSnrDb},
                                         ReferenceCase{"ogg_mono_11k.ogg", "oggdec", 16, 1, 11025,
                                                       kVorbisMaxDiff, kVorbisMinSnrDb},
                                         ReferenceCase{"ogg_chained.ogg", "oggdec", 16, 2, 44100,
                                                       kVorbisMaxDiff, kVorbisMinSnrDb},
                                         ReferenceCase{"flac16_tags.flac", "flac", 16, 2, 44100, 0,
                                                       0},
                                         ReferenceCase{"flac24.flac", "flac", 24, 2, 44100, 0, 0}),
                         [](const auto& test) { return SafeName(test.param.file); });

// --- Durations -----------------------------------------------------------------------------------

struct DurationCase {
  const char* file;
  double toleranceMs;
};

void PrintTo(const DurationCase& c, std::ostream* os) {
  *os << c.file;
}

class DurationTest : public FormatsTest, public testing::WithParamInterface<DurationCase> {};

TEST_P(DurationTest, AgreesWithFfprobe) {
  const double reference = FfprobeMs(GetParam().file);
  const int32_t reported = DurationMs(GetParam().file);
  std::cout << "[ metrics  ] " << GetParam().file << ": duration_ms=" << reported
            << " ffprobe_ms=" << reference << "\n";
  EXPECT_NEAR(reported, reference, GetParam().toleranceMs);
}

constexpr double kMpeg1FrameMs = kMpeg1Samples * kMsPerSecond / 44100;
constexpr double kMpeg25FrameMs = kMpeg2Samples * kMsPerSecond / 11025;
// The engine truncates to whole milliseconds.
constexpr double kWholeMs = 1.0;

// A CBR file without a frame-count header counts file size / first frame length frames: lame
// pads some frames to 418 bytes, and the tag bytes count as audio too, so the tagged files
// (up to 435 tag bytes here, a little over one frame) may be off by one frame more. With a
// frame-count header both count the same frames; a frame covers whether the frame-count frame
// itself is counted. Ogg Vorbis and FLAC know their length to the sample.
INSTANTIATE_TEST_SUITE_P(Fixtures, DurationTest,
                         testing::Values(DurationCase{"mp3_cbr128_stereo.mp3", kMpeg1FrameMs},
                                         DurationCase{"mp3_tag_v22.mp3", 2 * kMpeg1FrameMs},
                                         DurationCase{"mp3_tag_v23_v1.mp3", 2 * kMpeg1FrameMs},
                                         DurationCase{"mp3_tag_v24.mp3", 2 * kMpeg1FrameMs},
                                         DurationCase{"mp3_tag_v1_only.mp3", 2 * kMpeg1FrameMs},
                                         DurationCase{"mp3_mpeg25_mono.mp3", kMpeg25FrameMs},
                                         DurationCase{"mp2_stereo.mp2", kMpeg1FrameMs},
                                         DurationCase{"mp3_vbr_xing.mp3", kMpeg1FrameMs},
                                         DurationCase{"mp3_mpeg1_mono_xing.mp3", kMpeg1FrameMs},
                                         DurationCase{"mp3_mpeg2_mono_xing.mp3",
                                                      kMpeg2Samples* kMsPerSecond / 22050},
                                         DurationCase{"ogg_stereo_tags.ogg", kWholeMs},
                                         DurationCase{"ogg_mono_11k.ogg", kWholeMs},
                                         DurationCase{"flac16_tags.flac", kWholeMs},
                                         DurationCase{"flac24.flac", kWholeMs}),
                         [](const auto& test) { return SafeName(test.param.file); });

// ffprobe gives the first link of a chained file only; the engine reports all links, which is
// what oggdec decodes.
TEST_F(FormatsTest, ChainedOggLastsAsLongAsBothLinks) {
  constexpr uint32_t kRate = 44100;
  constexpr size_t kChannels = 2;
  const size_t frames = ReferenceSamples("ogg_chained.ogg", "oggdec").size() / kChannels;
  EXPECT_NEAR(DurationMs("ogg_chained.ogg"), static_cast<double>(frames) * kMsPerSecond / kRate,
              kWholeMs);
}

struct XingCase {
  const char* file;
  uint32_t samplesPerFrame;
  uint32_t rate;
};

void PrintTo(const XingCase& c, std::ostream* os) {
  *os << c.file;
}

class XingTest : public FormatsTest, public testing::WithParamInterface<XingCase> {};

// The frame count N of the "Xing" (or "Info") header gives the duration, N x samples per frame,
// and the average frame length, file size / N.
TEST_P(XingTest, DurationAndFrameLengthComeFromTheFrameCount) {
  const XingCase& c = GetParam();
  const std::string bytes = ReadFile(Fixture(c.file));
  size_t at = bytes.find("Xing");
  if (at == std::string::npos) {
    at = bytes.find("Info");
  }
  ASSERT_NE(at, std::string::npos);
  const uint32_t frames = Be32(bytes, at + 8);  // after the four flag bytes
  ASSERT_GT(frames, 0u);
  std::map<std::string, std::string> info = Info(c.file);
  EXPECT_NEAR(std::stoi(info["duration_ms"]),
              static_cast<double>(frames) * c.samplesPerFrame * kMsPerSecond / c.rate, kWholeMs);
  EXPECT_EQ(info["frame_bytes"], std::to_string(bytes.size() / frames));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, XingTest,
                         testing::Values(XingCase{"mp3_vbr_xing.mp3", kMpeg1Samples, 44100},
                                         XingCase{"mp3_mpeg1_mono_xing.mp3", kMpeg1Samples, 44100},
                                         XingCase{"mp3_mpeg2_mono_xing.mp3", kMpeg2Samples, 22050}),
                         [](const auto& test) { return SafeName(test.param.file); });

// --- Stream description ------------------------------------------------------------------------

struct InfoCase {
  const char* file;
  const char* decoder;
  int channels;
  int rate;
  int mpegVersion;  // 0: not MPEG audio, the MPEG fields must be absent
  int layer;
  int samplesPerFrame;
};

void PrintTo(const InfoCase& c, std::ostream* os) {
  *os << c.file;
}

class InfoTest : public FormatsTest, public testing::WithParamInterface<InfoCase> {};

TEST_P(InfoTest, DescribesTheStream) {
  const InfoCase& c = GetParam();
  std::map<std::string, std::string> info = Info(c.file);
  EXPECT_EQ(info["decoder"], c.decoder);
  EXPECT_EQ(info["channels"], std::to_string(c.channels));
  EXPECT_EQ(info["sample_rate"], std::to_string(c.rate));
  if (c.mpegVersion == 0) {
    EXPECT_EQ(info.count("mpeg_version"), 0u);
    EXPECT_EQ(info.count("samples_per_frame"), 0u);
    return;
  }
  EXPECT_EQ(info["mpeg_version"], std::to_string(c.mpegVersion));
  EXPECT_EQ(info["layer"], std::to_string(c.layer));
  EXPECT_EQ(info["samples_per_frame"], std::to_string(c.samplesPerFrame));
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, InfoTest,
    testing::Values(InfoCase{"mp3_cbr128_stereo.mp3", "mp3", 2, 44100, 1, 3, 1152},
                    InfoCase{"mp3_mpeg1_mono_xing.mp3", "mp3", 1, 44100, 1, 3, 1152},
                    InfoCase{"mp3_mpeg2_mono_xing.mp3", "mp3", 1, 22050, 2, 3, 576},
                    InfoCase{"mp3_mpeg25_mono.mp3", "mp3", 1, 11025, 3, 3, 576},
                    InfoCase{"mp2_stereo.mp2", "mp3", 2, 44100, 1, 2, 1152},
                    InfoCase{"ogg_mono_11k.ogg", "ogg", 1, 11025, 0, 0, 0},
                    InfoCase{"flac24.flac", "plugin", 2, 44100, 0, 0, 0}),
    [](const auto& test) { return SafeName(test.param.file); });

// Without a frame-count header the bit rate and frame length are those of the first frame.
TEST_F(FormatsTest, CbrDescribesItsFirstFrame) {
  struct Case {
    const char* file;
    const char* bitrateKbps;
    const char* frameBytes;
  };
  for (const Case& c :
       {Case{"mp3_cbr128_stereo.mp3", "128", "417"}, Case{"mp3_mpeg25_mono.mp3", "16", "104"},
        Case{"mp2_stereo.mp2", "192", "626"}}) {
    std::map<std::string, std::string> info = Info(c.file);
    EXPECT_EQ(info["bitrate_kbps"], c.bitrateKbps) << c.file;
    EXPECT_EQ(info["frame_bytes"], c.frameBytes) << c.file;
  }
}

// --- Tags ----------------------------------------------------------------------------------------

struct TagsCase {
  const char* file;
  std::string expected;
};

void PrintTo(const TagsCase& c, std::ostream* os) {
  *os << c.file;
}

class TagsTest : public FormatsTest, public testing::WithParamInterface<TagsCase> {};

TEST_P(TagsTest, PrintsEveryField) {
  RunResult run = Run({"--tags", "--out", "null", Fixture(GetParam().file).string()});
  ASSERT_EQ(run.exitCode, kExitPlayed) << run;
  EXPECT_EQ(run.out, GetParam().expected);
  EXPECT_EQ(run.err, "");
}

std::string Tags(const std::string& title, const std::string& artist, const std::string& album,
                 const std::string& comment, const std::string& genre, int year, int track) {
  return "title=" + title + "\nartist=" + artist + "\nalbum=" + album + "\ncomment=" + comment +
         "\ngenre=" + genre + "\nyear=" + std::to_string(year) +
         "\ntrack=" + std::to_string(track) + "\n";
}

// ID3v2 has no comment field among the frames read; with an ID3v1 tag as well, ID3v2 wins.
// Genres: (17) is Rock, (32)Classic is Classical by its number, Synthpop stays as written.
// Vorbis comments: DATE is not read, a lower-case name counts and a value keeps 63 characters.
// FLAC through its plug-in: DESCRIPTION serves as the comment, DATE gives the year.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, TagsTest,
    testing::Values(
        TagsCase{"mp3_tag_v22.mp3",
                 Tags("Title 2.2", "\u00dcn\u00efcode", "Album 2.2", "", "Classical", 1999, 5)},
        TagsCase{"mp3_tag_v23_v1.mp3", Tags("Gr\u00fc\u00dfe aus K\u00f6ln", "The Artist",
                                            "Album 2.3", "", "Rock", 2009, 3)},
        TagsCase{"mp3_tag_v24.mp3",
                 Tags("Gr\u00fc\u00dfe \u266a", "\u00c4rtist", "AB", "", "Synthpop", 2009, 7)},
        TagsCase{"mp3_tag_v1_only.mp3",
                 Tags("V1 Title", "V1 Artist", "V1 Album", "v1 comment", "Rock", 1987, 11)},
        TagsCase{"mp3_tag_false_sync.mp3", Tags("False Sync", "", "", "", "", 0, 0)},
        TagsCase{"ogg_stereo_tags.ogg",
                 Tags("Gr\u00fc\u00dfe \u266a", "Ogg Artist", "Ogg Album",
                      std::string("a lower-case name, and a text long enough to be cut by the "
                                  "reader")
                          .substr(0, 63),
                      "Ambient", 0, 4)},
        TagsCase{"ogg_mono_11k.ogg", Tags("", "", "", "", "", 0, 0)},
        TagsCase{"flac16_tags.flac", Tags("FLAC Title", "Fl\u00e4c \u00c4rtist", "FLAC Album",
                                          "flac description", "Jazz", 2011, 12)}),
    [](const auto& test) { return SafeName(test.param.file); });

class NoTagsTest : public FormatsTest, public testing::WithParamInterface<std::string> {};

// An MP3 without ID3 tags and a file of no known kind: no reader succeeds.
TEST_P(NoTagsTest, ExitsOneWithOneLine) {
  const std::string path = Fixture(GetParam()).string();
  RunResult run = Run({"--tags", "--out", "null", path});
  EXPECT_EQ(run.exitCode, kExitNotAccepted) << run;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "qvplay: no tag reader accepts " + path + "\n");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, NoTagsTest,
                         testing::Values("mp3_cbr128_stereo.mp3", "bad_garbage.bin"),
                         [](const auto& test) { return SafeName(test.param); });

// --- Damaged files -------------------------------------------------------------------------------

struct DamagedCase {
  const char* file;
  std::vector<int> exitCodes;  // the acceptable ends of playback
};

void PrintTo(const DamagedCase& c, std::ostream* os) {
  *os << c.file;
}

class DamagedTest : public FormatsTest, public testing::WithParamInterface<DamagedCase> {};

// Neither describing nor playing a damaged file may crash or hang: each ends with an exit code,
// never a signal or the guard timeout.
TEST_P(DamagedTest, EndsWithoutCrashOrHang) {
  const DamagedCase& c = GetParam();
  RunResult info = Run({"--info", "--out", "null", Fixture(c.file).string()});
  EXPECT_FALSE(info.timedOut);
  EXPECT_EQ(info.signal, 0) << info;
  RunResult run = PlayToWav(c.file);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.signal, 0) << run;
  EXPECT_NE(std::find(c.exitCodes.begin(), c.exitCodes.end(), run.exitCode), c.exitCodes.end())
      << run;
}

// MP3 resynchronises after garbage and a cut frame, and the frame count only sets the duration.
// A broken second Ogg link ends the run with a failure once the first has played; one whose
// pages fail their checksums keeps Tremor from opening the file at all. libFLAC skips a damaged
// frame and stops at the cut.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, DamagedTest,
    testing::Values(DamagedCase{"bad_mp3_garbage.mp3", {kExitPlayed}},
                    DamagedCase{"bad_mp3_truncated.mp3", {kExitPlayed}},
                    DamagedCase{"bad_mp3_xing_count_huge.mp3", {kExitPlayed}},
                    DamagedCase{"bad_mp3_xing_count_max.mp3", {kExitPlayed}},
                    DamagedCase{"bad_mp3_xing_count_zero.mp3", {kExitPlayed}},
                    DamagedCase{"bad_mp3_xing_count_one.mp3", {kExitPlayed}},
                    DamagedCase{"bad_ogg_chained_broken.ogg", {kExitPlayed, kExitFailed}},
                    DamagedCase{"bad_ogg_chained_corrupt.ogg",
                                {kExitPlayed, kExitNotAccepted, kExitFailed}},
                    DamagedCase{"bad_flac_cut.flac", {kExitPlayed, kExitFailed}},
                    DamagedCase{"bad_flac_corrupt.flac", {kExitPlayed, kExitFailed}},
                    DamagedCase{"bad_garbage.bin", {kExitNotAccepted}}),
    [](const auto& test) { return SafeName(test.param.file); });

class LyingXingTest : public FormatsTest, public testing::WithParamInterface<std::string> {};

// A wrong frame count changes the reported length, never the audio: the file plays to the end
// of its data exactly as the honest file does.
TEST_P(LyingXingTest, PlaysLikeTheHonestFile) {
  const Pcm honest = Played("mp3_vbr_xing.mp3", {}, "honest");
  ASSERT_FALSE(honest.samples.empty());
  EXPECT_TRUE(Played(GetParam()).samples == honest.samples);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LyingXingTest,
                         testing::Values("bad_mp3_xing_count_huge.mp3",
                                         "bad_mp3_xing_count_max.mp3",
                                         "bad_mp3_xing_count_zero.mp3",
                                         "bad_mp3_xing_count_one.mp3"),
                         [](const auto& test) { return SafeName(test.param); });

// A cut last frame is dropped like any frame without 8 bytes after it: what plays is the start
// of the whole file's output, at most two frames shorter.
TEST_F(FormatsTest, TruncatedMp3PlaysThePrefix) {
  const Pcm whole = Played(kUntagged, {}, "whole");
  const Pcm cut = Played("bad_mp3_truncated.mp3");
  const size_t frameSamples = size_t{kMpeg1Samples} * whole.channels;
  EXPECT_LE(cut.samples.size(), whole.samples.size());
  EXPECT_GE(cut.samples.size() + 2 * frameSamples, whole.samples.size());
  EXPECT_TRUE(std::equal(cut.samples.begin(), cut.samples.end(), whole.samples.begin()));
}

// Garbage between two frames costs the frames whose data it breaks, a few at most; the frames
// before it play unchanged.
TEST_F(FormatsTest, GarbageBetweenMp3FramesCostsAFewFrames) {
  constexpr size_t kMaxLostFrames = 3;
  const Pcm whole = Played(kUntagged, {}, "whole");
  const Pcm played = Played("bad_mp3_garbage.mp3");
  const size_t frameSamples = size_t{kMpeg1Samples} * whole.channels;
  EXPECT_GE(played.samples.size() + kMaxLostFrames * frameSamples, whole.samples.size());
  EXPECT_LE(played.samples.size(), whole.samples.size() + kMaxLostFrames * frameSamples);
  const size_t before = whole.samples.size() / 2 - kMaxLostFrames * frameSamples;
  ASSERT_LE(before, played.samples.size());
  EXPECT_TRUE(
      std::equal(whole.samples.begin(), whole.samples.begin() + before, played.samples.begin()));
}

}  // namespace
}  // namespace qv
