/*
 * Checks the command-line parser of the player tool and the helpers that turn its options and a
 * file's data into text or numbers. Parsing is tested through two tables: accepted argument lists
 * are compared with a complete expected options object, and refused ones with a fragment of the
 * error message. The remaining tests call the device string, volume, stream info and track info
 * functions directly with hand-filled records and compare the exact result. No test opens an audio
 * file or a device, so the file names and sink paths here are only text.
 */
#include "QvplayOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace qv {
namespace {

using Args = std::vector<std::string>;

// Leaves the other options at their defaults, so an expected value spells out only what its
// arguments change. A changed default then moves both sides of the comparison together and goes
// unnoticed here.
QvplayOptions WithFile(const std::string& file) {
  QvplayOptions options;
  options.file = file;
  return options;
}

// One accepted command line. The name becomes part of the test's name, so it must be unique in the
// table and hold only letters, digits or underscores.
struct ValidCase {
  const char* name;
  Args args;
  QvplayOptions expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the case type. Without it a failure would print the case as raw bytes.
void PrintTo(const ValidCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<ValidCase> ValidCases() {
  std::vector<ValidCase> cases;
  cases.push_back({"FileOnly", {"song.wav"}, WithFile("song.wav")});

  QvplayOptions wavSink = WithFile("song.wav");
  wavSink.sink = "wav:/tmp/out.wav";
  // Zero is a given speed, not a missing one: the option is a std::optional, and an unset value
  // would not compare equal to 0.0.
  wavSink.speed = 0.0;
  cases.push_back(
      {"WavSinkUnpaced", {"--out", "wav:/tmp/out.wav", "--speed", "0", "song.wav"}, wavSink});

  QvplayOptions range = WithFile("a.wav");
  range.seekMs = 250;
  range.lengthMs = 1000;
  cases.push_back(
      {"SeekAndLengthAfterFile", {"a.wav", "--seek", "250", "--length", "1000"}, range});

  // Levels beyond the sliders' 0..63 count as the nearest end, an enabled flag other than 0 as 1.
  QvplayOptions eq = WithFile("a.wav");
  // Traced from the text below: 7 becomes 1 and -9 becomes 0, the eight values of 31 pass
  // unchanged, 640 is cut to 63 and -4 is raised to 0.
  eq.equalizer = EqualizerSettings{1, 0, 31, 31, 31, 31, 31, 31, 31, 31, 63, 0};
  cases.push_back({"Equalizer", {"--eq", "7,-9,31,31,31,31,31,31,31,31,640,-4", "a.wav"}, eq});

  // The ring values are the engine's to judge, so parsing passes even a refused 5 ms.
  QvplayOptions ring = WithFile("a.wav");
  ring.prebufferMs = 5;
  ring.outputPrebufferPercent = 20;
  ring.volumePercent = 50;
  cases.push_back({"RingAndVolume",
                   {"--prebuffer", "5", "--output-prebuffer", "20", "--volume", "50", "a.wav"},
                   ring});

  QvplayOptions info = WithFile("a.wav");
  info.info = true;
  cases.push_back({"Info", {"--info", "a.wav"}, info});

  QvplayOptions tags = WithFile("a.mp3");
  tags.tags = true;
  cases.push_back({"Tags", {"a.mp3", "--tags"}, tags});

  // Built without WithFile because the file stays empty. The same empty file without --help is an
  // error, as the NoFile case shows.
  QvplayOptions help;
  help.help = true;
  cases.push_back({"HelpNeedsNoFile", {"--help"}, help});

  // Without the leading "--" this name would be taken for an option, since it starts with two
  // dashes itself.
  cases.push_back({"DashDashEndsOptions", {"--", "--odd.wav"}, WithFile("--odd.wav")});
  return cases;
}

class ValidOptionsTest : public testing::TestWithParam<ValidCase> {};

// Compares the whole object rather than single members, so a side effect on an unrelated option
// fails too. The ASSERT stops before that comparison when parsing fails, and the parser's own
// message is printed.
TEST_P(ValidOptionsTest, ParsesIntoOptions) {
  QvplayOptions options;
  options.volumePercent = 99;  // parsing must start from the defaults
  std::string error;
  ASSERT_TRUE(ParseQvplayOptions(GetParam().args, options, error)) << error;
  EXPECT_EQ(options, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Qvplay, ValidOptionsTest, testing::ValuesIn(ValidCases()),
                         [](const auto& test) { return std::string(test.param.name); });

// One refused command line. Only a characteristic part of the message is stored, so the wording
// around it can change without touching the table.
struct InvalidCase {
  const char* name;
  Args args;
  const char* errorPart;
};

void PrintTo(const InvalidCase& c, std::ostream* os) {
  *os << c.name;
}

class InvalidOptionsTest : public testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidOptionsTest, RefusesWithReason) {
  QvplayOptions options;
  std::string error;
  EXPECT_FALSE(ParseQvplayOptions(GetParam().args, options, error));
  EXPECT_NE(error.find(GetParam().errorPart), std::string::npos) << error;
}

// The equalizer cases close in on twelve from several sides: eleven values, thirteen values,
// twelve places with one empty, and twelve values followed by a comma that opens an empty
// thirteenth. SpeedWithSdl passes no --out, so it also relies on sdl being the default sink.
INSTANTIATE_TEST_SUITE_P(
    Qvplay, InvalidOptionsTest,
    testing::Values(
        InvalidCase{"NoFile", {}, "no FILE"},
        InvalidCase{"TwoFiles", {"a.wav", "b.wav"}, "only one FILE"},
        InvalidCase{"UnknownOption", {"--loud", "a.wav"}, "unknown option '--loud'"},
        InvalidCase{"MissingValue", {"a.wav", "--seek"}, "--seek needs a value"},
        InvalidCase{"NegativeSeek", {"--seek", "-1", "a.wav"}, "--seek needs"},
        InvalidCase{"TrailingJunk", {"--seek", "12x", "a.wav"}, "'12x'"},
        InvalidCase{"SeekOverflow", {"--seek", "99999999999", "a.wav"}, "--seek needs"},
        InvalidCase{"ZeroLength", {"--length", "0", "a.wav"}, "--length needs"},
        InvalidCase{"VolumeAbove100", {"--volume", "101", "a.wav"}, "from 0 to 100"},
        InvalidCase{"ElevenBands", {"--eq", "1,0,31,31,31,31,31,31,31,31,31", "a.wav"}, "twelve"},
        InvalidCase{
            "ThirteenBands", {"--eq", "1,0,31,31,31,31,31,31,31,31,31,31,31", "a.wav"}, "twelve"},
        InvalidCase{"EmptyBand", {"--eq", "1,0,31,31,,31,31,31,31,31,31,31", "a.wav"}, "twelve"},
        InvalidCase{
            "TrailingComma", {"--eq", "1,0,31,31,31,31,31,31,31,31,31,31,", "a.wav"}, "twelve"},
        InvalidCase{"UnknownSink", {"--out", "alsa", "a.wav"}, "sdl, null or wav:PATH"},
        InvalidCase{"WavSinkWithoutPath", {"--out", "wav:", "a.wav"}, "sdl, null or wav:PATH"},
        InvalidCase{"NegativeSpeed", {"--out", "null", "--speed", "-1", "a.wav"}, "--speed"},
        InvalidCase{"InfiniteSpeed", {"--out", "null", "--speed", "inf", "a.wav"}, "--speed"},
        InvalidCase{"SpeedWithSdl", {"--speed", "2", "a.wav"}, "null and wav sinks only"},
        InvalidCase{"InfoWithTags", {"--info", "--tags", "a.wav"}, "cannot be combined"},
        InvalidCase{"TagsWithoutFile", {"--tags"}, "no FILE"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(QvplayDeviceSelection, AddsSpeedOnlyWhenGiven) {
  struct Case {
    std::string sink;
    std::optional<double> speed;
    std::string expected;
  };
  // A given speed is appended even when it is 0, while nullopt leaves the sink string untouched.
  // Numbers appear in their short form, "0" and "2.5", without trailing zeros.
  for (const Case& c : {Case{"sdl", std::nullopt, "sdl"}, Case{"null", 0.0, "null,speed=0"},
                        Case{"wav:/tmp/o.wav", 2.5, "wav:/tmp/o.wav,speed=2.5"},
                        Case{"wav:/tmp/o.wav", std::nullopt, "wav:/tmp/o.wav"}}) {
    QvplayOptions options = WithFile("a.wav");
    options.sink = c.sink;
    options.speed = c.speed;
    EXPECT_EQ(DeviceSelection(options), c.expected);
  }
}

// The 16-bit level is 65535 * percent / 100 rounded down, repeated in the high and low half. For
// 50 that is 32767.5, so 0x7FFF; for 1 it is 655.35, so 655 or 0x028F.
TEST(QvplayVolume, ScalesPercentIntoBothHalves) {
  EXPECT_EQ(VolumeFromPercent(100), 0xFFFFFFFFu);
  EXPECT_EQ(VolumeFromPercent(50), 0x7FFF7FFFu);
  EXPECT_EQ(VolumeFromPercent(1), 0x028F028Fu);
  EXPECT_EQ(VolumeFromPercent(0), 0u);
}

TEST(QvplayStreamInfo, ListsCommonFieldsForWav) {
  StreamInfo info;
  info.channels = 2;
  info.sampleRate = 44100;
  info.bitrateKbps = 1411;
  info.layer = 3;  // not an MP3 stream: must not be listed
  EXPECT_EQ(FormatStreamInfo(DecoderType::Wav, 1000, info),
            "decoder=wav\nduration_ms=1000\nchannels=2\nsample_rate=44100\nbitrate_kbps=1411\n");
}

TEST(QvplayStreamInfo, AddsMpegFieldsForMp3) {
  // Filled by position, so the order of the members matters: version 1, layer 3, 2 channels, 44100
  // Hz, 128 kbps, 417 bytes and 1152 samples per frame. Reordering the struct would silently shift
  // these values.
  StreamInfo info{1, 3, 2, 44100, 128, 417, 1152};
  EXPECT_EQ(FormatStreamInfo(DecoderType::Mp3, 2500, info),
            "decoder=mp3\nduration_ms=2500\nchannels=2\nsample_rate=44100\nbitrate_kbps=128\n"
            "mpeg_version=1\nlayer=3\nframe_bytes=417\nsamples_per_frame=1152\n");
}

TEST(QvplayStreamInfo, NamesEveryDecoder) {
  for (auto [type, name] : {std::pair{DecoderType::OggVorbis, "decoder=ogg\n"},
                            std::pair{DecoderType::Plugin, "decoder=plugin\n"},
                            std::pair{DecoderType::None, "decoder=none\n"}}) {
    // Only the first line is compared, because the fields after it are covered by the tests above.
    EXPECT_TRUE(FormatStreamInfo(type, 0, StreamInfo{}).starts_with(name)) << name;
  }
}

// Copies the units without a terminating zero and without a length check. The text must fit into N
// units, and the record must be zeroed beforehand so that a shorter text is terminated.
template <size_t N>
void SetText(char16_t (&field)[N], std::u16string_view text) {
  std::copy(text.begin(), text.end(), field);
}

TEST(QvplayTrackInfo, ListsEveryFieldInUtf8) {
  TrackInfo info = {};
  SetText(info.title, u"Gr\u00fc\u00dfe \u266a");
  SetText(info.artist, u"Artist");
  SetText(info.genre, u"Rock");
  info.year = 2009;
  info.track = 3;
  // The expected literal is split after \x9f because the following e is a hex digit and would
  // otherwise be read as part of the escape.
  EXPECT_EQ(FormatTrackInfo(info),
            "title=Gr\xc3\xbc\xc3\x9f"
            "e \xe2\x99\xaa\nartist=Artist\nalbum=\ncomment=\n"
            "genre=Rock\nyear=2009\ntrack=3\n");
}

TEST(QvplayTrackInfo, EmptyRecordGivesEmptyFieldsAndZeros) {
  EXPECT_EQ(FormatTrackInfo(TrackInfo{}),
            "title=\nartist=\nalbum=\ncomment=\ngenre=\nyear=0\ntrack=0\n");
}

// A comment with line breaks stays on its line; a field filled to its last unit without a
// terminating zero ends at the field's end instead of running into the next one.
TEST(QvplayTrackInfo, KeepsEachFieldOnOneLineAndInsideItsField) {
  TrackInfo info = {};
  SetText(info.comment, u"first\r\nsecond");
  // Leaves no zero anywhere in the title, so only the array's size can end it. The artist set next
  // would show up in the title line if reading went on too far.
  std::fill(std::begin(info.title), std::end(info.title), u'x');
  SetText(info.artist, u"Next");
  const std::string text = FormatTrackInfo(info);
  EXPECT_TRUE(
      text.starts_with("title=" + std::string(QV_TRACK_TEXT_UNITS, 'x') + "\nartist=Next\n"))
      << text;
  // The carriage return and the line feed are each replaced by one space, hence two spaces between
  // the words.
  EXPECT_NE(text.find("\ncomment=first  second\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace qv
