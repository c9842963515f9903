/*
 * Checks ReplayGain from the tag in a file to the samples that reach the audio device. The fixture
 * makes a short tone with sox, and Make turns it into a tagged file by running a shell command,
 * after which ReadReplayGainTags must return the written values. Tests without files cover parsing
 * a gain text, combining tags and settings into one factor, and scaling samples by a factor. The
 * last test joins these steps by playing a tagged FLAC file through PlayerEngine with ReplayGain
 * off and on and comparing the captured bytes.
 */
#include "audio/ReplayGain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "audio/ByteOrder.h"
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

constexpr uint32_t kGuardMs = 20000;  // only against hangs, never a measurement

// Takes an amplitude factor, hence 20 and not 10: a factor of 2 gives 6.02 dB. The factor must be
// above zero for a finite result.
double Decibels(double factor) {
  return 20.0 * std::log10(factor);
}

// One tag family: a command that writes the four values into FILE (made from tone.wav).
struct TagFamily {
  // Serves both as the file's stem and as the test name suffix, so among the instantiated families
  // it must be unique and made of letters, digits and underscores.
  std::string name;
  std::string extension;
  // FILE and WAV are placeholders that Make replaces wherever they occur, so neither may appear in
  // capitals for another purpose.
  std::string command;
};

// GoogleTest finds this overload through the namespace of TagFamily and prints the name in
// messages instead of a dump of the object's bytes.
void PrintTo(const TagFamily& family, std::ostream* out) {
  *out << family.name;
}

const std::string kPython = "/usr/bin/python3 -c ";
// Ends after the input, so a family appends its codec, tags and output file. -nostdin keeps ffmpeg
// from reading the test's input, and -y lets it overwrite without asking.
const std::string kFfmpeg = "ffmpeg -nostdin -hide_banner -loglevel error -y -i WAV ";

// The families store the same four values, so one test body can check them all. Some keys are
// spelled in lower or mixed case on purpose of the check that reading ignores case. In the MP3
// commands lame is told not to work out a gain of its own, and the tag is then added by a Python
// script in double quotes, which is why the script uses single quotes inside.
std::vector<TagFamily> Families() {
  return {
      {"vorbis_comments_in_ogg", "ogg",
       "oggenc -Q -c replaygain_track_gain='-6.50 dB' -c REPLAYGAIN_TRACK_PEAK=0.95"
       " -c Replaygain_Album_Gain='-7.25 dB' -c REPLAYGAIN_ALBUM_PEAK=0.99 -o FILE WAV"},
      {"vorbis_comments_in_flac", "flac",
       "flac -s -f -o FILE WAV && metaflac --set-tag='REPLAYGAIN_TRACK_GAIN=-6.50 dB'"
       " --set-tag=REPLAYGAIN_TRACK_PEAK=0.95 --set-tag='REPLAYGAIN_ALBUM_GAIN=-7.25 dB'"
       " --set-tag=REPLAYGAIN_ALBUM_PEAK=0.99 FILE"},
      {"vorbis_comments_in_opus", "opus",
       kFfmpeg + "-c:a libopus -metadata REPLAYGAIN_TRACK_GAIN='-6.50 dB'"
                 " -metadata REPLAYGAIN_TRACK_PEAK=0.95 -metadata REPLAYGAIN_ALBUM_GAIN='-7.25 dB'"
                 " -metadata REPLAYGAIN_ALBUM_PEAK=0.99 FILE"},
      {"id3v2_txxx_in_mp3", "mp3",
       "lame --quiet --noreplaygain WAV FILE && " + kPython +
           "\"import sys; from mutagen.id3 import ID3, TXXX; t = ID3(); "
           "[t.add(TXXX(encoding=3, desc=d, text=[v])) for d, v in ("
           "('REPLAYGAIN_TRACK_GAIN', '-6.50 dB'), ('REPLAYGAIN_TRACK_PEAK', '0.95'), "
           "('replaygain_album_gain', '-7.25 dB'), ('REPLAYGAIN_ALBUM_PEAK', '0.99'))]; "
           "t.save('FILE')\""},
      {"apev2_in_mp3", "mp3",
       "lame --quiet --noreplaygain WAV FILE && " + kPython +
           "\"from mutagen.apev2 import APEv2; t = APEv2(); "
           "t['REPLAYGAIN_TRACK_GAIN'] = '-6.50 dB'; t['REPLAYGAIN_TRACK_PEAK'] = '0.95'; "
           "t['Replaygain_Album_Gain'] = '-7.25 dB'; t['REPLAYGAIN_ALBUM_PEAK'] = '0.99'; "
           "t.save('FILE')\""},
      {"apev2_in_wavpack", "wv",
       kFfmpeg + "-c:a wavpack -metadata REPLAYGAIN_TRACK_GAIN='-6.50 dB'"
                 " -metadata REPLAYGAIN_TRACK_PEAK=0.95 -metadata REPLAYGAIN_ALBUM_GAIN='-7.25 dB'"
                 " -metadata REPLAYGAIN_ALBUM_PEAK=0.99 FILE"},
  };
}

// The search resumes behind the inserted text, so a replacement that contains the searched word is
// not replaced again. The searched word must not be empty: it would be found at every position and
// the loop would not end.
std::string Replace(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) {
    text.replace(at, what.size(), with);
    at += with.size();
  }
  return text;
}

class ReplayGainFileTest : public testing::TestWithParam<TagFamily> {
 protected:
  // Runs before each test of the fixture. A missing tool skips the test, whichever family it uses,
  // because the skip returns from here and GoogleTest then leaves out the body.
  void SetUp() override {
    for (const char* tool : {"sox", "oggenc", "flac", "lame", "ffmpeg"}) {
      if (!HasTool(tool)) {
        GTEST_SKIP() << tool << " is needed to make the tagged files";
      }
    }
    // Half a second of 16-bit stereo, 22050 frames. -D turns dithering off, so no noise is added
    // to the tone.
    ASSERT_TRUE(RunShell("sox -D -V1 -n -r 44100 -c 2 -b 16 " + Quoted(wav_) +
                         " synth 0.5 sine 440 gain -6"));
  }

  // FILE is replaced first and WAV in the result, so the path of the new file must not contain WAV
  // in capitals. A failing command is reported but does not stop the test, since the fatal
  // assertions need a void function; the path is returned either way.
  fs::path Make(const TagFamily& family) {
    const fs::path file = folder_.Path(family.name + "." + family.extension);
    const std::string command =
        Replace(Replace(family.command, "FILE", file.string()), "WAV", wav_.string());
    EXPECT_TRUE(RunShell(command)) << command;
    return file;
  }

  // Must stay declared before wav_, whose initializer calls it: members are initialized in the
  // order of declaration.
  TempFolder folder_;
  fs::path wav_ = folder_.Path("tone.wav");
};

TEST_P(ReplayGainFileTest, ReadsTheFourValues) {
  const ReplayGainTags tags = ReadReplayGainTags(FromUtf8(Make(GetParam()).string()));
  // Stops here if a value is missing, because the lines below dereference the optionals.
  ASSERT_TRUE(tags.trackGainDb && tags.trackPeak && tags.albumGainDb && tags.albumPeak);
  EXPECT_DOUBLE_EQ(*tags.trackGainDb, -6.5);
  EXPECT_DOUBLE_EQ(*tags.trackPeak, 0.95);
  EXPECT_DOUBLE_EQ(*tags.albumGainDb, -7.25);
  EXPECT_DOUBLE_EQ(*tags.albumPeak, 0.99);
}

INSTANTIATE_TEST_SUITE_P(Families, ReplayGainFileTest, testing::ValuesIn(Families()),
                         [](const auto& param) { return param.param.name; });

// Uses the fixture without a parameter, so it runs once and must not call GetParam().
TEST_F(ReplayGainFileTest, UntaggedAndUnreadableFilesGiveNothing) {
  const fs::path garbage = folder_.Path("noise.ogg");
  // Starts with the Ogg page signature but breaks off after three more bytes, so the content looks
  // right only at first sight.
  WriteFileBytes(garbage, {'O', 'g', 'g', 'S', 1, 2, 3});
  for (const fs::path& path : {wav_, garbage, folder_.Path("missing.flac")}) {
    EXPECT_EQ(ReadReplayGainTags(FromUtf8(path.string())), ReplayGainTags{}) << path;
  }
}

// Gains out of range are pulled to the nearest limit, 20 or -20 dB, while a peak that is no number
// or is negative is dropped.
TEST_F(ReplayGainFileTest, AbsurdGainsInATagAreLimited) {
  const fs::path file = Make(
      TagFamily{"absurd", "flac",
                "flac -s -f -o FILE WAV && metaflac --set-tag='REPLAYGAIN_TRACK_GAIN=+99 dB'"
                " --set-tag='REPLAYGAIN_ALBUM_GAIN=-1e300 dB' --set-tag=REPLAYGAIN_TRACK_PEAK=loud"
                " --set-tag=REPLAYGAIN_ALBUM_PEAK=-1 FILE"});
  const ReplayGainTags tags = ReadReplayGainTags(FromUtf8(file.string()));
  // An optional compared with a number is equal only if it holds a value, so a missing gain fails
  // here too.
  EXPECT_EQ(tags.trackGainDb, 20.0);
  EXPECT_EQ(tags.albumGainDb, -20.0);
  EXPECT_FALSE(tags.trackPeak.has_value());
  EXPECT_FALSE(tags.albumPeak.has_value());
}

// Text may follow the number but not precede it: "-6.48 dB" parses and "dB -3" does not. Infinity
// gives no value rather than the limit of 20.
TEST(ReplayGainParseTest, TakesNumbersAndLimitsThem) {
  struct Case {
    const char* text;
    std::optional<double> gain;
  };
  for (const Case& c :
       {Case{"-6.48 dB", -6.48}, Case{"+2.1", 2.1}, Case{"  3 dB", 3.0}, Case{"20.5 dB", 20.0},
        Case{"-300", -20.0}, Case{"loud", std::nullopt}, Case{"", std::nullopt},
        Case{"nan", std::nullopt}, Case{"inf dB", std::nullopt}, Case{"dB -3", std::nullopt}}) {
    EXPECT_EQ(ParseReplayGain(c.text, "REPLAYGAIN_TRACK_GAIN"), c.gain) << c.text;
  }
}

TEST(ReplayGainFactorTest, FollowsModePreampAndPeak) {
  // The order is track gain, track peak, album gain, album peak.
  const ReplayGainTags both{-6.5, 0.5, -9.0, 0.9};
  const ReplayGainTags trackOnly{-6.5, 0.5, std::nullopt, std::nullopt};
  const ReplayGainTags untagged{};
  struct Case {
    const char* name;
    ReplayGainTags tags;
    ReplayGainSettings settings;
    double decibels;
  };
  // Settings are the mode, a preamp in dB and whether to prevent clipping. The preamp adds to the
  // tag's gain, -6.5 + 3 = -3.5, but has no effect when the mode is off or the song has no tags:
  // both rows carry a preamp of 10 and still expect 0 dB.
  const Case cases[] = {
      {"off", both, {ReplayGainMode::Off, 10, true}, 0.0},
      {"track", both, {ReplayGainMode::Track, 0, true}, -6.5},
      {"album", both, {ReplayGainMode::Album, 0, true}, -9.0},
      {"album_falls_back_to_track", trackOnly, {ReplayGainMode::Album, 0, true}, -6.5},
      {"preamp_adds", both, {ReplayGainMode::Track, 3, true}, -3.5},
      // +8.5 dB would lift the peak of 0.5 past full scale: 2 (6.02 dB) at most.
      {"clipping_prevented", both, {ReplayGainMode::Track, 15, true}, Decibels(2.0)},
      {"clipping_allowed", both, {ReplayGainMode::Track, 15, false}, 8.5},
      {"untagged_song_unchanged", untagged, {ReplayGainMode::Album, 10, true}, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(Decibels(ReplayGainFactor(c.tags, c.settings)), c.decibels, 1e-9) << c.name;
  }
}

// Every width the pipeline carries is scaled at its own full scale, rounded to the nearest
// sample and saturated.
TEST(ReplayGainFactorTest, ScalesSamplesOfEveryWidth) {
  struct Case {
    int bits;
    int64_t in;  // 8-bit samples unsigned around 128
    double factor;
    int64_t out;
  };
  // Halves round away from zero: -1001 x 0.5 = -500.5 becomes -501. 8-bit samples scale around
  // 128, so 228 gives 100 x 0.5 + 128 = 178. The large 32-bit values would lose their low digits
  // in a float.
  const Case cases[] = {
      {8, 228, 0.5, 178},
      {8, 28, 2.0, 0},
      {8, 200, 2.0, 255},
      {16, 1000, 0.5, 500},
      {16, -1001, 0.5, -501},
      {16, 30000, 2.0, 32767},
      {16, -30000, 2.0, -32768},
      {32, 1000000001, 0.5, 500000001},
      {32, -1000000001, 0.5, -500000001},
      {32, 2000000000, 2.0, 2147483647},
      {32, -2000000000, 2.0, -2147483648LL},
      {32, 123456789, 0.25, 30864197},
  };
  for (const Case& c : cases) {
    const auto bytesPerSample = static_cast<size_t>(c.bits / 8);
    std::vector<uint8_t> bytes(bytesPerSample);
    for (size_t i = 0; i < bytesPerSample; ++i) {
      // Lays the sample out low byte first. Shifting it as unsigned keeps the two's complement
      // bits of negative values.
      bytes[i] = static_cast<uint8_t>(static_cast<uint64_t>(c.in) >> (8 * i));
    }
    ApplyReplayGainFactor(bytes.data(), static_cast<uint32_t>(bytes.size()), c.bits, c.factor);
    int64_t out = 0;
    for (size_t i = 0; i < bytesPerSample; ++i) {
      out |= int64_t{bytes[i]} << (8 * i);
    }
    // The bytes were joined without a sign. Moving the sample's top bit to bit 63 and shifting
    // back extends it: the 16-bit value FE0B becomes -501. 8-bit samples are unsigned and stay as
    // they are.
    if (c.bits > 8) {
      const int unused = 64 - c.bits;
      out = static_cast<int64_t>(static_cast<uint64_t>(out) << unused) >> unused;
    }
    EXPECT_EQ(out, c.out) << c.bits << " bits: " << c.in << " x " << c.factor;
  }
}

// Through the engine: a song tagged -6.02 dB plays at half its amplitude with ReplayGain on,
// bit for bit as decoded with it off.
TEST_F(ReplayGainFileTest, EngineScalesTheTaggedSong) {
  const fs::path file = Make(TagFamily{
      "half", "flac",
      "flac -s -f -o FILE WAV && metaflac --set-tag='REPLAYGAIN_TRACK_GAIN=-6.0206 dB' FILE"});
  fs::create_directory(folder_.Path("plugins"));
  fs::copy_file(QV_FLAC_PLUGIN_PATH, folder_.Path("plugins") / "flac.so");
  // Plays the whole song on a new engine and device, returns the bytes the device received and
  // hands the factor out through the reference, so the two runs share only the files.
  const auto play = [&](ReplayGainMode mode, double& factor) {
    auto device = std::make_unique<FakeAudioDevice>(FakeAudioDevice::Mode::Automatic);
    // Kept because the engine takes over the device. It is valid only while the engine lives, so
    // the bytes are fetched before the lambda returns.
    FakeAudioDevice* fake = device.get();
    // Declared before the engine, so it is destroyed after it and the pointer given to the engine
    // stays valid.
    QueueNotifier notifier;
    PlayerEngine engine(std::move(device), FromUtf8(folder_.Path("plugins").string() + "/"));
    engine.SetNotifyWindow(&notifier);
    engine.SetReplayGain(ReplayGainSettings{mode, 0, true});
    EXPECT_TRUE(engine.Open(FromUtf8(file.string())));
    factor = engine.GetReplayGainFactor();
    EXPECT_TRUE(engine.Play());
    // Other messages are taken and ignored until the end message arrives; when Take returns false
    // the loop ends and the run counts as failed.
    for (PostedMessage posted; notifier.Take(posted, kGuardMs);) {
      if (posted.message == WM_PLAYER_END) {
        return fake->Observe().played;
      }
    }
    ADD_FAILURE() << "the song did not end";
    return std::vector<uint8_t>{};
  };
  double offFactor = 0.0;
  double onFactor = 0.0;
  const auto off = play(ReplayGainMode::Off, offFactor);
  const auto on = play(ReplayGainMode::Track, onFactor);

  EXPECT_EQ(offFactor, 1.0);
  EXPECT_NEAR(onFactor, 0.5, 1e-4);
  // The loop below uses one index for both buffers, so their lengths must match. The check for
  // empty data keeps a run without sound from passing.
  ASSERT_EQ(on.size(), off.size());
  ASSERT_FALSE(on.empty());
  for (size_t i = 0; i + 1 < on.size(); i += 2) {
    const auto original = static_cast<int16_t>(ReadLe16(&off[i]));
    const auto scaled = static_cast<int16_t>(ReadLe16(&on[i]));
    // Dividing by 2.0 keeps the half that rounding removes: 3 becomes 1.5, and a played 2 is 0.5
    // away. The limit of 1 leaves room for that and for a factor not exactly 0.5.
    ASSERT_LE(std::abs(scaled - original / 2.0), 1.0) << "at byte " << i;
  }
}

}  // namespace
}  // namespace qv
