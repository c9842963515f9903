#include "audio/Mp3Decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "audio/Equalizer.h"
#include "audio/FakeDecodeHost.h"
#include "audio/FileReader.h"
#include "audio/Mp3TestFiles.h"
#include "audio/RiffBuilder.h"
#include "platform/Lock.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kLargeSlot = 1u << 20;
constexpr uint32_t kBytesPerStereoFrame = 4;

std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  Append(a, b);
  return a;
}

std::vector<uint8_t> ReadFileBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

EqualizerSettings Equalizer(bool enabled, int32_t bandLevel, int32_t preamp = 31) {
  EqualizerSettings settings;
  settings.fill(bandLevel);
  settings[kEqualizerEnabledIndex] = enabled ? 1 : 0;
  settings[kEqualizerPreampIndex] = preamp;
  return settings;
}

const EqualizerSettings kDisabled = Equalizer(false, 31);
const EqualizerSettings kNeutral = Equalizer(true, 31);
const EqualizerSettings kCutAll = Equalizer(true, 63);  // -20 dB on every band

// ---- Open: hand-made byte images ----

// Stereo MPEG-1 frames with a tag written at `at` bytes into the first frame.
std::vector<uint8_t> TaggedFrames(const HeaderBytes& header, uint32_t frameBytes, uint32_t count,
                                  size_t at, const std::string& tag, size_t countAt,
                                  uint32_t frameCount) {
  auto bytes = Frames(header, frameBytes, count);
  std::copy(tag.begin(), tag.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  PutBe32(bytes, countAt, frameCount);
  return bytes;
}

std::vector<uint8_t> Xing(const HeaderBytes& header, uint32_t frameBytes, uint32_t count, size_t at,
                          uint32_t frameCount) {
  return TaggedFrames(header, frameBytes, count, at, "Xing", at + 8, frameCount);
}

struct OpenCase {
  std::string name;
  std::vector<uint8_t> bytes;
  bool accepted = false;
  StreamInfo info = {};
  uint32_t totalSamples = 0;
  uint64_t firstFrame = 0;
};

void PrintTo(const OpenCase& c, std::ostream* out) {
  *out << c.name;
}

StreamInfo Mpeg1Info(int32_t channels, int32_t bitrate = 128, int32_t frameBytes = 417) {
  return StreamInfo{1, 3, channels, kMpeg1Rate, bitrate, frameBytes, 1152};
}

std::vector<OpenCase> OpenCases() {
  std::vector<OpenCase> cases;
  // 20 frames and 300 bytes that make no whole frame: 8640 / 417 = 20 frames.
  cases.push_back({.name = "CbrUsesFileSize",
                   .bytes = Cat(Frames(kMpeg1Stereo, 417, 20), std::vector<uint8_t>(300, 0)),
                   .accepted = true,
                   .info = Mpeg1Info(2),
                   .totalSamples = 20 * 1152});
  // 60 frames are 69120 samples, one whole second: 25020 x 8 / 1 + 500 -> 200 kbit/s.
  cases.push_back({.name = "XingStereoAt36",
                   .bytes = Xing(kMpeg1Stereo, 417, 60, 36, 60),
                   .accepted = true,
                   .info = Mpeg1Info(2, 200),
                   .totalSamples = 60 * 1152});
  cases.push_back({.name = "XingMonoAt21",
                   .bytes = Xing(kMpeg1Mono, 417, 60, 21, 60),
                   .accepted = true,
                   .info = Mpeg1Info(1, 200),
                   .totalSamples = 60 * 1152});
  // A tag where the other channel count would have it is not looked at.
  cases.push_back({.name = "XingAt36InMonoIsIgnored",
                   .bytes = Xing(kMpeg1Mono, 417, 30, 36, 1000),
                   .accepted = true,
                   .info = Mpeg1Info(1),
                   .totalSamples = 30 * 1152});
  cases.push_back({.name = "XingAt21InStereoIsIgnored",
                   .bytes = Xing(kMpeg1Stereo, 417, 30, 21, 1000),
                   .accepted = true,
                   .info = Mpeg1Info(2),
                   .totalSamples = 30 * 1152});
  // "VBRI" keeps its count 10 bytes after the tag.
  cases.push_back({.name = "VbriAt36",
                   .bytes = TaggedFrames(kMpeg1Stereo, 417, 60, 36, "VBRI", 50, 120),
                   .accepted = true,
                   .info = Mpeg1Info(2, 67, 208),
                   .totalSamples = 120 * 1152});
  // MPEG-2: 100 frames of 576 samples at 22050 Hz are 2 whole seconds of 20800 bytes.
  cases.push_back({.name = "Mpeg2StereoXingAt21",
                   .bytes = Xing(kMpeg2Stereo, 208, 100, 21, 100),
                   .accepted = true,
                   .info = StreamInfo{2, 3, 2, 22050, 83, 208, 576},
                   .totalSamples = 100 * 576});
  cases.push_back({.name = "Mpeg2MonoXingAt13",
                   .bytes = Xing(kMpeg2Mono, 208, 100, 13, 100),
                   .accepted = true,
                   .info = StreamInfo{2, 3, 1, 22050, 83, 208, 576},
                   .totalSamples = 100 * 576});
  // MPEG-2.5 keeps its tag where MPEG-1 does.
  cases.push_back({.name = "Mpeg25StereoXingAt36",
                   .bytes = Xing(kMpeg25Stereo, 208, 100, 36, 100),
                   .accepted = true,
                   .info = StreamInfo{3, 3, 2, 11025, 33, 208, 576},
                   .totalSamples = 100 * 576});
  cases.push_back({.name = "XingCountZeroUsesFileSize",
                   .bytes = Xing(kMpeg1Stereo, 417, 25, 36, 0),
                   .accepted = true,
                   .info = Mpeg1Info(2),
                   .totalSamples = 25 * 1152});
  // Under one second: no whole second to divide by, the header's bitrate stays.
  cases.push_back({.name = "ShortXingStreamKeepsHeaderBitrate",
                   .bytes = Xing(kMpeg1Stereo, 417, 10, 36, 10),
                   .accepted = true,
                   .info = Mpeg1Info(2, 128, 417),
                   .totalSamples = 10 * 1152});
  // 2^32 - 1 frames: the duration saturates and the mean frame stays one byte long.
  cases.push_back({.name = "LyingXingCountIsClamped",
                   .bytes = Xing(kMpeg1Stereo, 417, 10, 36, 0xFFFFFFFF),
                   .accepted = true,
                   .info = Mpeg1Info(2, 0, 1),
                   .totalSamples = 0xFFFFFFFF});
  // The tag holds an MPEG-2 header whose next "header" is zeros: passed over.
  std::vector<uint8_t> tagBody(600, 0);
  std::copy(kMpeg2Stereo.begin(), kMpeg2Stereo.end(), tagBody.begin() + 100);
  const auto tag = Id3Tag(tagBody);
  const auto tagged = Cat(tag, Frames(kMpeg1Stereo, 417, 20));
  cases.push_back({.name = "Id3WithFalseSyncIsSkipped",
                   .bytes = tagged,
                   .accepted = true,
                   .info = Mpeg1Info(2),
                   .totalSamples = static_cast<uint32_t>(tagged.size() / 417 * 1152),
                   .firstFrame = tag.size()});
  cases.push_back(
      {.name = "PcmWaveIsRefused",
       .bytes = RiffBuilder().FmtPcm(2, 44100, 16).Data(Frames(kMpeg1Stereo, 417, 4)).Bytes()});
  cases.push_back(
      {.name = "Id3WithoutFramesIsRefused", .bytes = Id3Tag(std::vector<uint8_t>(900, 0))});
  // The only header's successor would lie past the end of the file.
  cases.push_back({.name = "LoneHeaderAtTheEndIsRefused",
                   .bytes = Cat(Id3Tag(std::vector<uint8_t>(50, 0)), Frame(kMpeg1Stereo, 417))});
  cases.push_back(
      {.name = "DisagreeingRatesAreRefused",
       .bytes = Cat(Id3Tag({}), Cat(Frame(kMpeg1Stereo, 417), Frame(kMpeg1Stereo48k, 384)))});
  return cases;
}

class Mp3OpenTest : public ::testing::TestWithParam<OpenCase> {
 protected:
  TempFolder folder_;
  FileReader reader_;
  Mp3Decoder decoder_{reader_};
};

TEST_P(Mp3OpenTest, ReadsStreamInfoAndDuration) {
  const OpenCase& c = GetParam();
  const auto path = folder_.Path("song.mp3");
  WriteFileBytes(path, c.bytes);
  StreamInfo info;
  uint32_t total = 0;
  ASSERT_EQ(decoder_.Open(path.u16string(), info, total), c.accepted);
  if (!c.accepted) {
    EXPECT_FALSE(reader_.IsOpen());
    return;
  }
  EXPECT_EQ(info.mpegVersion, c.info.mpegVersion);
  EXPECT_EQ(info.layer, c.info.layer);
  EXPECT_EQ(info.channels, c.info.channels);
  EXPECT_EQ(info.sampleRate, c.info.sampleRate);
  EXPECT_EQ(info.bitrateKbps, c.info.bitrateKbps);
  EXPECT_EQ(info.frameBytes, c.info.frameBytes);
  EXPECT_EQ(info.samplesPerFrame, c.info.samplesPerFrame);
  EXPECT_EQ(total, c.totalSamples);
  EXPECT_EQ(decoder_.FirstFrameOffset(), c.firstFrame);
  // Playback starts behind a leading ID3v2 tag (every tagged case here has its first frame
  // right behind the tag), otherwise at the file's start.
  EXPECT_EQ(reader_.Seek(0, FileReader::FromCurrent),
            c.bytes.size() >= 3 && c.bytes[0] == 'I' && c.bytes[1] == 'D' && c.bytes[2] == '3'
                ? c.firstFrame
                : 0u);
}

INSTANTIATE_TEST_SUITE_P(Images, Mp3OpenTest, ::testing::ValuesIn(OpenCases()),
                         [](const auto& param) { return param.param.name; });

// ---- Seek, rewind and the decoder state, on hand-made images ----

class Mp3ImageTest : public ::testing::Test {
 protected:
  void Open(const std::vector<uint8_t>& bytes) {
    WriteFileBytes(path_, bytes);
    ASSERT_TRUE(decoder_.Open(path_.u16string(), info_, total_));
  }

  uint64_t Position() { return reader_.Seek(0, FileReader::FromCurrent); }

  TempFolder folder_;
  fs::path path_ = folder_.Path("song.mp3");
  FileReader reader_;
  Mp3Decoder decoder_{reader_};
  StreamInfo info_;
  uint32_t total_ = 0;
};

TEST_F(Mp3ImageTest, SeekLandsOnTheFrameOfTheTarget) {
  Open(Frames(kMpeg1Stereo, 417, 100));
  struct Case {
    int32_t ms;
    uint32_t frame;
    uint64_t offset;
  };
  // 1000 ms: sample 44100 lies in frame 38; 2500 ms: 110250 in frame 95.
  for (const Case& c : {Case{1000, 44100, 38 * 417}, Case{2500, 110250, 95 * 417}, Case{0, 0, 0},
                        Case{10, 441, 0}, Case{-5, 0, 0}}) {
    SCOPED_TRACE(c.ms);
    EXPECT_EQ(decoder_.Seek(c.ms), std::optional<uint32_t>(c.frame));
    EXPECT_EQ(Position(), c.offset);
  }
}

TEST_F(Mp3ImageTest, SeekInAFileWithAFrameCountUsesTheMeanFrameLength) {
  // Padded and unpadded frames alternate; the tag counts all of them.
  std::vector<uint8_t> bytes;
  std::vector<uint64_t> starts;
  for (int i = 0; i < 80; ++i) {
    starts.push_back(bytes.size());
    Append(bytes, i % 2 == 0 ? Frame(kMpeg1Stereo, 417) : Frame(kMpeg1StereoPadded, 418));
  }
  std::copy_n("Xing", 4, bytes.begin() + 36);
  PutBe32(bytes, 44, 80);
  Open(bytes);
  ASSERT_EQ(info_.frameBytes, static_cast<int32_t>(bytes.size() / 80));
  const uint32_t frame = static_cast<uint32_t>(44100 * 1500 * 0.001);
  const uint64_t computed = frame / 1152 * static_cast<uint64_t>(info_.frameBytes);
  const uint64_t expected = *std::lower_bound(starts.begin(), starts.end(), computed);
  ASSERT_NE(expected, computed) << "the image should make the search move on";
  EXPECT_EQ(decoder_.Seek(1500), std::optional<uint32_t>(frame));
  EXPECT_EQ(Position(), expected);
}

TEST_F(Mp3ImageTest, SeekWithoutAFrameBehindTheTargetFails) {
  Open(Cat(Frames(kMpeg1Stereo, 417, 10), std::vector<uint8_t>(30000, 0)));
  // 1500 ms lies in frame 57, at byte 23769, among the zeros.
  EXPECT_EQ(decoder_.Seek(1500), std::nullopt);
  EXPECT_EQ(Position(), 57u * 417);
}

TEST_F(Mp3ImageTest, SeekAndRewindNeedAnOpenFile) {
  EXPECT_EQ(decoder_.Seek(0), std::nullopt);
  Open(Frames(kMpeg1Stereo, 417, 20));
  decoder_.Close();
  EXPECT_FALSE(reader_.IsOpen());
  EXPECT_EQ(decoder_.Seek(0), std::nullopt);
}

TEST_F(Mp3ImageTest, RewindMovesToTheStartWithoutASeek) {
  Open(Frames(kMpeg1Stereo, 417, 20));
  ASSERT_TRUE(decoder_.Seek(200).has_value());
  ASSERT_NE(Position(), 0u);
  EXPECT_FALSE(decoder_.Rewind());
  EXPECT_EQ(Position(), 0u);
}

TEST_F(Mp3ImageTest, DecoderStateLivesForARunAndKeepsTheLastSettings) {
  Open(Frames(kMpeg1Stereo, 417, 20));
  const auto cut = ComputeSubbandGains(kCutAll);
  const auto neutral = ComputeSubbandGains(kNeutral);
  EXPECT_FALSE(decoder_.HasDecoderState());

  decoder_.BeginRun(kCutAll);
  EXPECT_EQ(decoder_.SubbandGains(), cut);
  decoder_.OnEqualizerChanged(kNeutral);  // applied at once
  EXPECT_EQ(decoder_.SubbandGains(), neutral);
  decoder_.EndRun();
  EXPECT_FALSE(decoder_.HasDecoderState());

  // Settings that arrive between runs are kept and shape the next state.
  decoder_.OnEqualizerChanged(kCutAll);
  EXPECT_FALSE(decoder_.HasDecoderState());
  decoder_.ResetRunningState();
  EXPECT_EQ(decoder_.SubbandGains(), cut);
  decoder_.Close();
  EXPECT_FALSE(decoder_.HasDecoderState());
}

TEST_F(Mp3ImageTest, SilentFramesDecodeToSilence) {
  // 20 frames of zeros: libmad hears silence, the last frame too (the decoder gives libmad
  // the bytes it wants to see behind a frame at the end of the data).
  Open(Frames(kMpeg1Stereo, 417, 20));
  FakeDecodeHost host(4096);
  decoder_.BeginRun(kDisabled);
  ASSERT_EQ(decoder_.DecodeStep(host), DecodeResult::Ended);
  const auto pcm = host.Delivered();
  EXPECT_EQ(pcm.size(), 20u * 1152 * kBytesPerStereoFrame);
  EXPECT_TRUE(std::all_of(pcm.begin(), pcm.end(), [](uint8_t b) { return b == 0; }));
}

// ---- Decoding real files ----

bool HaveTool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

bool Run(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

std::string Quote(const fs::path& path) {
  return "'" + path.string() + "'";
}

struct EncodedFile {
  std::string name;
  fs::path path;
  fs::path reference;  // mpg123's 16-bit decode, raw
  int channels = 0;
  // libmad's own player without dither, when installed: the same library and rounding.
  std::optional<fs::path> madplayReference;
};

// The files are made once per test program: tones through lame (and ffmpeg for layer II),
// and mpg123's decode of each as the reference.
class Fixtures {
 public:
  static const Fixtures* Get() {
    static Fixtures fixtures;
    return fixtures.ready_ ? &fixtures : nullptr;
  }
  const EncodedFile* Find(const std::string& name) const {
    for (const auto& file : files_) {
      if (file.name == name) {
        return &file;
      }
    }
    return nullptr;
  }
  const std::vector<EncodedFile>& Files() const { return files_; }

 private:
  Fixtures() {
    if (!HaveTool("sox") || !HaveTool("lame") || !HaveTool("mpg123")) {
      return;
    }
    const std::string sox = "sox -D -V1 -n -b 16 ";
    const fs::path stereoWav = folder_.Path("stereo.wav");
    const fs::path monoWav = folder_.Path("mono.wav");
    if (!Run(sox + "-r 44100 -c 2 " + Quote(stereoWav) + " synth 2 sine 440 sine 660 gain -3") ||
        !Run(sox + "-r 22050 -c 1 " + Quote(monoWav) + " synth 2 sine 300-3000 gain -3")) {
      return;
    }
    Add("Mpeg1Layer3Cbr", "lame --quiet -b 128 " + Quote(stereoWav), 2);
    Add("Mpeg1Layer3Vbr", "lame --quiet -V 4 " + Quote(stereoWav), 2);
    Add("Mpeg2Layer3Mono", "lame --quiet -b 64 -m m " + Quote(monoWav), 1);
    if (HaveTool("ffmpeg")) {
      Add("Mpeg1Layer2",
          "ffmpeg -hide_banner -loglevel error -y -nostdin -i " + Quote(stereoWav) +
              " -c:a mp2 -b:a 192k -f mp2",
          2);
    }
    ready_ = Find("Mpeg1Layer3Cbr") != nullptr;
  }

  void Add(const std::string& name, const std::string& encode, int channels) {
    EncodedFile file{name, folder_.Path(name + ".mp3"), folder_.Path(name + ".raw"), channels,
                     std::nullopt};
    if (!Run(encode + " " + Quote(file.path)) ||
        !Run("mpg123 -q --no-gapless -s " + Quote(file.path) + " > " + Quote(file.reference))) {
      return;
    }
    const fs::path madplayRaw = folder_.Path(name + ".madplay.raw");
    if (HaveTool("madplay") &&
        Run("madplay -q -d -o raw:" + Quote(madplayRaw) + " " + Quote(file.path))) {
      file.madplayReference = madplayRaw;
    }
    files_.push_back(file);
  }

  TempFolder folder_;
  std::vector<EncodedFile> files_;
  bool ready_ = false;
};

std::vector<int16_t> ToSamples(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return samples;
}

double Rms(const std::vector<int16_t>& samples) {
  double sum = 0;
  for (const int16_t s : samples) {
    sum += static_cast<double>(s) * s;
  }
  return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

struct Comparison {
  long shift = 0;  // our sample index minus the reference's, in samples (all channels)
  size_t overlap = 0;
  int maxDifference = 0;
  double snrDb = 0;
};

// Finds where the reference sits in ours (decoders differ in what they make of a tag frame
// and of the last frame), then measures the difference over the overlap.
Comparison Compare(const std::vector<int16_t>& ours, const std::vector<int16_t>& reference,
                   int channels, long maxShift) {
  constexpr size_t kProbeStart = 20000;
  constexpr size_t kProbeLength = 2000;
  Comparison best;
  double bestError = std::numeric_limits<double>::max();
  for (long shift = -maxShift; shift <= maxShift; shift += channels) {
    double error = 0;
    for (size_t i = kProbeStart; i < kProbeStart + kProbeLength; ++i) {
      const long at = static_cast<long>(i) + shift;
      if (at < 0 || static_cast<size_t>(at) >= ours.size() || i >= reference.size()) {
        error = std::numeric_limits<double>::max();
        break;
      }
      error += std::abs(ours[static_cast<size_t>(at)] - reference[i]);
    }
    if (error < bestError) {
      bestError = error;
      best.shift = shift;
    }
  }
  double signal = 0;
  double noise = 0;
  for (size_t i = 0; i < reference.size(); ++i) {
    const long at = static_cast<long>(i) + best.shift;
    if (at < 0 || static_cast<size_t>(at) >= ours.size()) {
      continue;
    }
    const int difference = ours[static_cast<size_t>(at)] - reference[i];
    best.maxDifference = std::max(best.maxDifference, std::abs(difference));
    signal += static_cast<double>(reference[i]) * reference[i];
    noise += static_cast<double>(difference) * difference;
    ++best.overlap;
  }
  best.snrDb = noise == 0 ? 200.0 : 10.0 * std::log10(signal / noise);
  return best;
}

class Mp3DecodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixtures_ = Fixtures::Get();
    if (fixtures_ == nullptr) {
      GTEST_SKIP() << "sox, lame and mpg123 are needed to make and check MP3 files";
    }
  }

  // Opens a file of the fixtures, or a byte image written beside them.
  void Open(const fs::path& path) { ASSERT_TRUE(decoder_.Open(path.u16string(), info_, total_)); }
  void OpenBytes(const std::vector<uint8_t>& bytes) {
    WriteFileBytes(imagePath_, bytes);
    Open(imagePath_);
  }

  const EncodedFile& File(const std::string& name) {
    const EncodedFile* file = fixtures_->Find(name);
    EXPECT_NE(file, nullptr) << name;
    return *file;
  }

  // Decodes from the current position to the end into slots of `capacity` bytes.
  std::vector<uint8_t> DecodeAll(uint32_t capacity,
                                 const EqualizerSettings& equalizer = kDisabled) {
    FakeDecodeHost host(capacity);
    decoder_.BeginRun(equalizer);
    EXPECT_EQ(decoder_.DecodeStep(host), DecodeResult::Ended);
    decoder_.EndRun();
    EXPECT_EQ(host.misplacedLockCalls, 0);
    EXPECT_EQ(host.preampCalls, 0) << "MP3 applies the equalizer itself";
    EXPECT_EQ(host.overfilledBuffers, 0);
    decoder_.Rewind();
    return host.Delivered();
  }

  // Frame starts of a file without tags, walked header by header.
  static std::vector<size_t> FrameStarts(const std::vector<uint8_t>& bytes) {
    std::vector<size_t> starts;
    size_t at = 0;
    while (at + 4 <= bytes.size()) {
      const auto header = ParseFrameHeader(bytes.data() + at);
      if (!header) {
        break;
      }
      starts.push_back(at);
      at += static_cast<size_t>(header->frameBytes);
    }
    return starts;
  }

  const Fixtures* fixtures_ = nullptr;
  TempFolder folder_;
  fs::path imagePath_ = folder_.Path("image.mp3");
  FileReader reader_;
  Mp3Decoder decoder_{reader_};
  StreamInfo info_;
  uint32_t total_ = 0;
};

TEST_F(Mp3DecodeTest, OutputMatchesAnIndependentDecoder) {
  for (const EncodedFile& file : fixtures_->Files()) {
    SCOPED_TRACE(file.name);
    Open(file.path);
    EXPECT_EQ(info_.channels, file.channels);
    const auto ours = ToSamples(DecodeAll(kLargeSlot));
    const auto reference = ToSamples(ReadFileBytes(file.reference));
    ASSERT_GT(reference.size(), 40000u);
    const long frameSamples = static_cast<long>(info_.samplesPerFrame) * file.channels;
    const Comparison c = Compare(ours, reference, file.channels, 2 * frameSamples);
    std::cout << "[ compare  ] " << file.name << ": shift " << c.shift << " samples, overlap "
              << c.overlap << " of " << reference.size() << ", max difference " << c.maxDifference
              << ", SNR " << c.snrDb << " dB\n";
    // Everything but a frame at either end is compared.
    EXPECT_GE(c.overlap + static_cast<size_t>(2 * frameSamples), reference.size());
    EXPECT_LE(c.maxDifference, 2);
    EXPECT_GT(c.snrDb, 80.0);
    if (file.madplayReference) {
      const auto madplay = ToSamples(ReadFileBytes(*file.madplayReference));
      const Comparison m = Compare(ours, madplay, file.channels, 2 * frameSamples);
      std::cout << "[ compare  ] " << file.name << " with madplay: overlap " << m.overlap << " of "
                << madplay.size() << ", max difference " << m.maxDifference << "\n";
      EXPECT_GE(m.overlap + static_cast<size_t>(2 * frameSamples), madplay.size());
      EXPECT_EQ(m.maxDifference, 0);
    }
    decoder_.Close();
  }
}

TEST_F(Mp3DecodeTest, SmallSlotsLoseNoSample) {
  Open(File("Mpeg1Layer3Cbr").path);
  const auto whole = DecodeAll(kLargeSlot);
  ASSERT_GT(whole.size(), 300000u);
  // 6 and 1002 leave two bytes that hold no stereo sample frame: the slot goes out short.
  for (const uint32_t capacity : {4u, 6u, 1000u, 1002u, 4608u + 4u}) {
    SCOPED_TRACE(capacity);
    EXPECT_EQ(DecodeAll(capacity), whole);
  }
}

TEST_F(Mp3DecodeTest, ASlotTooSmallForOneSampleFrameFails) {
  Open(File("Mpeg1Layer3Cbr").path);
  FakeDecodeHost host(2);
  decoder_.BeginRun(kDisabled);
  EXPECT_EQ(decoder_.DecodeStep(host), DecodeResult::Failed);
}

TEST_F(Mp3DecodeTest, NeutralEqualizerLeavesTheOutputUntouched) {
  for (const std::string name : {"Mpeg1Layer3Cbr", "Mpeg2Layer3Mono"}) {
    SCOPED_TRACE(name);
    Open(File(name).path);
    EXPECT_EQ(DecodeAll(kLargeSlot, kNeutral), DecodeAll(kLargeSlot, kDisabled));
    decoder_.Close();
  }
}

TEST_F(Mp3DecodeTest, CutEqualizerLowersTheLevelTenfold) {
  for (const EncodedFile& file : fixtures_->Files()) {
    SCOPED_TRACE(file.name);
    Open(file.path);
    const double plain = Rms(ToSamples(DecodeAll(kLargeSlot, kDisabled)));
    const double cut = Rms(ToSamples(DecodeAll(kLargeSlot, kCutAll)));
    ASSERT_GT(plain, 1000.0);
    EXPECT_NEAR(cut / plain, 0.1, 0.005);
    // Disabled, the same settings do nothing.
    auto disabledCut = kCutAll;
    disabledCut[kEqualizerEnabledIndex] = 0;
    EXPECT_EQ(Rms(ToSamples(DecodeAll(kLargeSlot, disabledCut))), plain);
    decoder_.Close();
  }
}

TEST_F(Mp3DecodeTest, ARecreatedStateKeepsTheEqualizer) {
  Open(File("Mpeg1Layer3Cbr").path);
  const double plain = Rms(ToSamples(DecodeAll(kLargeSlot, kDisabled)));
  // A seek waits at the start: taking it recreates the state from the stored settings.
  FakeDecodeHost host(kLargeSlot);
  host.seekPending = true;
  host.onSeekTaken = [&] { decoder_.ResetRunningState(); };
  decoder_.BeginRun(kCutAll);
  ASSERT_EQ(decoder_.DecodeStep(host), DecodeResult::Ended);
  EXPECT_FALSE(host.seekPending);
  EXPECT_NEAR(Rms(ToSamples(host.Delivered())) / plain, 0.1, 0.005);
}

TEST_F(Mp3DecodeTest, SeekWhileDecodingContinuesFromTheTarget) {
  const EncodedFile& file = File("Mpeg1Layer3Cbr");
  Open(file.path);
  const auto whole = DecodeAll(kLargeSlot);
  constexpr uint32_t kSlot = 4608;
  FakeDecodeHost host(kSlot);
  std::optional<uint32_t> reached;
  host.onSubmit = [&] {
    if (host.submitted.size() == 5) {
      // What the engine's SeekTo does on the user-interface thread.
      ScopedLock guard(host.DecoderLock());
      reached = decoder_.Seek(1000);
      host.seekPending = reached.has_value();
    }
  };
  host.onSeekTaken = [&] { decoder_.ResetRunningState(); };
  decoder_.BeginRun(kDisabled);
  ASSERT_EQ(decoder_.DecodeStep(host), DecodeResult::Ended);
  ASSERT_EQ(reached, std::optional<uint32_t>(44100));
  ASSERT_EQ(host.seekTakenAt, 5u);
  // Frame 38 is where decoding starts again; with the bit reservoir and the filter history
  // lost, the first frames may differ, after which the output is the whole decode's.
  const auto afterSeek = host.Delivered(host.seekTakenAt);
  const size_t frameBytes = 1152 * kBytesPerStereoFrame;
  // The tag frame decodes as a frame of silence, so output frame i is file frame i.
  const size_t seekFrame = 38;
  ASSERT_LT(seekFrame * frameBytes, whole.size());
  const size_t expectedLength = whole.size() - seekFrame * frameBytes;
  EXPECT_LE(afterSeek.size(), expectedLength);
  EXPECT_GE(afterSeek.size() + 2 * frameBytes, expectedLength);
  const size_t tail = afterSeek.size() - 3 * frameBytes;
  EXPECT_TRUE(std::equal(afterSeek.end() - static_cast<std::ptrdiff_t>(tail), afterSeek.end(),
                         whole.end() - static_cast<std::ptrdiff_t>(tail)));
}

TEST_F(Mp3DecodeTest, StopEndsTheStep) {
  Open(File("Mpeg1Layer3Cbr").path);
  const auto whole = DecodeAll(kLargeSlot);
  FakeDecodeHost host(4608);
  host.onSubmit = [&] { host.stop = host.submitted.size() == 3; };
  decoder_.BeginRun(kDisabled);
  ASSERT_EQ(decoder_.DecodeStep(host), DecodeResult::Stopped);
  const auto part = host.Delivered();
  ASSERT_GE(part.size(), 3u * 4608);
  ASSERT_LT(part.size(), whole.size());
  EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin()));
}

struct DamageCase {
  std::string name;
  size_t afterFrame;
  std::vector<uint8_t> junk;
};

std::vector<uint8_t> Junk(size_t count, bool withSyncBytes) {
  std::vector<uint8_t> bytes(count);
  uint32_t state = 12345;
  for (auto& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(state >> 16);
    if (!withSyncBytes && byte == 0xFF) {
      byte = 0x7F;
    }
  }
  if (withSyncBytes) {
    // Plausible starts of this stream's kind inside the junk: one whose frame runs into the
    // next real frame, and half headers.
    std::copy(kMpeg1Stereo.begin(), kMpeg1Stereo.end(), bytes.begin() + 10);
    bytes[200] = 0xFF;
    bytes[201] = 0xFB;
    bytes[count - 2] = 0xFF;
    bytes[count - 1] = 0xFB;
  }
  return bytes;
}

TEST_F(Mp3DecodeTest, JunkBetweenFramesIsSkipped) {
  const EncodedFile& file = File("Mpeg1Layer3Cbr");
  const auto original = ReadFileBytes(file.path);
  const auto starts = FrameStarts(original);
  ASSERT_GT(starts.size(), 60u);
  Open(file.path);
  const auto whole = DecodeAll(kLargeSlot);
  decoder_.Close();
  const size_t frameBytes = 1152 * kBytesPerStereoFrame;
  for (const DamageCase& c : {DamageCase{"PlainJunk", 20, Junk(300, false)},
                              DamageCase{"JunkWithSyncBytes", 20, Junk(700, true)},
                              DamageCase{"JunkBeforeTheFirstAudioFrame", 0, Junk(50, false)}}) {
    SCOPED_TRACE(c.name);
    const auto at = static_cast<std::ptrdiff_t>(starts[c.afterFrame + 1]);
    std::vector<uint8_t> damaged(original.begin(), original.begin() + at);
    Append(damaged, c.junk);
    damaged.insert(damaged.end(), original.begin() + at, original.end());
    OpenBytes(damaged);
    const auto pcm = DecodeAll(1000);
    decoder_.Close();
    // Everything before the junk comes out as before; after it, at most a few frames are
    // lost or replaced before the output is the undamaged one's again.
    const size_t prefix = (c.afterFrame + 1) * frameBytes;
    ASSERT_GE(pcm.size(), prefix);
    EXPECT_TRUE(std::equal(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(prefix),
                           pcm.begin()));
    EXPECT_LE(pcm.size(), whole.size() + 2 * frameBytes);
    EXPECT_GE(pcm.size() + 3 * frameBytes, whole.size());
    const size_t tail = whole.size() - (c.afterFrame + 5) * frameBytes;
    EXPECT_TRUE(std::equal(pcm.end() - static_cast<std::ptrdiff_t>(tail), pcm.end(),
                           whole.end() - static_cast<std::ptrdiff_t>(tail)));
  }
}

TEST_F(Mp3DecodeTest, TruncatedLastFrameEndsCleanly) {
  const EncodedFile& file = File("Mpeg1Layer3Cbr");
  const auto original = ReadFileBytes(file.path);
  const auto starts = FrameStarts(original);
  Open(file.path);
  const auto whole = DecodeAll(kLargeSlot);
  decoder_.Close();
  // Cut 100 bytes into frame 50: frames 0 to 49 are whole, and frame 49 has the bytes libmad
  // wants behind it.
  const size_t cutFrame = 50;
  OpenBytes(
      {original.begin(), original.begin() + static_cast<std::ptrdiff_t>(starts[cutFrame] + 100)});
  const auto pcm = DecodeAll(1000);
  EXPECT_EQ(pcm.size(), cutFrame * 1152 * kBytesPerStereoFrame);
  EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), whole.begin()));
}

TEST_F(Mp3DecodeTest, EqualizerChangesWhileDecoding) {
  Open(File("Mpeg1Layer3Cbr").path);
  const size_t expected = DecodeAll(kLargeSlot).size();
  FakeDecodeHost host(4608);
  decoder_.BeginRun(kNeutral);
  std::atomic<bool> done{false};
  std::thread changer([&] {
    // The user-interface thread moving sliders during playback.
    for (int32_t level = 0; !done.load(); level = (level + 7) % 64) {
      decoder_.OnEqualizerChanged(Equalizer(level % 2 == 0, level, 63 - level));
      std::this_thread::yield();
    }
  });
  const DecodeResult result = decoder_.DecodeStep(host);
  done = true;
  changer.join();
  decoder_.EndRun();
  EXPECT_EQ(result, DecodeResult::Ended);
  EXPECT_EQ(host.Delivered().size(), expected);
}

}  // namespace
}  // namespace qv
