/*
 * Checks the search for a song's cover file and the decoding of JPEG covers into packed 32-bit
 * pixels. The search tests fill folders with named files and compare the path returned, so names
 * and their rank decide the result. The decoding tests write small pictures with known colours,
 * load them at various sizes and compare single pixels with values worked out from the sampling
 * rule, which has a test of its own. Damaged files are derived from the bytes of a good one. Both
 * groups share a fixture that gives each test its own temporary folder.
 */
#include "skin/AlbumArt.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "skin/TestJpeg.h"

#include "platform/Text.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

struct Rgb {
  int r, g, b;
};

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
// Flat 8x8 blocks at quality 100 without chroma subsampling come back within a few levels.
constexpr int kJpegTolerance = 6;

using PixelSource = std::function<Rgb(int x, int y)>;

// Creates a folder before each test and deletes it with its contents afterwards, so no test sees
// another's files.
class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters within this string, which afterwards holds the real folder
    // name.
    std::string pattern = (fs::temp_directory_path() / "qv-albumart-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  static void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::u16string U16(const fs::path& path) { return FromUtf8(path.string()); }

  fs::path root_;
};

// ---- Cover search ----

struct SearchCase {
  const char* what;
  std::vector<std::string> entries;  // a trailing '/' makes a folder
  std::u16string song;
  std::u16string album;
  std::string expected;  // name in the song's folder; empty for no cover
};

// Adds nothing to the folder fixture; it gives the search tests a suite name of their own.
class FindAlbumArtTest : public TempFolder {};

TEST_F(FindAlbumArtTest, CandidateOrder) {
  // Each list holds a tempting wrong choice where it can. For "last four units replaced",
  // Track.flac loses "flac" and keeps its dot, so adding ".jpg" gives Track..jpg and not
  // Track.jpg. In "song name taken literally", a '?' treated as a wildcard would match Whatx.jpg.
  const SearchCase cases[] = {
      {"song's own picture first",
       {"Song.jpg", "Folder.jpg", "Cover.jpg"},
       u"Song.mp3",
       u"",
       "Song.jpg"},
      {"album match next",
       {"01 Abbey Road front.jpg", "Folder.jpg", "Cover.jpg"},
       u"Song.mp3",
       u"Abbey Road",
       "01 Abbey Road front.jpg"},
      {"first album match in listing order",
       {"b Abbey Road.jpg", "a ABBEY ROAD back.jpg"},
       u"Song.mp3",
       u"Abbey Road",
       "a ABBEY ROAD back.jpg"},
      {"Folder before Cover",
       {"Folder.jpg", "Cover.jpg"},
       u"Song.mp3",
       u"Abbey Road",
       "Folder.jpg"},
      {"Cover before AlbumArt", {"AlbumArt.jpg", "Cover.jpg"}, u"Song.mp3", u"", "Cover.jpg"},
      {"AlbumArt before AlbumArtSmall",
       {"AlbumArtSmall.jpg", "AlbumArt.jpg"},
       u"Song.mp3",
       u"",
       "AlbumArt.jpg"},
      {"AlbumArtSmall last", {"AlbumArtSmall.jpg"}, u"Song.mp3", u"", "AlbumArtSmall.jpg"},
      {"other case, name as on disk", {"FOLDER.JPG"}, u"Song.mp3", u"", "FOLDER.JPG"},
      {"song picture in other case", {"song.JPG", "Folder.jpg"}, u"Song.mp3", u"", "song.JPG"},
      {"last four units replaced", {"Track..jpg", "Track.jpg"}, u"Track.flac", u"", "Track..jpg"},
      {"empty album matches nothing", {"Something.jpg"}, u"Song.mp3", u"", ""},
      {"only .jpg names",
       {"Abbey Road.png", "Cover.jpeg", "Song.JPG.txt"},
       u"Song.mp3",
       u"Abbey Road",
       ""},
      {"album with a slash", {"AC-DC.jpg", "Cover.jpg"}, u"Song.mp3", u"AC/DC", "Cover.jpg"},
      {"a folder is no cover", {"Folder.jpg/", "Cover.jpg"}, u"Song.mp3", u"", "Cover.jpg"},
      {"song name taken literally", {"Whatx.jpg", "Cover.jpg"}, u"What?.mp3", u"", "Cover.jpg"},
      {"song name with a wildcard", {"What?.jpg"}, u"What?.mp3", u"", "What?.jpg"},
      {"empty folder", {}, u"Song.mp3", u"Abbey Road", ""},
  };
  int index = 0;
  for (const SearchCase& c : cases) {
    // Each case gets a numbered folder, so files left by earlier cases cannot be found by later
    // ones.
    const fs::path folder = root_ / std::to_string(index++);
    fs::create_directory(folder);
    for (const std::string& entry : c.entries) {
      if (entry.ends_with('/')) {
        fs::create_directory(folder / entry.substr(0, entry.size() - 1));
      } else {
        // One byte is no JPEG, yet the file is found: the search goes by names and does not check
        // the contents.
        WriteBytes(folder / entry, "x");
      }
    }
    // The song file itself is never created. Only its path is passed, from which the search takes
    // the folder and the name.
    const std::u16string folderText = U16(folder) + u"/";
    const std::u16string expected = c.expected.empty() ? u"" : folderText + FromUtf8(c.expected);
    // Comparing the whole path also checks that the letter case is the one on disk. UTF-8 makes a
    // failure message readable.
    EXPECT_EQ(ToUtf8(FindAlbumArt(folderText + c.song, c.album)), ToUtf8(expected)) << c.what;
  }
}

TEST_F(FindAlbumArtTest, MissingFolderGivesNothing) {
  EXPECT_EQ(FindAlbumArt(U16(root_ / "gone" / "Song.mp3"), u"Album"), u"");
}

// Builds a folder whose path, trailing '/' included, is exactly units long.
fs::path FolderOfLength(const fs::path& root, size_t units) {
  std::string folder = root.string() + "/";
  // Each folder name stays well below the 255-byte limit of common file systems, so a long path is
  // built from several levels.
  constexpr size_t kSegment = 100;
  while (folder.size() < units) {
    // Counts the closing '/' of the next segment too, hence left - 1 for the name. root needs at
    // least two units of room, since a segment is one letter and a slash.
    const size_t left = units - folder.size();
    size_t length = std::min(kSegment, left - 1);
    // With 102 units left, a name of 100 and its slash would leave 1, too little for a name and a
    // slash. Shortened to 99, it leaves 2, enough for "d/".
    if (left - 1 - length == 1) {
      --length;  // never leave room for a lone '/'
    }
    folder += std::string(length, 'd') + "/";
  }
  fs::create_directories(folder);
  // The final '/' was only needed for counting. Without it, the path names the last folder, and
  // joining a file name adds the slash back.
  return fs::path(folder.substr(0, folder.size() - 1));
}

TEST_F(FindAlbumArtTest, PathsLongerThanTheFieldAreRefusedNotCut) {
  // folder + "Cover.jpg" is 259 units (fits), folder + "Folder.jpg" is 260 (does not).
  const fs::path folder = FolderOfLength(root_, kMaxAlbumArtPathUnits - 9);
  ASSERT_EQ(folder.string().size() + 1, kMaxAlbumArtPathUnits - 9);
  // Folder.jpg ranks above Cover.jpg, but its path is one unit too long. The search has to pass
  // over it and go on to the next candidate.
  WriteBytes(folder / "Folder.jpg", "x");
  WriteBytes(folder / "Cover.jpg", "x");
  const std::u16string song = U16(folder / "a.mp3");

  const std::u16string found = FindAlbumArt(song, u"");
  EXPECT_EQ(found, U16(folder / "Cover.jpg"));
  // A path of exactly the maximum length is still accepted.
  EXPECT_EQ(found.size(), kMaxAlbumArtPathUnits);

  fs::remove(folder / "Cover.jpg");
  // Only the overlong candidate is left, so the result is empty and not a shortened path that
  // names no file.
  EXPECT_EQ(FindAlbumArt(song, u""), u"");
}

// ---- JPEG decoding ----

void WriteJpeg(const fs::path& path, int width, int height, J_COLOR_SPACE space, int components,
               const PixelSource& pixel) {
  WriteTestJpeg(path, width, height, space, components, [&pixel](int x, int y) {
    const Rgb c = pixel(x, y);
    return JpegSample{c.r, c.g, c.b};
  });
}

// 16x16: red top left, blue top right, green bottom left, white bottom right.
Rgb Quadrants(int x, int y) {
  if (y < 8) {
    return x < 8 ? kRed : kBlue;
  }
  return x < 8 ? kGreen : kWhite;
}

// Noise, so that most of the file is entropy-coded data.
Rgb Noise(int x, int y) {
  // Unsigned overflow wraps, so the values are scattered but the same on every run.
  const unsigned v = static_cast<unsigned>(x * 7919 + y * 104729) * 2654435761u;
  return {static_cast<int>(v >> 24), static_cast<int>((v >> 16) & 0xFF),
          static_cast<int>((v >> 8) & 0xFF)};
}

// Pixels hold red in the lowest byte, then green, then blue, with the top byte zero: pure blue is
// 0x00FF0000. This is the reverse of QRgb's order for red and blue.
void ExpectPixel(uint32_t pixel, Rgb expected, const std::string& where) {
  EXPECT_EQ(pixel >> 24, 0u) << where;
  EXPECT_NEAR(static_cast<int>(pixel & 0xFF), expected.r, kJpegTolerance) << where << " red";
  EXPECT_NEAR(static_cast<int>((pixel >> 8) & 0xFF), expected.g, kJpegTolerance)
      << where << " green";
  EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), expected.b, kJpegTolerance)
      << where << " blue";
}

class LoadJpegTest : public TempFolder {};

TEST(CoverSamplingTest, SourceRowsAndColumns) {
  // 500 -> 100: row 5y; columns 5x, 5x + 1 and 5x + 3.
  EXPECT_EQ(CoverSourceRow(3, 500, 100), 15u);
  EXPECT_EQ(CoverSourceRow(99, 500, 100), 495u);
  // Five source columns per target column are sampled at thirds of that width: 0, 5/3 and 10/3,
  // rounded down to 0, 1 and 3. Column 7 starts at 35 and so reads 35, 36 and 38.
  const uint32_t expected[][3] = {{0, 1, 3}, {35, 36, 38}, {495, 496, 498}};
  const uint32_t columns[] = {0, 7, 99};
  for (size_t i = 0; i < std::size(columns); ++i) {
    for (uint32_t k = 0; k < 3; ++k) {
      EXPECT_EQ(CoverSourceColumn(columns[i], k, 500, 100), expected[i][k])
          << "x " << columns[i] << " k " << k;
    }
  }
  // 2 -> 5: enlarged by repeating rows and columns.
  const uint32_t repeated[] = {0, 0, 0, 1, 1};
  // The position is i * 2 / 5 rounded down: 0, 0.4 and 0.8 give 0, while 1.2 and 1.6 give 1.
  for (uint32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(CoverSourceRow(i, 2, 5), repeated[i]) << i;
    EXPECT_EQ(CoverSourceColumn(i, 0, 2, 5), repeated[i]) << i;
  }
}

TEST_F(LoadJpegTest, DecodesAndScalesColourPicture) {
  const fs::path path = root_ / "quadrants.jpg";
  WriteJpeg(path, 16, 16, JCS_RGB, 3, Quadrants);
  // Rows are picked, columns averaged in threes. At 3x3, columns 5 and 7 are red and 8 is blue, so
  // red is 2/3 of 255, or 170, and blue 85. At 1x4, the last row is source row 12 with columns 0,
  // 5 and 10: green, green and white, hence {85, 255, 85}.
  const struct {
    int width, height, x, y;
    Rgb expected;
  } cases[] = {
      {16, 16, 2, 2, kRed},
      {16, 16, 13, 3, kBlue},
      {16, 16, 4, 12, kGreen},
      {16, 16, 15, 15, kWhite},
      {2, 2, 0, 0, kRed},
      {2, 2, 1, 0, kBlue},
      {2, 2, 0, 1, kGreen},
      {2, 2, 1, 1, kWhite},
      // Enlarged: the halves meet exactly in the middle.
      {32, 32, 15, 15, kRed},
      {32, 32, 16, 15, kBlue},
      {32, 32, 15, 16, kGreen},
      {32, 32, 16, 16, kWhite},
      // 3 wide: the middle column averages source columns 5, 7 and 8; row 1 is source row 5.
      {3, 3, 1, 1, {170, 0, 85}},
      {3, 3, 1, 2, {85, 255, 85}},
      // Stretched to the element, whatever its shape.
      {4, 1, 3, 0, kBlue},
      {1, 4, 0, 3, {85, 255, 85}},
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> pixels;
    const std::string where = std::to_string(c.width) + "x" + std::to_string(c.height) + " at " +
                              std::to_string(c.x) + "," + std::to_string(c.y);
    ASSERT_TRUE(LoadJpeg(U16(path), c.width, c.height, pixels)) << where;
    ASSERT_EQ(pixels.size(), static_cast<size_t>(c.width * c.height)) << where;
    // Pixels are stored row by row from the top without padding, so y * width + x finds one.
    ExpectPixel(pixels[static_cast<size_t>(c.y * c.width + c.x)], c.expected, where);
  }
}

TEST_F(LoadJpegTest, GrayscaleComesOutAsEqualChannels) {
  const fs::path path = root_ / "gray.jpg";
  // Each half is 8 pixels wide and fills exactly one JPEG block, so the sharp edge causes no
  // ringing inside a block.
  WriteJpeg(path, 16, 8, JCS_GRAYSCALE, 1, [](int x, int) { return x < 8 ? kBlack : kWhite; });
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(LoadJpeg(U16(path), 16, 8, pixels));
  ASSERT_EQ(pixels.size(), 16u * 8u);
  ExpectPixel(pixels[3 * 16 + 2], kBlack, "left");
  ExpectPixel(pixels[3 * 16 + 13], kWhite, "right");
  // Levels may be off by rounding, but the three channels have to be identical in every pixel, or
  // gray would be tinted.
  for (uint32_t pixel : pixels) {
    EXPECT_EQ(pixel & 0xFF, (pixel >> 8) & 0xFF);
    EXPECT_EQ(pixel & 0xFF, (pixel >> 16) & 0xFF);
  }
}

// Sets the declared height and width in the first start-of-frame segment (SOF0, baseline,
// unless another marker is given).
std::string WithDeclaredSize(std::string jpeg, int width, int height,
                             const char* marker = "\xFF\xC0") {
  const size_t sof = jpeg.find(marker);
  EXPECT_NE(sof, std::string::npos);
  // EXPECT does not leave the function, and ASSERT cannot be used in one that returns a value.
  // Without this check, the writes below would use npos as an offset.
  if (sof == std::string::npos) {
    return jpeg;
  }
  // Marker and segment length take two bytes each and the sample precision one, so the height
  // starts at offset 5 and the width at 7. Both are big-endian: 60000 is stored as EA 60.
  jpeg[sof + 5] = static_cast<char>(height >> 8);
  jpeg[sof + 6] = static_cast<char>(height & 0xFF);
  jpeg[sof + 7] = static_cast<char>(width >> 8);
  jpeg[sof + 8] = static_cast<char>(width & 0xFF);
  return jpeg;
}

TEST_F(LoadJpegTest, BrokenOrUnusableFilesFailCleanly) {
  const fs::path good = root_ / "noise.jpg";
  WriteJpeg(good, 64, 64, JCS_RGB, 3, Noise);
  const std::string bytes = ReadBytes(good);
  // The file must be large enough for the cut at 60 percent to fall in the picture data and not in
  // the headers.
  ASSERT_GT(bytes.size(), 4000u);
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(LoadJpeg(U16(good), 8, 8, pixels));  // the files below are broken copies of it

  WriteBytes(root_ / "empty.jpg", "");
  WriteBytes(root_ / "text.jpg", "This is not a picture.\n");
  WriteBytes(root_ / "header-cut.jpg", bytes.substr(0, 30));
  WriteBytes(root_ / "scan-cut.jpg", bytes.substr(0, bytes.size() * 6 / 10));
  // The header claims 60000x60000 while the data still holds only 64x64 pixels.
  WriteBytes(root_ / "huge.jpg", WithDeclaredSize(bytes, 60000, 60000));
  WriteJpeg(root_ / "cmyk.jpg", 16, 16, JCS_CMYK, 4, Quadrants);
  // A folder with a picture's name can exist on disk but cannot be read as a file.
  fs::create_directory(root_ / "folder.jpg");

  // The last three cases use the good file, so only the target size can make them fail: a zero
  // side, a negative one and one just above the limit.
  const struct {
    const char* name;
    int width, height;
  } cases[] = {
      {"missing.jpg", 8, 8},
      {"empty.jpg", 8, 8},
      {"text.jpg", 8, 8},
      {"header-cut.jpg", 8, 8},
      {"scan-cut.jpg", 8, 8},
      {"huge.jpg", 8, 8},
      {"cmyk.jpg", 8, 8},
      {"folder.jpg", 8, 8},
      {"noise.jpg", 0, 8},
      {"noise.jpg", 8, -1},
      {"noise.jpg", kMaxCoverTargetSide + 1, 8},
  };
  for (const auto& c : cases) {
    // The filler makes sure that an empty vector afterwards was emptied by the failed call and was
    // not simply never touched.
    pixels.assign(4, 0xDEADBEEF);
    EXPECT_FALSE(LoadJpeg(U16(root_ / c.name), c.width, c.height, pixels))
        << c.name << " " << c.width << "x" << c.height;
    EXPECT_TRUE(pixels.empty()) << c.name;
  }
}

// Only covers of several scans hold the whole picture in memory; one scan is decoded a row at
// a time, so a large baseline photo loads whatever its pixel count.
TEST_F(LoadJpegTest, OnlyCoversOfSeveralScansAreHeldToTheirMemory) {
  const fs::path small = root_ / "small-progressive.jpg";
  // The last argument selects a progressive file, which stores the picture in several scans. One
  // flat colour keeps it small.
  WriteTestJpeg(
      small, 64, 64, JCS_RGB, 3,
      [](int, int) {
        return JpegSample{200, 100, 50};
      },
      true);
  // Progressive files mark their frame with FF C2 instead of FF C0. Only the declared size
  // changes, so a tiny file announces a huge picture.
  WriteBytes(root_ / "huge-progressive.jpg",
             WithDeclaredSize(ReadBytes(small), 20000, 20000, "\xFF\xC2"));
  const fs::path large = root_ / "large-baseline.jpg";
  WriteJpeg(large, 8000, 6000, JCS_RGB, 3, [](int, int) { return Rgb{30, 60, 90}; });

  // The buffer holds 64 coefficients of 2 bytes for each 8x8 block of each colour. 64 pixels make
  // 8 blocks a side, so 3 * 8 * 8 * 128 = 24576 bytes; 20000 pixels make 2500. The uint64_t factor
  // is needed because 2.4 billion does not fit a 32-bit int.
  const struct {
    const char* name;
    uint64_t bytes;  // of the whole-picture buffer
    bool loads;
  } cases[] = {
      {"large-baseline.jpg", 0, true},                                      // 48 megapixels
      {"small-progressive.jpg", 3 * 8 * 8 * 64 * 2, true},                  // 64 blocks a colour
      {"huge-progressive.jpg", uint64_t{3} * 2500 * 2500 * 64 * 2, false},  // 2.4 GB
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Zero means that no whole-picture buffer is needed. It differs from nullopt, which the
    // missing file gives at the end of this test.
    EXPECT_EQ(CoverDecodingBytes(U16(root_ / c.name)), std::optional<uint64_t>(c.bytes));
    std::vector<uint32_t> pixels;
    EXPECT_EQ(LoadJpeg(U16(root_ / c.name), 8, 8, pixels), c.loads);
  }
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(LoadJpeg(U16(large), 4, 4, pixels));
  // At 4x4, index 5 is row 1, column 1. Checking a colour shows that the large photo was really
  // decoded and not merely accepted.
  ExpectPixel(pixels[5], Rgb{30, 60, 90}, "large baseline");
  EXPECT_EQ(CoverDecodingBytes(U16(root_ / "missing.jpg")), std::nullopt);
}

}  // namespace
}  // namespace qv
