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
// Tremor decodes in fixed point, oggdec in floating point; they agree to a few steps.
constexpr int kReferenceTolerance = 4;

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

// A sweep per channel, so that every part of the file sounds different.
bool MakeOgg(const fs::path& path, int rate, int channels, const std::string& seconds,
             const std::string& encoderOptions) {
  const fs::path wav = fs::path(path).replace_extension(".wav");
  std::string tones = "sine 200-2000";
  if (channels == 2) {
    tones += " sine 300-3000";
  }
  return Run("sox -D -V1 -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
             " -b 16 " + Quoted(wav) + " synth " + seconds + " " + tones + " gain -6") &&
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
  fs::path stereo = folder_.Path("stereo.ogg");    // 44100 Hz, 2 channels, 4 s, 128 kbit/s
  fs::path mono = folder_.Path("mono.ogg");        // 11025 Hz, 1 channel, 1 s, 32 kbit/s
  fs::path second = folder_.Path("second.ogg");    // 22050 Hz, 1 channel, 4 s
  fs::path chained = folder_.Path("chained.ogg");  // stereo, then second
  std::vector<uint8_t> stereoReference;            // oggdec's decode of stereo

  fs::path Scratch(const std::string& name) const { return folder_.Path(name); }

 private:
  static std::unique_ptr<OggFiles> Make() {
    if (!HaveTools()) {
      return nullptr;
    }
    auto files = std::make_unique<OggFiles>();
    const fs::path reference = files->Scratch("stereo.raw");
    // Fixed serial numbers: left to oggenc they may come out equal for two files made in the
    // same second, and the two links of the chained file would then not chain.
    if (!MakeOgg(files->stereo, 44100, 2, "4", "-b 128 -s 1001") ||
        !MakeOgg(files->mono, 11025, 1, "1", "-b 32 -s 1002") ||
        !MakeOgg(files->second, 22050, 1, "4", "-q 3 -s 1003") ||
        !Run("cat " + Quoted(files->stereo) + " " + Quoted(files->second) + " > " +
             Quoted(files->chained)) ||
        !Run("oggdec -Q -R -o " + Quoted(reference) + " " + Quoted(files->stereo))) {
      return nullptr;
    }
    files->stereoReference = ReadFileBytes(reference);
    return files;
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
  OggDecoder decoder_;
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
INSTANTIATE_TEST_SUITE_P(Files, OggDecoderFormatTest,
                         ::testing::Values(FormatCase{"stereo", &OggFiles::stereo, 2, 44100, 128,
                                                      4 * 44100},
                                           FormatCase{"mono", &OggFiles::mono, 1, 11025, 32, 11025},
                                           FormatCase{"chained", &OggFiles::chained, 2, 44100, 128,
                                                      4 * 44100 + 4 * 22050}),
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

TEST_F(OggDecoderTest, SeekReturnsTheFrameTremorReached) {
  auto probe = OggOpen(files_->stereo.u16string());
  ASSERT_NE(probe, nullptr);
  ASSERT_TRUE(OggSeek(probe.get(), 110250));
  const int64_t tremorFrame = OggTell(probe.get());

  ASSERT_TRUE(Open(files_->stereo));
  const auto whole = DecodeAll(kSlotBytes);
  const auto reached = decoder_.Seek(2500);
  ASSERT_TRUE(reached.has_value());
  EXPECT_EQ(*reached, tremorFrame);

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
  // Tremor drops the page and reports the hole it leaves.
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

TEST_F(OggDecoderTest, ChainedFileEndsWhereTheNextLinkChangesTheFormat) {
  // The second link is mono at 22050 Hz: played on the stereo 44100 Hz output it would be
  // garbled, so the song ends with the first link, complete.
  ASSERT_TRUE(Open(files_->chained));
  FakeDecodeHost host(kSlotBytes);
  EXPECT_EQ(decoder_.DecodeStep(host), DecodeResult::Ended);
  EXPECT_EQ(host.Delivered().size(), files_->stereoReference.size());
  EXPECT_LE(Compare(Samples(host.Delivered()), Samples(files_->stereoReference)).maxAbs,
            kReferenceTolerance);
}

TEST_F(OggDecoderTest, ChainedFileWithADamagedLinkFailsAfterTheFirstLink) {
  const size_t firstLink = ReadFileBytes(files_->stereo).size();
  const auto bytes = ReadFileBytes(files_->chained);
  const fs::path broken = files_->Scratch("damaged-link.ogg");
  WriteFileBytes(broken, Damaged(bytes, firstLink + (bytes.size() - firstLink) / 2));
  ASSERT_TRUE(Open(broken));
  EXPECT_EQ(info_.channels, 2);
  FakeDecodeHost host(kSlotBytes);
  EXPECT_EQ(decoder_.DecodeStep(host), DecodeResult::Failed);
  const auto delivered = host.Delivered();
  ASSERT_GE(delivered.size(), files_->stereoReference.size());
  const std::vector<uint8_t> firstPart(
      delivered.begin(),
      delivered.begin() + static_cast<std::ptrdiff_t>(files_->stereoReference.size()));
  EXPECT_LE(Compare(Samples(firstPart), Samples(files_->stereoReference)).maxAbs,
            kReferenceTolerance);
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
  OggDecoder decoder;
  StreamInfo info;
  uint32_t total = 0;
  EXPECT_FALSE(decoder.Open(path.u16string(), info, total));
  EXPECT_FALSE(OggTest(path.u16string()));
  EXPECT_EQ(OggOpen(path.u16string()), nullptr);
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

TEST(OggFileTest, MissingPathsAreRefused) {
  OggDecoder decoder;
  StreamInfo info;
  uint32_t total = 0;
  EXPECT_FALSE(decoder.Open(u"", info, total));
  EXPECT_FALSE(decoder.Open(u"/nonexistent/song.ogg", info, total));
  EXPECT_FALSE(OggTest(u""));
  EXPECT_EQ(OggOpen(u"/nonexistent/song.ogg"), nullptr);
}

TEST(OggFileTest, NullFileGivesErrorAndZeros) {
  uint8_t buffer[kOggMinReadBytes];
  uint32_t got = 1;
  EXPECT_EQ(OggRead(nullptr, buffer, sizeof buffer, got), kOggReadError);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(OggTell(nullptr), 0);
  EXPECT_EQ(OggTotal(nullptr), 0);
  EXPECT_FALSE(OggSeek(nullptr, 0));
  OggStreamInfo info;
  EXPECT_FALSE(OggInfo(nullptr, info));
}

TEST_F(OggDecoderTest, ReadRefusesSmallRoomAndReportsTheEnd) {
  const int descriptors = OpenDescriptorCount();
  EXPECT_TRUE(OggTest(files_->stereo.u16string()));
  EXPECT_EQ(OpenDescriptorCount(), descriptors);

  auto file = OggOpen(files_->stereo.u16string());
  ASSERT_NE(file, nullptr);
  std::vector<uint8_t> buffer(kOggMinReadBytes, kUnwritten);
  uint32_t got = 0;
  EXPECT_EQ(OggRead(file.get(), buffer.data(), kOggMinReadBytes - 1, got), kOggReadTooSmall);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(OggTell(file.get()), 0);

  uint64_t total = 0;
  int result = kOggReadOk;
  while ((result = OggRead(file.get(), buffer.data(), kOggMinReadBytes, got)) == kOggReadOk) {
    ASSERT_GT(got, 0u);
    ASSERT_LE(got, kOggMinReadBytes);
    total += got;
  }
  EXPECT_EQ(result, kOggReadEnd);
  EXPECT_EQ(total, files_->stereoReference.size());
  EXPECT_EQ(OggTell(file.get()), OggTotal(file.get()));
  file.reset();
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

}  // namespace
}  // namespace qv
