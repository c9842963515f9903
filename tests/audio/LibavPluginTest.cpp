#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "audio/FakeDecodeHost.h"
#include "audio/PluginDecoder.h"
#include "audio/PluginHost.h"
#include "audio/RiffBuilder.h"
#include "audio/ShellTools.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kCapacity = 4096;
constexpr int kSeekMs = 500;

// One format the plug-in plays, made by ffmpeg from a one-second tone per channel, or a
// one-second fixture that other encoders made. Sources wider than 16 bits (24-bit lossless,
// floating-point codecs) come out at 32 bits.
struct Format {
  std::string name;
  std::string extension;
  std::string encoder;  // ffmpeg's output options
  int rate = 44100;
  int channels = 2;
  bool lossless = false;
  int bits = 16;
  std::string fixture;  // in the format fixtures' folder, instead of an ffmpeg encoder

  size_t FrameBytes() const { return static_cast<size_t>(channels) * bits / 8; }
};

void PrintTo(const Format& format, std::ostream* out) {
  *out << format.name;
}

const std::vector<Format>& Formats() {
  static const std::vector<Format> formats = {
      {"aac_m4a", "m4a", "-c:a aac -b:a 128k", 44100, 2, false, 32},
      {"alac_m4a", "m4a", "-c:a alac -sample_fmt s16p", 44100, 2, true},
      {"alac_24_bit", "m4a", "-c:a alac -sample_fmt s32p", 48000, 2, true, 32},
      {"opus", "opus", "-c:a libopus -b:a 96k", 48000, 2, false, 32},
      {"wavpack", "wv", "-c:a wavpack -sample_fmt s16p", 44100, 2, true},
      {"wavpack_mono", "wv", "-c:a wavpack -sample_fmt s16p", 22050, 1, true},
      {"wavpack_32_bit", "wv", "-c:a wavpack -sample_fmt s32p", 44100, 2, true, 32},
      {"wavpack_float", "wv", "-c:a wavpack -sample_fmt fltp", 44100, 2, true, 32},
      {"aiff", "aiff", "-c:a pcm_s16be", 44100, 2, true},
      {"aiff_24_bit", "aif", "-c:a pcm_s24be", 96000, 2, true, 32},
      {"wma", "wma", "-c:a wmav2 -b:a 128k", 44100, 2, false, 32},
      {"true_audio", "tta", "-c:a tta -sample_fmt s16", 44100, 2, true},
      {"true_audio_24_bit", "tta", "-c:a tta -sample_fmt s32", 44100, 2, true, 32},
      {"six_channels_aac", "m4a", "-c:a aac -b:a 256k", 48000, 6, false, 32},
      {"musepack", "mpc", "", 44100, 2, false, 16, "musepack.mpc"},
  };
  return formats;
}

std::u16string Text(const char16_t* units) {
  return std::u16string(units);
}

class LibavPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HasTool("ffmpeg")) {
      GTEST_SKIP() << "ffmpeg makes the test files and the reference decodes";
    }
    fs::create_directory(folder_.Path("plugins"));
    fs::copy_file(QV_LIBAV_PLUGIN_PATH, folder_.Path("plugins") / "libav.so");
    host_.Load(folder_.Path("plugins/").u16string());
    ASSERT_EQ(host_.Count(), 1);
  }

  // A one-second file of one tone per channel; options go before the output (tags).
  fs::path Make(const Format& format, const std::string& options = "") {
    const fs::path path = folder_.Path(format.name + "." + format.extension);
    if (!format.fixture.empty()) {
      fs::copy_file(fs::path(QV_FORMAT_FIXTURE_DIR) / format.fixture, path);
      return path;
    }
    std::string tones;
    for (int channel = 0; channel < format.channels; ++channel) {
      tones += (channel > 0 ? "|" : "") + std::string("0.4*sin(2*PI*") +
               std::to_string(330 + 110 * channel) + "*t)";
    }
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i 'aevalsrc=" + tones +
        ":s=" + std::to_string(format.rate) + ":d=1' " + format.encoder + " " + options + " " +
        Quoted(path);
    EXPECT_TRUE(RunShell(command)) << command;
    return path;
  }

  // What ffmpeg itself decodes, as 16- or 32-bit PCM in the stream's channels and rate.
  std::vector<uint8_t> Reference(const fs::path& path, int bits) {
    const fs::path raw = folder_.Path(path.filename().string() + ".raw");
    const std::string pcm = bits == 32 ? "s32le -c:a pcm_s32le " : "s16le -c:a pcm_s16le ";
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -i " +
                                Quoted(path) + " -f " + pcm + Quoted(raw);
    EXPECT_TRUE(RunShell(command)) << command;
    return ReadFileBytes(raw);
  }

  bool Open(const fs::path& path) { return decoder_.Open(path.u16string(), info_, totalSamples_); }

  std::vector<uint8_t> DecodeToEnd() {
    FakeDecodeHost host(kCapacity);
    host.maxSubmits = 4096;
    EXPECT_EQ(decoder_.DecodeStep(host), DecodeResult::Ended);
    const size_t frameBytes =
        static_cast<size_t>(info_.channels) * decoder_.OutputBitsPerSample() / 8;
    for (const auto& buffer : host.submitted) {
      EXPECT_EQ(buffer.size() % frameBytes, 0u);
    }
    return host.AllSubmitted();
  }

  TempFolder folder_;
  PluginHost host_;
  PluginDecoder decoder_{host_};
  StreamInfo info_;
  uint32_t totalSamples_ = 0;
};

TEST_F(LibavPluginTest, DeclaresItsFormats) {
  EXPECT_EQ(host_.Capabilities(0),
            QV_PLUGIN_CAN_DECODE | QV_PLUGIN_CAN_SEEK | QV_PLUGIN_READS_TAGS);
  const DecoderPluginTable* table = host_.Table(0);
  std::set<std::u16string> extensions;
  for (int32_t i = 0; i < table->GetExtensionCount(); ++i) {
    char16_t extension[QV_PLUGIN_TEXT_UNITS] = {};
    char16_t description[QV_PLUGIN_TEXT_UNITS] = {};
    table->GetExtension(i, extension, description);
    EXPECT_LE(Text(extension).size(), 5u);
    EXPECT_FALSE(Text(description).empty()) << i;
    extensions.insert(extension);
  }
  for (const char16_t* wanted : {u"m4a", u"aac", u"opus", u"wv", u"ape", u"aiff", u"wma", u"mpc"}) {
    EXPECT_TRUE(extensions.count(wanted)) << std::string(Text(wanted).begin(), Text(wanted).end());
  }
}

class LibavFormatTest : public LibavPluginTest, public ::testing::WithParamInterface<Format> {
 protected:
  void SetUp() override {
    LibavPluginTest::SetUp();
    const std::string& fixture = GetParam().fixture;
    if (!fixture.empty() && !fs::exists(fs::path(QV_FORMAT_FIXTURE_DIR) / fixture)) {
      GTEST_SKIP() << fixture << " was not made (its encoder is not installed)";
    }
  }
};

TEST_P(LibavFormatTest, DecodesAsFfmpegDoes) {
  const Format& format = GetParam();
  const fs::path path = Make(format);
  const auto expected = Reference(path, format.bits);
  ASSERT_FALSE(expected.empty());

  ASSERT_TRUE(Open(path));
  EXPECT_EQ(decoder_.ServingPlugin(), 0);
  EXPECT_EQ(decoder_.OutputBitsPerSample(), format.bits);
  EXPECT_EQ(info_.channels, format.channels);
  EXPECT_EQ(info_.sampleRate, format.rate);
  EXPECT_GT(info_.bitrateKbps, 0);
  // Lossy encoders round the length up to whole packets.
  EXPECT_GE(totalSamples_, static_cast<uint32_t>(format.rate * 99 / 100));
  EXPECT_LE(totalSamples_, static_cast<uint32_t>(format.rate * 11 / 10));

  EXPECT_EQ(DecodeToEnd(), expected);
}

// After a seek the output goes on from the sample asked for: exactly what ffmpeg decodes
// from there for lossless formats; for lossy ones as long to the millisecond (the decoder
// starts afresh before the seek, so the first samples may differ a little, and WMA's
// container keeps its times in milliseconds).
TEST_P(LibavFormatTest, SeeksToTheSample) {
  const Format& format = GetParam();
  const fs::path path = Make(format);
  const auto expected = Reference(path, format.bits);
  ASSERT_TRUE(Open(path));
  const size_t frameBytes = format.FrameBytes();
  const uint32_t frame = static_cast<uint32_t>(format.rate * kSeekMs / 1000);

  const auto reached = decoder_.Seek(kSeekMs);

  ASSERT_TRUE(reached.has_value());
  EXPECT_EQ(*reached, frame);
  const auto decoded = DecodeToEnd();
  const std::vector<uint8_t> rest(expected.begin() + frame * frameBytes, expected.end());
  if (format.lossless) {
    EXPECT_EQ(decoded, rest);
  } else {
    const auto millisecond = static_cast<double>(format.rate / 1000 * frameBytes);
    EXPECT_NEAR(static_cast<double>(decoded.size()), static_cast<double>(rest.size()), millisecond);
  }

  ASSERT_TRUE(decoder_.Seek(0).has_value());
  EXPECT_EQ(DecodeToEnd(), expected);
}

// libavformat counts Musepack's time in whole packets of 73728 samples (1.67 s). The length
// comes from the stream header to the sample, and a seek lands on the sample asked for
// wherever it lies in a packet: inside the first one, just past a packet's start, and where
// the packet nearest the lead in begins after the target. Once the decoder has settled the
// output is the very samples ffmpeg decodes from the start.
TEST_F(LibavPluginTest, MusepackLengthAndSeeksAreExactAcrossPackets) {
  const fs::path fixture = fs::path(QV_FORMAT_FIXTURE_DIR) / "musepack_long.mpc";
  if (!fs::exists(fixture)) {
    GTEST_SKIP() << "musepack_long.mpc was not made (mpcenc is not installed)";
  }
  const fs::path path = folder_.Path("long.mpc");
  fs::copy_file(fixture, path);
  const auto expected = Reference(path, 16);
  constexpr size_t kFrameBytes = 4;
  ASSERT_TRUE(Open(path));
  EXPECT_EQ(totalSamples_, 220500u);  // five seconds at 44100 Hz
  const auto fileBits = static_cast<double>(fs::file_size(path)) * 8;
  EXPECT_NEAR(info_.bitrateKbps, fileBits / 5 / 1000, 1);

  for (const int ms : {1000, 1700, 3100, 4900}) {
    SCOPED_TRACE(ms);
    const uint32_t frame = static_cast<uint32_t>(44100LL * ms / 1000);

    const auto reached = decoder_.Seek(ms);

    ASSERT_TRUE(reached.has_value());
    EXPECT_EQ(*reached, frame);
    const std::vector<uint8_t> rest(expected.begin() + frame * kFrameBytes, expected.end());
    EXPECT_EQ(DecodeToEnd(), rest);
  }
}

// A stream header that does not hold together (here only its checksum is wrong) is not
// trusted: the file plays as before, with libavformat's own estimate of its length.
TEST_F(LibavPluginTest, DamagedMusepackHeaderFallsBackToTheContainersLength) {
  const fs::path fixture = fs::path(QV_FORMAT_FIXTURE_DIR) / "musepack_long.mpc";
  if (!fs::exists(fixture)) {
    GTEST_SKIP() << "musepack_long.mpc was not made (mpcenc is not installed)";
  }
  auto bytes = ReadFileBytes(fixture);
  constexpr size_t kChecksumAt = 7;  // "MPCK", "SH", a one-byte size, then the checksum
  bytes[kChecksumAt] ^= 0xFF;
  const fs::path path = folder_.Path("damaged.mpc");
  WriteFileBytes(path, bytes);
  const fs::path probed = folder_.Path("damaged.duration");
  ASSERT_TRUE(RunShell("ffprobe -v error -show_entries format=duration -of csv=p=0 " +
                       Quoted(path) + " > " + Quoted(probed)));
  const auto text = ReadFileBytes(probed);
  const double seconds = std::stod(std::string(text.begin(), text.end()));
  const auto expected = Reference(path, 16);

  ASSERT_TRUE(Open(path));

  EXPECT_NE(totalSamples_, 220500u);
  EXPECT_NEAR(totalSamples_, seconds * 44100, 44.1);
  EXPECT_EQ(DecodeToEnd(), expected);
}

INSTANTIATE_TEST_SUITE_P(Formats, LibavFormatTest, ::testing::ValuesIn(Formats()),
                         [](const auto& param) { return param.param.name; });

TEST_F(LibavPluginTest, RewindStartsOverExactly) {
  const fs::path path = Make(Formats().front());
  const auto expected = Reference(path, Formats().front().bits);
  ASSERT_TRUE(Open(path));
  DecodeToEnd();

  EXPECT_FALSE(decoder_.Rewind());

  EXPECT_EQ(DecodeToEnd(), expected);
}

// Tags in each container's own form: MP4 atoms, Vorbis comments in Ogg Opus, APEv2 in
// WavPack, ASF attributes in WMA.
TEST_F(LibavPluginTest, ReadsEachContainersTags) {
  const std::string tags = "-metadata title='Gr\xC3\xBC\xC3\x9F" + std::string("e \xE2\x99\xAB'") +
                           " -metadata artist=Someone -metadata album=Live -metadata genre=Jazz"
                           " -metadata date=1999 -metadata track=7/12 -metadata comment=Note";
  for (const char* name : {"aac_m4a", "opus", "wavpack", "wma"}) {
    SCOPED_TRACE(name);
    Format format;
    for (const Format& known : Formats()) {
      if (known.name == name) {
        format = known;
      }
    }
    const fs::path path = Make(format, tags);
    TrackInfo info{};

    ASSERT_TRUE(host_.ReadTags(path.u16string(), info));

    EXPECT_EQ(Text(info.title), u"Gr\u00FC\u00DFe \u266B");
    EXPECT_EQ(Text(info.artist), u"Someone");
    EXPECT_EQ(Text(info.album), u"Live");
    EXPECT_EQ(Text(info.genre), u"Jazz");
    EXPECT_EQ(Text(info.comment), u"Note");
    EXPECT_EQ(info.year, 1999);
    EXPECT_EQ(info.track, 7);
  }
}

// MP3, Ogg Vorbis, FLAC and WAV belong to the player's own decoders, and what is no audio
// at all to nobody.
TEST_F(LibavPluginTest, LeavesOtherFilesToOtherDecoders) {
  std::vector<fs::path> others;
  for (const auto& [extension, encoder] :
       std::vector<std::pair<std::string, std::string>>{{"mp3", "-c:a libmp3lame"},
                                                        {"ogg", "-c:a libvorbis"},
                                                        {"flac", "-c:a flac"},
                                                        {"wav", "-c:a pcm_s16le"}}) {
    others.push_back(Make(Format{"other_" + extension, extension, encoder}));
  }
  const fs::path text = folder_.Path("notes.m4a");
  WriteFileBytes(text, {'h', 'e', 'l', 'l', 'o', '\n'});
  const fs::path empty = folder_.Path("empty.opus");
  WriteFileBytes(empty, {});
  others.insert(others.end(), {text, empty, folder_.Path("missing.wv")});

  for (const fs::path& path : others) {
    SCOPED_TRACE(path.string());
    EXPECT_FALSE(Open(path));
    EXPECT_EQ(decoder_.ServingPlugin(), -1);
    TrackInfo info{};
    EXPECT_FALSE(host_.ReadTags(path.u16string(), info));
  }
}

// A file cut short plays what it has and ends; one cut inside its header is refused or
// ends at once. Neither crashes nor hangs.
TEST_F(LibavPluginTest, CutFilesEndWithWhatTheyHave) {
  for (const char* name : {"wavpack", "opus", "wma"}) {
    SCOPED_TRACE(name);
    Format format;
    for (const Format& known : Formats()) {
      if (known.name == name) {
        format = known;
      }
    }
    const fs::path path = Make(format);
    const auto expected = Reference(path, format.bits);
    const auto bytes = ReadFileBytes(path);
    for (const size_t keep : {bytes.size() / 2, size_t{40}}) {
      const fs::path cut = folder_.Path("cut_" + std::to_string(keep) + "." + format.extension);
      WriteFileBytes(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + keep));
      if (!Open(cut)) {
        continue;
      }
      FakeDecodeHost host(kCapacity);
      host.maxSubmits = 4096;
      EXPECT_NE(decoder_.DecodeStep(host), DecodeResult::Stopped);
      EXPECT_LT(host.AllSubmitted().size(), expected.size());
      decoder_.Close();
    }
  }
}

}  // namespace
}  // namespace qv
