/*
 * Checks the FLAC plug-in against the flac command-line tool. sox generates tones, flac encodes
 * them, and the plug-in's decoded bytes must equal flac's own output once that is widened to the
 * plug-in's sample width. Most tests go through a PluginHost, which loads the library, and a
 * PluginDecoder, which delivers buffers into a FakeDecodeHost that records them; one calls the
 * plug-in's function table directly. The fixture keeps one decoder and its stream details for the
 * whole test, so Open must come before any decoding or seeking.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "audio/FakeDecodeHost.h"
#include "audio/PluginDecoder.h"
#include "audio/PluginHost.h"
#include "audio/RiffBuilder.h"
#include "audio/ShellTools.h"
#include "platform/Text.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kFlacCapabilities =
    QV_PLUGIN_CAN_DECODE | QV_PLUGIN_CAN_SEEK | QV_PLUGIN_READS_TAGS;
// Buffer size in bytes. It is no multiple of the 12-byte frame of six 16-bit channels, so that
// format shows whether buffers end on whole frames.
constexpr uint32_t kCapacity = 4096;

// What the plug-in delivers for a source width: 16-bit samples up to 16 bits, 32-bit above.
int OutputBits(int sourceBits) {
  return sourceBits <= 16 ? 16 : 32;
}

// Little-endian signed PCM of bits per sample to what the plug-in delivers: each sample moved
// up to the top bits of the output width, nothing rounded away.
std::vector<uint8_t> ToOutput(const std::vector<uint8_t>& raw, int bits) {
  const size_t width = static_cast<size_t>(bits / 8);
  const int outputBits = OutputBits(bits);
  std::vector<uint8_t> out;
  // An incomplete sample at the end of the input is ignored.
  for (size_t at = 0; at + width <= raw.size(); at += width) {
    uint32_t value = 0;
    for (size_t byte = 0; byte < width; ++byte) {
      value |= static_cast<uint32_t>(raw[at + byte]) << (8 * byte);
    }
    // No sign extension is needed, since the sign bit lands in the top bit of the output width:
    // the 24-bit value 0x123456 becomes 0x12345600 and is written as 00 56 34 12. 16-bit and
    // 32-bit samples are not shifted.
    const uint32_t moved = value << (outputBits - bits);
    for (int shift = 0; shift < outputBits; shift += 8) {
      out.push_back(static_cast<uint8_t>(moved >> shift));
    }
  }
  return out;
}

std::u16string Text(const char16_t* units) {
  // Reads up to the first zero unit, so the array has to be terminated.
  return std::u16string(units);
}

struct Format {
  std::string name;
  int rate = 0;
  int channels = 0;
  int bits = 0;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter in its
// messages.
void PrintTo(const Format& format, std::ostream* out) {
  *out << format.name;
}

class FlacPluginTest : public ::testing::Test {
 protected:
  // A skip or a failed ASSERT in here keeps the test body from running, so the tests can rely on
  // the tools and on the loaded plug-in.
  void SetUp() override {
    for (const char* tool : {"sox", "flac", "metaflac"}) {
      if (!HasTool(tool)) {
        GTEST_SKIP() << tool << " is not installed";
      }
    }
    // The library is copied into a folder of its own, so the host finds exactly one plug-in and
    // index 0 is the FLAC one throughout.
    fs::create_directory(folder_.Path("plugins"));
    fs::copy_file(QV_FLAC_PLUGIN_PATH, folder_.Path("plugins") / "flac.so");
    host_.Load(folder_.Path("plugins/").u16string());
    ASSERT_EQ(host_.Count(), 1);
  }

  // A one-second FLAC file of one tone per channel.
  fs::path Make(const std::string& name, const Format& format) {
    const fs::path wav = folder_.Path(name + ".wav");
    const fs::path flac = folder_.Path(name + ".flac");
    std::string tones;
    for (int channel = 0; channel < format.channels; ++channel) {
      // Channel 0 gets 330 Hz, channel 1 440 Hz and so on up to 880 Hz for the sixth, so swapped
      // channels cannot compare equal.
      tones += " sine " + std::to_string(330 + 110 * channel);
    }
    const std::string command = "sox -q -n -r " + std::to_string(format.rate) + " -c " +
                                std::to_string(format.channels) + " -b " +
                                std::to_string(format.bits) + " " + Quoted(wav) + " synth 1" +
                                tones + " && flac -s -f " + Quoted(wav) + " -o " + Quoted(flac);
    // EXPECT rather than ASSERT, because the function returns a value. The intermediate WAV stays
    // in the folder beside the FLAC file.
    EXPECT_TRUE(RunShell(command)) << command;
    return flac;
  }

  fs::path MakeStereo16(const std::string& name) {
    return Make(name, Format{"stereo_16", 44100, 2, 16});
  }

  // What flac itself decodes, in the plug-in's output width.
  std::vector<uint8_t> Reference(const fs::path& flac, int bits) {
    // Headerless signed little-endian samples, the layout ToOutput expects; signed matters for 8
    // bits, which WAV stores unsigned.
    const fs::path raw = folder_.Path(flac.stem().string() + ".raw");
    const std::string command =
        "flac -d -s -f --force-raw-format --endian=little --sign=signed -o " + Quoted(raw) + " " +
        Quoted(flac);
    EXPECT_TRUE(RunShell(command)) << command;
    return ToOutput(ReadFileBytes(raw), bits);
  }

  bool Open(const fs::path& path) { return decoder_.Open(path.u16string(), info_, totalSamples_); }

  // What `first` received, followed by the rest of the file decoded to its end.
  std::vector<uint8_t> DecodedAfter(const FakeDecodeHost& first) {
    // A new host records the rest while the decoder keeps its place, so a lost or repeated sample
    // where the two runs meet makes the joined bytes differ.
    FakeDecodeHost rest(kCapacity);
    EXPECT_EQ(decoder_.DecodeStep(rest), DecodeResult::Ended);
    auto all = first.AllSubmitted();
    const auto more = rest.AllSubmitted();
    all.insert(all.end(), more.begin(), more.end());
    return all;
  }

  // The order matters: decoder_ is built from host_, so host_ comes first. Destruction runs
  // backwards, so the decoder goes before the host, and both before the folder holding the
  // library.
  TempFolder folder_;
  PluginHost host_;
  PluginDecoder decoder_{host_};
  StreamInfo info_;
  uint32_t totalSamples_ = 0;
};

TEST_F(FlacPluginTest, DescribesItself) {
  EXPECT_EQ(host_.Capabilities(0), kFlacCapabilities);
  const DecoderPluginTable* table = host_.Table(0);
  ASSERT_EQ(table->GetExtensionCount(), 1);
  // Zero-filled, so that Text finds an end even if a string is not written.
  char16_t extension[QV_PLUGIN_TEXT_UNITS] = {};
  char16_t description[QV_PLUGIN_TEXT_UNITS] = {};
  table->GetExtension(0, extension, description);
  EXPECT_EQ(Text(extension), u"flac");
  EXPECT_EQ(Text(description), u"FLAC audio");
}

class FlacFormatTest : public FlacPluginTest, public ::testing::WithParamInterface<Format> {};

// Sources of up to 16 bits come out at 16 bits; wider ones at 32, with flac's exact samples
// in the top bits.
TEST_P(FlacFormatTest, DecodesAsFlacDoesWithoutLosingBits) {
  const Format& format = GetParam();
  const fs::path flac = Make("song", format);
  const auto expected = Reference(flac, format.bits);
  ASSERT_FALSE(expected.empty());

  ASSERT_TRUE(Open(flac));
  EXPECT_EQ(decoder_.ServingPlugin(), 0);
  EXPECT_EQ(decoder_.OutputBitsPerSample(), OutputBits(format.bits));
  EXPECT_EQ(info_.channels, format.channels);
  EXPECT_EQ(info_.sampleRate, format.rate);
  EXPECT_GT(info_.bitrateKbps, 0);
  // Samples are counted per channel, so one second gives the sample rate whatever the number of
  // channels.
  EXPECT_EQ(totalSamples_, static_cast<uint32_t>(format.rate));

  FakeDecodeHost host(kCapacity);
  // Twice the number of full buffers plus 16 leaves room for partly filled ones: 16-bit stereo has
  // 176400 bytes, so 43 * 2 + 16 = 102.
  host.maxSubmits = expected.size() / kCapacity * 2 + 16;
  EXPECT_EQ(decoder_.DecodeStep(host), DecodeResult::Ended);

  EXPECT_EQ(host.AllSubmitted(), expected);
  // Six channels of 16 bits make 12 bytes, so the most a 4096-byte buffer can hold in whole frames
  // is 4092.
  const size_t frameBytes = static_cast<size_t>(format.channels) * OutputBits(format.bits) / 8;
  for (const auto& buffer : host.submitted) {
    EXPECT_EQ(buffer.size() % frameBytes, 0u);
  }
  EXPECT_EQ(host.preampBytes, expected.size());
}

INSTANTIATE_TEST_SUITE_P(Formats, FlacFormatTest,
                         ::testing::Values(Format{"stereo_16", 44100, 2, 16},
                                           Format{"stereo_24", 48000, 2, 24},
                                           Format{"mono_32", 44100, 1, 32},
                                           Format{"mono_8", 8000, 1, 8},
                                           Format{"six_channels_16", 22050, 6, 16}),
                         [](const auto& param) { return param.param.name; });

TEST_F(FlacPluginTest, SeeksToTheExactSample) {
  const fs::path flac = MakeStereo16("song");
  const auto expected = Reference(flac, 16);
  ASSERT_TRUE(Open(flac));
  constexpr size_t kFrameBytes = 4;

  // Milliseconds are turned into frames and rounded down: 123 * 44.1 is 5424.3, so 5424, and 999
  // gives 44055.9, so 44055. The list goes backwards as well as forwards.
  for (const auto& [ms, frame] :
       {std::pair{500, 22050u}, std::pair{123, 5424u}, std::pair{0, 0u}, std::pair{999, 44055u}}) {
    SCOPED_TRACE(ms);
    // From the second round on, the seek starts from a decoder that has already reached the end.
    const auto reached = decoder_.Seek(ms);
    ASSERT_TRUE(reached.has_value());
    EXPECT_EQ(*reached, frame);
    FakeDecodeHost host(kCapacity);
    EXPECT_EQ(decoder_.DecodeStep(host), DecodeResult::Ended);
    EXPECT_EQ(host.AllSubmitted(),
              std::vector<uint8_t>(expected.begin() + frame * kFrameBytes, expected.end()));
  }
}

// Two engines at once, as the player has them: the playing one, and one that opens another
// file to measure it, closes it and unloads the plug-in. The first plays on undisturbed.
TEST_F(FlacPluginTest, SecondEngineLeavesThePlayingFileAlone) {
  const fs::path playing = MakeStereo16("playing");
  const fs::path measured = Make("measured", Format{"mono_16", 22050, 1, 16});
  const auto expected = Reference(playing, 16);
  ASSERT_TRUE(Open(playing));
  // The plug-in has to offer the table of open files, since the handle-less functions serve a
  // single file.
  EXPECT_NE(host_.StreamTable(0), nullptr);
  FakeDecodeHost first(kCapacity);
  // Stops after the third buffer, which leaves the file open in the middle.
  first.onSubmit = [&first] { first.stop = first.submitted.size() == 3; };
  ASSERT_EQ(decoder_.DecodeStep(first), DecodeResult::Stopped);

  {
    PluginHost otherHost;
    // Loads the same library file into the same process, so state shared between open files would
    // be disturbed here. The measured file differs in rate and channels to make that visible.
    otherHost.Load(folder_.Path("plugins/").u16string());
    PluginDecoder other(otherHost);
    StreamInfo info;
    uint32_t total = 0;
    ASSERT_TRUE(other.Open(measured.u16string(), info, total));
    EXPECT_EQ(info.channels, 1);
    FakeDecodeHost host(kCapacity);
    EXPECT_EQ(other.DecodeStep(host), DecodeResult::Ended);
    other.Close();
  }  // the second engine shuts the plug-in down and releases the library

  EXPECT_EQ(DecodedAfter(first), expected);
}

// The table's handle-less functions still serve a player that does not know the table of
// open files.
TEST_F(FlacPluginTest, HandleLessFunctionsServeOneFile) {
  const fs::path flac = MakeStereo16("song");
  const auto expected = Reference(flac, 16);
  const DecoderPluginTable* table = host_.Table(0);
  PluginStreamInfo info{};
  ASSERT_NE(table->OpenFile(flac.u16string().c_str(), &info), 0);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.durationMs, 1000);
  ASSERT_NE(table->StartDecoding(), 0);
  EXPECT_EQ(table->SeekMs(500), 500);
  std::vector<uint8_t> decoded;
  std::vector<uint8_t> buffer(kCapacity);
  // Zero means more is to come, a positive result is the end and a negative one a failure. The
  // bytes are appended before the loop tests the result, so those of the last call are kept.
  for (int32_t result = 0; result == 0;) {
    PluginBuffer out{buffer.data(), kCapacity, 0};
    result = table->DecodeInto(&out);
    ASSERT_GE(result, 0);
    decoded.insert(decoded.end(), buffer.begin(), buffer.begin() + out.filled);
  }
  table->CloseFile();
  // 500 ms is frame 22050, and each frame has 4 bytes.
  EXPECT_EQ(decoded, std::vector<uint8_t>(expected.begin() + 22050 * 4, expected.end()));
}

TEST_F(FlacPluginTest, FailedSeekGoesOnWhereDecodingWas) {
  const fs::path flac = MakeStereo16("song");
  const auto expected = Reference(flac, 16);
  ASSERT_TRUE(Open(flac));
  FakeDecodeHost first(kCapacity);
  // Stops after the first buffer, so there is a place in the middle to go on from.
  first.onSubmit = [&first] { first.stop = true; };
  ASSERT_EQ(decoder_.DecodeStep(first), DecodeResult::Stopped);

  EXPECT_FALSE(decoder_.Seek(1000).has_value());  // the end is not a place to play from

  EXPECT_EQ(DecodedAfter(first), expected);
}

TEST_F(FlacPluginTest, RewindStartsOver) {
  const fs::path flac = MakeStereo16("song");
  const auto expected = Reference(flac, 16);
  ASSERT_TRUE(Open(flac));
  FakeDecodeHost first(kCapacity);
  ASSERT_EQ(decoder_.DecodeStep(first), DecodeResult::Ended);

  // The result is false, yet the decoder is back at the start, as the second run shows by
  // delivering the whole file again.
  EXPECT_FALSE(decoder_.Rewind());

  FakeDecodeHost second(kCapacity);
  EXPECT_EQ(decoder_.DecodeStep(second), DecodeResult::Ended);
  EXPECT_EQ(second.AllSubmitted(), expected);
}

TEST_F(FlacPluginTest, ReadsVorbisComments) {
  const fs::path flac = MakeStereo16("tagged");
  // The last character takes 4 bytes in UTF-8 but a pair of units in UTF-16, so the title has 255
  // units.
  const std::string longTitle = std::string(253, 'x') + "\xF0\x9D\x84\x9E";  // U+1D11E
  // The artist is split before its "e" because a hex escape takes in all hex digits that follow,
  // and \x9Fe would be read as one number. Tag names come in mixed case on purpose: artist and
  // Genre must be found as well.
  const std::string command =
      "metaflac --set-tag=TITLE=" + longTitle + " --set-tag='artist=Gr\xC3\xBC\xC3\x9F" +
      "e \xE2\x99\xAB' --set-tag=ALBUM=" + std::string(300, 'a') +
      " --set-tag=DESCRIPTION=first --set-tag=COMMENT=second --set-tag=Genre=Ambient"
      " --set-tag=DATE=1999-12-31 --set-tag=TRACKNUMBER=07/12 " +
      Quoted(flac);
  ASSERT_TRUE(RunShell(command)) << command;
  TrackInfo info{};

  ASSERT_TRUE(host_.ReadTags(flac.u16string(), info));

  // The title is cut before the pair that would not fit in 254 units.
  EXPECT_EQ(Text(info.title), std::u16string(253, u'x'));
  EXPECT_EQ(Text(info.artist), u"Gr\u00FC\u00DFe \u266B");
  EXPECT_EQ(Text(info.album), std::u16string(254, u'a'));
  // DESCRIPTION and COMMENT both feed this field, and here the DESCRIPTION text is the one kept.
  EXPECT_EQ(Text(info.comment), u"first");
  EXPECT_EQ(Text(info.genre), u"Ambient");
  // Only the year of 1999-12-31 is taken, and of 07/12 only the number before the slash.
  EXPECT_EQ(info.year, 1999);
  EXPECT_EQ(info.track, 7);
}

TEST_F(FlacPluginTest, FlacWithoutCommentsGivesEmptyTags) {
  const fs::path flac = MakeStereo16("plain");
  ASSERT_TRUE(RunShell("metaflac --remove --block-type=VORBIS_COMMENT " + Quoted(flac)));
  TrackInfo info{};
  // A leftover character shows whether ReadTags clears the fields it finds no comment for. Missing
  // comments are no failure, so the call still returns true.
  info.title[0] = u'o';
  ASSERT_TRUE(host_.ReadTags(flac.u16string(), info));
  EXPECT_EQ(Text(info.title), u"");
  EXPECT_EQ(info.year, 0);
}

TEST_F(FlacPluginTest, OtherFilesAreLeftToOtherDecoders) {
  // Called for its by-product song.wav, a valid audio file that is not FLAC.
  MakeStereo16("song");
  const fs::path signatureOnly = folder_.Path("signature.flac");
  // The right four-byte marker with no complete metadata block behind it, so recognising the
  // marker alone is not enough.
  WriteFileBytes(signatureOnly, {'f', 'L', 'a', 'C', 0, 0});
  const fs::path empty = folder_.Path("empty.flac");
  WriteFileBytes(empty, {});

  for (const fs::path& path :
       {folder_.Path("song.wav"), signatureOnly, empty, folder_.Path("missing.flac")}) {
    SCOPED_TRACE(path.string());
    EXPECT_FALSE(Open(path));
    EXPECT_EQ(decoder_.ServingPlugin(), -1);
    TrackInfo info{};
    EXPECT_FALSE(host_.ReadTags(path.u16string(), info));
  }
}

TEST_F(FlacPluginTest, OpensANameThatIsNotUtf8ByItsBytes) {
  // Neither 0xE9 before a space nor 0xFF is valid UTF-8.
  const fs::path raw = folder_.Path("caf\xE9 \xFF.flac");
  fs::rename(MakeStereo16("plain"), raw);
  const std::u16string path = FromUtf8(raw.string());
  // Such a byte is carried in the UTF-16 path as a lone low surrogate, 0xDC00 plus the byte, so
  // 0xE9 becomes 0xDCE9. The plug-in has to turn it back into the byte to find the file.
  ASSERT_NE(path.find(u'\xDCE9'), std::u16string::npos);
  EXPECT_TRUE(decoder_.Open(path, info_, totalSamples_));
  EXPECT_EQ(decoder_.ServingPlugin(), 0);
  TrackInfo info{};
  EXPECT_TRUE(host_.ReadTags(path, info));
}

TEST_F(FlacPluginTest, FileCutInTheMiddleEndsWithWhatItHas) {
  const fs::path flac = MakeStereo16("song");
  // Without the padding block, half of the file is about half of the audio.
  ASSERT_TRUE(
      RunShell("metaflac --remove --block-type=PADDING --dont-use-padding " + Quoted(flac)));
  const auto expected = Reference(flac, 16);
  const auto bytes = ReadFileBytes(flac);
  const fs::path cut = folder_.Path("cut.flac");
  WriteFileBytes(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
  ASSERT_TRUE(Open(cut));

  FakeDecodeHost host(kCapacity);
  host.maxSubmits = expected.size() / kCapacity * 2 + 16;
  const DecodeResult result = decoder_.DecodeStep(host);

  // Ending normally and reporting an error are both accepted; Stopped is not.
  EXPECT_NE(result, DecodeResult::Stopped);
  const auto delivered = host.AllSubmitted();
  // Half the file is only roughly half the audio, so 40 percent is demanded: 70560 of 176400
  // bytes. This check also keeps the comparison below from reading past the delivered bytes.
  ASSERT_GE(delivered.size(), expected.size() * 4 / 10);
  ASSERT_LE(delivered.size(), expected.size());
  const size_t sure = expected.size() * 4 / 10;
  EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + sure, delivered.begin()));

  // A seek into the missing half fails or finds nothing, and decoding still ends.
  decoder_.Seek(900);
  FakeDecodeHost after(kCapacity);
  // 64 full buffers hold 262144 bytes, more than the whole song.
  after.maxSubmits = 64;
  EXPECT_NE(decoder_.DecodeStep(after), DecodeResult::Stopped);
}

TEST_F(FlacPluginTest, FileCutInItsHeaderIsRefused) {
  const auto bytes = ReadFileBytes(MakeStereo16("song"));
  const fs::path cut = folder_.Path("cut.flac");
  // The marker, the block header and the 34-byte STREAMINFO block take up 42 bytes, so 20 bytes
  // end inside STREAMINFO.
  WriteFileBytes(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20));
  EXPECT_FALSE(Open(cut));
  EXPECT_EQ(decoder_.ServingPlugin(), -1);
}

}  // namespace
}  // namespace qv
