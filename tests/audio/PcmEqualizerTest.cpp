#include "audio/PcmEqualizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "audio/ByteOrder.h"
#include "audio/Equalizer.h"
#include "audio/FakeAudioDevice.h"
#include "audio/PlayerEngine.h"
#include "audio/RiffBuilder.h"
#include "audio/ShellTools.h"
#include "platform/Notifier.h"
#include "platform/Text.h"

namespace qv {
namespace {

using test::FakeAudioDevice;
namespace fs = std::filesystem;

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kFrameBytes = 4;
constexpr int kToneFrames = kRate / 4;
// Tones at -26 dBFS leave room for the largest boost, +18 dB, without clipping.
constexpr double kToneAmplitude = 1600.0;
constexpr double kAllowedDifferenceDb = 1.5;
constexpr uint32_t kGuardMs = 20000;  // only against hangs, never a measurement

// A stepped sweep: a quarter of a second of a sine at every band's centre, in both channels.
std::vector<uint8_t> SteppedSweep() {
  const auto centres = PcmEqualizer::BandCentres(kRate);
  std::vector<uint8_t> bytes(centres.size() * kToneFrames * kFrameBytes);
  size_t at = 0;
  for (const double hz : centres) {
    for (int i = 0; i < kToneFrames; ++i) {
      const double value = kToneAmplitude * std::sin(2.0 * std::numbers::pi * hz * i / kRate);
      const auto sample = static_cast<uint16_t>(static_cast<int16_t>(std::lround(value)));
      WriteLe16(&bytes[at], sample);
      WriteLe16(&bytes[at + 2], sample);
      at += kFrameBytes;
    }
  }
  return bytes;
}

// The level in dB of every tone of the sweep in played (left channel, the middle 40% of each
// tone, away from the steps and from an encoder's delay).
std::vector<double> ToneLevels(const std::vector<uint8_t>& played) {
  std::vector<double> levels;
  for (int band = 0; band < PcmEqualizer::kBandCount; ++band) {
    const size_t first = static_cast<size_t>(band) * kToneFrames + kToneFrames * 3 / 10;
    const size_t count = kToneFrames * 4 / 10;
    double sum = 0.0;
    for (size_t frame = first; frame < first + count && (frame + 1) * kFrameBytes <= played.size();
         ++frame) {
      const double sample = static_cast<int16_t>(ReadLe16(&played[frame * kFrameBytes]));
      sum += sample * sample;
    }
    levels.push_back(10.0 * std::log10(sum / count + 1e-9));
  }
  return levels;
}

EqualizerSettings Preset(int32_t preamp, std::array<int32_t, PcmEqualizer::kBandCount> bands) {
  EqualizerSettings settings{};
  settings[kEqualizerEnabledIndex] = 1;
  settings[kEqualizerPreampIndex] = preamp;
  for (int band = 0; band < PcmEqualizer::kBandCount; ++band) {
    settings[kEqualizerFirstBandIndex + band] = bands[band];
  }
  return settings;
}

struct Curve {
  const char* name;
  EqualizerSettings settings;
};

const Curve kCurves[] = {
    {"one_band_up", Preset(31, {31, 31, 31, 31, 0, 31, 31, 31, 31, 31})},
    {"one_band_down", Preset(31, {31, 31, 31, 31, 31, 31, 31, 63, 31, 31})},
    {"alternating", Preset(31, {12, 50, 12, 50, 12, 50, 12, 50, 12, 50})},
    {"smile", Preset(31, {5, 15, 25, 31, 40, 40, 31, 25, 15, 5})},
    {"bass", Preset(31, {0, 10, 20, 31, 31, 31, 31, 31, 31, 31})},
    {"cut_with_preamp", Preset(10, {50, 45, 40, 35, 31, 31, 35, 40, 45, 50})},
};

// 32-bit samples (sources wider than 16 bits) are shaped as 16-bit ones are, at their own full
// scale: each curve gives the 16-bit result to within its rounding; neutral settings leave
// them untouched.
TEST(PcmEqualizerTest, ShapesThirtyTwoBitSamplesAsSixteenBitOnes) {
  const std::vector<uint8_t> sweep16 = SteppedSweep();
  std::vector<uint8_t> sweep32(sweep16.size() * 2);
  for (size_t i = 0; i < sweep16.size() / 2; ++i) {
    WriteLe32(&sweep32[4 * i], static_cast<uint32_t>(
                                   int32_t{static_cast<int16_t>(ReadLe16(&sweep16[2 * i]))} << 16));
  }
  for (const Curve& curve : kCurves) {
    SCOPED_TRACE(curve.name);
    PcmEqualizer narrow;
    PcmEqualizer wide;
    narrow.Configure(curve.settings, kRate, kChannels);
    wide.Configure(curve.settings, kRate, kChannels);
    std::vector<uint8_t> out16 = sweep16;
    std::vector<uint8_t> out32 = sweep32;
    narrow.Process(out16.data(), static_cast<uint32_t>(out16.size()), 16);
    wide.Process(out32.data(), static_cast<uint32_t>(out32.size()), 32);
    ASSERT_NE(out16, sweep16);
    for (size_t i = 0; i < out16.size() / 2; ++i) {
      const double sample16 = static_cast<int16_t>(ReadLe16(&out16[2 * i]));
      const double sample32 = static_cast<int32_t>(ReadLe32(&out32[4 * i])) / 65536.0;
      ASSERT_NEAR(sample32, sample16, 0.5 + 1e-4) << "sample " << i;
    }
  }
  PcmEqualizer neutral;
  neutral.Configure(Preset(31, {31, 31, 31, 31, 31, 31, 31, 31, 31, 31}), kRate, kChannels);
  std::vector<uint8_t> untouched = sweep32;
  neutral.Process(untouched.data(), static_cast<uint32_t>(untouched.size()), 32);
  EXPECT_EQ(untouched, sweep32);
}

class PcmEqualizerEngineTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!HasTool("lame") || !HasTool("oggenc") || !HasTool("flac")) {
      GTEST_SKIP() << "lame, oggenc and flac make the test files";
    }
    fs::create_directory(folder_.Path("plugins"));
    fs::copy_file(QV_FLAC_PLUGIN_PATH, folder_.Path("plugins") / "flac.so");
    const fs::path wav = folder_.Path("sweep.wav");
    RiffBuilder().FmtPcm(kChannels, kRate, 16).Data(sweep_).WriteTo(wav.string());
    files_["wav"] = wav;
    files_["mp3"] = folder_.Path("sweep.mp3");
    files_["ogg"] = folder_.Path("sweep.ogg");
    files_["flac"] = folder_.Path("sweep.flac");
    ASSERT_TRUE(RunShell("lame --quiet --noreplaygain -b 320 " + Quoted(wav) + " " +
                         Quoted(files_["mp3"])));
    ASSERT_TRUE(RunShell("oggenc -Q -q 8 -o " + Quoted(files_["ogg"]) + " " + Quoted(wav)));
    ASSERT_TRUE(RunShell("flac -s -f -o " + Quoted(files_["flac"]) + " " + Quoted(wav)));
  }

  // What the engine plays of the file with these settings.
  std::vector<uint8_t> Play(const fs::path& file, const EqualizerSettings& settings) {
    auto device = std::make_unique<FakeAudioDevice>(FakeAudioDevice::Mode::Automatic);
    FakeAudioDevice* fake = device.get();
    QueueNotifier notifier;
    PlayerEngine engine(std::move(device), FromUtf8(folder_.Path("plugins").string() + "/"));
    engine.SetNotifyWindow(&notifier);
    engine.SetEqualizer(settings);
    EXPECT_TRUE(engine.Open(FromUtf8(file.string())));
    EXPECT_TRUE(engine.Play());
    for (PostedMessage posted; notifier.Take(posted, kGuardMs);) {
      if (posted.message == WM_PLAYER_END) {
        return fake->Observe().played;
      }
    }
    ADD_FAILURE() << "the song did not end";
    return {};
  }

  // The gain in dB at every band centre: the sweep played with settings against the sweep
  // played with the equalizer enabled and neutral.
  std::vector<double> Response(const std::string& format, const EqualizerSettings& settings) {
    const auto flat =
        ToneLevels(Play(files_[format], Preset(31, {31, 31, 31, 31, 31, 31, 31, 31, 31, 31})));
    const auto shaped = ToneLevels(Play(files_[format], settings));
    std::vector<double> gains;
    for (size_t band = 0; band < flat.size(); ++band) {
      gains.push_back(shaped[band] - flat[band]);
    }
    return gains;
  }

  TempFolder folder_;
  std::vector<uint8_t> sweep_ = SteppedSweep();
  std::map<std::string, fs::path> files_;
};

TEST_F(PcmEqualizerEngineTest, NeutralSettingsLeaveEveryFormatUntouched) {
  const EqualizerSettings neutral = Preset(31, {31, 31, 31, 31, 31, 31, 31, 31, 31, 31});
  EXPECT_EQ(Play(files_["wav"], neutral), sweep_);
  for (const char* format : {"ogg", "flac"}) {
    EqualizerSettings off = neutral;
    off[kEqualizerEnabledIndex] = 0;
    EXPECT_EQ(Play(files_[format], neutral), Play(files_[format], off)) << format;
  }
}

class PcmEqualizerCurveTest : public PcmEqualizerEngineTest,
                              public testing::WithParamInterface<std::string> {};

// Every curve shapes the format as it shapes MP3 (subband gains), measured at the band
// centres through the engine; the differences are printed for the record.
TEST_P(PcmEqualizerCurveTest, MatchesTheMp3PathAtTheBandCentres) {
  const std::string format = GetParam();
  for (const Curve& curve : kCurves) {
    SCOPED_TRACE(curve.name);
    const auto mp3 = Response("mp3", curve.settings);
    const auto pcm = Response(format, curve.settings);
    std::cout << format << " " << std::setw(16) << curve.name << " difference (dB):";
    for (int band = 0; band < PcmEqualizer::kBandCount; ++band) {
      const double expected =
          std::min(LevelToDecibels(curve.settings[kEqualizerFirstBandIndex + band]) +
                       LevelToDecibels(curve.settings[kEqualizerPreampIndex]),
                   18.0);
      // The MP3 path itself does what its levels say; the other follows it.
      EXPECT_NEAR(mp3[band], expected, kAllowedDifferenceDb) << "band " << band;
      EXPECT_NEAR(pcm[band], mp3[band], kAllowedDifferenceDb) << "band " << band;
      std::cout << " " << std::fixed << std::setprecision(2) << pcm[band] - mp3[band];
    }
    std::cout << "\n";
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, PcmEqualizerCurveTest, testing::Values("wav", "ogg", "flac"),
                         [](const auto& param) { return param.param; });

}  // namespace
}  // namespace qv
