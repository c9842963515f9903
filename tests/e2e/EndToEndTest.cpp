// Plays the fixture files through the qvplay program into the WAV sink and checks what came
// out against the source, or against a reference decoding made by sox.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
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
using test::kExitSignalBase;
using test::kExitUsage;
using test::kPcmTag;
using test::Le;
using test::QvplayProcess;
using test::ReadFile;
using test::RunResult;
using test::SafeName;

const fs::path kFixtures = QV_FIXTURE_DIR;
const std::string kQvplay = QV_QVPLAY_PATH;

constexpr int32_t kUnityGain = 256;
constexpr int32_t kPreamp0Gain = 2560;  // preamp level 0: +20 dB
constexpr int64_t kUnityLevel = 0xFFFF;

// A WAV file as the test reads it, independently of the player's decoder: chunks are walked
// with their pad bytes, an empty "data" chunk is passed over for a later one (and taken when
// there is none) and a "data" chunk that claims more than the file holds is cut at the end of
// the file.
struct Wav {
  uint16_t tag = 0;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint32_t avgBytes = 0;
  uint16_t blockAlign = 0;
  uint16_t bits = 0;
  uint16_t samplesPerBlock = 0;  // ADPCM only
  std::string data;

  size_t Frames() const { return blockAlign == 0 ? 0 : data.size() / blockAlign; }
  std::vector<int32_t> Samples() const;
};

std::vector<int32_t> Wav::Samples() const {
  std::vector<int32_t> samples;
  if (bits == 8) {
    for (char byte : data) {
      samples.push_back(static_cast<uint8_t>(byte));
    }
  } else {
    for (size_t at = 0; at + 1 < data.size(); at += 2) {
      samples.push_back(static_cast<int16_t>(Le(data, at, 2)));
    }
  }
  return samples;
}

constexpr size_t kRiffHeaderBytes = 12;
constexpr size_t kChunkHeaderBytes = 8;
constexpr size_t kPcmFmtBytes = 16;
constexpr size_t kSamplesPerBlockAt = 18;

std::optional<Wav> ReadWav(const fs::path& path) {
  const std::string bytes = ReadFile(path);
  if (bytes.size() < kRiffHeaderBytes || bytes.compare(0, 4, "RIFF") != 0 ||
      bytes.compare(8, 4, "WAVE") != 0) {
    return std::nullopt;
  }
  Wav wav;
  bool haveFormat = false;
  bool haveEmptyData = false;
  size_t at = kRiffHeaderBytes;
  while (at + kChunkHeaderBytes <= bytes.size()) {
    const std::string id = bytes.substr(at, 4);
    const size_t size = Le(bytes, at + 4, 4);
    const size_t body = at + kChunkHeaderBytes;
    if (id == "fmt " && size >= kPcmFmtBytes && body + size <= bytes.size()) {
      wav.tag = static_cast<uint16_t>(Le(bytes, body, 2));
      wav.channels = static_cast<uint16_t>(Le(bytes, body + 2, 2));
      wav.rate = Le(bytes, body + 4, 4);
      wav.avgBytes = Le(bytes, body + 8, 4);
      wav.blockAlign = static_cast<uint16_t>(Le(bytes, body + 12, 2));
      wav.bits = static_cast<uint16_t>(Le(bytes, body + 14, 2));
      if (size >= kSamplesPerBlockAt + 2) {
        wav.samplesPerBlock = static_cast<uint16_t>(Le(bytes, body + kSamplesPerBlockAt, 2));
      }
      haveFormat = true;
    } else if (id == "data" && size > 0) {
      wav.data = bytes.substr(body, std::min(size, bytes.size() - body));
      return haveFormat && wav.blockAlign != 0 ? std::optional(wav) : std::nullopt;
    } else if (id == "data") {
      haveEmptyData = true;
    }
    at = body + size + (size & 1);
  }
  return haveFormat && haveEmptyData && wav.blockAlign != 0 ? std::optional(wav) : std::nullopt;
}

// qvplay runs without a time limit; a run ended by signal N reports the exit code 128 + N.
class EndToEndTest : public test::QvplayTest {
 protected:
  EndToEndTest()
      : QvplayTest(kQvplay, "qvplay-e2e",
                   {.guardTimeout = std::nullopt, .signalAsExitCode = true}) {}

  void SetUp() override {
    QvplayTest::SetUp();
    if (HasFatalFailure()) {
      return;
    }
    sinkDir_ = dir_ / "sink";
    fs::create_directory(sinkDir_);
  }

  // Plays a fixture unpaced into the WAV sink with extra options; the sink's file is Output().
  RunResult PlayToWav(const std::string& fixture, std::vector<std::string> options = {}) {
    std::vector<std::string> args = {"--out", "wav:" + Output().string(), "--speed", "0"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back((kFixtures / fixture).string());
    return Run(args);
  }

  fs::path Output() const { return sinkDir_ / "out.wav"; }

  // The played file, expected in the 16-bit (or 8-bit) PCM format of the source.
  Wav ReadOutput() {
    std::optional<Wav> wav = ReadWav(Output());
    EXPECT_TRUE(wav.has_value()) << "no readable WAV at " << Output();
    return wav.value_or(Wav{});
  }

  fs::path sinkDir_;
};

Wav Fixture(const std::string& name) {
  std::optional<Wav> wav = ReadWav(kFixtures / name);
  EXPECT_TRUE(wav.has_value()) << "fixture " << name << " unreadable";
  return wav.value_or(Wav{});
}

void ExpectSameFormat(const Wav& played, const Wav& source) {
  EXPECT_EQ(played.tag, kPcmTag);
  EXPECT_EQ(played.channels, source.channels);
  EXPECT_EQ(played.rate, source.rate);
  EXPECT_EQ(played.bits, source.bits);
}

std::string Tail(const Wav& wav, size_t fromFrame) {
  return wav.data.substr(std::min(wav.data.size(), fromFrame * wav.blockAlign));
}

std::string ParamName(const testing::TestParamInfo<std::string>& param) {
  return SafeName(param.param);
}

// --- PCM files come out bit for bit ---------------------------------------------------------

class PcmTest : public EndToEndTest, public testing::WithParamInterface<std::string> {};

TEST_P(PcmTest, PlaysBitForBit) {
  RunResult run = PlayToWav(GetParam());
  ASSERT_EQ(run.exitCode, kExitPlayed) << run.err;
  EXPECT_EQ(run.err, "");
  const Wav source = Fixture(GetParam());
  const Wav played = ReadOutput();
  ExpectSameFormat(played, source);
  EXPECT_EQ(played.Frames(), source.Frames());
  EXPECT_TRUE(played.data == source.data) << "the played samples differ from the source";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PcmTest,
                         testing::Values("pcm16_stereo_44k.wav", "pcm8_mono_11k.wav",
                                         "pcm16_list_before_fmt.wav", "pcm16_empty_data_first.wav",
                                         "pcm16_data_overclaimed.wav", "pcm16_short.wav"),
                         ParamName);

// A song shorter than the prebuffer never reaches the start threshold; the drain must start
// the device so that the whole song is still played at real time.
TEST_F(EndToEndTest, ShortFilePlaysCompletelyAtRealTime) {
  RunResult run = Run({"--out", "wav:" + Output().string(), "--speed", "1",
                       (kFixtures / "pcm16_short.wav").string()});
  ASSERT_EQ(run.exitCode, kExitPlayed) << run.err;
  EXPECT_TRUE(ReadOutput().data == Fixture("pcm16_short.wav").data);
}

// --- Converted files match an independent decoding ------------------------------------------

struct ConvertedCase {
  const char* name;
  int32_t maxAbsDiff;
  double minSnrDb;
};

void PrintTo(const ConvertedCase& c, std::ostream* os) {
  *os << c.name;
}

void ExpectCloseTo(const Wav& played, const Wav& reference, size_t referenceFrom,
                   const ConvertedCase& c) {
  EXPECT_EQ(played.bits, 16);
  EXPECT_EQ(played.channels, reference.channels);
  EXPECT_EQ(played.rate, reference.rate);
  const std::vector<int32_t> got = played.Samples();
  const std::vector<int32_t> all = reference.Samples();
  const std::vector<int32_t> want(all.begin() + std::min(all.size(), referenceFrom), all.end());
  EXPECT_EQ(got.size(), want.size()) << "sample counts differ";
  const size_t count = std::min(got.size(), want.size());
  ASSERT_GT(count, 0u);
  const Difference difference = Compare(got, want, count);
  testing::Test::RecordProperty("max_abs_diff", difference.maxAbs);
  testing::Test::RecordProperty("snr_db", std::to_string(difference.snrDb));
  std::cout << "[ metrics  ] " << c.name << ": max_abs_diff=" << difference.maxAbs
            << " snr_db=" << difference.snrDb << "\n";
  EXPECT_LE(difference.maxAbs, c.maxAbsDiff);
  EXPECT_GE(difference.snrDb, c.minSnrDb);
}

class ConvertedTest : public EndToEndTest, public testing::WithParamInterface<ConvertedCase> {};

TEST_P(ConvertedTest, MatchesReferenceDecoding) {
  const std::string name = GetParam().name;
  RunResult run = PlayToWav(name + ".wav");
  ASSERT_EQ(run.exitCode, kExitPlayed) << run.err;
  ExpectCloseTo(ReadOutput(), Fixture(name + ".ref.wav"), 0, GetParam());
}

// Tolerances: the wider formats differ at most by the rounding to 16 bits; the G.711 tables are
// exact; sox computes the ADPCM steps with full products where libavcodec follows the shift-and-
// add of the reference encoders, a difference of a few dozen in places; GSM by the signal to noise.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, ConvertedTest,
    testing::Values(ConvertedCase{"float32", 1, 90}, ConvertedCase{"pcm24_extensible", 1, 80},
                    ConvertedCase{"pcm32_no_fact", 1, 80}, ConvertedCase{"alaw", 0, 0},
                    ConvertedCase{"mulaw", 0, 0}, ConvertedCase{"ima_adpcm", 64, 50},
                    ConvertedCase{"ima_adpcm_stereo", 64, 50}, ConvertedCase{"ms_adpcm", 128, 50},
                    ConvertedCase{"gsm", std::numeric_limits<int32_t>::max(), 30}),
    [](const auto& test) { return std::string(test.param.name); });

// --- Stream description ----------------------------------------------------------------------

struct InfoCase {
  const char* file;
  const char* expected;
};

void PrintTo(const InfoCase& c, std::ostream* os) {
  *os << c.file;
}

class InfoTest : public EndToEndTest, public testing::WithParamInterface<InfoCase> {};

TEST_P(InfoTest, DescribesStream) {
  RunResult run = Run({"--info", "--out", "null", (kFixtures / GetParam().file).string()});
  ASSERT_EQ(run.exitCode, kExitPlayed) << run.err;
  EXPECT_EQ(run.out, GetParam().expected);
}

// Durations: uncompressed samples (PCM of any width, float) from the data size, so 1.5 s of
// 32-bit audio without "fact" reports 1500 ms; compressed files from the "fact" count, or
// without one in whole seconds. Bit rates: average bytes x 8 / 1000.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, InfoTest,
    testing::Values(
        InfoCase{
            "pcm16_stereo_44k.wav",
            "decoder=wav\nduration_ms=1000\nchannels=2\nsample_rate=44100\nbitrate_kbps=1411\n"},
        InfoCase{"pcm8_mono_11k.wav",
                 "decoder=wav\nduration_ms=1000\nchannels=1\nsample_rate=11025\nbitrate_kbps=88\n"},
        InfoCase{
            "pcm16_short.wav",
            "decoder=wav\nduration_ms=100\nchannels=2\nsample_rate=44100\nbitrate_kbps=1411\n"},
        InfoCase{
            "pcm16_data_overclaimed.wav",
            "decoder=wav\nduration_ms=1000\nchannels=1\nsample_rate=22050\nbitrate_kbps=352\n"},
        InfoCase{
            "pcm32_no_fact.wav",
            "decoder=wav\nduration_ms=1500\nchannels=1\nsample_rate=22050\nbitrate_kbps=705\n"},
        InfoCase{"ima_adpcm.wav",
                 "decoder=wav\nduration_ms=1000\nchannels=1\nsample_rate=22050\nbitrate_kbps=89\n"},
        InfoCase{"gsm.wav",
                 "decoder=wav\nduration_ms=1000\nchannels=1\nsample_rate=8000\nbitrate_kbps=13\n"}),
    [](const auto& test) { return SafeName(test.param.file); });

// --- Seeking ---------------------------------------------------------------------------------

struct SeekCase {
  const char* file;
  int32_t ms;
};

void PrintTo(const SeekCase& c, std::ostream* os) {
  *os << c.file << " at " << c.ms << " ms";
}

class PcmSeekTest : public EndToEndTest, public testing::WithParamInterface<SeekCase> {};

// The output starts at frame rate x ms / 1000 (truncated) of the source.
TEST_P(PcmSeekTest, StartsAtTheFrameOfTheTime) {
  RunResult run = PlayToWav(GetParam().file, {"--seek", std::to_string(GetParam().ms)});
  ASSERT_EQ(run.exitCode, kExitPlayed) << run.err;
  const Wav source = Fixture(GetParam().file);
  const size_t firstFrame = size_t{source.rate} * GetParam().ms / 1000;
  EXPECT_TRUE(ReadOutput().data == Tail(source, firstFrame));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PcmSeekTest,
                         testing::Values(SeekCase{"pcm16_stereo_44k.wav", 250},
                                         SeekCase{"pcm8_mono_11k.wav", 300}),
                         [](const auto& test) { return SafeName(test.param.file); });

// A compressed file is repositioned to the start of the block that holds the time.
TEST_F(EndToEndTest, SeekInAdpcmStartsAtBlockBoundary) {
  constexpr int32_t kSeekMs = 500;
  RunResult run = PlayToWav("ima_adpcm.wav", {"--seek", std::to_string(kSeekMs)});
  ASSERT_EQ(run.exitCode, kExitPlayed) << run.err;
  const Wav source = Fixture("ima_adpcm.wav");
  ASSERT_GT(source.samplesPerBlock, 0);
  const uint64_t byteOffset = uint64_t{source.avgBytes} * kSeekMs / 1000;
  const size_t block = byteOffset / source.blockAlign;
  ExpectCloseTo(ReadOutput(), Fixture("ima_adpcm.ref.wav"), block * source.samplesPerBlock,
                ConvertedCase{"ima_adpcm after seek", 64, 50});
}

// The cut lands within the poll interval after the target, so the output is a prefix of the
// rest of the source that holds at least the asked length and ends well before the file does.
TEST_F(EndToEndTest, LengthStopsAfterThatMuchAudio) {
  constexpr int32_t kSeekMs = 250;
  constexpr int32_t kLengthMs = 200;
  RunResult run =
      Run({"--out", "wav:" + Output().string(), "--speed", "0.5", "--seek", std::to_string(kSeekMs),
           "--length", std::to_string(kLengthMs), (kFixtures / "pcm16_stereo_44k.wav").string()});
  ASSERT_EQ(run.exitCode, kExitPlayed) << run.err;
  const Wav source = Fixture("pcm16_stereo_44k.wav");
  const std::string rest = Tail(source, size_t{source.rate} * kSeekMs / 1000);
  const Wav played = ReadOutput();
  EXPECT_GE(played.Frames(), size_t{source.rate} * kLengthMs / 1000);
  EXPECT_LT(played.data.size(), rest.size());
  EXPECT_TRUE(rest.starts_with(played.data)) << "the output is not the start of the rest";
}

// --- Refusals --------------------------------------------------------------------------------

class NotAcceptedTest : public EndToEndTest, public testing::WithParamInterface<std::string> {};

TEST_P(NotAcceptedTest, ExitsOneWithOneLine) {
  const std::string path = (kFixtures / GetParam()).string();
  RunResult run = Run({"--out", "wav:" + Output().string(), path});
  EXPECT_EQ(run.exitCode, kExitNotAccepted);
  EXPECT_EQ(run.err, "qvplay: no decoder accepts " + path + "\n");
  EXPECT_FALSE(fs::exists(Output()));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, NotAcceptedTest,
                         testing::Values("broken_truncated_header.wav", "broken_short_fmt.wav",
                                         "broken_block_align_0.wav", "broken_block_align_5000.wav",
                                         "broken_unknown_tag.wav", "broken_text.wav",
                                         "no_such_file.wav"),
                         ParamName);

class UsageTest : public EndToEndTest,
                  public testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(UsageTest, ExitsTwoWithUsage) {
  std::vector<std::string> args = GetParam();
  args.push_back((kFixtures / "pcm16_short.wav").string());
  RunResult run = Run(args);
  EXPECT_EQ(run.exitCode, kExitUsage);
  EXPECT_TRUE(run.err.starts_with("qvplay: ")) << run.err;
  EXPECT_NE(run.err.find("usage: qvplay"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
}

// Parse errors, and ring values that only the engine can refuse.
INSTANTIATE_TEST_SUITE_P(
    Options, UsageTest,
    testing::Values(std::vector<std::string>{"--bogus"}, std::vector<std::string>{"--eq", "1,0,31"},
                    std::vector<std::string>{"--speed", "2"},
                    std::vector<std::string>{"--out", "null", "--prebuffer", "5"},
                    std::vector<std::string>{"--out", "null", "--output-prebuffer", "101"}));

// A seek the file refuses (here to its end) is no usage error: the run fails.
TEST_F(EndToEndTest, RefusedSeekFailsTheRun) {
  RunResult run = Run({"--out", "null", "--seek", "100", (kFixtures / "pcm16_short.wav").string()});
  EXPECT_EQ(run.exitCode, kExitFailed);
  EXPECT_NE(run.err.find("cannot seek to 100 ms"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("usage: qvplay"), std::string::npos) << run.err;
}

// --- Sound settings --------------------------------------------------------------------------

int32_t Clamp(int32_t value, int32_t low, int32_t high) {
  return std::min(std::max(value, low), high);
}

// The preamp on one sample: 16-bit signed, or 8-bit unsigned around 128.
int32_t Amplified(int32_t sample, uint16_t bits, int32_t gain) {
  if (bits == 8) {
    return Clamp(((gain * (sample - 128)) >> 8) + 128, 0, 255);
  }
  return Clamp((gain * sample) >> 8, -32768, 32767);
}

// The own volume on one sample, as the device scales it: level / 0xFFFF, truncated.
int32_t Attenuated(int32_t sample, uint16_t bits, int64_t level) {
  if (bits == 8) {
    return static_cast<int32_t>((sample - 128) * level / kUnityLevel) + 128;
  }
  return static_cast<int32_t>(sample * level / kUnityLevel);
}

struct SoundCase {
  const char* file;
  bool equalizerOn;
};

void PrintTo(const SoundCase& c, std::ostream* os) {
  *os << c.file << (c.equalizerOn ? ", equalizer on" : ", equalizer off");
}

class PreampTest : public EndToEndTest, public testing::WithParamInterface<SoundCase> {};

// Preamp level 0 is +20 dB (gain 2560/256) and acts only while the equalizer is enabled; the
// band levels (set far from neutral here) do nothing to WAV output.
TEST_P(PreampTest, ScalesSamplesOnlyWhenEnabled) {
  const std::string eq =
      std::string(GetParam().equalizerOn ? "1" : "0") + ",0,0,0,0,0,63,63,63,63,63,63";
  RunResult run = PlayToWav(GetParam().file, {"--eq", eq});
  ASSERT_EQ(run.exitCode, kExitPlayed) << run.err;
  const Wav source = Fixture(GetParam().file);
  const int32_t gain = GetParam().equalizerOn ? kPreamp0Gain : kUnityGain;
  std::vector<int32_t> expected = source.Samples();
  for (int32_t& sample : expected) {
    sample = Amplified(sample, source.bits, gain);
  }
  EXPECT_EQ(ReadOutput().Samples(), expected);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PreampTest,
                         testing::Values(SoundCase{"pcm16_stereo_44k.wav", true},
                                         SoundCase{"pcm8_mono_11k.wav", true},
                                         SoundCase{"pcm16_stereo_44k.wav", false}),
                         [](const auto& test) {
                           return SafeName(test.param.file) +
                                  (test.param.equalizerOn ? "_on" : "_off");
                         });

class VolumeTest : public EndToEndTest, public testing::WithParamInterface<std::string> {};

// --volume 50 is level 50 x 0xFFFF / 100 = 0x7FFF in both halves: every sample halves.
TEST_P(VolumeTest, HalvesSamplesAtFifty) {
  RunResult run = PlayToWav(GetParam(), {"--volume", "50"});
  ASSERT_EQ(run.exitCode, kExitPlayed) << run.err;
  const Wav source = Fixture(GetParam());
  std::vector<int32_t> expected = source.Samples();
  for (int32_t& sample : expected) {
    sample = Attenuated(sample, source.bits, 0x7FFF);
  }
  EXPECT_EQ(ReadOutput().Samples(), expected);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, VolumeTest,
                         testing::Values("pcm16_stereo_44k.wav", "pcm8_mono_11k.wav"), ParamName);

// --- Devices and signals ---------------------------------------------------------------------

// Where no sound device exists, the SDL output fails to open: one line, exit 3.
TEST_F(EndToEndTest, MissingSoundDeviceExitsThreeWithOneLine) {
  RunResult run = Run({"--out", "sdl", (kFixtures / "pcm16_short.wav").string()});
  if (run.exitCode == kExitPlayed) {
    GTEST_SKIP() << "an audio device exists here and played the file";
  }
  EXPECT_EQ(run.exitCode, kExitFailed);
  EXPECT_TRUE(run.err.starts_with("qvplay: cannot open the audio output (")) << run.err;
  EXPECT_TRUE(run.err.ends_with(")\n")) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

// SIGTERM during playback stops it cleanly: the WAV sink completes a valid file holding a
// prefix of the song. The signal is sent a little after the sink has begun its file, while the
// four seconds of playback at quarter speed are under way.
TEST_F(EndToEndTest, TerminateSignalStopsAndCompletesTheFile) {
  QvplayProcess process = Start({"--out", "wav:" + Output().string(), "--speed", "0.25",
                                 (kFixtures / "pcm16_stereo_44k.wav").string()});
  ASSERT_TRUE(process.Started());
  constexpr auto kPoll = std::chrono::milliseconds(5);
  constexpr int kMaxPolls = 2000;
  for (int i = 0; i < kMaxPolls && fs::is_empty(sinkDir_); ++i) {
    std::this_thread::sleep_for(kPoll);
  }
  ASSERT_FALSE(fs::is_empty(sinkDir_)) << "the sink never began its file";
  constexpr auto kIntoTheSong = std::chrono::milliseconds(300);
  std::this_thread::sleep_for(kIntoTheSong);
  process.Signal(SIGTERM);
  RunResult run = process.Wait();
  EXPECT_EQ(run.exitCode, kExitSignalBase + SIGTERM) << run.err;
  const Wav source = Fixture("pcm16_stereo_44k.wav");
  const Wav played = ReadOutput();
  EXPECT_LT(played.data.size(), source.data.size());
  EXPECT_TRUE(source.data.starts_with(played.data)) << "the output is not a prefix of the song";
}

}  // namespace
}  // namespace qv
