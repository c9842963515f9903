/*
 * Checks that skin files are decoded, written, refused, selected and loaded correctly. Fixtures
 * come from two sources: SkinBytes lays down raw bytes without the program's writer, so it can
 * also produce broken files, while SampleBody and BodyBytes go through the writer and support
 * round trips. The bytes are either parsed in memory with ParseSkinFile, or put in a TempDir and
 * loaded with LoadSkin, with MessageLog recording what would be shown to the user. The failure
 * tests first load a good skin and then check that the failed load left it alone, so the order of
 * the loads within them matters.
 */
#include "skin/SkinFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "resources/BuiltInStrings.h"
#include "skin/SkinLimits.h"
#include "skin/SkinWriter.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Each word holds three 5-bit channels: red in bits 10 to 14, green in 5 to 9, blue in 0 to 4.
// Magenta is full red plus full blue, 0x7C00 | 0x001F = 0x7C1F.
constexpr uint16_t kMagenta555 = 0x7C1F;
constexpr uint16_t kRed555 = 0x7C00;
constexpr uint16_t kGreen555 = 0x03E0;
constexpr uint16_t kBlue555 = 0x001F;

// Builds skin bytes field by field, apart from the program's writer, so that fixtures can
// also be broken on purpose.
class SkinBytes {
 public:
  // Returns the builder itself, as the other field methods do, so a record can be written as one
  // chain in file order.
  SkinBytes& U8(uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  // Low byte first, whatever the byte order of the host: the version 2000 (0x07D0) becomes D0 07.
  SkinBytes& U16(uint16_t v) {
    U8(static_cast<uint8_t>(v & 0xFF));
    return U8(static_cast<uint8_t>(v >> 8));
  }
  // Low half first, which makes the whole value little-endian: 2000 becomes D0 07 00 00. Negative
  // values are passed in as their two's complement pattern, so -5 becomes FB FF FF FF.
  SkinBytes& U32(uint32_t v) {
    U16(static_cast<uint16_t>(v & 0xFFFF));
    return U16(static_cast<uint16_t>(v >> 16));
  }
  // A picture with rows given top first; stored bottom first, padded with pad bytes.
  SkinBytes& Picture(int width, const std::vector<std::vector<uint16_t>>& topRows,
                     uint8_t pad = 0) {
    // Rows take two bytes per pixel, rounded up to a multiple of four. Width 3 needs 6 bytes and
    // gets (6 + 3) / 4 * 4 = 8; width 2 needs 4 and gets no padding.
    const int stride = (width * 2 + 3) / 4 * 4;
    // The record starts with nine bytes: presence flag (1), width (2), height (2) and pixel length
    // (4). Tests that want the pixels alone skip exactly these nine.
    U8(1).U16(static_cast<uint16_t>(width)).U16(static_cast<uint16_t>(topRows.size()));
    U32(static_cast<uint32_t>(stride * topRows.size()));
    for (auto row = topRows.rbegin(); row != topRows.rend(); ++row) {
      // Each row must hold width words. The stated length and the padding are worked out from
      // width, so a shorter or longer row would shift everything behind it.
      for (uint16_t word : *row) {
        U16(word);
      }
      for (int i = width * 2; i < stride; ++i) {
        U8(pad);
      }
    }
    return *this;
  }
  // An absent picture is the flag byte alone; no size, length or pixels follow it.
  SkinBytes& Absent() { return U8(0); }
  // Lets a test put a different header in front of a body that the real writer made.
  SkinBytes& Append(const std::vector<uint8_t>& more) {
    bytes_.insert(bytes_.end(), more.begin(), more.end());
    return *this;
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Neighbouring pixels differ: each is word plus its index in reading order, so swapped rows or
// shifted columns show up in a comparison. A 3x2 picture from 0x7C00 holds 7C00 7C01 7C02 above
// 7C03 7C04 7C05. The sum is cut to 16 bits, so a large picture wraps round.
QImage SolidImage(int width, int height, uint16_t word) {
  QImage image(width, height, kSkinImageFormat);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<uint16_t*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      line[x] = static_cast<uint16_t>(word + x + y * width);
    }
  }
  return image;
}

// Takes the record's width and height from the image, so the two cannot disagree in a fixture.
SkinImage Present(QImage image) {
  return SkinImage{true, image.width(), image.height(), image};
}

// Reads the stored 16-bit word, where QImage::pixel would convert it to 32-bit colour and hide a
// wrong bit.
uint16_t Word(const QImage& image, int x, int y) {
  return reinterpret_cast<const uint16_t*>(image.constScanLine(y))[x];
}

// A small skin touching every record type: all element kinds, an absent picture, odd widths.
SkinBody SampleBody(int width, int height) {
  SkinBody body;
  // The caller picks the size because many tests recognise which body was loaded by the width of
  // its main picture.
  body.mainImage = Present(SolidImage(width, height, 0x0100));
  SkinElement button;
  button.kind = kSkinButton;
  button.values = {1, 2, 10, 11, 7};
  // The absent picture sits between two present ones, so a reader that takes more or less than one
  // byte for it misreads the third. The 3-pixel width also forces two padding bytes per row.
  button.images = {Present(SolidImage(3, 2, kMagenta555)), SkinImage{},
                   Present(SolidImage(1, 1, kRed555))};
  SkinElement text;
  text.kind = kSkinText;
  text.values = {0, 0, 20, 8, 5, 12, 0x00112233, 1, 1, -1};
  SkinElement slider;
  slider.kind = kSkinSlider;
  slider.values = {0, 5, 20, 3, 1, 1};
  slider.images = {Present(SolidImage(5, 3, kGreen555))};
  body.elements = {button, text, slider};
  // Four entries: index 2 is there to be served for index 10 as well, and index 11 is past the
  // end.
  body.colors = {0x000000FF, 0x0000FF00, 0x00FF0000, 0x00123456};
  // Loading scales entries 0, 1, 3 and 4 as lengths, keeps 2, 5 and 7 as stored, and replaces the
  // 99 at index 6 with a value derived from the screen. Changing a number here changes what the
  // load test must expect.
  body.metrics = {20, 12, 1, 18, 11, 1, 99, -7};
  body.iconSize = 16;
  body.icons = {Present(SolidImage(2, 2, kBlue555)), SkinImage{}};
  return body;
}

// Uses EXPECT because gtest's ASSERT macros need a function that returns void. The first four
// bytes of the result are the version word, which some tests replace or damage.
std::vector<uint8_t> BodyBytes(const SkinBody& body) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(WriteSkinBody(body, bytes));
  return bytes;
}

// QImage's == compares the pixels, not the identity of the buffer, so a decoded copy equals its
// source. Two absent pictures compare equal too, through their null images.
void ExpectSameImage(const SkinImage& a, const SkinImage& b) {
  EXPECT_EQ(a.present, b.present);
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  EXPECT_EQ(a.image, b.image);
}

// The sizes are asserted before the loops because the loops index both bodies with the bounds of
// a. A failed ASSERT leaves this helper, not the test that called it.
void ExpectSameBody(const SkinBody& a, const SkinBody& b) {
  ExpectSameImage(a.mainImage, b.mainImage);
  ASSERT_EQ(a.elements.size(), b.elements.size());
  for (size_t i = 0; i < a.elements.size(); ++i) {
    EXPECT_EQ(a.elements[i].kind, b.elements[i].kind);
    EXPECT_EQ(a.elements[i].values, b.elements[i].values);
    ASSERT_EQ(a.elements[i].images.size(), b.elements[i].images.size());
    for (size_t k = 0; k < a.elements[i].images.size(); ++k) {
      ExpectSameImage(a.elements[i].images[k], b.elements[i].images[k]);
    }
  }
  EXPECT_EQ(a.colors, b.colors);
  EXPECT_EQ(a.metrics, b.metrics);
  EXPECT_EQ(a.iconSize, b.iconSize);
  ASSERT_EQ(a.icons.size(), b.icons.size());
  for (size_t i = 0; i < a.icons.size(); ++i) {
    ExpectSameImage(a.icons[i], b.icons[i]);
  }
}

// Every table, picture and state a failed load must leave alone.
void ExpectSameSkin(const SkinData& a, const SkinData& b) {
  // Both main picture and background are compared, since a load that failed halfway could have
  // replaced one without the other.
  ExpectSameImage(a.MainImage(), b.MainImage());
  ExpectSameImage(a.Background(), b.Background());
  EXPECT_EQ(a.ScaleTenths(), b.ScaleTenths());
  EXPECT_EQ(a.Screen().width, b.Screen().width);
  EXPECT_EQ(a.Screen().height, b.Screen().height);
  EXPECT_EQ(a.ComposedArtPath(), b.ComposedArtPath());
  ASSERT_EQ(a.ElementCount(), b.ElementCount());
  for (int i = 0; i < a.ElementCount(); ++i) {
    EXPECT_EQ(a.Element(i).values, b.Element(i).values);
    EXPECT_EQ(a.Element(i).pressedPart, b.Element(i).pressedPart);
    // Element pictures are compared by number here, not pixel by pixel; the main picture and the
    // background are compared in full.
    EXPECT_EQ(a.Element(i).images.size(), b.Element(i).images.size());
  }
  ASSERT_EQ(a.ColorCount(), b.ColorCount());
  for (int i = 0; i < a.ColorCount(); ++i) {
    EXPECT_EQ(a.Color(i), b.Color(i));
  }
  ASSERT_EQ(a.MetricCount(), b.MetricCount());
  for (int i = 0; i < a.MetricCount(); ++i) {
    EXPECT_EQ(a.Metric(i), b.Metric(i));
  }
  EXPECT_EQ(a.IconTable().count, b.IconTable().count);
  EXPECT_EQ(a.IconTable().scaledSize, b.IconTable().scaledSize);
}

// Owns a fresh directory for its own lifetime: the constructor creates it and the destructor
// deletes it with everything in it. Paths handed out by Path and Write are therefore good only
// while the object lives.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "qv-skin-XXXXXX").string();
    // mkdtemp overwrites the X characters in place with the name it chose, which is why the
    // pattern is a writable string and not a constant.
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    // The overload that takes an error code reports failure through it, so a failed clean-up does
    // not throw out of the destructor.
    std::error_code error;
    fs::remove_all(path_, error);
  }
  // Ends in a slash, so callers append a file name directly.
  std::u16string Path() const { return FromUtf8(path_.string() + "/"); }
  std::u16string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before its path is returned. Writing the same name again replaces the old content, which the
    // test that cuts a file at every position relies on.
    std::ofstream(path_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return Path() + FromUtf8(name);
  }

 private:
  fs::path path_;
};

struct MessageLog {
  std::vector<SkinMessage> messages;
  // The sink keeps a pointer to this log, so the log must stay alive and in place for as long as
  // the sink may be called.
  SkinMessageSink Sink() {
    return [this](const SkinMessage& m) { messages.push_back(m); };
  }
  // In the order of reporting, so one comparison checks both which messages came and their
  // sequence.
  std::vector<int> TextIds() const {
    std::vector<int> ids;
    for (const SkinMessage& m : messages) {
      ids.push_back(m.textId);
    }
    return ids;
  }
};

constexpr ScreenSize kPortrait{240, 320};
constexpr size_t kNameUnits = 99;  // what the settings keep of a skin file name
// Twice kPortrait on both sides, with the same aspect. Loading for it after kPortrait therefore
// changes screen and scale, which exposes a failed load that still touched them.
constexpr ScreenSize kLargePortrait{480, 640};

// --- pixels ---

TEST(SkinPixelsTest, DecodesBottomUpRowsWithPaddingAndExact555Values) {
  // Width 3: six pixel bytes and two padding bytes per row; the padding must be skipped.
  const std::vector<std::vector<uint16_t>> top = {{kMagenta555, kRed555, 0x8000 | kGreen555},
                                                  {kBlue555, 0x0421, 0x7FFF}};
  SkinBytes bytes;
  // Padding of 0xEE instead of zero makes a decoder that reads it as pixels produce visibly wrong
  // words.
  bytes.Picture(3, top, 0xEE);
  const auto& raw = bytes.Bytes();
  const std::span<const uint8_t> pixels(raw.data() + 9, raw.size() - 9);
  // Two rows of 8 bytes: 6 of pixels and 2 of padding each.
  ASSERT_EQ(pixels.size(), 16u);

  const QImage image = DecodeSkinPixels(3, 2, pixels);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.format(), kSkinImageFormat);
  EXPECT_EQ(Word(image, 0, 0), kMagenta555);
  EXPECT_EQ(Word(image, 1, 0), kRed555);
  EXPECT_EQ(Word(image, 2, 0), kGreen555);  // bit 15 carries nothing
  EXPECT_EQ(Word(image, 0, 1), kBlue555);
  // 0x0421 is the lowest bit of each channel (0x0400, 0x0020 and 0x0001), so a decoder that rounds
  // or goes through 8-bit colour carelessly would lose it.
  EXPECT_EQ(Word(image, 1, 1), 0x0421);
  EXPECT_EQ(Word(image, 2, 1), 0x7FFF);
  // pixel() sets the alpha byte, so it is masked off before comparing with the bare RGB value.
  EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, kSkinTransparentRgb);
  EXPECT_EQ(image.pixel(1, 0), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(2, 1), qRgb(255, 255, 255));
}

// Pins the boundary from both sides: one byte short gives a null image, the exact size is
// accepted.
TEST(SkinPixelsTest, ShortPixelDataGivesNoImage) {
  const std::vector<uint8_t> pixels(15, 0);  // two rows of width 3 need 16
  EXPECT_TRUE(DecodeSkinPixels(3, 2, pixels).isNull());
  EXPECT_FALSE(DecodeSkinPixels(3, 2, std::vector<uint8_t>(16, 0)).isNull());
}

TEST(SkinPixelsTest, EncoderWritesTheStoredLayoutWithZeroPadding) {
  const std::vector<std::vector<uint16_t>> top = {{kMagenta555, kRed555, kGreen555},
                                                  {kBlue555, 0x0421, 0x7FFF}};
  SkinBytes expected;
  // The default padding of zero is part of what is checked: the encoder must write defined bytes
  // there, not whatever lies behind the row in memory.
  expected.Picture(3, top);
  QImage image(3, 2, kSkinImageFormat);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      reinterpret_cast<uint16_t*>(image.scanLine(y))[x] = top[y][x];
    }
  }
  const std::vector<uint8_t> encoded = EncodeSkinPixels(image);
  // The encoder returns pixels without the record header, so the nine header bytes are dropped
  // from the expected side.
  EXPECT_EQ(encoded, std::vector<uint8_t>(expected.Bytes().begin() + 9, expected.Bytes().end()));
}

// --- file reading ---

TEST(SkinParseTest, ReadsAHandBuiltBodyFieldByField) {
  // This fixture spells out the order of a body: version, main picture, element count, then per
  // element its kind, picture count, pictures, value count and values; after that the colours, the
  // metrics, the icon size, and the icon count with its pictures.
  SkinBytes bytes;
  bytes.U32(2000).Picture(1, {{kRed555}, {kBlue555}});
  bytes.U16(1);  // one element
  bytes.U16(kSkinJogWheel).U16(2).Absent().Picture(1, {{kMagenta555}});
  bytes.U16(2).U32(120).U32(static_cast<uint32_t>(-5));
  bytes.U16(1).U32(0x00ABCDEF);                         // colours
  bytes.U16(2).U32(20).U32(static_cast<uint32_t>(-3));  // metrics
  bytes.U16(16).U16(1).Absent();                        // icons

  const SkinReadResult result = ParseSkinFile(bytes.Bytes(), kPortrait);
  ASSERT_EQ(result.status, SkinReadStatus::kOk);
  const SkinBody& body = result.body;
  EXPECT_EQ(body.mainImage.width, 1);
  EXPECT_EQ(body.mainImage.height, 2);
  // Rows were given top first, so the second one must come out at y = 1 although it is stored
  // first.
  EXPECT_EQ(Word(body.mainImage.image, 0, 1), kBlue555);
  ASSERT_EQ(body.elements.size(), 1u);
  EXPECT_EQ(body.elements[0].kind, kSkinJogWheel);
  ASSERT_EQ(body.elements[0].images.size(), 2u);
  // An absent picture is one byte and empty; the next record follows straight after it.
  EXPECT_FALSE(body.elements[0].images[0].present);
  EXPECT_EQ(body.elements[0].images[0].width, 0);
  EXPECT_TRUE(body.elements[0].images[1].present);
  EXPECT_EQ(body.elements[0].values, (std::vector<int32_t>{120, -5}));
  EXPECT_EQ(body.colors, (std::vector<uint32_t>{0x00ABCDEF}));
  EXPECT_EQ(body.metrics, (std::vector<int32_t>{20, -3}));
  EXPECT_EQ(body.iconSize, 16);
  ASSERT_EQ(body.icons.size(), 1u);
  EXPECT_FALSE(body.icons[0].present);
}

// A short pixel block costs that one picture, not the whole skin. The reader must still step over
// the four bytes it was promised, or the counts behind them would be misread.
TEST(SkinParseTest, PictureWithTooFewPixelsIsNotPresentButTheLoadGoesOn) {
  SkinBytes bytes;
  bytes.U32(2000).Picture(2, {{1, 2}});
  bytes.U16(1).U16(kSkinButton).U16(1);
  bytes.U8(1).U16(4).U16(4).U32(4).U32(0);  // 4x4 needs 32 bytes, has 4
  // In order: no values, no colours, no metrics, icon size 0, no icons.
  bytes.U16(0).U16(0).U16(0).U16(0).U16(0);
  const SkinReadResult result = ParseSkinFile(bytes.Bytes(), kPortrait);
  ASSERT_EQ(result.status, SkinReadStatus::kOk);
  EXPECT_FALSE(result.body.elements[0].images[0].present);
}

// Width 7 gives 14 pixel bytes per row in a stride of 16, so the round trip also passes through
// padded rows.
TEST(SkinParseTest, WriterRoundTripKeepsEveryField) {
  const SkinBody body = SampleBody(7, 5);
  const SkinReadResult result = ParseSkinFile(BodyBytes(body), kPortrait);
  ASSERT_EQ(result.status, SkinReadStatus::kOk);
  ExpectSameBody(result.body, body);
}

TEST(SkinParseTest, VersionWordsOtherThan2000And3000AreRefused) {
  TempDir dir;
  const std::vector<uint8_t> good = BodyBytes(SampleBody(3, 3));
  // The direct neighbours of both accepted words, plus the smallest and largest values, so a range
  // check in place of an exact comparison would be caught.
  for (uint32_t version : {0u, 1999u, 2001u, 2999u, 3001u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(version);
    SkinBytes bytes;
    // Keeps all of a good body except its four version bytes, so nothing but the version can be
    // the reason for the refusal.
    bytes.U32(version).Append(std::vector<uint8_t>(good.begin() + 4, good.end()));
    EXPECT_EQ(ParseSkinFile(bytes.Bytes(), kPortrait).status, SkinReadStatus::kWrongVersion);
    const std::u16string path = dir.Write("bad.sk2", bytes.Bytes());
    MessageLog log;
    EXPECT_FALSE(CheckSkinFile(path, false, log.Sink()));
    SkinData skin;
    EXPECT_FALSE(LoadSkin(skin, path, kPortrait, false, log.Sink()));
    // One message from the check and one from the load: each reports once and with the same text.
    EXPECT_EQ(log.TextIds(), (std::vector<int>{kStrSkinVersion, kStrSkinVersion}));
    EXPECT_EQ(log.messages[0].captionId, kStrError);
  }
}

// Counts and lengths that promise more than the file holds.
TEST(SkinParseTest, CountsRunningPastTheEndFailCleanly) {
  // A valid start with a 1x1 main picture, so that parsing gets as far as the count under test.
  auto header = [] {
    SkinBytes b;
    b.U32(2000).Picture(1, {{0}});
    return b;
  };
  struct Case {
    const char* name;
    SkinBytes bytes;
  };
  std::vector<Case> cases;
  // Promises 60000 elements where six bytes are left.
  cases.push_back({"element count", header().U16(60000).U16(0).U16(0).U16(0)});
  cases.push_back({"picture count", header().U16(1).U16(0).U16(65535).U8(0)});
  cases.push_back({"value count", header().U16(1).U16(0).U16(0).U16(65535).U32(1)});
  cases.push_back({"colour count", header().U16(0).U16(65535).U32(1).U32(2)});
  cases.push_back({"metric count", header().U16(0).U16(0).U16(9).U32(1)});
  cases.push_back({"icon count", header().U16(0).U16(0).U16(0).U16(16).U16(40000).U8(0)});
  // The largest 32-bit length: added to the read position in 32 bits it would wrap to a small
  // number and appear to fit.
  cases.push_back(
      {"pixel length", SkinBytes().U32(2000).U8(1).U16(2).U16(2).U32(0xFFFFFFFF).U32(0)});
  cases.push_back({"variant count", SkinBytes().U32(3000).U16(65535).U32(0)});
  // A table entry is width, height and a 32-bit body length. A complete body does follow, but the
  // entry claims far more than that, so the file counts as damaged.
  cases.push_back({"variant length", SkinBytes()
                                         .U32(3000)
                                         .U16(1)
                                         .U16(240)
                                         .U16(320)
                                         .U32(0xFFFFFFF0)
                                         .Append(BodyBytes(SampleBody(2, 2)))});
  // All the tables here are well formed, just empty. The body is refused because an absent main
  // picture leaves the skin without a size.
  cases.push_back(
      {"no main picture size", SkinBytes().U32(2000).Absent().U16(0).U16(0).U16(0).U16(0).U16(0)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseSkinFile(c.bytes.Bytes(), kPortrait).status, SkinReadStatus::kDamaged);
  }
}

// Skins whose numbers are legal in the format but outside what can be drawn or held: each is
// refused whole, as damaged, before anything is allocated for it or drawn from it.
TEST(SkinParseTest, SkinsOutsideTheLimitsAreRefused) {
  // Written as unsigned patterns because U32 takes unsigned values; 0x80000000 is read back as
  // -2^31.
  constexpr uint32_t kIntMax = 0x7FFFFFFF;
  constexpr uint32_t kIntMin = 0x80000000;
  // One element of kind with the given values after a 1x1 main picture, then empty tables.
  auto oneElement = [](uint16_t kind, std::vector<uint32_t> values) {
    SkinBytes b;
    b.U32(2000).Picture(1, {{0}}).U16(1).U16(kind).U16(0).U16(static_cast<uint16_t>(values.size()));
    for (uint32_t v : values) {
      b.U32(v);
    }
    // The lambda returns by value, so the reference from the chain is copied out before b goes
    // away. The four zeros are the colour count, metric count, icon size and icon count.
    return b.U16(0).U16(0).U16(0).U16(0);
  };
  struct Case {
    const char* name;
    SkinBytes bytes;
    bool loads;
  };
  std::vector<Case> cases;
  cases.push_back({"jog wheel of 2^31-1 dots",
                   oneElement(kSkinJogWheel, {20, 20, 10, 0, 0, 0, 0, 0, 8, kIntMax}), false});
  // The accepted partner of the case above: same wheel, 360 dots.
  cases.push_back({"jog wheel of 360 dots",
                   oneElement(kSkinJogWheel, {20, 20, 10, 0, 0, 0, 0, 0, 8, 360}), true});
  // The sizes alone would ask for 80000 * 40000 bytes, about 3.2 GB, from a file of a few bytes.
  // The refusal has to come before that allocation.
  cases.push_back(
      {"main picture of 40000 x 40000 without pixels",
       SkinBytes().U32(2000).U8(1).U16(40000).U16(40000).U32(0).U16(0).U16(0).U16(0).U16(0).U16(0),
       false});
  cases.push_back(
      {"main picture of width 0",
       SkinBytes().U32(2000).U8(1).U16(0).U16(4).U32(0).U16(0).U16(0).U16(0).U16(0).U16(0), false});
  cases.push_back(
      {"button at the integer limit", oneElement(kSkinButton, {kIntMax, 0, 10, 10, 1}), false});
  cases.push_back({"button far left", oneElement(kSkinButton, {kIntMin, 0, 10, 10, 1}), false});
  cases.push_back(
      {"button of the largest size", oneElement(kSkinButton, {0, 0, kIntMax, 1, 1}), false});
  // Position and width of 65536 in magnitude still load, so an element may lie wholly outside the
  // skin. Tightening the limits below this would refuse skins that are accepted now.
  cases.push_back({"button off the skin within the bounds",
                   oneElement(kSkinButton, {65536, static_cast<uint32_t>(-65536), 65536, 1, 1}),
                   true});
  cases.push_back({"slider of negative width",
                   oneElement(kSkinSlider, {0, 0, static_cast<uint32_t>(-1), 4, 1, 0}), false});
  cases.push_back(
      {"jog wheel of huge radius", oneElement(kSkinJogWheel, {20, 20, kIntMax}), false});
  cases.push_back({"jog wheel of huge band",
                   oneElement(kSkinJogWheel, {20, 20, 10, 0, 0, 0, 0, 0, 8, 4, 3, kIntMax}),
                   false});
  // 0x10000 is 65536, a number that is accepted as a button's position or width; font sizes have a
  // tighter limit.
  cases.push_back(
      {"text of a huge font", oneElement(kSkinText, {0, 0, 10, 10, 0, 0x10000}), false});
  // A width of 5000 passes for a button but not here, where the element is held to the limit for
  // pictures.
  cases.push_back(
      {"album art larger than a picture", oneElement(kSkinAlbumArt, {0, 0, 5000, 10, 0}), false});
  cases.push_back({"metric of a huge title font",
                   SkinBytes()
                       .U32(2000)
                       .Picture(1, {{0}})
                       .U16(0)
                       .U16(0)
                       .U16(2)
                       .U32(20)
                       .U32(0x00100000)
                       .U16(0)
                       .U16(0),
                   false});
  // Differs from a picture that merely lacks pixels, which is treated as absent: a width over the
  // limit refuses the whole skin, even with no pixel data behind it.
  cases.push_back({"icon wider than a picture may be",
                   SkinBytes()
                       .U32(2000)
                       .Picture(1, {{0}})
                       .U16(0)
                       .U16(0)
                       .U16(0)
                       .U16(16)
                       .U16(1)
                       .U8(1)
                       .U16(5000)
                       .U16(1)
                       .U32(0),
                   false});
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SkinReadResult result = ParseSkinFile(c.bytes.Bytes(), kPortrait);
    EXPECT_EQ(result.status, c.loads ? SkinReadStatus::kOk : SkinReadStatus::kDamaged);
    // Through the loader the refusal is the skin error message, and the skin in use stays.
    SkinData skin;
    // The skin in use is 4 pixels wide, while the main picture in the element cases is 1 wide, so
    // the width tells whether a refused file got through.
    ASSERT_TRUE(LoadSkin(skin, dir.Write("good.sk2", BodyBytes(SampleBody(4, 4))), kPortrait, true,
                         nullptr));
    MessageLog log;
    EXPECT_EQ(LoadSkin(skin, dir.Write("limit.sk2", c.bytes.Bytes()), kPortrait, false, log.Sink()),
              c.loads);
    if (!c.loads) {
      EXPECT_EQ(log.TextIds(), std::vector<int>{kStrSkinVersion});
      EXPECT_EQ(skin.SkinWidth(), 4);
    }
  }
}

// A tiny skin on a large screen scales its length metrics a long way; they stay drawable.
TEST(SkinScaleTest, ScaledLengthMetricsStayDrawable) {
  SkinBody body = SampleBody(1, 1);
  // Unclamped, 1024 would become 1024 * 40960 / 10 = 4194304. Indexes 0, 1, 3 and 4 are lengths
  // and hit the limit, the negative one at its mirror image; index 2 is not a length and stays 1.
  body.metrics = {1024, -1024, 1, 1024, 1024};
  body.iconSize = 4096;
  SkinData skin;
  // Adopt is called directly, so these numbers reach the scaling without passing through the file
  // parser.
  skin.Adopt(std::move(body), ScreenSize{4096, 4096});
  ASSERT_EQ(skin.ScaleTenths(), 40960);
  for (int index : {0, 3, 4}) {
    EXPECT_EQ(skin.Metric(index), kMaxScaledSkinLength) << index;
  }
  EXPECT_EQ(skin.Metric(1), -kMaxScaledSkinLength);
  EXPECT_EQ(skin.Metric(2), 1);
  EXPECT_EQ(skin.IconTable().scaledSize, kMaxScaledSkinLength);
}

// --- variants ---

struct VariantCase {
  const char* name;
  std::vector<SkinVariant> variants;
  ScreenSize screen;
  // Index into variants, not a size.
  size_t expected;
};

TEST(SkinVariantTest, ChoosesByAspectThenSizeThenOrder) {
  // The third field is 0 throughout, so the choice can depend on nothing but the sizes, the screen
  // and the order.
  const std::vector<SkinVariant> three = {{240, 320, 0}, {320, 240, 0}, {480, 640, 0}};
  // Aspect is weighed before size: a 640x480 screen takes 320x240, although 480x640 has exactly as
  // many pixels. Among variants of equal aspect the nearest size decides, so 240x320 is chosen for
  // a 240x320 screen and 480x640 for a 480x640 one.
  const std::vector<VariantCase> cases = {
      {"exact portrait", three, {240, 320}, 0},
      {"same aspect, larger size wins", three, {480, 640}, 2},
      {"landscape screen", three, {320, 240}, 1},
      {"large landscape screen", three, {640, 480}, 1},
      {"smaller variant listed second", {{480, 640, 0}, {240, 320, 0}}, {240, 320}, 1},
      {"square screen prefers the square variant", {{240, 320, 0}, {240, 240, 0}}, {480, 480}, 1},
      {"equal in both scores: the earlier", {{240, 320, 0}, {320, 240, 0}}, {240, 240}, 0},
      {"single variant whatever the screen", {{320, 240, 0}}, {240, 320}, 0},
  };
  for (const VariantCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChooseSkinVariant(c.variants, c.screen), c.expected);
  }
}

TEST(SkinVariantTest, ContainerLoadsTheChosenBody) {
  // Each body has a main picture of its own width (3, 4 or 6), which identifies the body that was
  // read.
  std::vector<SkinVariantBody> variants = {{240, 320, BodyBytes(SampleBody(3, 4))},
                                           {320, 240, BodyBytes(SampleBody(4, 3))},
                                           {480, 640, BodyBytes(SampleBody(6, 8))}};
  std::vector<uint8_t> file;
  ASSERT_TRUE(WriteSkinContainer(variants, file));
  struct Case {
    ScreenSize screen;
    int width;
  };
  for (const Case& c : {Case{{240, 320}, 3}, Case{{640, 480}, 4}, Case{{480, 640}, 6}}) {
    SCOPED_TRACE(c.width);
    const SkinReadResult result = ParseSkinFile(file, c.screen);
    ASSERT_EQ(result.status, SkinReadStatus::kOk);
    EXPECT_EQ(result.body.mainImage.width, c.width);
  }
}

// With no table entries to choose from, the body is expected straight after the 4-byte version and
// the 2-byte count, hence offset 6.
TEST(SkinVariantTest, EmptyTableFindsTheBodyAtOffsetSix) {
  std::vector<uint8_t> file;
  ASSERT_TRUE(WriteSkinContainer({}, file));
  ASSERT_EQ(file.size(), 6u);
  const SkinBody body = SampleBody(5, 2);
  const std::vector<uint8_t> bodyBytes = BodyBytes(body);
  file.insert(file.end(), bodyBytes.begin(), bodyBytes.end());
  const SkinReadResult result = ParseSkinFile(file, kPortrait);
  ASSERT_EQ(result.status, SkinReadStatus::kOk);
  ExpectSameBody(result.body, body);
}

// CheckSkinFile takes no screen, so it has no way to tell which body would be chosen. It passes
// the container as a whole, and the damaged version word inside the body is found later, by
// LoadSkin. A passed check is therefore no promise that loading succeeds.
TEST(SkinVariantTest, CheckPassesAContainerWhoseChosenBodyLoadFails) {
  std::vector<uint8_t> notABody = BodyBytes(SampleBody(3, 4));
  notABody[0] = 0x01;  // version word 2001
  std::vector<uint8_t> file;
  ASSERT_TRUE(WriteSkinContainer(std::vector<SkinVariantBody>{{240, 320, notABody}}, file));
  TempDir dir;
  const std::u16string path = dir.Write("multi.sk2", file);
  EXPECT_TRUE(CheckSkinFile(path, true, nullptr));
  SkinData skin;
  EXPECT_FALSE(LoadSkin(skin, path, kPortrait, true, nullptr));
  // The failed load left the new, empty skin as it was.
  EXPECT_EQ(skin.SkinWidth(), 0);
}

// --- scale and accessors ---

TEST(SkinScaleTest, ScaleTenthsAndScaledValues) {
  struct Case {
    ScreenSize screen;
    int skinWidth, skinHeight, tenths;
  };
  // Both sides count towards the scale: for a 320x240 screen and a 240x320 skin, width alone would
  // give 13 and height alone 7, but the result is 10. Fractions are dropped, as in the 176x220
  // case.
  for (const Case& c : {Case{{480, 640}, 240, 320, 20}, Case{{240, 320}, 240, 320, 10},
                        Case{{320, 240}, 240, 320, 10}, Case{{240, 320}, 480, 640, 5},
                        Case{{176, 220}, 240, 320, 7}}) {
    EXPECT_EQ(ScaleTenths(c.screen, c.skinWidth, c.skinHeight), c.tenths);
  }
  EXPECT_EQ(ScaleByTenths(20, 20), 40);
  // 7 * 7 / 10 = 4.9, cut to 4.
  EXPECT_EQ(ScaleByTenths(7, 7), 4);
  EXPECT_EQ(ScaleByTenths(-15, 15), -22);  // towards zero
  // The true result is 4000000000, beyond 32 bits, so it is held at the largest value instead of
  // wrapping to a negative one.
  EXPECT_EQ(ScaleByTenths(2000000000, 20), INT32_MAX);
}

TEST(SkinLoadTest, LoadScalesLengthMetricsAndServesTheFixedEntries) {
  TempDir dir;
  const std::u16string path = dir.Write("s.sk2", BodyBytes(SampleBody(240, 320)));
  SkinData skin;
  // Set before the load so that the check further down can show that a successful load clears it.
  skin.SetComposedArtPath(u"/covers/a.jpg");
  ASSERT_TRUE(LoadSkin(skin, path, kLargePortrait, false, nullptr));
  EXPECT_EQ(skin.SkinWidth(), 240);
  EXPECT_EQ(skin.SkinHeight(), 320);
  EXPECT_EQ(skin.ScaleTenths(), 20);
  EXPECT_EQ(skin.Metric(0), 40);
  EXPECT_EQ(skin.Metric(1), 24);
  EXPECT_EQ(skin.Metric(2), 1);  // bold flag stays
  EXPECT_EQ(skin.Metric(3), 36);
  EXPECT_EQ(skin.Metric(4), 22);
  EXPECT_EQ(skin.Metric(5), 1);
  // 1120 / 30 = 37, in place of the stored 99.
  EXPECT_EQ(skin.Metric(6), (480 + 640) / 30);
  EXPECT_EQ(skin.Metric(7), -7);
  EXPECT_EQ(skin.Metric(8), 0);  // missing entry
  // Index 10 lies past the four stored colours and is served from entry 2; other missing indexes
  // give 0.
  EXPECT_EQ(skin.Color(10), skin.Color(2));
  EXPECT_EQ(skin.Color(2), 0x00FF0000u);
  EXPECT_EQ(skin.Color(11), 0u);
  EXPECT_EQ(skin.IconTable().designSize, 16);
  EXPECT_EQ(skin.IconTable().scaledSize, 32);
  EXPECT_EQ(skin.IconTable().count, 2);
  // An absent icon inside the table and an index far outside it look the same to the caller: not
  // present.
  EXPECT_FALSE(skin.Icon(1).present);
  EXPECT_FALSE(skin.Icon(99).present);
  EXPECT_TRUE(skin.ComposedArtPath().empty());
  ASSERT_TRUE(skin.Background().present);
  // The background starts as a copy of the main picture; sliders and other parts are composed onto
  // it later.
  EXPECT_EQ(skin.Background().image, skin.MainImage().image);

  // Metric 6 follows the screen the skin was loaded for, not the stored value.
  ASSERT_TRUE(LoadSkin(skin, path, kPortrait, false, nullptr));
  // 560 / 30 = 18.67, cut to 18. The scale is back at 10 tenths as well, so Metric(0) shows its
  // stored 20.
  EXPECT_EQ(skin.Metric(6), 18);
  EXPECT_EQ(skin.Metric(0), 20);
}

TEST(SkinLoadTest, ComposingIntoTheBackgroundLeavesTheMainPictureAlone) {
  TempDir dir;
  SkinData skin;
  ASSERT_TRUE(
      LoadSkin(skin, dir.Write("s.sk2", BodyBytes(SampleBody(4, 4))), kPortrait, true, nullptr));
  const QImage before = skin.MainImage().image;
  // QImage copies share their pixels until one is written to. This write must separate the
  // background from the main picture, or the clean original needed for the next composition would
  // be lost.
  skin.Background().image.fill(0);
  EXPECT_EQ(skin.MainImage().image, before);
  EXPECT_NE(skin.Background().image, before);
}

TEST(SkinLoadTest, FileCutAtEveryPositionFailsAndKeepsThePreviousSkin) {
  TempDir dir;
  SkinData skin;
  ASSERT_TRUE(
      LoadSkin(skin, dir.Write("old.sk2", BodyBytes(SampleBody(6, 6))), kPortrait, true, nullptr));
  // The art path and the pressed part are given values other than their defaults, so that a failed
  // load which resets them is noticed.
  skin.SetComposedArtPath(u"/covers/kept.jpg");
  skin.Element(0).pressedPart = 1;
  const SkinData before = skin;

  // The chosen variant is the last, so every cut removes part of the body that is read.
  std::vector<uint8_t> single = BodyBytes(SampleBody(3, 5));
  std::vector<uint8_t> multi;
  ASSERT_TRUE(WriteSkinContainer(
      std::vector<SkinVariantBody>{{320, 240, BodyBytes(SampleBody(4, 3))}, {240, 320, single}},
      multi));
  for (const std::vector<uint8_t>* file : {&single, &multi}) {
    // Starts with the empty file and stops one byte short of the whole, so each length in between
    // must fail.
    for (size_t cut = 0; cut < file->size(); ++cut) {
      SCOPED_TRACE(cut);
      const std::u16string path =
          dir.Write("cut.sk2", std::vector<uint8_t>(file->begin(), file->begin() + cut));
      // The larger screen has the same aspect, so the same variant is chosen, but a load that
      // stored its screen or scale too early would now differ from before.
      ASSERT_FALSE(LoadSkin(skin, path, kLargePortrait, true, nullptr));
      ExpectSameSkin(skin, before);
    }
    // Proves that the uncut bytes do load, so the failures above came from the cuts.
    EXPECT_TRUE(LoadSkin(skin, dir.Write("whole.sk2", *file), kPortrait, true, nullptr));
    EXPECT_EQ(skin.SkinWidth(), 3);
    // The good load replaced the skin; the second file needs the earlier state to compare with
    // again.
    skin = before;
  }
}

TEST(SkinLoadTest, MissingFileReportsNotFoundAndKeepsTheSkin) {
  TempDir dir;
  SkinData skin;
  ASSERT_TRUE(
      LoadSkin(skin, dir.Write("a.sk2", BodyBytes(SampleBody(5, 5))), kPortrait, true, nullptr));
  const SkinData before = skin;
  MessageLog log;
  EXPECT_FALSE(LoadSkin(skin, dir.Path() + u"gone.sk2", kLargePortrait, false, log.Sink()));
  EXPECT_FALSE(CheckSkinFile(dir.Path() + u"gone.sk2", false, log.Sink()));
  EXPECT_EQ(log.TextIds(), (std::vector<int>{kStrSkinNotFound, kStrSkinNotFound}));
  ExpectSameSkin(skin, before);
  // Quiet calls report nothing.
  EXPECT_FALSE(LoadSkin(skin, dir.Path() + u"gone.sk2", kPortrait, true, log.Sink()));
  // Still the two messages from above, although the quiet call was given a sink.
  EXPECT_EQ(log.messages.size(), 2u);
}

// The names asked for differ in case from the one on disk, so on a case-sensitive file system
// opening the given path directly would fail.
TEST(SkinLoadTest, FileNamesMatchWithoutCase) {
  TempDir dir;
  dir.Write("Default-240-320.sk2", BodyBytes(SampleBody(3, 3)));
  EXPECT_TRUE(CheckSkinFile(dir.Path() + u"default-240-320.SK2", true, nullptr));
  SkinData skin;
  EXPECT_TRUE(LoadSkin(skin, dir.Path() + u"DEFAULT-240-320.sk2", kPortrait, true, nullptr));
}

// Reset also clears the composed art path, which is set here for that reason.
TEST(SkinLoadTest, ResetEmptiesEverything) {
  TempDir dir;
  SkinData skin;
  ASSERT_TRUE(
      LoadSkin(skin, dir.Write("a.sk2", BodyBytes(SampleBody(5, 5))), kPortrait, true, nullptr));
  skin.SetComposedArtPath(u"/x.jpg");
  ResetSkin(skin);
  EXPECT_FALSE(skin.MainImage().present);
  EXPECT_FALSE(skin.Background().present);
  EXPECT_EQ(skin.SkinWidth(), 0);
  EXPECT_EQ(skin.ElementCount(), 0);
  EXPECT_EQ(skin.ColorCount(), 0);
  EXPECT_EQ(skin.MetricCount(), 0);
  EXPECT_EQ(skin.IconTable().count, 0);
  EXPECT_TRUE(skin.ComposedArtPath().empty());
}

// --- start-up choice ---

TEST(SkinStartupTest, ChoosesTheSettingThenTheFirstValidFile) {
  const std::vector<uint8_t> good = BodyBytes(SampleBody(3, 3));
  // Read as a little-endian version word these bytes are 0x04030201, neither 2000 nor 3000.
  const std::vector<uint8_t> bad = {1, 2, 3, 4, 5};
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    std::u16string setting;
    bool result;
    // What the setting must hold afterwards. It keeps its own spelling when it matched a file in
    // another case, and stays unchanged when no skin could be chosen.
    std::u16string chosen;
    std::vector<int> messages;
  };
  // In the third case c.sk2 is passed over as broken and a.txt for its extension, although its
  // bytes are a good skin. D.SK2 then wins over e.sk2, which shows that the extension is matched
  // without regard to case.
  const std::vector<Case> cases = {
      {"setting valid", {{"b.sk2", good}}, u"b.sk2", true, u"b.sk2", {}},
      {"setting valid in other case", {{"B.sk2", good}}, u"b.SK2", true, u"b.SK2", {}},
      {"setting missing, first valid chosen",
       {{"c.sk2", bad}, {"D.SK2", good}, {"e.sk2", good}, {"a.txt", good}},
       u"gone.sk2",
       true,
       u"D.SK2",
       {kStrSkinNotLoadable}},
      {"only broken files",
       {{"x.sk2", bad}, {"y.txt", good}},
       u"x.sk2",
       false,
       u"x.sk2",
       {kStrSkinNotLoadable, kStrNoValidSkinFiles}},
      {"no skin files",
       {{"y.txt", good}},
       u"a.sk2",
       false,
       u"a.sk2",
       {kStrSkinNotLoadable, kStrNoSkinFiles}},
      // 100 units do not fit the setting: such a skin would load now and be lost at the next
      // start, so it is passed over.
      {"name longer than the setting holds",
       {{std::string(96, 'a') + ".sk2", good}, {"z.sk2", good}},
       u"gone.sk2",
       true,
       u"z.sk2",
       {kStrSkinNotLoadable}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const auto& [name, bytes] : c.files) {
      dir.Write(name, bytes);
    }
    // A copy, because SelectStartupSkin writes its choice back through this argument.
    std::u16string skinFile = c.setting;
    MessageLog log;
    EXPECT_EQ(SelectStartupSkin(u"", dir.Path(), skinFile, kNameUnits, log.Sink()), c.result);
    EXPECT_EQ(skinFile, c.chosen);
    EXPECT_EQ(log.TextIds(), c.messages);
    if (!log.messages.empty()) {
      EXPECT_EQ(log.messages[0].captionId, kStrMessage);
      EXPECT_EQ(log.messages[0].icon, SkinMessageIcon::kInformation);
      // The first message just informs that the configured skin failed; an error icon comes last,
      // when no replacement was found. With a replacement there is one message, so first and last
      // are the same.
      EXPECT_EQ(log.messages.back().icon,
                c.result ? SkinMessageIcon::kInformation : SkinMessageIcon::kError);
    }
  }
}

// The three parts share one skins directory and build on each other: the later calls return true
// because New.SK2, installed by the first, is still there for the setting to name.
TEST(SkinStartupTest, SkinOnTheCommandLineIsInstalledAndSelected) {
  TempDir skins, elsewhere;
  const std::u16string source = elsewhere.Write("New.SK2", BodyBytes(SampleBody(3, 3)));
  std::u16string skinFile = u"default-240-320.sk2";
  MessageLog log;
  // The path is taken from between the quotes and the text after them is ignored.
  EXPECT_TRUE(SelectStartupSkin(u"\"" + source + u"\" more", skins.Path(), skinFile, kNameUnits,
                                log.Sink()));
  // The setting receives the bare file name in its original case, without the directory it came
  // from.
  EXPECT_EQ(skinFile, u"New.SK2");
  EXPECT_TRUE(fs::exists(ToUtf8(skins.Path() + u"New.SK2")));
  EXPECT_TRUE(log.messages.empty());

  // A skin whose name the setting cannot hold is not installed.
  const std::string longName = std::string(96, 'L') + ".sk2";
  const std::u16string tooLong = elsewhere.Write(longName, BodyBytes(SampleBody(3, 3)));
  std::u16string kept = u"New.SK2";
  EXPECT_TRUE(
      SelectStartupSkin(u"\"" + tooLong + u"\"", skins.Path(), kept, kNameUnits, log.Sink()));
  EXPECT_EQ(kept, u"New.SK2");
  EXPECT_FALSE(fs::exists(ToUtf8(skins.Path()) + longName));

  // A quoted path that is not a skin leaves the setting alone.
  std::u16string other = u"New.SK2";
  EXPECT_TRUE(SelectStartupSkin(u"\"/music/a.mp3\"", skins.Path(), other, kNameUnits, log.Sink()));
  EXPECT_EQ(other, u"New.SK2");
}

}  // namespace
}  // namespace qv
