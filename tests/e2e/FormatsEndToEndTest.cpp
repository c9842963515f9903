// Plays the fixtures (MP3, MP2, Ogg Vorbis, FLAC, WAV), made by common tools, through the qvplay
// program into the WAV sink and checks what came out against decodings by mpg123, oggdec, flac
// and ffmpeg, made when the fixtures were built. Also checks the stream description, the
// lengths, seeking, the tags against what the tagging tools wrote, and that damaged files end
// without a crash or a hang.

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
const std::string kNeutralEqualizer = "1,31,31,31,31,31,31,31,31,31,31,31";

uint32_t Be32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) {
    value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  }
  return value;
}

// 24-bit samples in the top bits of 32, as the FLAC plug-in delivers them.
std::vector<int32_t> Samples24To32(const std::string& bytes) {
  constexpr int kUnusedBits = 8;
  std::vector<int32_t> samples(bytes.size() / 3);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int32_t>(Le(bytes, 3 * i, 3) << kUnusedBits);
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

std::string ReferenceBytes(const std::string& file, const std::string& decoder) {
  const std::string bytes = ReadFile(Reference(file, decoder + ".raw"));
  EXPECT_FALSE(bytes.empty()) << "no " << decoder << " reference for " << file;
  return bytes;
}

// The samples of the fixture's raw 16-bit reference decoding.
std::vector<int16_t> ReferenceSamples(const std::string& file, const std::string& decoder) {
  return Samples16(ReferenceBytes(file, decoder));
}

// The length of a reference decoding of `channels` 16-bit channels at `rate`, in ms.
double ReferenceMs(const std::string& file, const std::string& decoder, int channels,
                   uint32_t rate) {
  const size_t samples = ReferenceSamples(file, decoder).size();
  return static_cast<double>(samples) / channels * kMsPerSecond / rate;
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

  // Plays a fixture and checks the samples against a reference decoding: the same length and
  // no sample more than maxAbsDiff away.
  void ExpectPlaysAsReference(const std::string& file, const std::string& decoder,
                              uint16_t channels, uint32_t rate, int32_t maxAbsDiff,
                              std::vector<std::string> options = {}) {
    const Pcm played = Played(file, std::move(options));
    EXPECT_EQ(played.channels, channels);
    EXPECT_EQ(played.rate, rate);
    EXPECT_EQ(played.bits, 16);
    const std::vector<int16_t> reference = ReferenceSamples(file, decoder);
    const Difference difference = Compare(played.samples, reference);
    Report(file + " vs " + decoder, difference, played.Frames(), reference.size() / channels);
    ASSERT_GT(difference.count, 0u);
    EXPECT_EQ(played.samples.size(), reference.size());
    EXPECT_LE(difference.maxAbs, maxAbsDiff);
  }
};

// --- One table per format against its reference decoder -----------------------------------------

struct ReferenceCase {
  const char* file;
  const char* decoder;  // the reference NAME.DECODER.raw
  uint16_t channels;
  uint32_t rate;
  int32_t maxAbsDiff;
};

void PrintTo(const ReferenceCase& c, std::ostream* os) {
  *os << c.file;
}

class ReferenceTest : public FormatsTest, public testing::WithParamInterface<ReferenceCase> {};

TEST_P(ReferenceTest, MatchesTheReferenceDecoder) {
  const ReferenceCase& c = GetParam();
  ExpectPlaysAsReference(c.file, c.decoder, c.channels, c.rate, c.maxAbsDiff);
}

// MPEG audio decodes through libmpg123 with the encoder's delay and padding removed as mpg123
// removes them: the samples are mpg123's, bit for bit. Among the files: a 1 MB cover picture,
// a variable bitrate without a frame-count header, MPEG-2.5 with a "Xing" header, a "VBRI"
// header, free format, a single frame, 8 KB of zeros before the first frame, APEv2 and ID3v1
// tags at the end. The file whose mono frames turn stereo halfway leaves its stereo part in the
// WAV file, as mpg123 -w does: the sink starts its file anew when the format changes.
INSTANTIATE_TEST_SUITE_P(
    Mpeg, ReferenceTest,
    testing::Values(ReferenceCase{"mp3_cbr128_stereo.mp3", "mpg123", 2, 44100, 0},
                    ReferenceCase{"mp3_vbr_xing.mp3", "mpg123", 2, 44100, 0},
                    ReferenceCase{"mp3_mpeg1_mono_xing.mp3", "mpg123", 1, 44100, 0},
                    ReferenceCase{"mp3_mpeg2_mono_xing.mp3", "mpg123", 1, 22050, 0},
                    ReferenceCase{"mp3_mpeg25_mono.mp3", "mpg123", 1, 11025, 0},
                    ReferenceCase{"mp3_mpeg25_vbr_xing.mp3", "mpg123", 1, 11025, 0},
                    ReferenceCase{"mp2_stereo.mp2", "mpg123", 2, 44100, 0},
                    ReferenceCase{"mp3_tag_v22.mp3", "mpg123", 2, 44100, 0},
                    ReferenceCase{"mp3_tag_v23_v1.mp3", "mpg123", 2, 44100, 0},
                    ReferenceCase{"mp3_tag_v24.mp3", "mpg123", 2, 44100, 0},
                    ReferenceCase{"mp3_tag_v1_only.mp3", "mpg123", 2, 44100, 0},
                    ReferenceCase{"mp3_big_cover.mp3", "mpg123", 2, 44100, 0},
                    ReferenceCase{"mp3_vbr_no_xing.mp3", "mpg123", 2, 44100, 0},
                    ReferenceCase{"mp3_vbri.mp3", "mpg123", 2, 44100, 0},
                    ReferenceCase{"mp3_free_format.mp3", "mpg123", 2, 44100, 0},
                    ReferenceCase{"mp3_one_frame.mp3", "mpg123", 2, 44100, 0},
                    ReferenceCase{"mp3_leading_zeros.mp3", "mpg123", 2, 44100, 0},
                    ReferenceCase{"mp3_ape_id3v1.mp3", "mpg123", 2, 44100, 0},
                    ReferenceCase{"mp3_mono_then_stereo.mp3", "mpg123", 2, 44100, 0}),
    [](const auto& test) { return SafeName(test.param.file); });

// libvorbisfile is oggdec's library: the samples are the same. The chained file plays both
// links; the mono 11025 Hz file fills output slots of only 2048 bytes; the three channels come
// out in WAVE order (left, right, centre), as oggdec writes them.
INSTANTIATE_TEST_SUITE_P(Ogg, ReferenceTest,
                         testing::Values(ReferenceCase{"ogg_stereo_tags.ogg", "oggdec", 2, 44100,
                                                       0},
                                         ReferenceCase{"ogg_mono_11k.ogg", "oggdec", 1, 11025, 0},
                                         ReferenceCase{"ogg_chained.ogg", "oggdec", 2, 44100, 0},
                                         ReferenceCase{"ogg_3ch.ogg", "oggdec", 3, 44100, 0}),
                         [](const auto& test) { return SafeName(test.param.file); });

// FLAC is lossless: bit for bit.
INSTANTIATE_TEST_SUITE_P(Flac, ReferenceTest,
                         testing::Values(ReferenceCase{"flac16_tags.flac", "flac", 2, 44100, 0}),
                         [](const auto& test) { return SafeName(test.param.file); });

// A 24-bit FLAC file plays at 32 bits: the sink's samples are flac's, bit for bit, in the top
// 24 bits.
TEST_F(FormatsTest, Flac24PlaysAt32BitsBitForBit) {
  const Pcm played = Played("flac24.flac");
  EXPECT_EQ(played.channels, 2);
  EXPECT_EQ(played.rate, 44100u);
  ASSERT_EQ(played.bits, 32);
  const std::vector<int32_t> reference = Samples24To32(ReferenceBytes("flac24.flac", "flac"));
  ASSERT_FALSE(reference.empty());
  EXPECT_EQ(played.samples32, reference);
}

// WAV: the samples are the file's, whatever the chunks around them: a LIST chunk whose comment
// holds "metadata", an odd chunk and its pad byte before "fmt ", RF64 and BW64. 24-bit samples
// become 16-bit ones as ffmpeg makes them.
INSTANTIATE_TEST_SUITE_P(
    Wav, ReferenceTest,
    testing::Values(ReferenceCase{"wav_list_metadata.wav", "ffmpeg", 2, 44100, 0},
                    ReferenceCase{"wav_pad_before_fmt.wav", "ffmpeg", 2, 44100, 0},
                    ReferenceCase{"wav_rf64.wav", "ffmpeg", 2, 44100, 0},
                    ReferenceCase{"wav_bw64.wav", "ffmpeg", 2, 44100, 0},
                    ReferenceCase{"wav_24bit_mono.wav", "ffmpeg", 1, 22050, 1}),
    [](const auto& test) { return SafeName(test.param.file); });

// A chained file whose second link is mono at 22050 Hz: the output is reopened for it, and the
// WAV sink, started anew in the new format, holds the second link as oggdec decodes it.
TEST_F(FormatsTest, ChainedOggPlaysALinkOfAnotherFormat) {
  const Pcm played = Played("ogg_chained_formats.ogg");
  EXPECT_EQ(played.channels, 1);
  EXPECT_EQ(played.rate, 22050u);
  EXPECT_EQ(played.samples, ReferenceSamples("ogg_chained_formats.ogg", "link2.oggdec"));
}

// --- A frame header inside the ID3v2 tag ------------------------------------------------------

const std::string kUntagged = "mp3_cbr128_stereo.mp3";
const std::string kFalseSync = "mp3_tag_false_sync.mp3";

// The open passes over the header in the tag, whose successor does not agree, and describes the
// stream from its first real frames.
TEST_F(FormatsTest, FalseSyncInTagDescribesTheRealStream) {
  EXPECT_EQ(Info(kFalseSync), Info(kUntagged));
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

// Neutral levels leave libmpg123's equalizer unused, and a disabled equalizer leaves the frames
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
        EqualizerCase{"EnabledMovedLayer2", "mp2_stereo.mp2", "1," + kMovedLevels, false},
        EqualizerCase{"EnabledMovedFreeFormat", "mp3_free_format.mp3", "1," + kMovedLevels, false}),
    [](const auto& test) { return std::string(test.param.name); });

// A preamp far below 0 counts as 0 (+20 dB): loud samples clip at full scale instead of turning
// over into the other sign.
TEST_F(FormatsTest, PreampBeyondTheSlidersClipsInsteadOfOverflowing) {
  const Pcm played =
      Played("wav_list_metadata.wav", {"--eq", "1,-100000,31,31,31,31,31,31,31,31,31,31"});
  const Pcm boosted =
      Played("wav_list_metadata.wav", {"--eq", "1,0,31,31,31,31,31,31,31,31,31,31"}, "boosted");
  const std::vector<int16_t> source = ReferenceSamples("wav_list_metadata.wav", "ffmpeg");
  ASSERT_EQ(played.samples.size(), source.size());
  EXPECT_EQ(played.samples, boosted.samples);
  for (size_t i = 0; i < source.size(); ++i) {
    if (source[i] != 0) {
      ASSERT_EQ(played.samples[i] > 0, source[i] > 0) << "sample " << i << " changed sign";
    }
  }
}

// --- Lengths -----------------------------------------------------------------------------------

struct DurationCase {
  const char* file;
  const char* decoder;  // the reference decoding whose length the duration must match
  int channels;
  uint32_t rate;
  double toleranceMs;
};

void PrintTo(const DurationCase& c, std::ostream* os) {
  *os << c.file;
}

class DurationTest : public FormatsTest, public testing::WithParamInterface<DurationCase> {};

TEST_P(DurationTest, AgreesWithWhatTheReferenceDecodes) {
  const DurationCase& c = GetParam();
  const double reference = ReferenceMs(c.file, c.decoder, c.channels, c.rate);
  const int32_t reported = DurationMs(c.file);
  std::cout << "[ metrics  ] " << c.file << ": duration_ms=" << reported
            << " reference_ms=" << reference << "\n";
  EXPECT_NEAR(reported, reference, c.toleranceMs);
}

// The engine truncates to whole milliseconds.
constexpr double kWholeMs = 1.0;
constexpr double kMpeg1FrameMs = kMpeg1Samples * kMsPerSecond / 44100;

// Exact where the file says it ("Xing", "Info" and "VBRI" frame counts, with the encoder's
// delay and padding known from the LAME header), Ogg Vorbis, FLAC and WAV to the sample.
// Without a frame count the length is estimated from the audio bytes alone, the tags left out
// (a 1 MB cover would otherwise add a minute): within a frame for a constant bitrate, and
// within a few per cent for a variable one.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, DurationTest,
    testing::Values(DurationCase{"mp3_vbr_xing.mp3", "mpg123", 2, 44100, kWholeMs},
                    DurationCase{"mp3_mpeg1_mono_xing.mp3", "mpg123", 1, 44100, kWholeMs},
                    DurationCase{"mp3_mpeg2_mono_xing.mp3", "mpg123", 1, 22050, kWholeMs},
                    DurationCase{"mp3_mpeg25_vbr_xing.mp3", "mpg123", 1, 11025, kWholeMs},
                    DurationCase{"mp3_vbri.mp3", "mpg123", 2, 44100, kMpeg1FrameMs},
                    DurationCase{"mp3_cbr128_stereo.mp3", "mpg123", 2, 44100, kMpeg1FrameMs},
                    DurationCase{"mp3_big_cover.mp3", "mpg123", 2, 44100, kMpeg1FrameMs},
                    DurationCase{"mp3_ape_id3v1.mp3", "mpg123", 2, 44100, kMpeg1FrameMs},
                    DurationCase{"mp3_tag_v23_v1.mp3", "mpg123", 2, 44100, kMpeg1FrameMs},
                    DurationCase{"mp3_leading_zeros.mp3", "mpg123", 2, 44100, kMpeg1FrameMs},
                    DurationCase{"mp3_free_format.mp3", "mpg123", 2, 44100, kMpeg1FrameMs},
                    DurationCase{"mp2_stereo.mp2", "mpg123", 2, 44100, kMpeg1FrameMs},
                    DurationCase{"mp3_vbr_no_xing.mp3", "mpg123", 2, 44100, 75},
                    DurationCase{"ogg_stereo_tags.ogg", "oggdec", 2, 44100, kWholeMs},
                    DurationCase{"ogg_mono_11k.ogg", "oggdec", 1, 11025, kWholeMs},
                    DurationCase{"ogg_chained.ogg", "oggdec", 2, 44100, kWholeMs},
                    DurationCase{"flac16_tags.flac", "flac", 2, 44100, kWholeMs},
                    DurationCase{"wav_rf64.wav", "ffmpeg", 2, 44100, kWholeMs},
                    DurationCase{"wav_list_metadata.wav", "ffmpeg", 2, 44100, kWholeMs}),
    [](const auto& test) { return SafeName(test.param.file); });

// One frame lasts one frame (its reference holds the silent frame behind it as well).
TEST_F(FormatsTest, OneFrameLastsOneFrame) {
  EXPECT_EQ(DurationMs("mp3_one_frame.mp3"), static_cast<int32_t>(kMpeg1FrameMs));
}

// Both links count, each at its own rate.
TEST_F(FormatsTest, ChainedOggOfTwoFormatsLastsAsLongAsBothLinks) {
  const double links = ReferenceMs("ogg_chained_formats.ogg", "link1.oggdec", 2, 44100) +
                       ReferenceMs("ogg_chained_formats.ogg", "link2.oggdec", 1, 22050);
  EXPECT_NEAR(DurationMs("ogg_chained_formats.ogg"), links, 2 * kWholeMs);
}

// The frame count of the "Xing" (or "Info") header gives the mean frame length: audio bytes / N.
TEST_F(FormatsTest, FrameLengthOfAFrameCountIsTheMean) {
  for (const char* file : {"mp3_vbr_xing.mp3", "mp3_mpeg1_mono_xing.mp3", "mp3_mpeg2_mono_xing.mp3",
                           "mp3_mpeg25_vbr_xing.mp3"}) {
    SCOPED_TRACE(file);
    const std::string bytes = ReadFile(Fixture(file));
    size_t at = bytes.find("Xing");
    if (at == std::string::npos) {
      at = bytes.find("Info");
    }
    ASSERT_NE(at, std::string::npos);
    const uint32_t frames = Be32(bytes, at + 8);  // after the four flag bytes
    ASSERT_GT(frames, 0u);
    EXPECT_EQ(Info(file)["frame_bytes"], std::to_string(bytes.size() / frames));
  }
}

// --- Seeking and the length limit
// ------------------------------------------------------------------

struct SeekCase {
  const char* file;
  uint16_t channels;
  uint32_t rate;
  int32_t seekMs;
};

void PrintTo(const SeekCase& c, std::ostream* os) {
  *os << c.file << " at " << c.seekMs << " ms";
}

class SeekTest : public FormatsTest, public testing::WithParamInterface<SeekCase> {};

// A seek lands on the sample: what plays from there is the reference decoding from that sample
// on (libmpg123 may round the last bit of a sample otherwise after a seek). A variable bitrate
// with and without a frame count, and MPEG-2.5.
TEST_P(SeekTest, PlaysTheReferenceFromTheTarget) {
  const SeekCase& c = GetParam();
  const Pcm played = Played(c.file, {"--seek", std::to_string(c.seekMs)});
  const std::vector<int16_t> reference = ReferenceSamples(c.file, "mpg123");
  const size_t offset = static_cast<size_t>(c.rate) * c.seekMs / 1000 * c.channels;
  ASSERT_LT(offset, reference.size());
  const std::vector<int16_t> rest(reference.begin() + static_cast<std::ptrdiff_t>(offset),
                                  reference.end());
  EXPECT_EQ(played.samples.size(), rest.size());
  EXPECT_LE(Compare(played.samples, rest).maxAbs, 1);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SeekTest,
                         testing::Values(SeekCase{"mp3_vbr_xing.mp3", 2, 44100, 700},
                                         SeekCase{"mp3_vbr_no_xing.mp3", 2, 44100, 1300},
                                         SeekCase{"mp3_mpeg25_vbr_xing.mp3", 1, 11025, 900}),
                         [](const auto& test) { return SafeName(test.param.file); });

// --length plays exactly that much, unpaced as well as at real time.
TEST_F(FormatsTest, LengthIsExactAtEverySpeed) {
  for (const char* speed : {"0", "1"}) {
    for (const char* file : {"mp3_vbr_xing.mp3", "wav_rf64.wav"}) {
      SCOPED_TRACE(std::string(file) + " at speed " + speed);
      const Pcm played = Played(file, {"--speed", speed, "--length", "250", "--seek", "100"});
      EXPECT_EQ(played.Frames(), 44100u / 4);
    }
  }
}

TEST_F(FormatsTest, RefusedSeekFailsTheRun) {
  RunResult run = PlayToWav("mp3_vbr_xing.mp3", {"--seek", "999999"});
  EXPECT_EQ(run.exitCode, kExitFailed) << run;
  EXPECT_NE(run.err.find("cannot seek"), std::string::npos) << run;
}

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

// A stream that changes its format is described by its first frames or link.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, InfoTest,
    testing::Values(InfoCase{"mp3_cbr128_stereo.mp3", "mp3", 2, 44100, 1, 3, 1152},
                    InfoCase{"mp3_mpeg1_mono_xing.mp3", "mp3", 1, 44100, 1, 3, 1152},
                    InfoCase{"mp3_mpeg2_mono_xing.mp3", "mp3", 1, 22050, 2, 3, 576},
                    InfoCase{"mp3_mpeg25_mono.mp3", "mp3", 1, 11025, 3, 3, 576},
                    InfoCase{"mp3_mpeg25_vbr_xing.mp3", "mp3", 1, 11025, 3, 3, 576},
                    InfoCase{"mp2_stereo.mp2", "mp3", 2, 44100, 1, 2, 1152},
                    InfoCase{"mp3_free_format.mp3", "mp3", 2, 44100, 1, 3, 1152},
                    InfoCase{"mp3_one_frame.mp3", "mp3", 2, 44100, 1, 3, 1152},
                    InfoCase{"mp3_mono_then_stereo.mp3", "mp3", 1, 44100, 1, 3, 1152},
                    InfoCase{"ogg_mono_11k.ogg", "ogg", 1, 11025, 0, 0, 0},
                    InfoCase{"ogg_3ch.ogg", "ogg", 3, 44100, 0, 0, 0},
                    InfoCase{"ogg_chained_formats.ogg", "ogg", 2, 44100, 0, 0, 0},
                    InfoCase{"flac24.flac", "plugin", 2, 44100, 0, 0, 0},
                    InfoCase{"wav_bw64.wav", "wav", 2, 44100, 0, 0, 0}),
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

// What mutagen and the byte-built tags hold. ID3v2 fields win over APEv2 and ID3v1, which fill
// what ID3v2 lacks. Genres: (17) is Rock, (32)Classic is Classical by its number, Synthpop
// stays as written. Unsynchronisation, extended headers and data-length indicators are undone.
// Vorbis comments: DATE gives the year, a lower-case name counts, a long value stays whole.
// FLAC through its plug-in: DESCRIPTION serves as the comment, DATE gives the year. WAV: the
// LIST/INFO texts ffmpeg writes.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, TagsTest,
    testing::Values(
        TagsCase{"mp3_tag_v22.mp3",
                 Tags("Title 2.2", "\u00dcn\u00efcode", "Album 2.2", "", "Classical", 1999, 5)},
        TagsCase{"mp3_tag_v23_v1.mp3", Tags("Gr\u00fc\u00dfe aus K\u00f6ln", "The Artist",
                                            "Album 2.3", "not read", "Rock", 2009, 3)},
        TagsCase{"mp3_tag_v24.mp3",
                 Tags("Gr\u00fc\u00dfe \u266a", "\u00c4rtist", "AB", "", "Synthpop", 2009, 7)},
        TagsCase{"mp3_tag_v1_only.mp3",
                 Tags("V1 Title", "V1 Artist", "V1 Album", "v1 comment", "Rock", 1987, 11)},
        TagsCase{"mp3_tag_false_sync.mp3", Tags("False Sync", "", "", "", "", 0, 0)},
        TagsCase{"mp3_mutagen_v23.mp3", Tags("Smile \U0001F600 please", "Mutagen Artist",
                                             "Mutagen Album", "a comment frame", "Rock", 1998, 2)},
        TagsCase{"mp3_mutagen_v24.mp3", Tags("UTF-8 \u00e9t\u00e9 \U0001F3B5", "V24 Artist",
                                             "V24 Album", "", "Synthpop", 2012, 11)},
        TagsCase{"mp3_big_cover.mp3",
                 Tags("Big Cover", "Cover Artist", "Cover Album", "", "", 0, 0)},
        TagsCase{"mp3_ape_id3v1.mp3",
                 Tags("Ape Title", "Ape Artist", "Ape Album", "v1 comment", "Ambient", 2005, 8)},
        TagsCase{"mp3_tag_v23_unsync.mp3", Tags("Unsync \u00ff\u00e9t\u00e9", "Ext Artist",
                                                "Ext Album", "", "Classic Rock", 1, 1)},
        TagsCase{"mp3_tag_v23_ext.mp3",
                 Tags("Unsync \u00ff\u00e9t\u00e9", "Ext Artist", "Ext Album", "", "", 0, 0)},
        TagsCase{"mp3_tag_v24_ext_dli.mp3",
                 Tags("Length \u00ff\u00e0 indicated", "DLI Artist", "DLI Album", "", "", 0, 0)},
        TagsCase{"mp3_tag_v2_without_title.mp3",
                 Tags("Title v1", "Artist v2", "Album v2", "c", "Rock", 1991, 4)},
        TagsCase{"ogg_stereo_tags.ogg",
                 Tags("Gr\u00fc\u00dfe \u266a", "Ogg Artist", "Ogg Album",
                      "a lower-case name, and a text long enough to be cut by the reader",
                      "Ambient", 2001, 4)},
        TagsCase{"ogg_mono_11k.ogg", Tags("", "", "", "", "", 0, 0)},
        TagsCase{"flac16_tags.flac", Tags("FLAC Title", "Fl\u00e4c \u00c4rtist", "FLAC Album",
                                          "flac description", "Jazz", 2011, 12)},
        TagsCase{"wav_list_metadata.wav", Tags("Wav Title", "Wav Artist", "Wav Album",
                                               "all the metadata of this song", "Jazz", 1984, 6)}),
    [](const auto& test) { return SafeName(test.param.file); });

class NoTagsTest : public FormatsTest, public testing::WithParamInterface<std::string> {};

// An MP3 without tags, a WAV without tags and a file of no known kind: no reader succeeds.
TEST_P(NoTagsTest, ExitsOneWithOneLine) {
  const std::string path = Fixture(GetParam()).string();
  RunResult run = Run({"--tags", "--out", "null", path});
  EXPECT_EQ(run.exitCode, kExitNotAccepted) << run;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "qvplay: no tag reader accepts " + path + "\n");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, NoTagsTest,
                         testing::Values("mp3_cbr128_stereo.mp3", "wav_rf64.wav",
                                         "bad_garbage.bin"),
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

// MP3 resynchronises after garbage and a cut frame, and a frame count that cannot be true is not
// believed. A broken second Ogg link ends the run with a failure once the first has played; one
// whose pages fail their checksums keeps libvorbisfile from opening the file at all. libFLAC
// skips a damaged frame and stops at the cut. A WAV header of 18408 channels is refused.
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
                    DamagedCase{"bad_wav_18408_channels.wav", {kExitNotAccepted}},
                    DamagedCase{"bad_garbage.bin", {kExitNotAccepted}}),
    [](const auto& test) { return SafeName(test.param.file); });

class LyingXingTest : public FormatsTest, public testing::WithParamInterface<std::string> {};

// A frame count that cannot be true changes the reported length, never the audio: the file plays
// every frame, as mpg123 plays the honest file without gapless trimming (which needs the count).
TEST_P(LyingXingTest, PlaysEveryFrame) {
  const Pcm played = Played(GetParam());
  EXPECT_TRUE(played.samples == ReferenceSamples("mp3_vbr_xing.mp3", "mpg123-full"));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LyingXingTest,
                         testing::Values("bad_mp3_xing_count_huge.mp3",
                                         "bad_mp3_xing_count_max.mp3",
                                         "bad_mp3_xing_count_zero.mp3",
                                         "bad_mp3_xing_count_one.mp3"),
                         [](const auto& test) { return SafeName(test.param); });

// A cut last frame is dropped: what plays is the start of the whole file's output, at most two
// frames shorter.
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
