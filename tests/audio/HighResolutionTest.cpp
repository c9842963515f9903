// A 24-bit song through the whole engine: at 32 bits into an output that plays them, dithered
// to 16 bits for one that takes no more.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/ByteOrder.h"
#include "audio/FakeAudioDevice.h"
#include "audio/FileSinkDevice.h"
#include "audio/PlayerEngine.h"
#include "audio/RiffBuilder.h"
#include "audio/ShellTools.h"
#include "platform/Notifier.h"
#include "platform/Text.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kGuardMs = 30000;  // only against hangs, never a measurement
constexpr size_t kWavHeaderBytes = 44;
constexpr double kStep16 = 256.0;  // one 16-bit step in 24-bit units

// Signed little-endian 24-bit samples.
std::vector<int32_t> Samples24(const std::vector<uint8_t>& bytes) {
  std::vector<int32_t> samples(bytes.size() / 3);
  for (size_t i = 0; i < samples.size(); ++i) {
    const uint32_t value = bytes[3 * i] | (bytes[3 * i + 1] << 8) | (bytes[3 * i + 2] << 16);
    samples[i] = static_cast<int32_t>(value << 8) >> 8;
  }
  return samples;
}

class HighResolutionTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"sox", "flac"}) {
      if (!HasTool(tool)) {
        GTEST_SKIP() << tool << " makes the test song";
      }
    }
    fs::create_directories(folder_.Path("plugins"));
    fs::copy_file(QV_FLAC_PLUGIN_PATH, folder_.Path("plugins") / "flac.so");
    // A quiet 24-bit sweep with noise, where cutting to 16 bits would show: most of its
    // samples lie between two 16-bit steps.
    const fs::path wav = folder_.Path("source.wav");
    const fs::path raw = folder_.Path("source.raw");
    ASSERT_TRUE(RunShell("sox -R -q -n -r 48000 -c 2 -b 24 -e signed-integer " + Quoted(wav) +
                         " synth 0.5 sine 100-3000 sine 200-5000 synth pinknoise mix gain -50"
                         " && flac -s -f " +
                         Quoted(wav) + " -o " + Quoted(song_) +
                         " && flac -d -s -f --force-raw-format --endian=little --sign=signed -o " +
                         Quoted(raw) + " " + Quoted(song_)));
    source_ = Samples24(ReadFileBytes(raw));
    ASSERT_FALSE(source_.empty());
  }

  // Plays the song to its end on device; atEnd looks at the device before the engine goes.
  void Play(std::unique_ptr<AudioDevice> device, const std::function<void()>& atEnd = {}) {
    QueueNotifier notifier;
    PlayerEngine engine(std::move(device), FromUtf8(folder_.Path("plugins").string() + "/"));
    engine.SetNotifyWindow(&notifier);
    ASSERT_TRUE(engine.Open(FromUtf8(song_.string())));
    ASSERT_TRUE(engine.Play());
    bool ended = false;
    for (PostedMessage posted; !ended && notifier.Take(posted, kGuardMs);) {
      EXPECT_FALSE(posted.message == WM_PLAYER_STATE && posted.lParam != 0) << "a failed run";
      ended = posted.message == WM_PLAYER_END;
    }
    EXPECT_TRUE(ended) << "the song did not end";
    if (atEnd) {
      atEnd();
    }
  }

  TempFolder folder_;
  fs::path song_ = folder_.Path("song.flac");
  std::vector<int32_t> source_;
};

TEST_F(HighResolutionTest, TwentyFourBitSongPlaysAtThirtyTwoBitsIntoTheWavSink) {
  const fs::path out = folder_.Path("heard.wav");
  Play(std::make_unique<FileSinkDevice>(out.string(), 0));

  const std::vector<uint8_t> file = ReadFileBytes(out);
  ASSERT_GE(file.size(), kWavHeaderBytes);
  EXPECT_EQ(ReadLe16(&file[34]), 32);  // bits per sample
  EXPECT_EQ(ReadLe16(&file[32]), 8);   // block align: two channels of four bytes
  ASSERT_EQ(file.size() - kWavHeaderBytes, source_.size() * 4);
  for (size_t i = 0; i < source_.size(); ++i) {
    ASSERT_EQ(static_cast<int32_t>(ReadLe32(&file[kWavHeaderBytes + 4 * i])), source_[i] * 256)
        << "sample " << i;
  }
}

// The device takes 16 bits at most: the engine's 32-bit stream reaches it dithered, every
// sample within one step of the nearest 16-bit value and on average the exact value, where
// rounding alone would give the same error every time a value comes back.
TEST_F(HighResolutionTest, SixteenBitDeviceGetsTheSongDitheredNotCut) {
  auto device = std::make_unique<test::FakeAudioDevice>();
  device->widestBits = 16;
  test::FakeAudioDevice* fake = device.get();
  std::vector<uint8_t> played;
  uint16_t bits = 0;
  Play(std::move(device), [&] {
    const auto seen = fake->Observe();
    played = seen.played;
    bits = seen.format.bitsPerSample;
  });
  EXPECT_EQ(bits, 16);
  ASSERT_EQ(played.size(), source_.size() * 2);
  double errorSum = 0;
  size_t differentFromRounding = 0;
  for (size_t i = 0; i < source_.size(); ++i) {
    const double exact = source_[i] / kStep16;
    const auto heard = static_cast<int16_t>(ReadLe16(&played[2 * i]));
    ASSERT_LE(std::abs(heard - std::round(exact)), 1.0) << "sample " << i;
    errorSum += heard - exact;
    differentFromRounding += heard != std::round(exact) ? 1 : 0;
  }
  EXPECT_NEAR(errorSum / static_cast<double>(source_.size()), 0.0, 0.02);
  // TPDF dither moves about a quarter of the samples off the nearest step.
  EXPECT_GT(differentFromRounding, source_.size() / 10);
}

}  // namespace
}  // namespace qv
