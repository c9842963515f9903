// Building skins from a source: what the player's loader reads back, the pictures' pixels,
// and the errors of a source that does not fit a size.

#include <QPainter>

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "Sk2Compiler.h"
#include "Sk2Pictures.h"
#include "Sk2toolFixture.h"
#include "audio/ByteOrder.h"
#include "platform/AtomicFile.h"
#include "platform/Text.h"
#include "skin/SkinDrawing.h"
#include "skin/SkinFile.h"

namespace qv::sk2 {
namespace {

using namespace test;

// The colour that marks transparent pixels, written without alpha so that it can be compared with
// the masked values Pixel returns.
constexpr QRgb kMagenta = 0xFF00FF;

// Uses EXPECT because the ASSERT macros cannot be used in a function that returns a value. After a
// failed build the caller goes on with whatever bytes there are, so tests that index into them
// check the size first.
std::vector<uint8_t> Build(const SkinSource& source, std::vector<TargetSize> sizes) {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(BuildSkinFile(source, sizes, bytes, error)) << error;
  return bytes;
}

// Picks the body for the given screen out of a single-size or a container file. A failed read is
// reported here but does not stop the calling test.
SkinBody Parse(const std::vector<uint8_t>& bytes, ScreenSize screen) {
  SkinReadResult read = ParseSkinFile(bytes, screen);
  EXPECT_EQ(read.status, SkinReadStatus::kOk);
  return std::move(read.body);
}

// Drops the alpha byte, so colours compare as plain 0xRRGGBB whatever the picture format stores
// there.
QRgb Pixel(const SkinImage& picture, int x, int y) {
  return picture.image.pixel(x, y) & 0xFFFFFF;
}

// Reports an absent picture as width 0, so one list comparison checks the number of pictures,
// their order and which of them are missing.
std::vector<int> PictureWidths(const SkinElement& element) {
  std::vector<int> widths;
  for (const SkinImage& picture : element.images) {
    widths.push_back(picture.present ? picture.width : 0);
  }
  return widths;
}

TEST(Sk2toolBuild, OneSizeGivesABodyWithExactlyTheSourceTables) {
  TinySource tiny;
  const SkinSource source = tiny.Load();
  const std::vector<uint8_t> bytes = Build(source, {{200, 160}});
  ASSERT_GE(bytes.size(), 4u);
  // A single size is stored under its own version word, without the variant table that several
  // sizes get.
  EXPECT_EQ(ReadLe32(bytes.data()), kSkinVersionSingle);
  const SkinBody body = Parse(bytes, ScreenSize{200, 160});

  EXPECT_EQ(body.mainImage.width, 200);
  EXPECT_EQ(body.mainImage.height, 160);
  EXPECT_EQ(body.colors, std::vector<uint32_t>(source.colors.begin(), source.colors.end()));
  // The grid doubles on both axes: lengths double, the bold flags stay as written.
  EXPECT_EQ(body.metrics, (std::vector<int32_t>{20, 16, 1, 24, 14, 0, 10}));
  EXPECT_EQ(body.iconSize, 16);
  ASSERT_EQ(body.icons.size(), 3u);
  for (const SkinImage& icon : body.icons) {
    EXPECT_TRUE(icon.present);
    EXPECT_EQ(icon.width, 16);
  }

  ASSERT_EQ(body.elements.size(), 5u);
  const SkinElement& play = body.elements[0];
  EXPECT_EQ(play.kind, kSkinButton);
  // Position and size come first: the button covers x 10 to 49 and y 10 to 49. Its last value, 6,
  // is the number the render tests pass as a flag to switch it on.
  EXPECT_EQ(play.values, (std::vector<int32_t>{10, 10, 40, 40, 6}));
  EXPECT_EQ(PictureWidths(play), (std::vector<int>{40, 40, 40, 40}));

  const SkinElement& title = body.elements[1];
  EXPECT_EQ(title.kind, kSkinText);
  EXPECT_EQ(title.values, (std::vector<int32_t>{60, 10, 120, 24, 0, 20, 0x00FFFFFF, 0, 1, 0}));
  EXPECT_TRUE(title.images.empty());

  const SkinElement& position = body.elements[2];
  EXPECT_EQ(position.kind, kSkinSlider);
  // The source rectangle is 10, 40, 50, 10, so the doubled grid gives 20, 80, 100, 20. The last
  // two values are not lengths and do not scale.
  EXPECT_EQ(position.values, (std::vector<int32_t>{20, 80, 100, 20, 1, 0}));
  EXPECT_EQ(PictureWidths(position), (std::vector<int>{100, 16}));

  const SkinElement& wheel = body.elements[3];
  EXPECT_EQ(wheel.kind, kSkinJogWheel);
  // Centre, radius 30; parts 4, 5, 6; volume above, seek below; orbit 24, 8 dots, centre 9,
  // band half height 6.
  EXPECT_EQ(wheel.values, (std::vector<int32_t>{150, 120, 30, 4, 5, 6, 1, 2, 24, 8, 9, 6}));
  EXPECT_EQ(PictureWidths(wheel),
            (std::vector<int>{60, 60, 18, 18, 18, 18, 21, 21, 21, 21, 21, 21, 21, 21, 6}));
  // Picture 6 is the first of the eight that are 21 wide. Its height is twice the band half height
  // of 6. In the same way the first two pictures are 60 wide for radius 30, and the next four 18
  // for the centre's radius 9.
  EXPECT_EQ(wheel.images[6].height, 12);

  const SkinElement& art = body.elements[4];
  EXPECT_EQ(art.kind, kSkinAlbumArt);
  EXPECT_EQ(art.values, (std::vector<int32_t>{10, 110, 40, 40, 0}));
}

TEST(Sk2toolBuild, SeveralSizesGiveAContainerWithAVariantForEach) {
  TinySource tiny;
  // Two wide sizes and a tall one, so both layouts of the source are used. The table must list
  // them in the order they were passed.
  const std::vector<TargetSize> sizes = {{100, 80}, {80, 100}, {200, 160}};
  const std::vector<uint8_t> bytes = Build(tiny.Load(), sizes);
  // Four bytes of version and two of count come before entries of eight bytes each, so three sizes
  // need at least 30 bytes. The check keeps the reads below inside the buffer.
  ASSERT_GE(bytes.size(), 6u + 8u * sizes.size());
  EXPECT_EQ(ReadLe32(bytes.data()), kSkinVersionMulti);
  ASSERT_EQ(ReadLe16(bytes.data() + 4), sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    const uint8_t* entry = bytes.data() + 6 + 8 * i;
    EXPECT_EQ(ReadLe16(entry), sizes[i].width);
    EXPECT_EQ(ReadLe16(entry + 2), sizes[i].height);
  }
  // The player's loader finds each size's own body, laid out by the layout of its shape.
  for (const TargetSize& size : sizes) {
    SkinData skin;
    skin.Adopt(Parse(bytes, ScreenSize{size.width, size.height}),
               ScreenSize{size.width, size.height});
    EXPECT_EQ(skin.SkinWidth(), size.width);
    EXPECT_EQ(skin.SkinHeight(), size.height);
    // The scale is counted in tenths, so 10 means the body is used at its own size. Picking
    // another variant for this screen would also show up in the width and height above.
    EXPECT_EQ(skin.ScaleTenths(), 10);
  }
  const SkinBody tall = Parse(bytes, ScreenSize{80, 100});
  EXPECT_EQ(tall.elements[3].values[0], 55);  // the tall layout's wheel
  EXPECT_EQ(tall.elements[3].values[1], 80);
}

// Takes the path a real skin takes: written to disk, then opened by name. The wanted size is the
// second in the file, so loading the first body by mistake would give a width of 100.
TEST(Sk2toolBuild, AWrittenSkinLoadsThroughThePlayersLoader) {
  TinySource tiny;
  const std::vector<uint8_t> bytes = Build(tiny.Load(), {{100, 80}, {200, 160}});
  const std::string path = tiny.Path("tiny.sk2");
  ASSERT_TRUE(WriteFileAtomically(FromUtf8(path), bytes));
  SkinData skin;
  ASSERT_TRUE(LoadSkin(skin, FromUtf8(path), ScreenSize{200, 160}, true, nullptr));
  EXPECT_EQ(skin.SkinWidth(), 200);
  EXPECT_EQ(skin.ElementCount(), 5);
  EXPECT_EQ(skin.Color(0), 0x00030201u);
  EXPECT_EQ(skin.Metric(3), 24);
  EXPECT_EQ(skin.IconTable().count, 3);
}

TEST(Sk2toolBuild, PicturesCarryTheirArtworkAndTheSkinShowsButtonsAtRest) {
  TinySource tiny;
  const SkinBody body = Parse(Build(tiny.Load(), {{200, 160}}), ScreenSize{200, 160});
  const SkinElement& play = body.elements[0];
  // This order is the order in which a button's pictures are stored: off, off while held, on, on
  // while held.
  const QRgb states[] = {kOff, kOffHeld, kOn, kOnHeld};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Pixel(play.images[i], 20, 20), states[i]) << "state " << i;
  }
  // The skin picture already contains the button in its off state. Point 30, 30 is the middle of
  // the button's rectangle, and 5, 5 lies outside it.
  EXPECT_EQ(Pixel(body.mainImage, 30, 30), kOff);
  EXPECT_EQ(Pixel(body.mainImage, 5, 5), kBackground);
  // The empty track is part of the skin picture; the filled bar is the slider's picture.
  EXPECT_EQ(Pixel(body.mainImage, 110, 90), kTrack);
  // Coordinates are local to the element's picture here: 50, 10 is the middle of the 100 by 20
  // bar. The track point above, 110, 90, is in skin coordinates, inside the same slider.
  EXPECT_EQ(Pixel(body.elements[2].images[0], 50, 10), kFill);

  const SkinElement& wheel = body.elements[3];
  // A disc in a square picture: corners are transparent, the middle is the ring's colour.
  EXPECT_EQ(Pixel(wheel.images[0], 0, 0), kMagenta);
  // Fifteen pixels below the middle at 30, 30, which is beyond the centre's radius of 9 and short
  // of the orbit of dots at 24.
  EXPECT_EQ(Pixel(wheel.images[0], 30, 45), kRing);
  EXPECT_EQ(Pixel(wheel.images[2], 9, 9), kCentre);
  EXPECT_EQ(Pixel(wheel.images[2], 0, 0), kMagenta);
  EXPECT_EQ(Pixel(wheel.images[6], 10, 6), kSide);
}

TEST(Sk2toolBuild, ButtonsReactAcrossTheirWholeRectangle) {
  TinySource tiny;
  // A round button: the corners show the background, yet they still take the touch.
  tiny.Replace(R"("off": {"svg": "square.svg", "tint": "#FF0000"})",
               R"("off": {"svg": "disc.svg", "tint": "#FF0000"})");
  SkinData skin;
  skin.Adopt(Parse(Build(tiny.Load(), {{200, 160}}), ScreenSize{200, 160}), ScreenSize{200, 160});
  // The corner the disc leaves free holds the background colour, not the transparency key, which
  // would make that pixel a hole in the button.
  EXPECT_EQ(Pixel(skin.Element(0).images[0], 0, 0), kBackground);
  for (int y = 10; y < 50; ++y) {
    for (int x = 10; x < 50; ++x) {
      ASSERT_TRUE(HitButton(skin, 0, x, y)) << x << "," << y;
    }
  }
  // The rectangle is half open: x from 10 to 49 belongs to the button, and 50 is the first column
  // outside.
  EXPECT_FALSE(HitButton(skin, 0, 50, 30));
}

TEST(Sk2toolBuild, KeyedEdgesAreBlendedWithWhatLiesBeneathNeverWithMagenta) {
  PictureRenderer renderer;
  TinySource tiny;
  const SkinSource source = tiny.Load();
  // The yellow dot drawn anti-aliased over white: every kept pixel lies between yellow and
  // white, so its red and green stay full; a blend with magenta would pull green down.
  QImage art;
  std::string error;
  ASSERT_TRUE(renderer.Render(source.elements[3].wheel.dot, QSize(23, 23), art, error)) << error;
  // The matte supplies the colour that partly covered pixels are mixed with. White is chosen
  // because it shares full red and green with yellow and differs only in blue.
  const QImage keyed = FlattenKeyed(art, SolidMatte(art.size(), qRgb(255, 255, 255)));
  const QImage pixels = ToSkinPixels(keyed, QPoint(0, 0));
  int transparent = 0, soft = 0;
  for (int y = 0; y < pixels.height(); ++y) {
    for (int x = 0; x < pixels.width(); ++x) {
      const QRgb pixel = pixels.pixel(x, y) & 0xFFFFFF;
      if (pixel == kMagenta) {
        ++transparent;
        continue;
      }
      ASSERT_EQ(qRed(pixel), 255) << x << "," << y;
      ASSERT_EQ(qGreen(pixel), 255) << x << "," << y;
      // Pure yellow has no blue, so a value above 0 marks a pixel mixed with the white matte.
      soft += qBlue(pixel) > 0 ? 1 : 0;
    }
  }
  EXPECT_GT(transparent, 0);  // the corners
  EXPECT_GT(soft, 0);         // the anti-aliased rim was kept, blended with white
}

TEST(Sk2toolBuild, OpaquePixelsNeverTurnIntoTheTransparencyKey) {
  QImage picture(2, 1, QImage::Format_ARGB32);
  picture.setPixel(0, 0, qRgba(255, 0, 255, 255));  // drawn magenta: must stay visible
  picture.setPixel(1, 0, qRgba(0, 0, 0, 0));        // uncovered: transparent
  const QImage pixels = ToSkinPixels(picture, QPoint(0, 0));
  // The drawn pixel may shift slightly to avoid the key colour. Red has to stay at 255, so the
  // change must fall on green or blue.
  EXPECT_NE(pixels.pixel(0, 0) & 0xFFFFFF, kMagenta);
  EXPECT_EQ(qRed(pixels.pixel(0, 0)), 255);
  EXPECT_EQ(pixels.pixel(1, 0) & 0xFFFFFF, kMagenta);
}

TEST(Sk2toolBuild, DitherKeepsColoursThatFitExactlyAndAveragesTheOthers) {
  QImage flat(8, 8, QImage::Format_ARGB32);
  flat.fill(QColor(kTrack));
  // The offset is deliberately not 0, 0: a colour that is exactly representable has to come
  // through unchanged at another place in the dither pattern too.
  const QImage exact = ToSkinPixels(flat, QPoint(3, 5));
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      ASSERT_EQ(exact.pixel(x, y) & 0xFFFFFF, kTrack);
    }
  }
  // Grey 70 lies between the 5-bit levels 66 (8) and 74 (9): the dither mixes both, and the
  // mean stays near 70 instead of rounding the whole area to one level.
  flat.fill(QColor(70, 70, 70));
  const QImage mixed = ToSkinPixels(flat, QPoint(0, 0));
  double sum = 0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const int red = qRed(mixed.pixel(x, y));
      ASSERT_TRUE(red == 66 || red == 74) << red;
      sum += red;
    }
  }
  // Each pixel at 74 instead of 66 raises the mean by 8/64. An even split of 32 and 32 gives
  // exactly 70, and the tolerance of 1 accepts 24 to 40 pixels at the upper level.
  EXPECT_NEAR(sum / 64, 70.0, 1.0);
}

TEST(Sk2toolBuild, AWheelTooSmallForItsPartsFailsNamingTheElementAndSize) {
  TinySource tiny;
  std::vector<uint8_t> bytes;
  std::string error;
  // Has the proportions of the wide grid, 100 by 80, at a tenth of its size, so the wide layout is
  // chosen and only the small scale can make the build fail.
  const TargetSize tiny10{10, 8};
  EXPECT_FALSE(BuildSkinFile(tiny.Load(), std::span(&tiny10, 1), bytes, error));
  EXPECT_NE(error.find("layout 'wide' at 10x8"), std::string::npos) << error;
  EXPECT_NE(error.find("element '"), std::string::npos) << error;
  EXPECT_NE(error.find("too small to draw at this size"), std::string::npos) << error;
}

TEST(Sk2toolBuild, AKnobPastTheSkinsEdgeFails) {
  TinySource tiny;
  // The knob is 16 wide at double scale, so 8 at this size, and reaches about 4 pixels to each
  // side of the bar's end. Starting at 10 leaves room for that; starting at 1 puts its edge at
  // about -3.
  tiny.Replace(R"("position": [10, 40, 50, 10])", R"("position": [1, 40, 50, 10])");
  std::vector<uint8_t> bytes;
  std::string error;
  const TargetSize size{100, 80};
  EXPECT_FALSE(BuildSkinFile(tiny.Load(), std::span(&size, 1), bytes, error));
  EXPECT_NE(error.find("element 'position': the knob reaches past the skin's edge"),
            std::string::npos)
      << error;
}

TEST(Sk2toolBuild, NoSizeOrAnImpossibleSizeFails) {
  TinySource tiny;
  const SkinSource source = tiny.Load();
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_FALSE(BuildSkinFile(source, {}, bytes, error));
  EXPECT_EQ(error, "no size to build");
  // The variant table stores width and height in 16 bits each, so 70000 is beyond the largest
  // value, 65535. The height is an ordinary one, which leaves the width as the reason for the
  // refusal.
  const TargetSize huge{70000, 80};
  EXPECT_FALSE(BuildSkinFile(source, std::span(&huge, 1), bytes, error));
  EXPECT_NE(error.find("70000x80 is not a usable screen size"), std::string::npos) << error;
}

}  // namespace
}  // namespace qv::sk2
