/*
 * Checks QvReadMusepackHeader against byte streams built in memory and against one encoded fixture
 * file. Number and Packet form the variable-length fields and the packets; StreamHeader turns a
 * Header into a body, which StreamHeaderPacket prefixes with its checksum. Cases joins these to
 * the magic and to other packets, and the parameterized test runs the reader on each result.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/ShellTools.h"
#include "musepack_header.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

// A number of seven bits a byte, most significant first, the high bit on all but the last.
Bytes Number(uint64_t value) {
  Bytes bytes{static_cast<uint8_t>(value & 0x7F)};
  // The lowest group is already in place, so zero still gives one byte; higher groups go in front.
  // 441000 becomes 0x9A 0xF5 0x28.
  for (value >>= 7; value != 0; value >>= 7) {
    bytes.insert(bytes.begin(), static_cast<uint8_t>(0x80 | (value & 0x7F)));
  }
  return bytes;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A packet: its key, its size (key and size field included) and the payload.
Bytes Packet(const std::string& key, const Bytes& payload) {
  const Bytes keyBytes(key.begin(), key.end());
  size_t size = keyBytes.size() + 1 + payload.size();
  // The size counts its own field, so a longer field can raise it again. With a two-byte key and
  // 300 payload bytes the first guess is 303, whose field needs two bytes, so the size settles at
  // 304.
  while (keyBytes.size() + Number(size).size() + payload.size() != size) {
    size = keyBytes.size() + Number(size).size() + payload.size();
  }
  return keyBytes + Number(size) + payload;
}

// The defaults make a header that is accepted; a case overrides just the fields it is about.
struct Header {
  uint64_t samples = 441000;
  uint64_t silence = 0;
  uint8_t rateAndBands = 0x1B;     // rate index 0 (44100 Hz) in the top three bits
  uint8_t channelsAndMode = 0x1B;  // channels - 1 in the top four bits: stereo
  uint8_t version = 8;
  bool damageChecksum = false;
};

// A stream header packet: the checksum over the body, then the body.
Bytes StreamHeaderPacket(const Bytes& body, bool damageChecksum = false) {
  uint32_t checksum = static_cast<uint32_t>(crc32(0L, body.data(), static_cast<uInt>(body.size())));
  if (damageChecksum) {
    // One flipped bit leaves the body and the packet size valid, so the checksum alone is wrong.
    checksum ^= 1;
  }
  const Bytes crc{static_cast<uint8_t>(checksum >> 24), static_cast<uint8_t>(checksum >> 16),
                  static_cast<uint8_t>(checksum >> 8), static_cast<uint8_t>(checksum)};
  return Packet("SH", crc + body);
}

// Version, sample count, beginning silence and the rate and channel bytes.
Bytes StreamHeader(const Header& header) {
  return StreamHeaderPacket(Bytes{header.version} + Number(header.samples) +
                                Number(header.silence) +
                                Bytes{header.rateAndBands, header.channelsAndMode},
                            header.damageChecksum);
}

const Bytes kMagic{'M', 'P', 'C', 'K'};
const Bytes kAudio = Packet("AP", Bytes(20, 0x55));

struct Case {
  std::string name;
  Bytes bytes;
  // When false, the expected values below are ignored and the stream must stay untouched.
  bool read;
  int64_t samples = 0;
  int32_t rate = 0;
  int32_t channels = 0;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// keep must not exceed the size of bytes.
Bytes Cut(const Bytes& bytes, size_t keep) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keep));
}

std::vector<Case> Cases() {
  // After the magic, the key, size and checksum take 7 bytes, so the cut at 9 ends after the
  // version and the first byte of the sample count.
  const Bytes good = kMagic + StreamHeader({}) + kAudio;
  // Expected samples exclude the beginning silence: 100000 - 481 = 99519. The absurd count, 2^55,
  // still fits in eight bytes, so its size is what is tested, not its length.
  return {
      {"stereo_44100", good, true, 441000, 44100, 2},
      {"beginning_silence_left_out_mono_48000",
       kMagic +
           StreamHeader(
               {.samples = 100000, .silence = 481, .rateAndBands = 0x39, .channelsAndMode = 0x0B}) +
           kAudio,
       true, 99519, 48000, 1},
      {"other_packets_before_the_header",
       kMagic + Packet("EI", Bytes(300, 0x11)) + StreamHeader({}) + kAudio, true, 441000, 44100, 2},
      {"no_magic", Bytes{'M', 'P', '+', 0x17} + StreamHeader({}), false},
      {"too_short_for_the_magic", Bytes{'M', 'P'}, false},
      {"cut_inside_the_header", Cut(good, kMagic.size() + 9), false},
      {"size_field_runs_past_the_end", kMagic + Bytes{'S', 'H', 0x80, 0x80, 0x80}, false},
      {"size_past_the_end", kMagic + Bytes{'S', 'H', 0x7F, 0, 0, 0, 0}, false},
      {"size_smaller_than_key_and_size", kMagic + Bytes{'S', 'H', 0x02} + Bytes(12, 0), false},
      {"wrong_checksum", kMagic + StreamHeader({.damageChecksum = true}), false},
      {"version_7", kMagic + StreamHeader({.version = 7}), false},
      {"silence_covers_everything", kMagic + StreamHeader({.samples = 500, .silence = 500}), false},
      {"no_samples", kMagic + StreamHeader({.samples = 0}), false},
      {"absurd_sample_count", kMagic + StreamHeader({.samples = uint64_t{1} << 55}), false},
      // Five samples, written in nine bytes.
      {"count_longer_than_eight_bytes",
       kMagic + StreamHeaderPacket(Bytes{8} + Bytes(8, 0x80) + Bytes{5, 0, 0x1B, 0x1B}), false},
      {"unused_rate_index", kMagic + StreamHeader({.rateAndBands = 0xBB}), false},
      {"audio_before_any_header", kMagic + kAudio + StreamHeader({}), false},
      {"magic_alone", kMagic, false},
  };
}

class MusepackHeaderTest : public ::testing::TestWithParam<Case> {};

TEST_P(MusepackHeaderTest, ReadsOnlySoundHeaders) {
  const Case& c = GetParam();
  // Values no header yields, so a refused read that writes any field shows up.
  QvMusepackStream stream{-1, -1, -1};

  const int read = QvReadMusepackHeader(c.bytes.data(), c.bytes.size(), &stream);

  EXPECT_EQ(read, c.read ? 1 : 0);
  EXPECT_EQ(stream.samples, c.read ? c.samples : -1);
  EXPECT_EQ(stream.sampleRate, c.read ? c.rate : -1);
  EXPECT_EQ(stream.channels, c.read ? c.channels : -1);
}

// The case names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Headers, MusepackHeaderTest, ::testing::ValuesIn(Cases()),
                         [](const auto& param) { return param.param.name; });

// The header mpcenc wrote for one second of stereo at 44100 Hz.
TEST(MusepackHeaderFileTest, ReadsTheEncodersHeader) {
  const fs::path fixture = fs::path(QV_FORMAT_FIXTURE_DIR) / "musepack.mpc";
  if (!fs::exists(fixture)) {
    GTEST_SKIP() << "musepack.mpc was not made (mpcenc is not installed)";
  }
  const Bytes bytes = ReadFileBytes(fixture);
  QvMusepackStream stream{};

  // An assertion, since the fields mean nothing after a failed read.
  ASSERT_EQ(QvReadMusepackHeader(bytes.data(), bytes.size(), &stream), 1);

  EXPECT_EQ(stream.samples, 44100);
  EXPECT_EQ(stream.sampleRate, 44100);
  EXPECT_EQ(stream.channels, 2);
}

}  // namespace
}  // namespace qv
