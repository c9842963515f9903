/*
 * Checks how covers are painted into the album art elements of a skin's background picture and
 * copied from there to a painter. Tests run on a small black skin and on JPEG files written to a
 * temporary folder of their own. They compose a path, usually through a loader that records its
 * calls, then compare background pixels, the path the skin remembers and the number of decodes.
 * The remembered path links successive calls on one skin: it decides whether the loader runs
 * again, so the order of calls within a test matters.
 */
#include "skin/AlbumArtComposer.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>
#include <stdlib.h>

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
#include "skin/TestSkins.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr int kSkinW = 40;
constexpr int kSkinH = 30;
// Black has no bits to lose at a reduced colour depth, so skin pixels are compared exactly while
// cover pixels get a tolerance.
const QRgb kSkinColor = qRgb(0, 0, 0);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kYellow = qRgb(255, 255, 0);
// JPEG rounding plus the 5 bits per channel of the skin's background.
constexpr int kColorTolerance = 16;

// The element that shows covers, and one switched off by its fifth value.
constexpr int kArtX = 4;
constexpr int kArtY = 4;
constexpr int kArtSize = 8;
// The first element covers columns 4 to 11 and this one starts at 20, so the pixels on both sides
// of the first belong to the skin. One test puts an element in use here as well.
constexpr int kUnusedX = 20;

// ---- Test pictures ----

using PixelSource = std::function<QRgb(int x, int y)>;

// components has to match space: 3 for JCS_RGB, 4 for JCS_CMYK. The colour callback is captured by
// reference, so it serves only for the duration of this call.
void WriteJpeg(const fs::path& path, int width, int height, J_COLOR_SPACE space, int components,
               const PixelSource& pixel) {
  WriteTestJpeg(path, width, height, space, components, [&pixel](int x, int y) {
    const QRgb c = pixel(x, y);
    return JpegSample{qRed(c), qGreen(c), qBlue(c)};
  });
}

// 16x16: red top left, blue top right, green bottom left, white bottom right. Tells rows from
// columns, top from bottom and red from blue.
QRgb Quadrants(int x, int y) {
  if (y < 8) {
    return x < 8 ? kRed : kBlue;
  }
  return x < 8 ? kGreen : kWhite;
}

QRgb Noise(int x, int y) {
  // The unsigned product wraps modulo 2^32, which is well defined and gives the same picture on
  // every run. The three channels come from the upper bytes, where the multiplication has mixed
  // the coordinates most.
  const unsigned v = static_cast<unsigned>(x * 7919 + y * 104729) * 2654435761u;
  return qRgb(static_cast<int>(v >> 24), static_cast<int>((v >> 16) & 0xFF),
              static_cast<int>((v >> 8) & 0xFF));
}

// Compares channel by channel and ignores alpha. Dropping the low three bits of a channel can cost
// up to 7, which leaves 9 of the 16 levels for JPEG rounding.
bool Near(QRgb actual, QRgb expected) {
  return std::abs(qRed(actual) - qRed(expected)) <= kColorTolerance &&
         std::abs(qGreen(actual) - qGreen(expected)) <= kColorTolerance &&
         std::abs(qBlue(actual) - qBlue(expected)) <= kColorTolerance;
}

std::string Describe(QRgb color) {
  return std::to_string(qRed(color)) + "," + std::to_string(qGreen(color)) + "," +
         std::to_string(qBlue(color));
}

// A wrong colour is reported without ending the caller, so the remaining points are still checked.
// The point must lie inside the image, because QImage::pixel gives no usable value outside it.
void ExpectColorAt(const QImage& image, int x, int y, QRgb expected, const std::string& what) {
  const QRgb actual = image.pixel(x, y);
  EXPECT_TRUE(Near(actual, expected)) << what << " at " << x << "," << y << ": " << Describe(actual)
                                      << " instead of " << Describe(expected);
}

// The cover's four quadrants as they must appear in the element at (kArtX, kArtY).
void ExpectQuadrantsAt(const QImage& image, int left, int top, const std::string& what) {
  // With a size of 8 the corners are at offsets 0 and 7. The 16x16 cover is halved, so its
  // quadrants meet between offsets 3 and 4 and each corner lies well inside one of them.
  const int far = kArtSize - 1;
  ExpectColorAt(image, left, top, kRed, what);
  ExpectColorAt(image, left + far, top, kBlue, what);
  ExpectColorAt(image, left, top + far, kGreen, what);
  ExpectColorAt(image, left + far, top + far, kWhite, what);
}

// Every pixel of the rectangle shows the skin's own colour.
void ExpectSkinPicture(const QImage& image, int left, int top, const std::string& what) {
  for (int y = top; y < top + kArtSize; ++y) {
    for (int x = left; x < left + kArtSize; ++x) {
      // The assertion leaves only this helper, at the first wrong pixel, so a misplaced cover
      // gives one message instead of up to 64. The calling test goes on.
      ASSERT_EQ(image.pixel(x, y), kSkinColor) << what << " at " << x << "," << y;
    }
  }
}

// ---- Test skin ----

SkinElement AlbumArt(std::vector<int32_t> values) {
  // The values are left, top, width, height and the in-use value, where 0 means in use. The list
  // may be shorter, which one test uses to leave out the fifth value.
  SkinElement element;
  element.kind = kSkinAlbumArt;
  element.values = std::move(values);
  return element;
}

SkinData MakeSkin(std::vector<SkinElement> elements) {
  return SkinOfElements(kSkinW, kSkinH, QColor(kSkinColor), std::move(elements));
}

// One element in use and one switched off.
SkinData TwoElementSkin() {
  return MakeSkin({AlbumArt({kArtX, kArtY, kArtSize, kArtSize, 0}),
                   AlbumArt({kUnusedX, kArtY, kArtSize, kArtSize, 1})});
}

// Decodes through LoadCoverPicture and remembers what it was asked for.
struct CountingLoader {
  struct Call {
    std::u16string path;
    int width;
    int height;
  };
  std::vector<Call> calls;

  CoverLoader Loader() {
    return [this](const std::u16string& path, SkinImage& image, int width, int height) {
      // The call is recorded before decoding, so attempts that fail are counted too. The lambda
      // holds this, so the loader must not outlive the CountingLoader it came from.
      calls.push_back({path, width, height});
      return LoadCoverPicture(path, image, width, height);
    };
  }
};

class AlbumArtComposeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
    // string. A failed assertion here keeps the test body from running.
    std::string pattern = (fs::temp_directory_path() / "qv-compose-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    WriteJpeg(root_ / "Cover.jpg", 16, 16, JCS_RGB, 3, Quadrants);
    cover_ = Path("Cover.jpg");
  }
  void TearDown() override {
    // Passing an error code keeps remove_all from throwing, so a failed cleanup does not turn into
    // a test failure.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  std::u16string Path(const std::string& name) const { return FromUtf8((root_ / name).string()); }
  void WriteBytes(const std::string& name, const std::string& bytes) const {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the next call opens it.
    std::ofstream(root_ / name, std::ios::binary) << bytes;
  }
  std::string ReadBytes(const std::string& name) const {
    std::ifstream in(root_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Null for the dirty rectangle and the painter selects composing into the background, without a
  // copy to a target. Calls add up in counter_ over the whole test, across different skins, unless
  // a test clears them.
  void Compose(SkinData& skin, const std::u16string& path) {
    ComposeAlbumArt(skin, path, nullptr, nullptr, counter_.Loader());
  }

  fs::path root_;
  std::u16string cover_;
  CountingLoader counter_;
};

// ---- Loading a cover picture ----

TEST_F(AlbumArtComposeTest, CoverPictureHasExactlyTheElementSize) {
  SkinImage picture;
  // Unequal sides reveal swapped width and height. A row of 6 pixels takes 18 bytes, which QImage
  // pads to 20, so pixels written without regard to the padding would drift in the lower rows.
  ASSERT_TRUE(LoadCoverPicture(cover_, picture, 6, 4));
  EXPECT_TRUE(picture.present);
  EXPECT_EQ(picture.width, 6);
  EXPECT_EQ(picture.height, 4);
  EXPECT_EQ(picture.image.size(), QSize(6, 4));
  EXPECT_EQ(picture.image.depth(), 24);
  ExpectColorAt(picture.image, 0, 0, kRed, "top left");
  ExpectColorAt(picture.image, 5, 0, kBlue, "top right");
  ExpectColorAt(picture.image, 0, 3, kGreen, "bottom left");
  ExpectColorAt(picture.image, 5, 3, kWhite, "bottom right");
}

TEST_F(AlbumArtComposeTest, UnusableCoversGiveNoPicture) {
  WriteBytes("empty.jpg", "");
  WriteBytes("text.jpg", "no picture here\n");
  WriteJpeg(root_ / "cmyk.jpg", 16, 16, JCS_CMYK, 4, Quadrants);
  // The first four cases fail because of the file, the last two because of the size asked for:
  // Cover.jpg itself decodes, but not to a zero or negative side.
  const struct {
    const char* name;
    int width, height;
  } cases[] = {
      {"missing.jpg", 8, 8}, {"empty.jpg", 8, 8}, {"text.jpg", 8, 8},
      {"cmyk.jpg", 8, 8},    {"Cover.jpg", 0, 8}, {"Cover.jpg", 8, -3},
  };
  for (const auto& c : cases) {
    SkinImage picture;
    ASSERT_TRUE(LoadCoverPicture(cover_, picture, 4, 4));  // a previous picture is replaced
    EXPECT_FALSE(LoadCoverPicture(Path(c.name), picture, c.width, c.height)) << c.name;
    EXPECT_FALSE(picture.present) << c.name;
    EXPECT_TRUE(picture.image.isNull()) << c.name;
  }
}

// ---- Composing into the background ----

TEST_F(AlbumArtComposeTest, CoverLandsInTheElementInUseOnly) {
  SkinData skin = TwoElementSkin();
  Compose(skin, cover_);

  const QImage& background = skin.Background().image;
  ExpectQuadrantsAt(background, kArtX, kArtY, "cover");
  ExpectSkinPicture(background, kUnusedX, kArtY, "element not in use");
  // One pixel around the element stays the skin's.
  EXPECT_EQ(background.pixel(kArtX - 1, kArtY), kSkinColor);
  // Columns 4 to 11 belong to the element, so column 12 is the first one to its right. The next
  // line does the same for the row below.
  EXPECT_EQ(background.pixel(kArtX + kArtSize, kArtY), kSkinColor);
  EXPECT_EQ(background.pixel(kArtX, kArtY + kArtSize), kSkinColor);
  EXPECT_EQ(skin.MainImage().image.pixel(kArtX, kArtY), kSkinColor);  // the skin is untouched

  EXPECT_EQ(skin.ComposedArtPath(), cover_);
  // One call for two elements: the loader is not asked for a picture that the switched-off element
  // would not show.
  ASSERT_EQ(counter_.calls.size(), 1u);
  EXPECT_EQ(counter_.calls[0].width, kArtSize);
  EXPECT_EQ(counter_.calls[0].height, kArtSize);
}

TEST_F(AlbumArtComposeTest, EachElementDecodesAtItsOwnSize) {
  // The second element differs in both sides and is taller than wide, so reusing the first decoded
  // picture or swapping the sides would show.
  SkinData skin = MakeSkin(
      {AlbumArt({kArtX, kArtY, kArtSize, kArtSize, 0}), AlbumArt({kUnusedX, 2, 12, 20, 0})});
  Compose(skin, cover_);
  ASSERT_EQ(counter_.calls.size(), 2u);
  // Calls come in the order of the elements in the skin, so index 1 is the 12x20 one.
  EXPECT_EQ(counter_.calls[1].width, 12);
  EXPECT_EQ(counter_.calls[1].height, 20);
  ExpectQuadrantsAt(skin.Background().image, kArtX, kArtY, "small");
  const QImage& background = skin.Background().image;
  ExpectColorAt(background, kUnusedX, 2, kRed, "tall");
  // The element spans columns 20 to 31 and rows 2 to 21, which makes this its bottom right pixel.
  ExpectColorAt(background, kUnusedX + 11, 21, kWhite, "tall");
}

TEST_F(AlbumArtComposeTest, ElementsThatCannotShowACoverAreLeftAlone) {
  // The value 2 shows that 1 is not the only value that switches an element off, and a missing
  // fifth value does not count as in use.
  const struct {
    const char* what;
    std::vector<int32_t> values;
  } cases[] = {
      {"switched off", {kArtX, kArtY, kArtSize, kArtSize, 2}},
      {"no in-use value", {kArtX, kArtY, kArtSize, kArtSize}},
      {"no width", {kArtX, kArtY, 0, kArtSize, 0}},
      {"negative height", {kArtX, kArtY, kArtSize, -kArtSize, 0}},
  };
  for (const auto& c : cases) {
    // The counter belongs to the test and not to the skin, so it is cleared for each case; the
    // skin is built anew.
    counter_.calls.clear();
    SkinData skin = MakeSkin({AlbumArt(c.values)});
    Compose(skin, cover_);
    // Such elements are turned down before the loader is called, not after a failed decode.
    EXPECT_TRUE(counter_.calls.empty()) << c.what;
    ExpectSkinPicture(skin.Background().image, kArtX, kArtY, c.what);
  }
}

TEST_F(AlbumArtComposeTest, SamePathInAnyLetterCaseIsNotDecodedAgain) {
  SkinData skin = TwoElementSkin();
  Compose(skin, cover_);
  ASSERT_EQ(counter_.calls.size(), 1u);

  std::u16string shouted = cover_;
  // Searching from the end finds the file name even if the temporary folder's path should contain
  // the same text. Its 9 units are replaced by 9 others, so only the letter case changes.
  const size_t name = shouted.rfind(u"Cover.jpg");
  shouted.replace(name, 9, u"COVER.JPG");
  Compose(skin, shouted);
  Compose(skin, cover_);
  EXPECT_EQ(counter_.calls.size(), 1u);
  // The remembered path keeps the spelling of the first call, since the later ones changed
  // nothing.
  EXPECT_EQ(skin.ComposedArtPath(), cover_);

  // A single flat colour that the first cover lacks proves that the new picture replaced all of
  // the old one at the tested point.
  WriteJpeg(root_ / "Other.jpg", 8, 8, JCS_RGB, 3, [](int, int) { return kYellow; });
  Compose(skin, Path("Other.jpg"));
  EXPECT_EQ(counter_.calls.size(), 2u);
  ExpectColorAt(skin.Background().image, kArtX + 3, kArtY + 3, kYellow, "other cover");
}

TEST_F(AlbumArtComposeTest, EmptyCoverIsComposedOnceAsTheSkinPicture) {
  WriteBytes("Folder.jpg", "");
  SkinData skin = TwoElementSkin();
  Compose(skin, cover_);  // a cover was shown before
  Compose(skin, Path("Folder.jpg"));
  ExpectSkinPicture(skin.Background().image, kArtX, kArtY, "empty cover");
  EXPECT_EQ(skin.ComposedArtPath(), Path("Folder.jpg"));
  // One decode for the cover and one for the empty file. The failed path is remembered like a good
  // one, which is what stops further attempts.
  EXPECT_EQ(counter_.calls.size(), 2u);

  // Now a real picture under the same name: it is not looked at until another path comes.
  fs::copy_file(root_ / "Cover.jpg", root_ / "Folder.jpg", fs::copy_options::overwrite_existing);
  Compose(skin, Path("Folder.jpg"));
  EXPECT_EQ(counter_.calls.size(), 2u);
  ExpectSkinPicture(skin.Background().image, kArtX, kArtY, "not decoded again");
}

TEST_F(AlbumArtComposeTest, ComposingWithTheDefaultLoaderDecodesOnce) {
  // The same observation without the counting hook: a file that changes after the first
  // composition is not read again for the same path.
  SkinData skin = TwoElementSkin();
  ComposeAlbumArt(skin, cover_, nullptr, nullptr);
  ExpectQuadrantsAt(skin.Background().image, kArtX, kArtY, "first");
  // If the second call read the file again, the element would turn yellow and the quadrant check
  // below would fail.
  WriteJpeg(root_ / "Cover.jpg", 8, 8, JCS_RGB, 3, [](int, int) { return kYellow; });
  ComposeAlbumArt(skin, cover_, nullptr, nullptr);
  ExpectQuadrantsAt(skin.Background().image, kArtX, kArtY, "kept");
}

TEST_F(AlbumArtComposeTest, BrokenCoversBringBackTheSkinPicture) {
  WriteJpeg(root_ / "noise.jpg", 64, 64, JCS_RGB, 3, Noise);
  const std::string noise = ReadBytes("noise.jpg");
  // The size makes sure that cutting the file in half leaves the headers whole and breaks off
  // within the picture data.
  ASSERT_GT(noise.size(), 4000u);
  WriteBytes("cut.jpg", noise.substr(0, noise.size() / 2));
  WriteBytes("text.jpg", "This is not a picture.\n");
  WriteJpeg(root_ / "cmyk.jpg", 16, 16, JCS_CMYK, 4, Quadrants);

  for (const char* name : {"cut.jpg", "text.jpg", "cmyk.jpg", "missing.jpg"}) {
    // A new skin remembers no path, so the good cover is decoded again in each round and there is
    // something for the broken one to replace.
    SkinData skin = TwoElementSkin();
    Compose(skin, cover_);
    ExpectQuadrantsAt(skin.Background().image, kArtX, kArtY, name);
    // The count grows over the rounds, 1, 3, 5 and 7 at this point, so the check below is relative
    // to it.
    const size_t before = counter_.calls.size();

    Compose(skin, Path(name));
    ExpectSkinPicture(skin.Background().image, kArtX, kArtY, name);
    EXPECT_EQ(skin.ComposedArtPath(), Path(name)) << name;
    Compose(skin, Path(name));
    EXPECT_EQ(counter_.calls.size(), before + 1) << name << " is tried once";
  }
}

TEST_F(AlbumArtComposeTest, EmptyPathRestoresTheSkinPicture) {
  SkinData skin = TwoElementSkin();
  // The skin's remembered path is empty at first and equals the one given here.
  Compose(skin, u"");  // nothing composed yet: nothing to do
  EXPECT_TRUE(counter_.calls.empty());
  ExpectSkinPicture(skin.Background().image, kArtX, kArtY, "untouched");

  Compose(skin, cover_);
  Compose(skin, u"");
  ExpectSkinPicture(skin.Background().image, kArtX, kArtY, "restored");
  EXPECT_TRUE(skin.ComposedArtPath().empty());

  Compose(skin, cover_);  // composed again after the restore
  // The two calls with the cover account for both decodes. Clearing forgets the path, so the same
  // cover counts as new afterwards.
  EXPECT_EQ(counter_.calls.size(), 2u);
  ExpectQuadrantsAt(skin.Background().image, kArtX, kArtY, "again");
}

TEST_F(AlbumArtComposeTest, PathLongerThanTheFieldCountsAsNoCover) {
  SkinData skin = TwoElementSkin();
  Compose(skin, cover_);
  // Slash, filler and extension together are 5 units longer than kComposedArtPathUnits. The path
  // is refused before the loader is called, and the skin ends up as after an empty path.
  const std::u16string tooLong = u"/" + std::u16string(kComposedArtPathUnits, u'a') + u".jpg";
  Compose(skin, tooLong);
  EXPECT_EQ(counter_.calls.size(), 1u);
  EXPECT_TRUE(skin.ComposedArtPath().empty());
  ExpectSkinPicture(skin.Background().image, kArtX, kArtY, "refused path");
}

TEST_F(AlbumArtComposeTest, TargetGetsTheElementsFromTheBackground) {
  // The third element starts at 37,25 in a skin of 40x30, so only 3 columns and 5 rows of it are
  // visible.
  SkinData skin = MakeSkin({AlbumArt({kArtX, kArtY, kArtSize, kArtSize, 0}),
                            AlbumArt({kUnusedX, kArtY, kArtSize, kArtSize, 1}),
                            AlbumArt({kSkinW - 3, kSkinH - 5, kArtSize, kArtSize, 0})});
  Compose(skin, cover_);
  ASSERT_EQ(counter_.calls.size(), 2u);

  QImage target(kSkinW, kSkinH, kSkinImageFormat);
  // Neither the cover nor the skin contains yellow, so each pixel still yellow afterwards was not
  // painted.
  target.fill(QColor(kYellow));
  DirtyRect dirty;
  {
    // The painter lives only in this block because it has to finish with the image before the
    // checks read it.
    QPainter painter(&target);
    // The path is not looked at when a target is given.
    ComposeAlbumArt(skin, Path("Other.jpg"), &dirty, &painter, counter_.Loader());
  }
  // Other.jpg was never written, and it is neither tried nor remembered: this call only copies
  // what the background already holds.
  EXPECT_EQ(counter_.calls.size(), 2u);
  EXPECT_EQ(skin.ComposedArtPath(), cover_);

  ExpectQuadrantsAt(target, kArtX, kArtY, "copied");
  EXPECT_EQ(target.pixel(kUnusedX, kArtY), kYellow);
  EXPECT_EQ(target.pixel(kArtX - 1, kArtY), kYellow);
  EXPECT_EQ(target.pixel(kArtX + kArtSize, kArtY + kArtSize), kYellow);
  ExpectColorAt(target, kSkinW - 3, kSkinH - 5, kRed, "element partly outside");
  // Both elements in use, the second cut at the skin's edge.
  EXPECT_EQ(dirty.left, kArtX);
  // The rectangle joins 4 to 12 in both directions with 37 to 45 by 25 to 33, cut to 40 by 30.
  // Right and bottom are one past the last pixel.
  EXPECT_EQ(dirty.top, kArtY);
  EXPECT_EQ(dirty.right, kSkinW);
  EXPECT_EQ(dirty.bottom, kSkinH);
}

TEST_F(AlbumArtComposeTest, TargetWithoutElementsInUseLeavesDirtyEmpty) {
  SkinData skin = MakeSkin({AlbumArt({kUnusedX, kArtY, kArtSize, kArtSize, 1})});
  QImage target(kSkinW, kSkinH, kSkinImageFormat);
  target.fill(QColor(kYellow));
  DirtyRect dirty;
  {
    QPainter painter(&target);
    ComposeAlbumArt(skin, cover_, &dirty, &painter);
  }
  // With no element painted, the rectangle stays as it was constructed, and the caller has nothing
  // to redraw.
  EXPECT_TRUE(dirty.IsEmpty());
  EXPECT_EQ(target.pixel(kUnusedX, kArtY), kYellow);
}

}  // namespace
}  // namespace qv
