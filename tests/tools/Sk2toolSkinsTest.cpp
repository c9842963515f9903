// The skins the build ships: every size loads with every element the player screen needs,
// the elements do not overlap, the two skins look different, and the packed skins of the
// setup library unpack to the sizes of their class.

#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "audio/ByteOrder.h"
#include "platform/FileBytes.h"
#include "platform/Text.h"
#include "skin/SkinDrawing.h"
#include "skin/SkinFile.h"

namespace qv {
namespace {

const std::string kSkinsDir = QV_SKINS_DIR;
const std::string kSetupSkinsDir = QV_SETUP_SKINS_DIR;

// The order counts: it is compared entry by entry with the size table in the skin file.
constexpr ScreenSize kShippedSizes[] = {{240, 320}, {320, 240}, {240, 400}, {400, 240}, {320, 320},
                                        {480, 640}, {640, 480}, {480, 800}, {800, 480}};
// Settings menu, media browser, previous, next, play/pause, shuffle, repeat, sleep, equalizer.
const std::set<int> kButtonCommands = {2, 3, 4, 5, 6, 9, 10, 12, 13};
// Slots 0 to 5 must be present; a skin may show further ones without failing.
constexpr int kTextSlotsShown = 6;  // title, artist, volume, elapsed, remaining, clock
constexpr int kIconCount = 55;
constexpr int kJogWheelPictures = 15;
constexpr int kSmallestFont = 11;
constexpr int kDoubleDensitySide = 480;  // VGA and WVGA screens

// The shorter side decides, so both orientations agree: 480x800 and 800x480 give 2, 240x400 gives
// 1.
int PixelDensity(ScreenSize screen) {
  return std::min(screen.width, screen.height) >= kDoubleDensitySide ? 2 : 1;
}

// An unreadable file is recorded as a failure without stopping the test, so the caller has to cope
// with an empty result.
std::vector<uint8_t> ReadSkin(const std::string& path) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(ReadFileBytes(FromUtf8(path), bytes)) << path;
  return bytes;
}

// Reads the size table at the head of a multi-size skin: a 4-byte version, a 2-byte count, then
// 8-byte entries that begin with width and height. Any other version, or fewer than 6 bytes, gives
// an empty list.
std::vector<ScreenSize> VariantSizes(const std::vector<uint8_t>& bytes) {
  std::vector<ScreenSize> sizes;
  if (bytes.size() < 6 || ReadLe32(bytes.data()) != kSkinVersionMulti) {
    return sizes;
  }
  const uint16_t count = ReadLe16(bytes.data() + 4);
  // 6 + 8 * (i + 1) is the end of entry i, so a count larger than the data cannot lead past the
  // buffer. With 22 bytes and a count of 5, entries end at 14 and 22, the third would end at 30,
  // and two sizes come back.
  for (size_t i = 0; i < count && 6 + 8 * (i + 1) <= bytes.size(); ++i) {
    const uint8_t* entry = bytes.data() + 6 + 8 * i;
    sizes.push_back(ScreenSize{ReadLe16(entry), ReadLe16(entry + 2)});
  }
  return sizes;
}

// Passing both end iterators makes lists of different length unequal instead of reading past the
// shorter one.
bool SameSizes(const std::vector<ScreenSize>& a, const std::vector<ScreenSize>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](ScreenSize x, ScreenSize y) {
    return x.width == y.width && x.height == y.height;
  });
}

// Parses the variant for one screen and moves the parsed body into the skin. A bad status fails
// the test but does not stop it, so later checks may report follow-on failures.
SkinData Load(const std::vector<uint8_t>& bytes, ScreenSize screen) {
  SkinData skin;
  SkinReadResult read = ParseSkinFile(bytes, screen);
  EXPECT_EQ(read.status, SkinReadStatus::kOk);
  skin.Adopt(std::move(read.body), screen);
  return skin;
}

// The area an element takes on the skin; a jog wheel takes its square.
PixelRect Area(const SkinElement& element) {
  const auto& v = element.values;
  // A wheel stores centre and radius, so {75, 60, 15} covers 60 to 90 across and 45 to 75 down.
  if (element.kind == kSkinJogWheel) {
    return {v[0] - v[2], v[1] - v[2], v[0] + v[2], v[1] + v[2]};
  }
  // The other kinds store left, top, width and height; the result holds right and bottom edges
  // instead.
  return {v[0], v[1], v[0] + v[2], v[1] + v[3]};
}

// True for an element without pictures, which is why the button and jog wheel checks also test the
// number of pictures.
bool AllPresent(const SkinElement& element) {
  return std::all_of(element.images.begin(), element.images.end(),
                     [](const SkinImage& picture) { return picture.present; });
}

// Everything the player screen and its lists need from a skin made for this screen.
void ExpectCompletePlayer(const SkinData& skin, ScreenSize screen) {
  // The skin must have exactly the screen's size, so a variant made for another size does not
  // pass.
  EXPECT_EQ(skin.SkinWidth(), screen.width);
  EXPECT_EQ(skin.SkinHeight(), screen.height);
  // Sets gather what the elements offer, whatever their order; wheels and art are counted instead
  // because exactly one of each is expected.
  std::set<int> commands, textSlots, sliders;
  int wheels = 0, art = 0;
  for (int i = 0; i < skin.ElementCount(); ++i) {
    const SkinElement& element = skin.Element(i);
    switch (element.kind) {
      case kSkinButton:
        // For a button the fifth value is its command; for a text it is the slot, and for a slider
        // the sixth is its index.
        commands.insert(element.values[4]);
        EXPECT_EQ(element.images.size(), 4u);
        EXPECT_TRUE(AllPresent(element)) << "button " << element.values[4];
        break;
      case kSkinText:
        textSlots.insert(element.values[4]);
        // Legible at every size: double-density screens need twice the pixels.
        EXPECT_GE(element.values[5], kSmallestFont * PixelDensity(screen));
        break;
      case kSkinSlider:
        sliders.insert(element.values[5]);
        EXPECT_EQ(element.values[4], 1);  // with a knob
        EXPECT_TRUE(AllPresent(element));
        break;
      case kSkinJogWheel:
        ++wheels;
        EXPECT_EQ(element.images.size(), static_cast<size_t>(kJogWheelPictures));
        EXPECT_TRUE(AllPresent(element));
        EXPECT_GT(element.values[9], 0);                   // dots
        EXPECT_LT(element.values[10], element.values[2]);  // the centre lies inside the ring
        break;
      case kSkinAlbumArt:
        ++art;
        EXPECT_EQ(element.values[4], 0);
        break;
    }
  }
  // Comparing whole sets catches a missing command as well as an unexpected one. Two buttons with
  // the same command would count once.
  EXPECT_EQ(commands, kButtonCommands);
  for (int slot = 0; slot < kTextSlotsShown; ++slot) {
    EXPECT_EQ(textSlots.count(slot), 1u) << "text slot " << slot;
  }
  EXPECT_EQ(sliders, (std::set<int>{0, 1}));
  EXPECT_EQ(wheels, 1);
  EXPECT_EQ(art, 1);
  // The same numbers of colours and metrics as the test manifest in Sk2toolFixture.h lists, where
  // designSize is not one of the seven metrics.
  EXPECT_EQ(skin.ColorCount(), 11);
  EXPECT_EQ(skin.MetricCount(), 7);
  const SkinIconTable icons = skin.IconTable();
  EXPECT_EQ(icons.count, kIconCount);
  EXPECT_GT(icons.designSize, 0);
  // Icons are stored at the design size; the row check below uses the scaled size because that is
  // what has to fit.
  for (int i = 0; i < icons.count; ++i) {
    EXPECT_TRUE(skin.Icon(i).present) << "icon " << i;
    EXPECT_EQ(skin.Icon(i).width, icons.designSize);
  }
  // A row is tall enough for its icon and its text.
  EXPECT_GE(skin.Metric(3), icons.scaledSize);
  // Metric 3 is the row height and metric 4 the item font height.
  EXPECT_GT(skin.Metric(3), skin.Metric(4));
}

// Every element lies on the skin and no two overlap, so every touch has one meaning.
void ExpectTidyLayout(const SkinData& skin) {
  // Right and bottom edges are exclusive, so an element may end exactly at the skin's width or
  // height.
  const PixelRect whole{0, 0, skin.SkinWidth(), skin.SkinHeight()};
  for (int i = 0; i < skin.ElementCount(); ++i) {
    const PixelRect a = Area(skin.Element(i));
    EXPECT_TRUE(a.left >= 0 && a.top >= 0 && a.right <= whole.right && a.bottom <= whole.bottom)
        << "element " << i;
    // Starting at i + 1 tests each pair once and keeps an element from being compared with itself.
    for (int j = i + 1; j < skin.ElementCount(); ++j) {
      const PixelRect b = Area(skin.Element(j));
      // Areas overlap when they cross on both axes. The strict comparisons let neighbours touch: 5
      // to 25 and 25 to 40 share no pixel, because 25 < 25 is false.
      const bool overlap =
          a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
      EXPECT_FALSE(overlap) << "elements " << i << " and " << j;
    }
  }
}

// Averages the grey value of the pixels, from 0 for black to 255 for white. A picture without
// pixels gives 0 / 0, not a number, which fails either threshold test.
double MeanLuminance(const SkinImage& picture) {
  double sum = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      sum += qGray(picture.image.pixel(x, y));
    }
  }
  return sum / (static_cast<double>(picture.width) * picture.height);
}

class Sk2toolShippedSkin : public testing::TestWithParam<const char*> {};

// The file is read once and parsed anew for each size; the trace adds the size to any failure
// message, since the helpers know nothing of the loop.
TEST_P(Sk2toolShippedSkin, HoldsNineSizesEachACompletePlayer) {
  const std::vector<uint8_t> bytes = ReadSkin(kSkinsDir + "/" + GetParam());
  ASSERT_FALSE(bytes.empty());
  EXPECT_TRUE(SameSizes(VariantSizes(bytes), std::vector<ScreenSize>(std::begin(kShippedSizes),
                                                                     std::end(kShippedSizes))));
  for (const ScreenSize& screen : kShippedSizes) {
    SCOPED_TRACE(std::to_string(screen.width) + "x" + std::to_string(screen.height));
    const SkinData skin = Load(bytes, screen);
    ExpectCompletePlayer(skin, screen);
    ExpectTidyLayout(skin);
  }
}

// Goes through LoadSkin with a path rather than ParseSkinFile with bytes. 480x640 is among the
// shipped sizes, so the scale must be 10 tenths, that is, unscaled.
TEST_P(Sk2toolShippedSkin, LoadsThroughThePlayersLoader) {
  SkinData skin;
  ASSERT_TRUE(
      LoadSkin(skin, FromUtf8(kSkinsDir + "/" + GetParam()), ScreenSize{480, 640}, true, nullptr));
  EXPECT_EQ(skin.ScaleTenths(), 10);
}

INSTANTIATE_TEST_SUITE_P(Skins, Sk2toolShippedSkin,
                         testing::Values("default-240-320.sk2", "midnight.sk2"));

TEST(Sk2toolShippedSkins, TheDarkSkinLooksClearlyDifferent) {
  const ScreenSize screen{240, 320};
  const SkinData light = Load(ReadSkin(kSkinsDir + "/default-240-320.sk2"), screen);
  const SkinData dark = Load(ReadSkin(kSkinsDir + "/midnight.sk2"), screen);
  // The wide gap between 170 and 60 keeps small changes to the artwork from failing the test. The
  // colour table is checked too, since a dark picture alone would leave the lists light.
  EXPECT_GT(MeanLuminance(light.MainImage()), 170);
  EXPECT_LT(MeanLuminance(dark.MainImage()), 60);
  EXPECT_NE(light.Color(0), dark.Color(0));
}

// Unpacks a gzip file with zlib, as the setup library does.
std::vector<uint8_t> Gunzip(const std::string& path) {
  std::vector<uint8_t> bytes;
  gzFile file = gzopen(path.c_str(), "rb");
  // A file that cannot be opened gives an empty result, which the caller's size check turns into a
  // failure.
  if (file == nullptr) {
    return bytes;
  }
  uint8_t chunk[8192];
  // gzread returns 0 at the end and a negative number on an error; both end the loop, and whatever
  // was unpacked so far is returned.
  for (int got = gzread(file, chunk, sizeof(chunk)); got > 0;
       got = gzread(file, chunk, sizeof(chunk))) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  gzclose(file);
  return bytes;
}

// The name completes the file name "default-NAME.gz" and labels the test; the sizes must stand in
// the order of the file's table.
struct PackedClass {
  const char* name;
  std::vector<ScreenSize> sizes;
};

class Sk2toolPackedSkin : public testing::TestWithParam<PackedClass> {};

TEST_P(Sk2toolPackedSkin, UnpacksToTheSizesOfItsClass) {
  const PackedClass& packed = GetParam();
  const std::vector<uint8_t> bytes = Gunzip(kSetupSkinsDir + "/default-" + packed.name + ".gz");
  ASSERT_GE(bytes.size(), 4u) << packed.name;
  // A class with one size uses the single-size format, for which VariantSizes would return an
  // empty list, so the version is checked instead.
  if (packed.sizes.size() == 1) {
    EXPECT_EQ(ReadLe32(bytes.data()), kSkinVersionSingle);
  } else {
    EXPECT_TRUE(SameSizes(VariantSizes(bytes), packed.sizes));
  }
  for (const ScreenSize& screen : packed.sizes) {
    ExpectCompletePlayer(Load(bytes, screen), screen);
  }
}

INSTANTIATE_TEST_SUITE_P(Classes, Sk2toolPackedSkin,
                         testing::Values(PackedClass{"qvga", {{240, 320}, {320, 240}}},
                                         PackedClass{"wqvga", {{240, 400}, {400, 240}}},
                                         PackedClass{"vga", {{480, 640}, {640, 480}}},
                                         PackedClass{"wvga", {{480, 800}, {800, 480}}},
                                         PackedClass{"square", {{320, 320}}}),
                         [](const testing::TestParamInfo<PackedClass>& tested) {
                           // GoogleTest builds test names from this, so each class name must be
                           // unique and free of characters such as spaces and hyphens.
                           return tested.param.name;
                         });

}  // namespace
}  // namespace qv
