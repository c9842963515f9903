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

// Frames with a tag written at `at` bytes into the first frame and a count at countAt.
std::vector<uint8_t> TaggedFrames(const HeaderBytes& header, uint32_t frameBytes, uint32_t count,
                                  size_t at, const std::string& tag, size_t countAt,
                                  uint32_t frameCount) {
  auto bytes = Frames(header, frameBytes, count);
  std::copy(tag.begin(), tag.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  PutBe32(bytes, countAt, frameCount);
  return bytes;
}

// A "Xing" header at `at` with the frame-count flag set and the count behind it.
std::vector<uint8_t> Xing(const HeaderBytes& header, uint32_t frameBytes, uint32_t count, size_t at,
                          uint32_t frameCount) {
  auto bytes = TaggedFrames(header, frameBytes, count, at, "Xing", at + 8, frameCount);
  PutBe32(bytes, at + 4, 1);
  return bytes;
}

// An APEv2 tag with a header, one item and its footer: 32 + itemBytes + 32 bytes.
std::vector<uint8_t> ApeTag(size_t itemBytes) {
  const auto tagBytes = static_cast<uint32_t>(itemBytes + 32);  // items and footer
  const auto part = [tagBytes](uint32_t flags) {
    std::vector<uint8_t> bytes = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
    AppendLe32(bytes, 2000);
    AppendLe32(bytes, tagBytes);
    AppendLe32(bytes, 1);
    AppendLe32(bytes, flags);
    bytes.resize(32, 0);
    return bytes;
  };
  std::vector<uint8_t> item;
  AppendLe32(item, static_cast<uint32_t>(itemBytes - 8 - 8));
  AppendLe32(item, 0);
  const std::string key = "Comment";
  item.insert(item.end(), key.begin(), key.end());
  item.push_back(0);
  item.resize(itemBytes, 'x');
  return Cat(Cat(part(0xA0000000u), item), part(0x80000000u));
}

std::vector<uint8_t> Id3v1Tag() {
  std::vector<uint8_t> tag(128, 0);
  tag[0] = 'T';
  tag[1] = 'A';
  tag[2] = 'G';
  tag[127] = 17;
  return tag;
}

// MPEG-1 layer III at 44100 Hz in free format (bitrate index 0).
constexpr HeaderBytes kFreeFormatStereo = {0xFF, 0xFB, 0x00, 0x00};
// MPEG-1 layer III, 320 kbit/s at 44100 Hz: 1044-byte frames.
constexpr HeaderBytes kMpeg1Stereo320 = {0xFF, 0xFB, 0xE0, 0x00};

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

// With a frame count libmpg123 knows where the stream ends, and removes the delay of its own
// synthesis (529 samples) as mpg123 does.
constexpr uint32_t kDecoderDelay = 529;

StreamInfo Mpeg1Info(int32_t channels, int32_t bitrate = 128, int32_t frameBytes = 417) {
  return StreamInfo{1, 3, channels, kMpeg1Rate, bitrate, frameBytes, 1152};
}

std::vector<OpenCase> OpenCases() {
  std::vector<OpenCase> cases;
  // 20 frames and 100 bytes that make no frame: the nearest whole number of mean frames.
  cases.push_back({.name = "CbrCountsWholeFramesOfTheAudioBytes",
                   .bytes = Cat(Frames(kMpeg1Stereo, 417, 20), std::vector<uint8_t>(100, 0)),
                   .accepted = true,
                   .info = Mpeg1Info(2),
                   .totalSamples = 20 * 1152});
  // 60 frames are 69120 samples, one whole second: 25020 x 8 / 1 + 500 -> 200 kbit/s.
  cases.push_back({.name = "XingStereoAt36",
                   .bytes = Xing(kMpeg1Stereo, 417, 60, 36, 60),
                   .accepted = true,
                   .info = Mpeg1Info(2, 200),
                   .totalSamples = 60 * 1152 - kDecoderDelay});
  cases.push_back({.name = "XingMonoAt21",
                   .bytes = Xing(kMpeg1Mono, 417, 60, 21, 60),
                   .accepted = true,
                   .info = Mpeg1Info(1, 200),
                   .totalSamples = 60 * 1152 - kDecoderDelay});
  // A tag where the other channel count would have it is not looked at.
  cases.push_back({.name = "XingAt36InMonoIsIgnored",
                   .bytes = Xing(kMpeg1Mono, 417, 30, 36, 50),
                   .accepted = true,
                   .info = Mpeg1Info(1),
                   .totalSamples = 30 * 1152});
  cases.push_back({.name = "XingAt21InStereoIsIgnored",
                   .bytes = Xing(kMpeg1Stereo, 417, 30, 21, 50),
                   .accepted = true,
                   .info = Mpeg1Info(2),
                   .totalSamples = 30 * 1152});
  // "VBRI" sits 32 bytes behind the header whatever the version, its count 14 bytes in.
  cases.push_back({.name = "VbriAt36",
                   .bytes = TaggedFrames(kMpeg1Stereo, 417, 60, 36, "VBRI", 50, 120),
                   .accepted = true,
                   .info = Mpeg1Info(2, 67, 208),
                   .totalSamples = 120 * 1152});
  cases.push_back({.name = "VbriInMonoMpeg2At36",
                   .bytes = TaggedFrames(kMpeg2Mono, 208, 100, 36, "VBRI", 50, 100),
                   .accepted = true,
                   .info = StreamInfo{2, 3, 1, 22050, 83, 208, 576},
                   .totalSamples = 100 * 576});
  // MPEG-2: 100 frames of 576 samples at 22050 Hz are 2 whole seconds of 20800 bytes.
  cases.push_back({.name = "Mpeg2StereoXingAt21",
                   .bytes = Xing(kMpeg2Stereo, 208, 100, 21, 100),
                   .accepted = true,
                   .info = StreamInfo{2, 3, 2, 22050, 83, 208, 576},
                   .totalSamples = 100 * 576 - kDecoderDelay});
  cases.push_back({.name = "Mpeg2MonoXingAt13",
                   .bytes = Xing(kMpeg2Mono, 208, 100, 13, 100),
                   .accepted = true,
                   .info = StreamInfo{2, 3, 1, 22050, 83, 208, 576},
                   .totalSamples = 100 * 576 - kDecoderDelay});
  // MPEG-2.5 has the side information of MPEG-2.
  cases.push_back({.name = "Mpeg25StereoXingAt21",
                   .bytes = Xing(kMpeg25Stereo, 208, 100, 21, 100),
                   .accepted = true,
                   .info = StreamInfo{3, 3, 2, 11025, 33, 208, 576},
                   .totalSamples = 100 * 576 - kDecoderDelay});
  cases.push_back({.name = "XingCountZeroIsEstimated",
                   .bytes = Xing(kMpeg1Stereo, 417, 25, 36, 0),
                   .accepted = true,
                   .info = Mpeg1Info(2),
                   .totalSamples = 25 * 1152});
  // Under one second: no whole second to divide by, the header's bitrate stays.
  cases.push_back({.name = "ShortXingStreamKeepsHeaderBitrate",
                   .bytes = Xing(kMpeg1Stereo, 417, 10, 36, 10),
                   .accepted = true,
                   .info = Mpeg1Info(2, 128, 417),
                   .totalSamples = 10 * 1152 - kDecoderDelay});
  // Counts the audio bytes cannot hold, too many or too few, are not believed.
  cases.push_back({.name = "ImpossiblyLargeXingCountIsIgnored",
                   .bytes = Xing(kMpeg1Stereo, 417, 10, 36, 0xFFFFFFFF),
                   .accepted = true,
                   .info = Mpeg1Info(2),
                   .totalSamples = 10 * 1152});
  cases.push_back({.name = "ImpossiblySmallXingCountIsIgnored",
                   .bytes = Xing(kMpeg1Stereo, 417, 40, 36, 2),
                   .accepted = true,
                   .info = Mpeg1Info(2),
                   .totalSamples = 40 * 1152});
  // The tag holds an MPEG-2 header whose next "header" is zeros: passed over. The tag is no
  // audio, whatever its size.
  std::vector<uint8_t> tagBody(600, 0);
  std::copy(kMpeg2Stereo.begin(), kMpeg2Stereo.end(), tagBody.begin() + 100);
  const auto tag = Id3Tag(tagBody);
  cases.push_back({.name = "Id3WithFalseSyncIsSkipped",
                   .bytes = Cat(tag, Frames(kMpeg1Stereo, 417, 20)),
                   .accepted = true,
                   .info = Mpeg1Info(2),
                   .totalSamples = 20 * 1152,
                   .firstFrame = tag.size()});
  const auto cover = Id3Tag(std::vector<uint8_t>(300000, 0x55));
  cases.push_back({.name = "LargeCoverTagIsNoAudio",
                   .bytes = Cat(cover, Frames(kMpeg1Stereo, 417, 20)),
                   .accepted = true,
                   .info = Mpeg1Info(2),
                   .totalSamples = 20 * 1152,
                   .firstFrame = cover.size()});
  cases.push_back({.name = "TrailingApeAndId3v1TagsAreNoAudio",
                   .bytes = Cat(Cat(Frames(kMpeg1Stereo, 417, 20), ApeTag(900)), Id3v1Tag()),
                   .accepted = true,
                   .info = Mpeg1Info(2),
                   .totalSamples = 20 * 1152});
  // A variable bitrate without a frame count: the length comes from the mean frame.
  std::vector<uint8_t> vbr;
  for (int i = 0; i < 30; ++i) {
    Append(vbr, i % 2 == 0 ? Frame(kMpeg1Stereo, 417) : Frame(kMpeg1Stereo320, 1044));
  }
  cases.push_back({.name = "VbrWithoutFrameCountTakesTheMeanFrame",
                   .bytes = vbr,
                   .accepted = true,
                   .info = Mpeg1Info(2),
                   .totalSamples = 30 * 1152});
  const std::vector<uint8_t> zeros(6000, 0);
  cases.push_back({.name = "FramesBehindMoreThan4KBOfZeros",
                   .bytes = Cat(zeros, Frames(kMpeg1Stereo, 417, 20)),
                   .accepted = true,
                   .info = Mpeg1Info(2),
                   .totalSamples = 20 * 1152,
                   .firstFrame = zeros.size()});
  // Free format: the frame length is where the next header starts, 500 bytes here, which
  // stands for 500 x 8 x 44100 / 1152 / 1000 = 153 kbit/s.
  cases.push_back({.name = "FreeFormat",
                   .bytes = Frames(kFreeFormatStereo, 500, 20),
                   .accepted = true,
                   .info = Mpeg1Info(2, 153, 500),
                   .totalSamples = 20 * 1152});
  cases.push_back({.name = "OneFrameBehindATag",
                   .bytes = Cat(Id3Tag(std::vector<uint8_t>(50, 0)), Frame(kMpeg1Stereo, 417)),
                   .accepted = true,
                   .info = Mpeg1Info(2),
                   .totalSamples = 1152,
                   .firstFrame = 60});
  cases.push_back(
      {.name = "PcmWaveIsRefused",
       .bytes = RiffBuilder().FmtPcm(2, 44100, 16).Data(Frames(kMpeg1Stereo, 417, 4)).Bytes()});
  cases.push_back(
      {.name = "Id3WithoutFramesIsRefused", .bytes = Id3Tag(std::vector<uint8_t>(900, 0))});
  // A lone frame followed by more bytes is no one-frame file.
  cases.push_back({.name = "LoneHeaderBeforeJunkIsRefused",
                   .bytes = Cat(Id3Tag(std::vector<uint8_t>(50, 0)),
                                Cat(Frame(kMpeg1Stereo, 417), std::vector<uint8_t>(100, 1)))});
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
  EXPECT_EQ(decoder_.Layout().audioStart, c.firstFrame);
}

INSTANTIATE_TEST_SUITE_P(Images, Mp3OpenTest, ::testing::ValuesIn(OpenCases()),
                         [](const auto& param) { return param.param.name; });

// ---- Seek, rewind and the equalizer, on hand-made images ----

class Mp3ImageTest : public ::testing::Test {
 protected:
  void Open(const std::vector<uint8_t>& bytes) {
    WriteFileBytes(path_, bytes);
    ASSERT_TRUE(decoder_.Open(path_.u16string(), info_, total_));
  }

  TempFolder folder_;
  fs::path path_ = folder_.Path("song.mp3");
  FileReader reader_;
  Mp3Decoder decoder_{reader_};
  StreamInfo info_;
  uint32_t total_ = 0;
};

TEST_F(Mp3ImageTest, SeekAndRewindNeedAnOpenFile) {
  EXPECT_EQ(decoder_.Seek(0), std::nullopt);
  EXPECT_FALSE(decoder_.Rewind());
  Open(Frames(kMpeg1Stereo, 417, 20));
  decoder_.Close();
  EXPECT_FALSE(reader_.IsOpen());
  EXPECT_EQ(decoder_.Seek(0), std::nullopt);
}

TEST_F(Mp3ImageTest, SeekLandsOnTheSampleOfTheTarget) {
  Open(Frames(kMpeg1Stereo, 417, 100));
  for (const auto& [ms, frame] : {std::pair{1000, 44100u}, std::pair{2500, 110250u},
                                  std::pair{0, 0u}, std::pair{10, 441u}, std::pair{-5, 0u}}) {
    SCOPED_TRACE(ms);
    EXPECT_EQ(decoder_.Seek(ms), std::optional<uint32_t>(frame));
  }
}

// A target past the last frame (which an estimated length may allow) leaves nothing to play:
// the song ends.
TEST_F(Mp3ImageTest, SeekBeyondTheLastFrameEndsTheSong) {
  Open(Frames(kMpeg1Stereo, 417, 20));  // 0.52 s
  ASSERT_TRUE(decoder_.Seek(5000).has_value());
  FakeDecodeHost host(kLargeSlot);
  decoder_.BeginRun(kDisabled);
  EXPECT_EQ(decoder_.DecodeStep(host), DecodeResult::Ended);
  EXPECT_TRUE(host.Delivered().empty());
}

TEST_F(Mp3ImageTest, RewindAnnouncesARepositionToTheStart) {
  Open(Frames(kMpeg1Stereo, 417, 20));
  ASSERT_TRUE(decoder_.Seek(200).has_value());
  EXPECT_TRUE(decoder_.Rewind());
  FakeDecodeHost host(kLargeSlot);
  decoder_.BeginRun(kDisabled);
  ASSERT_EQ(decoder_.DecodeStep(host), DecodeResult::Ended);
  EXPECT_EQ(host.Delivered().size(), 20u * 1152 * kBytesPerStereoFrame);
}

TEST_F(Mp3ImageTest, EqualizerFactorsFollowTheSettings) {
  Open(Frames(kMpeg1Stereo, 417, 20));
  const auto decodeOneSlot = [this](const EqualizerSettings& settings) {
    FakeDecodeHost host(4608);
    host.maxSubmits = 1;
    decoder_.BeginRun(settings);
    decoder_.DecodeStep(host);
    decoder_.Rewind();
  };
  // Off or neutral: no factors at all, so the synthesis runs without the equalizer.
  decodeOneSlot(kDisabled);
  EXPECT_EQ(decoder_.EqualizerFactors(), std::nullopt);
  decodeOneSlot(kNeutral);
  EXPECT_EQ(decoder_.EqualizerFactors(), std::nullopt);
  decodeOneSlot(kCutAll);
  const auto gains = ComputeSubbandGains(kCutAll);
  const auto factors = decoder_.EqualizerFactors();
  ASSERT_TRUE(factors.has_value());
  for (int subband = 0; subband < kSubbandCount; ++subband) {
    EXPECT_DOUBLE_EQ((*factors)[subband], gains[subband] / 268435456.0) << subband;
  }
  EXPECT_NEAR((*factors)[0], 0.1, 1e-6);  // -20 dB
}

TEST_F(Mp3ImageTest, SilentFramesDecodeToSilence) {
  Open(Frames(kMpeg1Stereo, 417, 20));
  FakeDecodeHost host(4096);
  decoder_.BeginRun(kDisabled);
  ASSERT_EQ(decoder_.DecodeStep(host), DecodeResult::Ended);
  const auto pcm = host.Delivered();
  EXPECT_EQ(pcm.size(), 20u * 1152 * kBytesPerStereoFrame);
  EXPECT_TRUE(std::all_of(pcm.begin(), pcm.end(), [](uint8_t b) { return b == 0; }));
}

// A mono stretch followed by a stereo one: the step stops at the change with the mono samples
// decoded, names the new format, and goes on in stereo once the output has taken it.
TEST_F(Mp3ImageTest, ChannelChangeIsReportedAndPlaysOnInTheNewFormat) {
  Open(Cat(Frames(kMpeg1Mono, 417, 10), Frames(kMpeg1Stereo, 417, 10)));
  ASSERT_EQ(info_.channels, 1);
  FakeDecodeHost host(kLargeSlot);
  decoder_.BeginRun(kDisabled);
  ASSERT_EQ(decoder_.DecodeStep(host), DecodeResult::FormatChanged);
  EXPECT_EQ(host.Delivered().size(), 10u * 1152 * 2);
  EXPECT_EQ(decoder_.NextFormat(), (PcmFormat{2, 44100, 16}));
  host.SubmitHeldBuffer();
  decoder_.AcceptFormat();
  ASSERT_EQ(decoder_.DecodeStep(host), DecodeResult::Ended);
  EXPECT_EQ(host.Delivered(1).size(), 10u * 1152 * 4);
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
  fs::path reference;  // mpg123's gapless 16-bit decode, raw
  int channels = 0;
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
    EncodedFile file{name, folder_.Path(name + ".mp3"), folder_.Path(name + ".raw"), channels};
    if (!Run(encode + " " + Quote(file.path)) ||
        !Run("mpg123 -q -s " + Quote(file.path) + " > " + Quote(file.reference))) {
      return;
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
    EXPECT_FALSE(host.stop) << "the step did not end by itself";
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

// The encoder's delay and padding are removed as mpg123 removes them, and the samples are
// libmpg123's: the output is mpg123's bit for bit.
TEST_F(Mp3DecodeTest, OutputIsMpg123sBitForBit) {
  for (const EncodedFile& file : fixtures_->Files()) {
    SCOPED_TRACE(file.name);
    Open(file.path);
    EXPECT_EQ(info_.channels, file.channels);
    const auto ours = DecodeAll(kLargeSlot);
    const auto reference = ReadFileBytes(file.reference);
    ASSERT_GT(reference.size(), 80000u);
    EXPECT_EQ(ours.size(), reference.size());
    EXPECT_TRUE(ours == reference);
    EXPECT_EQ(total_ * static_cast<uint32_t>(file.channels) * 2u, reference.size());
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

TEST_F(Mp3DecodeTest, ASeekKeepsTheEqualizer) {
  Open(File("Mpeg1Layer3Cbr").path);
  const double plain = Rms(ToSamples(DecodeAll(kLargeSlot, kDisabled)));
  // A seek waits at the start; the settings stay in effect after it.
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
  // The seek lands on the sample: from there the output is the whole decode's.
  const auto afterSeek = host.Delivered(host.seekTakenAt);
  const size_t offset = 44100u * kBytesPerStereoFrame;
  ASSERT_LT(offset, whole.size());
  EXPECT_EQ(afterSeek.size(), whole.size() - offset);
  EXPECT_TRUE(std::equal(afterSeek.begin(), afterSeek.end(),
                         whole.begin() + static_cast<std::ptrdiff_t>(offset)));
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

// Whether whole[from, to) appears in pcm at the same place give or take maxShift bytes, in
// whole stereo sample frames. Once the decoder has had to resynchronise, libmpg123's synthesis
// may round the last bit differently, so samples may differ by one step.
bool AppearsShifted(const std::vector<uint8_t>& pcm, const std::vector<uint8_t>& whole, size_t from,
                    size_t to, size_t maxShift) {
  const auto samples = [](const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<int16_t>(bytes[at] | (bytes[at + 1] << 8));
  };
  for (long shift = -static_cast<long>(maxShift); shift <= static_cast<long>(maxShift);
       shift += kBytesPerStereoFrame) {
    const long start = static_cast<long>(from) + shift;
    if (start < 0 || static_cast<size_t>(start) + (to - from) > pcm.size()) {
      continue;
    }
    bool close = true;
    for (size_t at = from; at < to && close; at += 2) {
      close =
          std::abs(samples(whole, at) - samples(pcm, at - from + static_cast<size_t>(start))) <= 1;
    }
    if (close) {
      return true;
    }
  }
  return false;
}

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
    // Everything decoded from the frames before the junk comes out as before (the output
    // runs behind the frames by the "Info" frame and the encoder's delay); after it, at most a
    // few frames are lost or replaced before the output is the undamaged one's again (apart
    // from the end, which the encoder's padding trims by sample count).
    const size_t prefix = c.afterFrame > 2 ? (c.afterFrame - 2) * frameBytes : 0;
    ASSERT_GE(pcm.size(), prefix);
    EXPECT_TRUE(std::equal(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(prefix),
                           pcm.begin()));
    EXPECT_LE(pcm.size(), whole.size() + 2 * frameBytes);
    EXPECT_GE(pcm.size() + 3 * frameBytes, whole.size());
    const size_t from = (c.afterFrame + 6) * frameBytes;
    const size_t to = whole.size() - 2 * frameBytes;
    EXPECT_TRUE(AppearsShifted(pcm, whole, from, to, 3 * frameBytes));
  }
}

TEST_F(Mp3DecodeTest, TruncatedLastFrameEndsCleanly) {
  const EncodedFile& file = File("Mpeg1Layer3Cbr");
  const auto original = ReadFileBytes(file.path);
  const auto starts = FrameStarts(original);
  Open(file.path);
  const auto whole = DecodeAll(kLargeSlot);
  decoder_.Close();
  // Cut 100 bytes into frame 50: frames 1 to 49 are whole audio frames (frame 0 is the "Info"
  // frame), and they play as in the whole file.
  const size_t cutFrame = 50;
  OpenBytes(
      {original.begin(), original.begin() + static_cast<std::ptrdiff_t>(starts[cutFrame] + 100)});
  const auto pcm = DecodeAll(1000);
  const size_t frameBytes = 1152 * kBytesPerStereoFrame;
  EXPECT_LE(pcm.size(), (cutFrame - 1) * frameBytes);
  EXPECT_GE(pcm.size(), (cutFrame - 2) * frameBytes);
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
