// Checks the demo playlist that the build renders beside the player: every song opens through
// qvplay with the expected stream description and tags and plays to its end into the WAV sink
// for as long as its score lasts; the folder, added as the player adds a song's folder, plays
// the songs in track order and labels them by their names; and the cover is a 300x300 baseline
// JPEG that the album art search finds beside every song and the cover decoder reads.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/QvplayRun.h"
#include "platform/Text.h"
#include "playlist/Playlist.h"
#include "skin/AlbumArt.h"
#include "skin/SongLabels.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::kExitPlayed;
using test::KeyValues;
using test::Le;
using test::Pcm;
using test::ReadFile;
using test::ReadSinkWav;
using test::RunResult;

const fs::path kDemoDir = QV_DEMO_DIR;
const std::string kQvplay = QV_QVPLAY_PATH;

const std::string kArtist = "Quorvane Demo Band";
const std::string kAlbum = "Quorvane Demo";
const std::string kGenre = "Instrumental";
const std::string kComment = "Made with sox for Quorvane";
constexpr int kYear = 2026;
const std::string kCoverName = "Folder.jpg";

constexpr uint32_t kRate = 44100;
constexpr uint16_t kChannels = 2;
constexpr double kMsPerSecond = 1000.0;
// A run that takes longer than this has hung; a song decodes unpaced in about a second.
constexpr auto kGuardTimeout = std::chrono::seconds(60);

// MP3 adds the encoder's delay (1105 samples) and its padding up to whole frames of 1152
// samples to the music, less than three frames in all; the other formats give back exactly
// what was rendered.
constexpr uint32_t kMp3SlackFrames = 3 * 1152;

// The songs are normalized to a peak 3 dB under full scale; decoding keeps it well above
// -6 dB, and their loudness lies between these levels.
constexpr double kMinPeakDb = -6.0;
constexpr double kMinRmsDb = -30.0;
constexpr double kMaxRmsDb = -8.0;
constexpr double kFullScale = 32768.0;

struct DemoSong {
  int track;
  const char* title;
  const char* extension;
  const char* decoder;  // as qvplay --info names it
  uint32_t frames;      // what the score renders: its steps and its tail, in samples
  uint32_t slackFrames;
  bool tagged;  // a tag reader of the player reads the file
  std::optional<int> year;
  std::optional<std::string> comment;

  std::string FileName() const { return kArtist + " - " + title + "." + extension; }
  fs::path Path() const { return kDemoDir / FileName(); }
  double Ms() const { return frames * kMsPerSecond / kRate; }
};

// In track order, which is also the order of the file names. The rendered length is the
// score's steps times the samples of one step, plus the tail (Amber Morning: 128 sixteenths at
// 100 beats a minute, 6615 samples each, and 2 s). The player reads no comment from MP3, no
// year from Vorbis comments and no tags from WAV, which it labels by the file name.
const std::vector<DemoSong> kSongs = {
    {1, "Amber Morning", "mp3", "mp3", 128 * 6615 + 88200, kMp3SlackFrames, true, kYear,
     std::nullopt},
    {2, "Brass Lanterns", "ogg", "ogg", 192 * 4725 + 66150, 0, true, std::nullopt, kComment},
    {3, "Cloud Harbour", "flac", "plugin", 96 * 8820 + 110250, 0, true, kYear, kComment},
    {4, "Daylight Steps", "wav", "wav", 64 * 11025 + 79380, 0, false, std::nullopt, std::nullopt},
};

void PrintTo(const DemoSong& song, std::ostream* os) {
  *os << song.FileName();
}

double Decibels(double level) {
  constexpr double kDbPerDecade = 20.0;
  return kDbPerDecade * std::log10(std::max(level, 1.0) / kFullScale);
}

double PeakDb(const std::vector<int16_t>& samples) {
  int32_t peak = 0;
  for (int16_t sample : samples) {
    peak = std::max(peak, std::abs(static_cast<int32_t>(sample)));
  }
  return Decibels(peak);
}

double RmsDb(const std::vector<int16_t>& samples) {
  double sum = 0;
  for (int16_t sample : samples) {
    sum += static_cast<double>(sample) * sample;
  }
  return Decibels(samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size())));
}

std::string SongName(const testing::TestParamInfo<DemoSong>& info) {
  return test::SafeName(info.param.title);
}

class DemoSongTest : public test::QvplayTest, public testing::WithParamInterface<DemoSong> {
 protected:
  DemoSongTest()
      : QvplayTest(kQvplay, "qvplay-demo",
                   {.guardTimeout = kGuardTimeout, .signalAsExitCode = false}) {}
};

TEST_P(DemoSongTest, DescribesTheRenderedStream) {
  const DemoSong& song = GetParam();
  RunResult run = Run({"--info", "--out", "null", song.Path().string()});
  ASSERT_EQ(run.exitCode, kExitPlayed) << song.FileName() << ": " << run;
  std::map<std::string, std::string> info = KeyValues(run.out);
  EXPECT_EQ(info["decoder"], song.decoder);
  EXPECT_EQ(info["channels"], std::to_string(kChannels));
  EXPECT_EQ(info["sample_rate"], std::to_string(kRate));
  ASSERT_FALSE(info["duration_ms"].empty()) << run.out;
  const double slackMs = song.slackFrames * kMsPerSecond / kRate + 1;
  EXPECT_NEAR(std::stod(info["duration_ms"]), song.Ms(), slackMs) << song.FileName();
}

TEST_P(DemoSongTest, PlaysToItsEndForTheRenderedLength) {
  const DemoSong& song = GetParam();
  const fs::path output = dir_ / "played.wav";
  RunResult run = Run({"--out", "wav:" + output.string(), "--speed", "0", song.Path().string()});
  ASSERT_EQ(run.exitCode, kExitPlayed) << song.FileName() << ": " << run;
  std::optional<Pcm> pcm = ReadSinkWav(output);
  ASSERT_TRUE(pcm.has_value()) << "no 16-bit WAV from " << song.FileName();
  EXPECT_EQ(pcm->channels, kChannels);
  EXPECT_EQ(pcm->rate, kRate);
  EXPECT_GE(pcm->Frames(), song.frames) << song.FileName();
  EXPECT_LE(pcm->Frames(), song.frames + song.slackFrames) << song.FileName();
  EXPECT_GE(PeakDb(pcm->samples), kMinPeakDb) << song.FileName();
  const double rms = RmsDb(pcm->samples);
  EXPECT_GE(rms, kMinRmsDb) << song.FileName();
  EXPECT_LE(rms, kMaxRmsDb) << song.FileName();
}

TEST_P(DemoSongTest, FileNameGivesTheArtistAndTitle) {
  const DemoSong& song = GetParam();
  SongLabels labels = SongLabelsFromFileName(FromUtf8(song.Path().string()));
  EXPECT_EQ(ToUtf8(labels.artist), kArtist);
  EXPECT_EQ(ToUtf8(labels.title), song.title);
}

TEST_P(DemoSongTest, FindsTheFolderCover) {
  const DemoSong& song = GetParam();
  const std::u16string album = song.tagged ? FromUtf8(kAlbum) : std::u16string();
  EXPECT_EQ(ToUtf8(FindAlbumArt(FromUtf8(song.Path().string()), album)),
            (kDemoDir / kCoverName).string());
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoSongTest, testing::ValuesIn(kSongs), SongName);

// The songs whose tags the player reads.
class DemoTagsTest : public DemoSongTest {};

std::vector<DemoSong> TaggedSongs() {
  std::vector<DemoSong> tagged;
  std::copy_if(kSongs.begin(), kSongs.end(), std::back_inserter(tagged),
               [](const DemoSong& song) { return song.tagged; });
  return tagged;
}

TEST_P(DemoTagsTest, CarriesItsTags) {
  const DemoSong& song = GetParam();
  RunResult run = Run({"--tags", "--out", "null", song.Path().string()});
  ASSERT_EQ(run.exitCode, kExitPlayed) << song.FileName() << ": " << run;
  std::map<std::string, std::string> tags = KeyValues(run.out);
  EXPECT_EQ(tags["title"], song.title);
  EXPECT_EQ(tags["artist"], kArtist);
  EXPECT_EQ(tags["album"], kAlbum);
  EXPECT_EQ(tags["genre"], kGenre);
  EXPECT_EQ(tags["track"], std::to_string(song.track));
  if (song.year) {
    EXPECT_EQ(tags["year"], std::to_string(*song.year));
  }
  if (song.comment) {
    EXPECT_EQ(tags["comment"], *song.comment);
  }
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoTagsTest, testing::ValuesIn(TaggedSongs()), SongName);

// Only what the playlist needs to be filled from a folder.
class FolderHost : public PlaylistHost {
 public:
  void SelectSong(int32_t /*index*/, bool /*relative*/) override {}
  void StopPlayback() override {}
  void UpdateListButtons() override {}
  PlaybackLink& Playback() override { return link_; }
  bool ShuffleOn() const override { return false; }
  bool RememberPosition() const override { return false; }
  const std::vector<std::u16string>& SupportedExtensions() const override { return extensions_; }

 private:
  PlaybackLink link_;
  // The player's own formats, then the FLAC plug-in's.
  std::vector<std::u16string> extensions_ = {u"mp3", u"ogg", u"wav", u"flac"};
};

TEST(DemoFolderTest, HoldsTheSongsAndTheCoverOnly) {
  std::set<std::string> expected = {kCoverName};
  for (const DemoSong& song : kSongs) {
    expected.insert(song.FileName());
  }
  std::set<std::string> found;
  for (const fs::directory_entry& entry : fs::directory_iterator(kDemoDir)) {
    found.insert(entry.path().filename().string());
  }
  EXPECT_EQ(found, expected);
}

TEST(DemoFolderTest, FolderPlaylistPlaysTheSongsInTrackOrder) {
  FolderHost host;
  Playlist playlist(
      host, [](const std::u16string&, int32_t&) { return false; }, 1);
  AddResult added = playlist.AddFolder(FromUtf8(kDemoDir.string() + "/"));
  ASSERT_EQ(added.added, static_cast<int32_t>(kSongs.size()));
  ASSERT_EQ(playlist.Count(), static_cast<int32_t>(kSongs.size()));
  for (size_t i = 0; i < kSongs.size(); ++i) {
    EXPECT_EQ(ToUtf8(playlist.Entry(static_cast<int32_t>(i)).path), kSongs[i].Path().string())
        << "entry " << i;
  }
}

// The frame header of the first start-of-frame marker: its kind and the picture's geometry.
struct JpegFrame {
  uint8_t marker = 0;
  uint8_t precision = 0;
  uint16_t height = 0;
  uint16_t width = 0;
  uint8_t components = 0;
};

std::optional<JpegFrame> FirstJpegFrame(const std::string& bytes) {
  constexpr uint8_t kMarkerPrefix = 0xFF;
  constexpr uint8_t kStartOfImage = 0xD8;
  constexpr uint8_t kFirstFrameMarker = 0xC0;
  constexpr uint8_t kLastFrameMarker = 0xCF;
  constexpr uint8_t kHuffmanTable = 0xC4;
  constexpr uint8_t kArithmeticTable = 0xCC;
  constexpr uint8_t kJpegExtension = 0xC8;
  constexpr size_t kFrameHeaderBytes = 8;
  auto byte = [&bytes](size_t at) { return static_cast<uint8_t>(bytes[at]); };
  auto be16 = [&byte](size_t at) { return static_cast<uint16_t>(byte(at) << 8 | byte(at + 1)); };
  if (bytes.size() < 4 || byte(0) != kMarkerPrefix || byte(1) != kStartOfImage) {
    return std::nullopt;
  }
  for (size_t at = 2; at + 4 <= bytes.size();) {
    if (byte(at) != kMarkerPrefix) {
      return std::nullopt;
    }
    const uint8_t marker = byte(at + 1);
    const size_t length = be16(at + 2);
    const bool isFrame = marker >= kFirstFrameMarker && marker <= kLastFrameMarker &&
                         marker != kHuffmanTable && marker != kArithmeticTable &&
                         marker != kJpegExtension;
    if (isFrame && at + 2 + kFrameHeaderBytes <= bytes.size()) {
      return JpegFrame{marker, byte(at + 4), be16(at + 5), be16(at + 7), byte(at + 9)};
    }
    at += 2 + length;
  }
  return std::nullopt;
}

TEST(DemoCoverTest, IsABaselineJpegOf300By300) {
  constexpr uint8_t kBaselineFrame = 0xC0;
  constexpr uint8_t kEightBits = 8;
  constexpr uint16_t kSide = 300;
  constexpr uint8_t kColourComponents = 3;
  std::optional<JpegFrame> frame = FirstJpegFrame(ReadFile(kDemoDir / kCoverName));
  ASSERT_TRUE(frame.has_value()) << "no JPEG frame header in " << kCoverName;
  EXPECT_EQ(frame->marker, kBaselineFrame);
  EXPECT_EQ(frame->precision, kEightBits);
  EXPECT_EQ(frame->width, kSide);
  EXPECT_EQ(frame->height, kSide);
  EXPECT_EQ(frame->components, kColourComponents);
}

// 0x00BBGGRR pixels.
uint32_t Red(uint32_t pixel) {
  return pixel & 0xFF;
}
uint32_t Blue(uint32_t pixel) {
  return (pixel >> 16) & 0xFF;
}

TEST(DemoCoverTest, DecodesToTheSunsetPicture) {
  constexpr int kSide = 300;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(LoadJpeg(FromUtf8((kDemoDir / kCoverName).string()), kSide, kSide, pixels));
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kSide * kSide));
  auto at = [&pixels](int x, int y) { return pixels[static_cast<size_t>(y * kSide + x)]; };
  // Indigo sky at the top, the sun's warm upper half in the middle, dark water at the bottom.
  constexpr int kSkyRow = 5;
  constexpr int kSunX = 150;
  constexpr int kSunRow = 120;
  constexpr int kWaterRow = 290;
  constexpr uint32_t kBright = 200;
  EXPECT_GT(Blue(at(0, kSkyRow)), Red(at(0, kSkyRow)));
  EXPECT_GE(Red(at(kSunX, kSunRow)), kBright);
  EXPECT_GT(Red(at(kSunX, kSunRow)), Blue(at(kSunX, kSunRow)));
  EXPECT_GT(Blue(at(0, kWaterRow)), Red(at(0, kWaterRow)));
}

}  // namespace
}  // namespace qv
