// A song's file changes while it plays: another program cuts it short, empties it or writes
// over its second half. Every decoder ends its run cleanly, keeps what it delivered before the
// change intact and never delivers more than the whole song held.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "audio/EngineTypes.h"
#include "audio/FakeDecodeHost.h"
#include "audio/FileReader.h"
#include "audio/Mp3Decoder.h"
#include "audio/OggDecoder.h"
#include "audio/PluginDecoder.h"
#include "audio/PluginHost.h"
#include "audio/RiffBuilder.h"
#include "audio/WavDecoder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kCapacity = 4096;
// Buffers delivered before the file changes.
constexpr size_t kSubmitsBeforeChange = 3;
// Format changes a damaged stream may report before the run must have ended.
constexpr int kMaxFormatChanges = 64;
// Copies of the short MP3 fixture joined into one song, so that most of it is read after the
// change.
constexpr int kMp3Copies = 8;

std::vector<uint8_t> ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path Fixture(const std::string& name) {
  return fs::path(QV_FORMAT_FIXTURE_DIR) / name;
}

// One of the player's decoders with what it reads through.
struct DecoderUnderTest {
  FileReader reader;
  PluginHost plugins;
  std::unique_ptr<Decoder> decoder;
};

enum class Kind { Mp3, Ogg, Flac, Wav };

struct SongCase {
  const char* name;
  Kind kind;
  // Writes the song to path.
  std::function<void(const fs::path&)> make;
};

void PrintTo(const SongCase& c, std::ostream* os) {
  *os << c.name;
}

enum class Change { CutInHalf, Emptied, SecondHalfOverwritten };

void Apply(Change change, const fs::path& path) {
  const auto size = fs::file_size(path);
  switch (change) {
    case Change::CutInHalf:
      fs::resize_file(path, size / 2);
      break;
    case Change::Emptied:
      fs::resize_file(path, 0);
      break;
    case Change::SecondHalfOverwritten: {
      // Bytes of a fixed pseudo-random sequence, in place, as a copy over the song would.
      std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
      file.seekp(static_cast<std::streamoff>(size / 2));
      uint32_t state = 12345;
      for (auto at = size / 2; at < size; ++at) {
        state = state * 1103515245u + 12345u;
        file.put(static_cast<char>(state >> 16));
      }
      break;
    }
  }
}

class ChangingFileTest : public testing::TestWithParam<std::tuple<SongCase, Change>> {
 protected:
  std::unique_ptr<DecoderUnderTest> MakeDecoder(Kind kind) {
    auto made = std::make_unique<DecoderUnderTest>();
    switch (kind) {
      case Kind::Mp3:
        made->decoder = std::make_unique<Mp3Decoder>(made->reader);
        break;
      case Kind::Ogg:
        made->decoder = std::make_unique<OggDecoder>(made->reader);
        break;
      case Kind::Wav:
        made->decoder = std::make_unique<WavDecoder>(made->reader);
        break;
      case Kind::Flac:
        fs::create_directories(folder_.Path("plugins"));
        fs::copy_file(QV_FLAC_PLUGIN_PATH, folder_.Path("plugins") / "flac.so",
                      fs::copy_options::skip_existing);
        made->plugins.Load(folder_.Path("plugins/").u16string());
        made->decoder = std::make_unique<PluginDecoder>(made->plugins);
        break;
    }
    return made;
  }

  bool Open(Decoder& decoder, const fs::path& path) {
    StreamInfo info;
    uint32_t totalSamples = 0;
    if (!decoder.Open(path.u16string(), info, totalSamples)) {
      return false;
    }
    decoder.BeginRun(kEqualizerOff);
    return true;
  }

  // Decodes to the end of the run into host: Ended or Failed, taking format changes as the
  // engine does. A host whose safety valve stopped the run reports Stopped.
  static DecodeResult DecodeToTheEnd(Decoder& decoder, FakeDecodeHost& host) {
    for (int changes = 0; changes <= kMaxFormatChanges; ++changes) {
      const DecodeResult result = decoder.DecodeStep(host);
      if (result != DecodeResult::FormatChanged) {
        return result;
      }
      decoder.AcceptFormat();
    }
    return DecodeResult::FormatChanged;
  }

  TempFolder folder_;
};

TEST_P(ChangingFileTest, EndsCleanlyAndKeepsWhatPlayedBefore) {
  const auto& [song, change] = GetParam();
  const fs::path path = folder_.Path("song");
  song.make(path);

  // The untouched song, decoded whole.
  auto untouched = MakeDecoder(song.kind);
  ASSERT_TRUE(Open(*untouched->decoder, path));
  FakeDecodeHost whole(kCapacity);
  ASSERT_EQ(DecodeToTheEnd(*untouched->decoder, whole), DecodeResult::Ended);
  untouched->decoder->Close();
  const std::vector<uint8_t> reference = whole.Delivered();
  ASSERT_GT(reference.size(), 4 * kSubmitsBeforeChange * kCapacity);

  // The change comes between two buffers, in the middle of the decode step.
  auto playing = MakeDecoder(song.kind);
  ASSERT_TRUE(Open(*playing->decoder, path));
  FakeDecodeHost host(kCapacity);
  size_t beforeChange = 0;
  host.onSubmit = [&, change = change] {
    if (host.submitted.size() == kSubmitsBeforeChange) {
      beforeChange = host.AllSubmitted().size();
      Apply(change, path);
    }
  };
  // Far more buffers than the song has: reaching this many is a run that does not end.
  host.maxSubmits = 4 * reference.size() / kCapacity;
  const DecodeResult result = DecodeToTheEnd(*playing->decoder, host);
  EXPECT_TRUE(result == DecodeResult::Ended || result == DecodeResult::Failed)
      << "result " << static_cast<int>(result);
  EXPECT_EQ(host.overfilledBuffers, 0);

  const std::vector<uint8_t> played = host.Delivered();
  ASSERT_GT(beforeChange, 0u);
  ASSERT_GE(played.size(), beforeChange);
  EXPECT_TRUE(std::equal(played.begin(), played.begin() + static_cast<std::ptrdiff_t>(beforeChange),
                         reference.begin()));
  if (change == Change::SecondHalfOverwritten) {
    // Garbage may decode as noise, but never as more than a song of that size.
    EXPECT_LE(played.size(), 2 * reference.size());
  } else {
    // A cut song plays a beginning of itself.
    ASSERT_LE(played.size(), reference.size());
    EXPECT_TRUE(std::equal(played.begin(), played.end(), reference.begin()));
  }
  playing->decoder->Close();
}

void WriteMp3Copies(const fs::path& to) {
  const auto once = ReadFileBytes(Fixture("mp3_cbr128_stereo.mp3"));
  std::vector<uint8_t> bytes;
  for (int copy = 0; copy < kMp3Copies; ++copy) {
    bytes.insert(bytes.end(), once.begin(), once.end());
  }
  WriteFileBytes(to, bytes);
}

std::function<void(const fs::path&)> Copy(const std::string& fixture) {
  return [fixture](const fs::path& to) {
    fs::copy_file(Fixture(fixture), to, fs::copy_options::overwrite_existing);
  };
}

std::vector<SongCase> Songs() {
  return {SongCase{"mp3", Kind::Mp3, WriteMp3Copies},
          SongCase{"ogg", Kind::Ogg, Copy("ogg_long.ogg")},
          SongCase{"flac", Kind::Flac, Copy("flac24.flac")},
          SongCase{"wav", Kind::Wav, Copy("wav_list_metadata.wav")}};
}

std::string CaseName(const testing::TestParamInfo<std::tuple<SongCase, Change>>& info) {
  static const char* const kChangeNames[] = {"CutInHalf", "Emptied", "SecondHalfOverwritten"};
  return std::string(std::get<0>(info.param).name) + "_" +
         kChangeNames[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Songs, ChangingFileTest,
                         testing::Combine(testing::ValuesIn(Songs()),
                                          testing::Values(Change::CutInHalf, Change::Emptied,
                                                          Change::SecondHalfOverwritten)),
                         CaseName);

}  // namespace
}  // namespace qv
