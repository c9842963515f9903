#include "audio/OggDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "audio/FakeDecodeHost.h"
#include "audio/FileReader.h"
#include "audio/OggFile.h"
#include "audio/RiffBuilder.h"
#include "platform/Lock.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSlotBytes = 16384;
constexpr uint32_t kSmallSlotBytes = 2048;  // mono 16-bit at 11025 Hz
constexpr uint8_t kUnwritten = 0xEE;
constexpr int kBytesPerSample = 2;
// oggdec decodes with the same library: the samples are the same.
constexpr int kReferenceTolerance = 0;

bool Run(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

std::string Quoted(const fs::path& path) {
  return "'" + path.string() + "'";
}

bool HaveTools() {
  return Run(
      "command -v sox >/dev/null && command -v oggenc >/dev/null && "
      "command -v oggdec >/dev/null");
}

std::vector<uint8_t> ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A sweep or tone per channel, so that every part of the file sounds different.
bool MakeOgg(const fs::path& path, int rate, int channels, const std::string& seconds,
             const std::string& encoderOptions) {
  const fs::path wav = fs::path(path).replace_extension(".wav");
  static const char* const kTones[] = {"sine 200-2000", "sine 300-3000", "sine 440",
                                       "sine 880",      "sine 1760",     "sine 3520"};
  std::string tones;
  for (int channel = 0; channel < channels; ++channel) {
    tones += std::string(" ") + kTones[channel];
  }
  return Run("sox -D -V1 -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
             " -b 16 " + Quoted(wav) + " synth " + seconds + tones + " gain -6") &&
         Run("oggenc -Q " + encoderOptions + " " + Quoted(wav) + " -o " + Quoted(path));
}

std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> samples;
  for (size_t i = 0; i + 1 < bytes.size(); i += kBytesPerSample) {
    samples.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
  }
  return samples;
}

struct Difference {
  int maxAbs = 0;
  double snrDb = 0;
};

Difference Compare(const std::vector<int16_t>& actual, const std::vector<int16_t>& reference) {
  Difference result;
  double signal = 0;
  double noise = 0;
  for (size_t i = 0; i < std::min(actual.size(), reference.size()); ++i) {
    const int diff = actual[i] - reference[i];
    result.maxAbs = std::max(result.maxAbs, std::abs(diff));
    signal += static_cast<double>(reference[i]) * reference[i];
    noise += static_cast<double>(diff) * diff;
  }
  result.snrDb = noise == 0 ? INFINITY : 10 * std::log10(signal / noise);
  return result;
}

int OpenDescriptorCount() {
  return static_cast<int>(
      std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// Files made once for the whole suite: sox sweeps encoded by oggenc.
class OggFiles {
 public:
  static OggFiles* Get() {
    static std::unique_ptr<OggFiles> files = Make();
    return files.get();
  }

 private:
  // Declared before the paths below, which are made inside it.
  TempFolder folder_;

 public:
  // Long enough for several audio pages, so a damaged or missing page sits between others.
  fs::path stereo = folder_.Path("stereo.ogg");      // 44100 Hz, 2 channels, 4 s, 128 kbit/s
  fs::path mono = folder_.Path("mono.ogg");          // 11025 Hz, 1 channel, 1 s, 32 kbit/s
  fs::path second = folder_.Path("second.ogg");      // 22050 Hz, 1 channel, 4 s
  fs::path chained = folder_.Path("chained.ogg");    // stereo, then second
  fs::path triple = folder_.Path("triple.ogg");      // 44100 Hz, 3 channels, 1 s
  fs::path surround = folder_.Path("surround.ogg");  // 44100 Hz, 6 channels, 1 s, 192 kbit/s
  // oggdec's decodes, its WAVE output's samples (the channels in WAVE order).
  std::vector<uint8_t> stereoReference;
  std::vector<uint8_t> secondReference;
  std::vector<uint8_t> tripleReference;
  // The 5.1 source as encoded: oggdec places 5.1 channels otherwise, so each channel is
  // checked against the tone it was made from.
  std::vector<uint8_t> surroundSource;

  fs::path Scratch(const std::string& name) const { return folder_.Path(name); }

 private:
  static std::unique_ptr<OggFiles> Make() {
    if (!HaveTools()) {
      return nullptr;
    }
    auto files = std::make_unique<OggFiles>();
    // Fixed serial numbers: left to oggenc they may come out equal for two files made in the
    // same second, and the two links of the chained file would then not chain.
    if (!MakeOgg(files->stereo, 44100, 2, "4", "-b 128 -s 1001") ||
        !MakeOgg(files->mono, 11025, 1, "1", "-b 32 -s 1002") ||
        !MakeOgg(files->second, 22050, 1, "4", "-q 3 -s 1003") ||
        !MakeOgg(files->triple, 44100, 3, "1", "-q 3 -s 1005") ||
        !MakeOgg(files->surround, 44100, 6, "1", "-b 192 -s 1004") ||
        !Run("cat " + Quoted(files->stereo) + " " + Quoted(files->second) + " > " +
             Quoted(files->chained)) ||
        !files->Reference(files->stereo, files->stereoReference) ||
        !files->Reference(files->second, files->secondReference) ||
        !files->Reference(files->triple, files->tripleReference) ||
        !Run("sox -V1 " + Quoted(fs::path(files->surround).replace_extension(".wav")) + " -t raw " +
             Quoted(files->Scratch("surround.source.raw")))) {
      return nullptr;
    }
    files->surroundSource = ReadFileBytes(files->Scratch("surround.source.raw"));
    return files;
  }

  bool Reference(const fs::path& ogg, std::vector<uint8_t>& samples) {
    const fs::path wav = Scratch(ogg.stem().string() + ".dec.wav");
    const fs::path raw = Scratch(ogg.stem().string() + ".raw");
    if (!Run("oggdec -Q -o " + Quoted(wav) + " " + Quoted(ogg)) ||
        !Run("sox -V1 " + Quoted(wav) + " -t raw " + Quoted(raw))) {
      return false;
    }
    samples = ReadFileBytes(raw);
    return !samples.empty();
  }
};

class OggDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files_ = OggFiles::Get();
    if (files_ == nullptr) {
      GTEST_SKIP() << "sox, oggenc and oggdec are needed to make the test files";
    }
  }

  bool Open(const fs::path& path) { return decoder_.Open(path.u16string(), info_, totalSamples_); }

  // Decodes from where the decoder stands to the end, in slots of capacity bytes.
  std::vector<uint8_t> DecodeAll(uint32_t capacity) {
    FakeDecodeHost host(capacity);
    EXPECT_EQ(decoder_.DecodeStep(host), DecodeResult::Ended);
    return host.Delivered();
  }

  OggFiles* files_ = nullptr;
  FileReader reader_;
  OggDecoder decoder_{reader_};
  StreamInfo info_;
  uint32_t totalSamples_ = 0;
};

struct FormatCase {
  const char* name;
  fs::path OggFiles::*file;
  int32_t channels;
  int32_t sampleRate;
  int32_t bitrateKbps;
  uint32_t totalSamples;
};

std::ostream& operator<<(std::ostream& out, const FormatCase& c) {
  return out << c.name;
}

class OggDecoderFormatTest : public OggDecoderTest,
                             public ::testing::WithParamInterface<FormatCase> {};

TEST_P(OggDecoderFormatTest, OpenReportsTheStreamFormat) {
  const FormatCase& c = GetParam();
  ASSERT_TRUE(Open(files_->*c.file));
  EXPECT_EQ(decoder_.Type(), DecoderType::OggVorbis);
  EXPECT_EQ(decoder_.OutputBitsPerSample(), 16);
  EXPECT_EQ(info_.channels, c.channels);
  EXPECT_EQ(info_.sampleRate, c.sampleRate);
  EXPECT_EQ(info_.bitrateKbps, c.bitrateKbps);
  EXPECT_EQ(totalSamples_, c.totalSamples);
  EXPECT_EQ(info_.layer, 0);
  EXPECT_EQ(info_.samplesPerFrame, 0);
}

// A chained file counts every link in its length but reports the first link's format.
INSTANTIATE_TEST_SUITE_P(
    Files, OggDecoderFormatTest,
    ::testing::Values(FormatCase{"stereo", &OggFiles::stereo, 2, 44100, 128, 4 * 44100},
                      FormatCase{"mono", &OggFiles::mono, 1, 11025, 32, 11025},
                      FormatCase{"surround", &OggFiles::surround, 6, 44100, 192, 44100},
                      // The second link's 4 s at 22050 Hz count as 4 s at
                      // the first link's rate.
                      FormatCase{"chained", &OggFiles::chained, 2, 44100, 128, 8 * 44100}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(OggDecoderTest, DecodesLikeTheReferenceDecoder) {
  ASSERT_TRUE(Open(files_->stereo));
  FakeDecodeHost host(kSlotBytes);
  host.checkLockAtPreamp = true;
  ASSERT_EQ(decoder_.DecodeStep(host), DecodeResult::Ended);
  const auto delivered = host.Delivered();

  ASSERT_EQ(delivered.size(), files_->stereoReference.size());
  ASSERT_EQ(delivered.size(), size_t{totalSamples_} * 2 * kBytesPerSample);
  const Difference diff = Compare(Samples(delivered), Samples(files_->stereoReference));
  RecordProperty("maxAbsDiff", diff.maxAbs);
  RecordProperty("snrDb", std::to_string(diff.snrDb));
  std::cout << "against oggdec: max abs diff " << diff.maxAbs << ", SNR " << diff.snrDb << " dB\n";
  EXPECT_LE(diff.maxAbs, kReferenceTolerance);

  // Each slot was queued only once less than 4096 bytes of it were free.
  ASSERT_FALSE(host.submitted.empty());
  for (const auto& slot : host.submitted) {
    EXPECT_GT(slot.size(), kSlotBytes - kOggMinReadBytes);
  }
  EXPECT_EQ(host.preampBytes, delivered.size());
  EXPECT_EQ(host.misplacedLockCalls, 0);
}

TEST_F(OggDecoderTest, SlotsSmallerThanTheReadMinimumStillPlay) {
  ASSERT_TRUE(Open(files_->mono));
  const auto expected = DecodeAll(kSlotBytes);
  ASSERT_TRUE(decoder_.Rewind());

  FakeDecodeHost host(kSmallSlotBytes);
  ASSERT_EQ(decoder_.DecodeStep(host), DecodeResult::Ended);
  // Every read went into an empty slot, which was queued right after it.
  for (const auto& slot : host.submitted) {
    EXPECT_GT(slot.size(), 0u);
    EXPECT_LE(slot.size(), kSmallSlotBytes);
  }
  EXPECT_GT(host.submitted.size(), size_t{totalSamples_} * kBytesPerSample / kSmallSlotBytes);
  EXPECT_EQ(host.Delivered(), expected);
  EXPECT_EQ(expected.size(), size_t{totalSamples_} * kBytesPerSample);
}

TEST_F(OggDecoderTest, ReadThresholdIsTheMinimumOrTheWholeSmallSlot) {
  EXPECT_EQ(OggDecoder::ReadThreshold(kSlotBytes), kOggMinReadBytes);
  EXPECT_EQ(OggDecoder::ReadThreshold(kOggMinReadBytes), kOggMinReadBytes);
  EXPECT_EQ(OggDecoder::ReadThreshold(kSmallSlotBytes), kSmallSlotBytes);
}

// Vorbis keeps centre between left and right; the output has it third, as oggdec writes it.
TEST_F(OggDecoderTest, ThreeChannelsPlayInWaveOrderAsOggdecWritesThem) {
  ASSERT_TRUE(Open(files_->triple));
  EXPECT_EQ(DecodeAll(kSlotBytes), files_->tripleReference);
}

// One channel of interleaved 16-bit samples.
std::vector<double> Channel(const std::vector<uint8_t>& bytes, int channels, int channel) {
  const auto samples = Samples(bytes);
  std::vector<double> one;
  for (size_t i = static_cast<size_t>(channel); i < samples.size();
       i += static_cast<size_t>(channels)) {
    one.push_back(samples[i]);
  }
  return one;
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  double ab = 0;
  double aa = 0;
  double bb = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    ab += a[i] * b[i];
    aa += a[i] * a[i];
    bb += b[i] * b[i];
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// Each of the six channels comes out where the source had it: it follows its own tone and
// none of the others (the LFE channel keeps only the lowest frequencies of its tone).
TEST_F(OggDecoderTest, SurroundChannelsPlayWhereTheSourceHadThem) {
  constexpr int kChannels = 6;
  constexpr int kLfe = 3;
  ASSERT_TRUE(Open(files_->surround));
  const auto delivered = DecodeAll(kSlotBytes);
  ASSERT_EQ(delivered.size(), files_->surroundSource.size());
  for (int played = 0; played < kChannels; ++played) {
    if (played == kLfe) {
      continue;
    }
    for (int source = 0; source < kChannels; ++source) {
      const double correlation = Correlation(Channel(delivered, kChannels, played),
                                             Channel(files_->surroundSource, kChannels, source));
      if (played == source) {
        EXPECT_GT(correlation, 0.9) << "channel " << played;
      } else {
        EXPECT_LT(std::abs(correlation), 0.2) << "channel " << played << " against " << source;
      }
    }
  }
}

TEST(VorbisChannelOrderTest, MovesEachChannelToItsWavePlace) {
  struct Case {
    int channels;
    std::vector<int16_t> vorbis;  // one sample frame, each sample naming its Vorbis channel
    std::vector<int16_t> wave;
  };
  for (const Case& c :
       {Case{1, {0}, {0}}, Case{2, {0, 1}, {0, 1}}, Case{3, {0, 1, 2}, {0, 2, 1}},
        Case{4, {0, 1, 2, 3}, {0, 1, 2, 3}}, Case{5, {0, 1, 2, 3, 4}, {0, 2, 1, 3, 4}},
        Case{6, {0, 1, 2, 3, 4, 5}, {0, 2, 1, 5, 3, 4}},
        Case{7, {0, 1, 2, 3, 4, 5, 6}, {0, 2, 1, 6, 5, 3, 4}},
        Case{8, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 2, 1, 7, 5, 6, 3, 4}}}) {
    SCOPED_TRACE(c.channels);
    // Two sample frames, to show that each is moved on its own.
    std::vector<uint8_t> bytes;
    for (int frame = 0; frame < 2; ++frame) {
      for (const int16_t sample : c.vorbis) {
        AppendLe16(bytes, static_cast<uint16_t>(sample + 10 * frame));
      }
    }
    VorbisToWaveOrder(bytes.data(), static_cast<uint32_t>(bytes.size()), c.channels);
    const auto samples = Samples(bytes);
    for (int frame = 0; frame < 2; ++frame) {
      for (size_t i = 0; i < c.wave.size(); ++i) {
        EXPECT_EQ(samples[static_cast<size_t>(frame) * c.wave.size() + i], c.wave[i] + 10 * frame);
      }
    }
  }
}

TEST_F(OggDecoderTest, SeekReturnsTheFrameLibvorbisfileReached) {
  FileReader probeReader;
  ASSERT_TRUE(probeReader.Open(files_->stereo.u16string()));
  auto probe = OggFile::Open(probeReader);
  ASSERT_NE(probe, nullptr);
  ASSERT_TRUE(probe->SeekMs(2500));
  const uint32_t libraryFrame = probe->TellFrames(44100);
  ASSERT_EQ(libraryFrame, 110250u);

  ASSERT_TRUE(Open(files_->stereo));
  const auto whole = DecodeAll(kSlotBytes);
  const auto reached = decoder_.Seek(2500);
  ASSERT_TRUE(reached.has_value());
  EXPECT_EQ(*reached, libraryFrame);

  // What follows is exactly the stream from that frame on.
  const auto offset = static_cast<std::ptrdiff_t>(size_t{*reached} * 2 * kBytesPerSample);
  EXPECT_EQ(DecodeAll(kSlotBytes), std::vector<uint8_t>(whole.begin() + offset, whole.end()));
}

TEST_F(OggDecoderTest, SeekBeyondTheEndIsRefused) {
  ASSERT_TRUE(Open(files_->stereo));
  EXPECT_FALSE(decoder_.Seek(5000).has_value());
  // Playback goes on from where it was.
  EXPECT_EQ(DecodeAll(kSlotBytes).size(), size_t{totalSamples_} * 2 * kBytesPerSample);
}

TEST_F(OggDecoderTest, PendingSeekRestartsFromTheReachedFrame) {
  ASSERT_TRUE(Open(files_->stereo));
  const auto whole = DecodeAll(kSlotBytes);
  ASSERT_TRUE(decoder_.Rewind());

  FakeDecodeHost host(kSlotBytes);
  host.checkLockAtPreamp = true;
  // Like the engine: taking the seek empties the output ring.
  host.onSeekTaken = [&host] { host.submitted.clear(); };
  std::optional<uint32_t> reached;
  // The engine repositions under the decoder lock, then announces the seek.
  host.onSubmit = [&] {
    if (!reached) {
      ScopedLock guard(host.DecoderLock());
      reached = decoder_.Seek(250);
      host.seekPending = true;
    }
  };
  ASSERT_EQ(decoder_.DecodeStep(host), DecodeResult::Ended);
  ASSERT_TRUE(reached.has_value());
  EXPECT_EQ(host.seeksTaken, 1);
  const auto offset = static_cast<std::ptrdiff_t>(size_t{*reached} * 2 * kBytesPerSample);
  EXPECT_EQ(host.Delivered(), std::vector<uint8_t>(whole.begin() + offset, whole.end()));
  EXPECT_EQ(host.misplacedLockCalls, 0);
}

TEST_F(OggDecoderTest, StopEndsTheStep) {
  ASSERT_TRUE(Open(files_->stereo));
  FakeDecodeHost idle(kSlotBytes);
  idle.stop = true;
  EXPECT_EQ(decoder_.DecodeStep(idle), DecodeResult::Stopped);
  EXPECT_EQ(idle.preampBytes, 0u);

  FakeDecodeHost host(kSlotBytes);
  host.onSubmit = [&host] { host.stop = true; };
  EXPECT_EQ(decoder_.DecodeStep(host), DecodeResult::Stopped);
  EXPECT_EQ(host.submitted.size(), 1u);
}

TEST_F(OggDecoderTest, RewindPlaysTheSameAgain) {
  ASSERT_TRUE(Open(files_->stereo));
  const auto first = DecodeAll(kSlotBytes);
  ASSERT_TRUE(decoder_.Rewind());
  EXPECT_EQ(DecodeAll(kSlotBytes), first);
  decoder_.Close();
  EXPECT_FALSE(decoder_.Rewind());
}

// Flips bytes in the middle of data, which breaks the checksum of the page there.
std::vector<uint8_t> Damaged(std::vector<uint8_t> bytes, size_t at) {
  constexpr size_t kDamagedBytes = 16;
  for (size_t i = at; i < at + kDamagedBytes && i < bytes.size(); ++i) {
    bytes[i] ^= 0x5A;
  }
  return bytes;
}

TEST_F(OggDecoderTest, DamagedPageFailsTheRun) {
  // libvorbisfile drops the page and reports the hole it leaves.
  const auto bytes = ReadFileBytes(files_->stereo);
  const fs::path damaged = files_->Scratch("damaged.ogg");
  WriteFileBytes(damaged, Damaged(bytes, bytes.size() / 2));
  ASSERT_TRUE(Open(damaged));
  FakeDecodeHost host(kSlotBytes);
  EXPECT_EQ(decoder_.DecodeStep(host), DecodeResult::Failed);
  EXPECT_LT(host.Delivered().size(), files_->stereoReference.size());
}

TEST_F(OggDecoderTest, TruncatedFilePlaysItsCompletePages) {
  auto bytes = ReadFileBytes(files_->stereo);
  bytes.resize(bytes.size() * 2 / 3);
  const fs::path truncated = files_->Scratch("truncated.ogg");
  WriteFileBytes(truncated, bytes);
  ASSERT_TRUE(Open(truncated));
  EXPECT_GT(totalSamples_, 0u);
  EXPECT_LT(totalSamples_, 4 * 44100u);
  EXPECT_EQ(DecodeAll(kSlotBytes).size(), size_t{totalSamples_} * 2 * kBytesPerSample);
}

TEST_F(OggDecoderTest, ChainedFileWithABrokenLinkHeaderIsRefused) {
  // The second link's identification header loses its "vorbis" signature.
  auto bytes = ReadFileBytes(files_->chained);
  const auto secondLink = static_cast<std::ptrdiff_t>(ReadFileBytes(files_->stereo).size());
  const std::string signature = "vorbis";
  const auto at =
      std::search(bytes.begin() + secondLink, bytes.end(), signature.begin(), signature.end());
  ASSERT_NE(at, bytes.end());
  std::fill_n(at, signature.size(), uint8_t{'x'});
  const fs::path broken = files_->Scratch("broken.ogg");
  WriteFileBytes(broken, bytes);
  const int descriptors = OpenDescriptorCount();
  EXPECT_FALSE(Open(broken));
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

// The second link is mono at 22050 Hz: the step stops after the first link, complete, and
// names the new format; once the output has taken it, the second link plays.
TEST_F(OggDecoderTest, ChainedFileReportsTheFormatChangeAndPlaysTheNextLink) {
  ASSERT_TRUE(Open(files_->chained));
  FakeDecodeHost host(kSlotBytes);
  ASSERT_EQ(decoder_.DecodeStep(host), DecodeResult::FormatChanged);
  EXPECT_EQ(host.Delivered(), files_->stereoReference);
  EXPECT_EQ(decoder_.NextFormat(), (PcmFormat{1, 22050, 16}));
  host.SubmitHeldBuffer();
  const size_t firstLinkSlots = host.submitted.size();
  decoder_.AcceptFormat();
  ASSERT_EQ(decoder_.DecodeStep(host), DecodeResult::Ended);
  EXPECT_EQ(host.Delivered(firstLinkSlots), files_->secondReference);
  // A rewind goes back to the first link in its own format.
  ASSERT_TRUE(decoder_.Rewind());
  FakeDecodeHost again(kSlotBytes);
  ASSERT_EQ(decoder_.DecodeStep(again), DecodeResult::FormatChanged);
  EXPECT_EQ(again.Delivered(), files_->stereoReference);
}

// The first link plays whole; the damage in the second ends the run with a failure.
TEST_F(OggDecoderTest, ChainedFileWithADamagedLinkFailsAfterTheFirstLink) {
  const size_t firstLink = ReadFileBytes(files_->stereo).size();
  const auto bytes = ReadFileBytes(files_->chained);
  const fs::path broken = files_->Scratch("damaged-link.ogg");
  WriteFileBytes(broken, Damaged(bytes, firstLink + (bytes.size() - firstLink) / 2));
  ASSERT_TRUE(Open(broken));
  EXPECT_EQ(info_.channels, 2);
  FakeDecodeHost host(kSlotBytes);
  DecodeResult result = decoder_.DecodeStep(host);
  const auto firstPart = host.Delivered();
  if (result == DecodeResult::FormatChanged) {
    host.SubmitHeldBuffer();
    decoder_.AcceptFormat();
    result = decoder_.DecodeStep(host);
  }
  EXPECT_EQ(result, DecodeResult::Failed);
  EXPECT_EQ(firstPart, files_->stereoReference);
}

struct RefusedCase {
  const char* name;
  std::vector<uint8_t> bytes;
};

std::ostream& operator<<(std::ostream& out, const RefusedCase& c) {
  return out << c.name;
}

class OggRefusalTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(OggRefusalTest, IsNotAcceptedAndNothingStaysOpen) {
  TempFolder folder;
  const fs::path path = folder.Path("file.ogg");
  WriteFileBytes(path, GetParam().bytes);
  const int descriptors = OpenDescriptorCount();
  FileReader reader;
  OggDecoder decoder(reader);
  StreamInfo info;
  uint32_t total = 0;
  EXPECT_FALSE(decoder.Open(path.u16string(), info, total));
  EXPECT_FALSE(reader.IsOpen());
  ASSERT_TRUE(reader.Open(path.u16string()));
  EXPECT_EQ(OggFile::Open(reader), nullptr);
  reader.Close();
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

// A RIFF WAVE file: mono 16-bit PCM at 8000 Hz, 400 bytes of silence.
std::vector<uint8_t> SilentWav() {
  std::vector<uint8_t> bytes = {'R', 'I', 'F',  'F',  0xC4, 0x01, 0,    0,    'W',  'A', 'V',
                                'E', 'f', 'm',  't',  ' ',  16,   0,    0,    0,    1,   0,
                                1,   0,   0x40, 0x1F, 0,    0,    0x80, 0x3E, 0,    0,   2,
                                0,   16,  0,    'd',  'a',  't',  'a',  0x90, 0x01, 0,   0};
  bytes.resize(bytes.size() + 400, 0);
  return bytes;
}

std::vector<uint8_t> OggSThenJunk() {
  std::vector<uint8_t> bytes = {'O', 'g', 'g', 'S', 0};
  bytes.resize(300, 0x41);
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(Files, OggRefusalTest,
                         ::testing::Values(RefusedCase{"empty", {}},
                                           RefusedCase{"text", {'h', 'e', 'l', 'l', 'o', '\n'}},
                                           RefusedCase{"wav", SilentWav()},
                                           RefusedCase{"oggsThenJunk", OggSThenJunk()}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(OggFileTest, MissingPathsAndClosedReadersAreRefused) {
  FileReader reader;
  OggDecoder decoder(reader);
  StreamInfo info;
  uint32_t total = 0;
  EXPECT_FALSE(decoder.Open(u"", info, total));
  EXPECT_FALSE(decoder.Open(u"/nonexistent/song.ogg", info, total));
  EXPECT_EQ(OggFile::Open(reader), nullptr);
  EXPECT_FALSE(decoder.Seek(0).has_value());
  EXPECT_FALSE(decoder.Rewind());
}

TEST_F(OggDecoderTest, ReadRefusesSmallRoomAndReportsTheEnd) {
  FileReader reader;
  ASSERT_TRUE(reader.Open(files_->stereo.u16string()));
  auto file = OggFile::Open(reader);
  ASSERT_NE(file, nullptr);
  std::vector<uint8_t> buffer(kOggMinReadBytes, kUnwritten);
  uint32_t got = 0;
  int link = -1;
  EXPECT_EQ(file->Read(buffer.data(), kOggMinReadBytes - 1, got, link), kOggReadTooSmall);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(file->TellFrames(44100), 0u);

  uint64_t total = 0;
  int result = kOggReadOk;
  while ((result = file->Read(buffer.data(), kOggMinReadBytes, got, link)) == kOggReadOk) {
    ASSERT_GT(got, 0u);
    ASSERT_LE(got, kOggMinReadBytes);
    EXPECT_EQ(link, 0);
    total += got;
  }
  EXPECT_EQ(result, kOggReadEnd);
  EXPECT_EQ(total, files_->stereoReference.size());
  EXPECT_EQ(file->TellFrames(44100), file->TotalFrames(44100));
  // Releasing the decoder state leaves the reader to its owner.
  file.reset();
  EXPECT_TRUE(reader.IsOpen());
}

}  // namespace
}  // namespace qv
