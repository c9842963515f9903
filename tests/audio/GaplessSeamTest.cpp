#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "audio/ByteOrder.h"
#include "audio/FileSinkDevice.h"
#include "audio/PlayerEngine.h"
#include "audio/RiffBuilder.h"
#include "platform/Notifier.h"
#include "platform/Text.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr int kChannels = 2;
constexpr uint32_t kGuardMs = 30000;  // only against hangs, never a measurement
// Four times real time: the 7.5 s sine plays in about two seconds, and a song is still
// decoding well after the one before it is heard, so the test has time to queue the third.
constexpr double kSinkSpeed = 4.0;
// Where the songs are cut, in frames (what the fixture script cuts).
constexpr size_t kSeams[] = {110000, 211234};
// Around a seam: the frames compared on either side.
constexpr size_t kSeamWindowFrames = 2048;
// The lossy formats' own error on this sine stays near 1.5 %; one frame lost or added at a
// seam puts the rest of the window out of phase, near 6 %.
constexpr double kLossyLimit = 0.03;

std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(ReadLe16(&bytes[i * 2]));
  }
  return samples;
}

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The samples of the WAV file's data chunk.
std::vector<int16_t> WavSamples(const fs::path& path) {
  const std::vector<uint8_t> file = ReadFile(path);
  size_t at = 12;  // after "RIFF", its size and "WAVE"
  while (at + 8 <= file.size()) {
    const uint32_t size = ReadLe32(&file[at + 4]);
    if (std::string(reinterpret_cast<const char*>(&file[at]), 4) == "data") {
      const size_t end = std::min(file.size(), at + 8 + size);
      return Samples(std::vector<uint8_t>(file.begin() + static_cast<long>(at) + 8,
                                          file.begin() + static_cast<long>(end)));
    }
    at += 8 + size + (size & 1);
  }
  ADD_FAILURE() << "no data chunk in " << path;
  return {};
}

// The error's RMS against the reference's RMS over frames [first, last).
double RelativeError(const std::vector<int16_t>& heard, const std::vector<int16_t>& reference,
                     size_t first, size_t last) {
  double error = 0;
  double signal = 0;
  for (size_t i = first * kChannels; i < last * kChannels; ++i) {
    const double difference = static_cast<double>(heard[i]) - reference[i];
    error += difference * difference;
    signal += static_cast<double>(reference[i]) * reference[i];
  }
  return std::sqrt(error / signal);
}

struct SeamCase {
  const char* extension;
  bool exact;  // lossless: the heard samples are the sine's, bit for bit
};

class GaplessSeamTest : public testing::TestWithParam<SeamCase> {
 protected:
  std::u16string Song(int part) const {
    return FromUtf8((fs::path(QV_SEAM_FIXTURE_DIR) /
                     ("seam" + std::to_string(part) + "." + GetParam().extension))
                        .string());
  }

  // Plays the three songs back to back, each queued once the one before is heard, and
  // returns the samples the WAV sink wrote; counts the songs that followed without a gap.
  std::vector<int16_t> PlayThreeSongs(int& followed) {
    const fs::path plugins = folder_.Path("plugins");
    fs::create_directories(plugins);
    fs::copy_file(QV_FLAC_PLUGIN_PATH, plugins / "flac.so");
    const fs::path wav = folder_.Path("heard.wav");
    {
      QueueNotifier notifier;
      PlayerEngine engine(std::make_unique<FileSinkDevice>(wav.string(), kSinkSpeed),
                          FromUtf8(plugins.string() + "/"));
      engine.SetNotifyWindow(&notifier);
      EXPECT_TRUE(engine.Open(Song(1)));
      engine.SetNextSong(Song(2));
      EXPECT_TRUE(engine.Play());
      followed = 0;
      bool ended = false;
      for (PostedMessage posted; !ended && notifier.Take(posted, kGuardMs);) {
        if (posted.message == WM_PLAYER_NEXT && ++followed == 1) {
          engine.SetNextSong(Song(3));
        }
        EXPECT_FALSE(posted.message == WM_PLAYER_STATE && posted.lParam != 0) << "a failed run";
        ended = posted.message == WM_PLAYER_END;
      }
      EXPECT_TRUE(ended) << "the last song did not end";
    }  // the engine closes the sink, which completes the file
    return WavSamples(wav);
  }

  TempFolder folder_;
};

// A sine cut into three songs plays through the engine as the uncut sine: every sample is
// there, none is added (encoder delay and padding are left out), nothing steps at the seams.
TEST_P(GaplessSeamTest, ThreeSongsCutFromOneSinePlayAsTheSine) {
  const std::vector<int16_t> reference =
      Samples(ReadFile(fs::path(QV_SEAM_FIXTURE_DIR) / "seam.raw"));
  ASSERT_FALSE(reference.empty());
  int followed = 0;
  const std::vector<int16_t> heard = PlayThreeSongs(followed);
  EXPECT_EQ(followed, 2);
  ASSERT_EQ(heard.size(), reference.size()) << "frames heard against the sine's frames";
  if (GetParam().exact) {
    EXPECT_EQ(heard, reference);
    return;
  }
  const size_t frames = reference.size() / kChannels;
  EXPECT_LT(RelativeError(heard, reference, 0, frames), kLossyLimit);
  for (const size_t seam : kSeams) {
    SCOPED_TRACE("seam at frame " + std::to_string(seam));
    EXPECT_LT(RelativeError(heard, reference, seam - kSeamWindowFrames, seam + kSeamWindowFrames),
              kLossyLimit);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, GaplessSeamTest,
                         testing::Values(SeamCase{"mp3", false}, SeamCase{"ogg", false},
                                         SeamCase{"flac", true}),
                         [](const auto& info) { return std::string(info.param.extension); });

}  // namespace
}  // namespace qv
