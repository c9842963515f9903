#include "skin/SkinDrawing.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace qv {
namespace {

constexpr int kSkinW = 60;
constexpr int kSkinH = 40;
const QRgb kMagenta = qRgb(255, 0, 255);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kYellow = qRgb(255, 255, 0);
const QRgb kCyan = qRgb(0, 255, 255);

// Text needs a font database, which needs the application object that the test program's
// main creates.
void EnsureGuiApp() {
  ASSERT_NE(QGuiApplication::instance(), nullptr);
}

// A w x h picture of one colour; with corners set, its four corner pixels are magenta.
SkinImage Picture(int w, int h, QRgb color, bool magentaCorners = false) {
  QImage image(w, h, kSkinImageFormat);
  image.fill(QColor(color));
  if (magentaCorners) {
    for (const QPoint& p :
         {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)}) {
      image.setPixel(p, kMagenta);
    }
  }
  return SkinImage{true, w, h, image};
}

SkinElement Element(uint16_t kind, std::vector<int32_t> values, std::vector<SkinImage> images) {
  SkinElement element;
  element.kind = kind;
  element.values = std::move(values);
  element.images = std::move(images);
  return element;
}

SkinData MakeSkin(std::vector<SkinElement> elements, QRgb mainColor = kBlack) {
  SkinBody body;
  body.mainImage = Picture(kSkinW, kSkinH, mainColor);
  body.elements = std::move(elements);
  SkinData skin;
  skin.Adopt(std::move(body), ScreenSize{kSkinW, kSkinH});
  return skin;
}

QImage Target(QRgb fill = kWhite) {
  QImage image(kSkinW, kSkinH, kSkinImageFormat);
  image.fill(QColor(fill));
  return image;
}

QRgb At(const QImage& image, int x, int y) {
  return image.pixel(x, y);
}

void ExpectDirty(const DirtyRect& d, int l, int t, int r, int b) {
  EXPECT_EQ(d.left, l);
  EXPECT_EQ(d.top, t);
  EXPECT_EQ(d.right, r);
  EXPECT_EQ(d.bottom, b);
}

// A 6x4 button at (10, 5) for command 7: pictures off, off held, on, on held.
SkinElement TestButton() {
  return Element(kSkinButton, {10, 5, 6, 4, 7},
                 {Picture(6, 4, kRed, true), Picture(6, 4, kGreen, true),
                  Picture(6, 4, kBlue, true), Picture(6, 4, kYellow, true)});
}

// ---- Rectangles ----

TEST(DirtyRectTest, GrowsFromEmptyAndClampsToSkin) {
  DirtyRect dirty;
  EXPECT_TRUE(dirty.IsEmpty());
  GrowDirtyRect(dirty, -5, 10, 500, 20, 240, 320);
  ExpectDirty(dirty, 0, 10, 240, 20);
}

TEST(DirtyRectTest, OnlyWidensAnExistingRect) {
  DirtyRect dirty{10, 10, 20, 20};
  GrowDirtyRect(dirty, 15, 5, 18, 30, 240, 320);
  ExpectDirty(dirty, 10, 5, 20, 30);
  GrowDirtyRect(dirty, 12, 12, 14, 14, 240, 320);
  ExpectDirty(dirty, 10, 5, 20, 30);
}

TEST(RectTest, OverlapCountsTouchingEdges) {
  const PixelRect a{10, 10, 20, 20};
  struct Case {
    PixelRect b;
    bool overlap;
  };
  const Case cases[] = {
      {{20, 10, 30, 20}, true},   // touches the right edge
      {{0, 0, 10, 10}, true},     // touches the top-left corner
      {{21, 10, 30, 20}, false},  // one pixel to the right
      {{10, 21, 20, 30}, false},  // one pixel below
      {{12, 12, 14, 14}, true},   // inside
      {{0, 0, 9, 30}, false},     // left of it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RectsOverlap(a, c.b), c.overlap) << c.b.left << "," << c.b.top;
    EXPECT_EQ(RectsOverlap(c.b, a), c.overlap) << c.b.left << "," << c.b.top;
  }
}

TEST(RectTest, PointInRectExcludesRightAndBottom) {
  const PixelRect r{10, 10, 20, 20};
  struct Case {
    int x, y;
    bool inside;
  };
  const Case cases[] = {{10, 10, true},  {19, 19, true}, {20, 15, false},
                        {15, 20, false}, {9, 15, false}, {15, 9, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(PointInRect(c.x, c.y, r), c.inside) << c.x << "," << c.y;
  }
}

// ---- Colours ----

TEST(BlendColorTest, MovesEachChannelByTruncatedFraction) {
  struct Case {
    uint32_t from, to;
    double t;
    uint32_t expected;
  };
  const Case cases[] = {
      {0x000000, 0xFFFFFF, 0.5, 0x7F7F7F},  // 127.5 cut to 127
      {0xFFFFFF, 0x000000, 0.5, 0x808080},  // 255 - 127 (the cut goes towards zero)
      {0x00C89664, 0x00C89664, 0.3, 0x00C89664},
      {0x000010, 0x100000, 0.25, 0x04000C},  // red falls, blue rises
      {0x123456, 0xABCDEF, 0.0, 0x123456},
      {0x123456, 0xABCDEF, 1.0, 0xABCDEF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BlendColor(c.from, c.to, c.t), c.expected) << std::hex << c.from << " " << c.to;
  }
}

TEST(BlendColorTest, ColoursAreStoredBlueGreenRed) {
  EXPECT_EQ(ColorFromBgr(0x00C89664), QColor(100, 150, 200));
}

// ---- Fonts ----

TEST(UiFontTest, AsksForTahomaAndMapsQuality) {
  EnsureGuiApp();
  const QFont bold = CreateUiFont(-13, 700, false);
  EXPECT_EQ(bold.family(), QStringLiteral("Tahoma"));
  EXPECT_EQ(bold.pixelSize(), 13);
  EXPECT_EQ(bold.weight(), QFont::Bold);
  EXPECT_EQ(bold.styleStrategy(), QFont::PreferDefault);
  EXPECT_EQ(CreateUiFont(12, 400, true).styleStrategy(), QFont::NoAntialias);
  EXPECT_EQ(CreateUiFont(12, 400, false, true).styleStrategy(), QFont::PreferAntialias);
  EXPECT_EQ(CreateUiFont(12, 400, true, true).styleStrategy(), QFont::NoAntialias);
}

// ---- Off-screen pictures ----

TEST(OffscreenImageTest, CreatesAndFrees) {
  SkinImage image;
  CreateOffscreenImage(image, 8, 5, 16, true);
  EXPECT_TRUE(image.present);
  EXPECT_EQ(image.image.size(), QSize(8, 5));
  EXPECT_EQ(image.image.format(), kSkinImageFormat);
  FreeImage(image);
  EXPECT_FALSE(image.present);
  EXPECT_TRUE(image.image.isNull());
  FreeImage(image);  // freeing twice is harmless
  EXPECT_FALSE(image.present);

  CreateOffscreenImage(image, 8, 5, 7, true);
  EXPECT_FALSE(image.present);
}

// ---- Buttons ----

TEST(DrawButtonTest, ChoosesPictureByFlagAndHoldKeepingMagentaOut) {
  struct Case {
    bool flag;
    int pressed;
    QRgb expected;
  };
  const Case cases[] = {{false, 0, kRed}, {false, 1, kGreen}, {true, 0, kBlue}, {true, 1, kYellow}};
  for (const Case& c : cases) {
    SkinData skin = MakeSkin({TestButton()});
    skin.Element(0).pressedPart = c.pressed;
    Skin state;
    state.SetElementFlag(7, c.flag);
    SkinDrawing drawing(skin, state);
    QImage target = Target();
    DirtyRect dirty;
    {
      QPainter painter(&target);
      drawing.DrawButton(dirty, painter, 0);
    }
    EXPECT_EQ(At(target, 12, 6), c.expected) << c.flag << " " << c.pressed;
    EXPECT_EQ(At(target, 10, 5), kWhite);  // magenta corner: target unchanged
    EXPECT_EQ(At(target, 15, 8), kWhite);  // opposite corner
    EXPECT_EQ(At(target, 16, 6), kWhite);  // right of the picture
    ExpectDirty(dirty, 10, 5, 16, 9);
  }
}

TEST(HitButtonTest, CornersAreTransparentAndEdgesExclusive) {
  const SkinData skin = MakeSkin({TestButton()});
  struct Case {
    int x, y;
    bool hit;
  };
  const Case cases[] = {
      {10, 5, false},  // magenta corner
      {12, 6, true},   // opaque centre
      {11, 5, true},   // top edge next to the corner
      {16, 6, false},  // right edge is outside
      {12, 9, false},  // bottom edge is outside
      {9, 6, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HitButton(skin, 0, c.x, c.y), c.hit) << c.x << "," << c.y;
  }
  // The rectangle test alone ignores the picture.
  EXPECT_TRUE(HitRect(skin, 0, 10, 5));
  EXPECT_FALSE(HitRect(skin, 0, 16, 5));
}

// ---- Jog wheel ----

// Centre (30, 20), commands 1 (left), 2 (right), 3 (centre), centre radius 30, band 20; the 15
// pictures start empty and each test fills the ones it looks at.
SkinElement TestJogWheel(int radius, int dots, int orbit) {
  std::vector<SkinImage> pictures;
  for (int i = 0; i < 15; ++i) {
    pictures.push_back(SkinImage{});
  }
  return Element(kSkinJogWheel, {30, 20, radius, 1, 2, 3, 0, 0, orbit, dots, 30, 20},
                 std::move(pictures));
}

TEST(HitJogWheelTest, PartsByDistanceAndBand) {
  const SkinData skin = MakeSkin({TestJogWheel(100, 0, 0)});
  struct Case {
    int dx, dy;
    int part;
  };
  const Case cases[] = {
      {-10, 0, kJogCentre},  {-50, 0, kJogLeft},    {50, 0, kJogRight}, {0, -50, kJogRing},
      {120, 0, kJogOutside}, {0, 100, kJogOutside},  // distance equal to the radius is outside
      {-50, 19, kJogLeft},   {-50, 20, kJogRing},    // the band is open at its edges
      {29, 0, kJogCentre},   {30, 0, kJogRight},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HitJogWheel(skin, 0, 30 + c.dx, 20 + c.dy), c.part) << c.dx << "," << c.dy;
  }
}

TEST(DrawJogWheelTest, DotsFollowRotationClockwise) {
  struct Case {
    double rotation;
    int dotX, dotY;  // centre of the first dot
  };
  // At pi/2 the cosine is a hair above zero, so x = trunc(tiny - 1) = 0: the cut towards zero
  // puts that dot one pixel right of the exact centre line.
  const Case cases[] = {{0.0, 30 + 12, 20}, {std::numbers::pi / 2, 30 + 1, 20 + 12}};
  for (const Case& c : cases) {
    SkinElement wheel = TestJogWheel(15, 12, 12);
    wheel.images[14] = Picture(3, 3, kRed);
    SkinData skin = MakeSkin({wheel});
    skin.Element(0).rotation = c.rotation;
    Skin state;
    SkinDrawing drawing(skin, state);
    QImage target = Target();
    DirtyRect dirty;
    {
      QPainter painter(&target);
      drawing.DrawJogWheel(dirty, painter, 0);
    }
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        EXPECT_EQ(At(target, c.dotX + dx, c.dotY + dy), kRed) << c.rotation;
      }
    }
    EXPECT_EQ(At(target, c.dotX + 2, c.dotY), kWhite);
    EXPECT_EQ(At(target, c.dotX, c.dotY + 2), kWhite);
    ExpectDirty(dirty, 15, 5, 45, 35);  // the ring's square only
  }
}

// Elements built by hand, past what a loaded skin may hold: the geometry saturates instead of
// overflowing (the sanitizer build turns an overflow into a failure), the dirty rectangle stays
// inside the skin and the dot loop is bounded.
TEST(DrawJogWheelTest, ValuesAtTheIntegerLimitsNeitherOverflowNorLoopForever) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  SkinElement wheel = TestJogWheel(kMax, kMax, kMax);
  wheel.values[0] = kMax;
  wheel.values[1] = kMin;
  wheel.values[9] = kMax;  // dots
  wheel.values[11] = kMax;
  wheel.images[14] = Picture(3, 3, kRed);
  SkinElement button = Element(kSkinButton, {kMax, kMin, kMax, kMax, 7}, {Picture(6, 4, kRed)});
  SkinElement slider =
      Element(kSkinSlider, {kMin, 0, kMax, 4, 1, 0}, {Picture(6, 4, kGreen), Picture(3, 3, kBlue)});
  SkinData skin = MakeSkin({wheel, button, slider});
  Skin state;
  state.SetElementFlag(7, true);
  state.SetSliderValue(0, 0.5);
  SkinDrawing drawing(skin, state);
  QImage target = Target();
  DirtyRect dirty;
  {
    QPainter painter(&target);
    drawing.DrawJogWheel(dirty, painter, 0);
    drawing.DrawButton(dirty, painter, 1);
    drawing.ComposeSlider(2);
    drawing.DrawSlider(dirty, painter, 2, false);
  }
  EXPECT_GE(dirty.left, 0);
  EXPECT_GE(dirty.top, 0);
  EXPECT_LE(dirty.right, kSkinW);
  EXPECT_LE(dirty.bottom, kSkinH);
  EXPECT_EQ(HitJogWheel(skin, 0, 0, 0), kJogOutside);
  EXPECT_FALSE(HitButton(skin, 1, 0, 0));
  EXPECT_TRUE(HitRect(skin, 2, -5, 2));
  EXPECT_EQ(SliderFraction(skin, 2, kMax), 1.0);
}

TEST(DrawJogWheelTest, RingScalesAndPartsFollowFlagsAndHold) {
  SkinElement wheel = TestJogWheel(10, 0, 0);
  wheel.values[10] = 2;  // centre radius
  wheel.values[11] = 2;  // band half-height
  wheel.images[0] = Picture(2, 2, kBlue);
  wheel.images[1] = Picture(2, 2, kCyan);
  for (int i = 2; i <= 13; ++i) {
    wheel.images[i] = Picture(3, 3, kBlack);
  }
  wheel.images[2 + 2 + 1] = Picture(3, 3, kGreen);  // centre on and held
  wheel.images[6 + 2] = Picture(3, 3, kRed);        // left on, not held
  wheel.images[10] = Picture(3, 3, kYellow);        // right off, not held
  SkinData skin = MakeSkin({wheel});
  skin.Element(0).pressedPart = 2;  // the centre is held
  Skin state;
  state.SetElementFlag(1, true);  // left command
  state.SetElementFlag(3, true);  // centre command
  SkinDrawing drawing(skin, state);
  QImage target = Target();
  DirtyRect dirty;
  {
    QPainter painter(&target);
    drawing.DrawJogWheel(dirty, painter, 0);
  }
  EXPECT_EQ(At(target, 20, 10), kBlue);  // ring scaled over the whole square
  EXPECT_EQ(At(target, 39, 29), kBlue);
  EXPECT_EQ(At(target, 40, 20), kWhite);
  EXPECT_EQ(At(target, 28, 18), kGreen);   // centre at (cx - 2, cy - 2)
  EXPECT_EQ(At(target, 20, 18), kRed);     // left at (cx - R, cy - band)
  EXPECT_EQ(At(target, 37, 18), kYellow);  // right ends at cx + R
  EXPECT_EQ(At(target, 39, 20), kYellow);
}

// ---- Sliders ----

// A 20x4 slider at (20, 10) for slider value 1, fill picture green, knob 5x6 red.
SkinElement TestSlider(bool knob) {
  return Element(kSkinSlider, {20, 10, 20, 4, knob ? 1 : 0, 1},
                 {Picture(20, 4, kGreen), Picture(5, 6, kRed)});
}

QImage ComposedBackground(bool knob, double value) {
  SkinData skin = MakeSkin({TestSlider(knob)});
  Skin state;
  state.SetSliderValue(1, value);
  SkinDrawing drawing(skin, state);
  QImage target = Target();
  DirtyRect dirty;
  QPainter painter(&target);
  drawing.DrawSlider(dirty, painter, 0, true);
  EXPECT_TRUE(dirty.IsEmpty());
  EXPECT_EQ(At(target, 25, 11), kWhite);  // composing leaves the target alone
  return skin.Background().image;
}

TEST(DrawSliderTest, FillIsTruncatedValueTimesWidth) {
  const QImage background = ComposedBackground(false, 0.56);  // 11.2 -> 11 pixels
  EXPECT_EQ(At(background, 20, 11), kGreen);
  EXPECT_EQ(At(background, 30, 13), kGreen);
  EXPECT_EQ(At(background, 31, 11), kBlack);
}

TEST(DrawSliderTest, KnobSitsOnTheEndsAtZeroAndOne) {
  struct Case {
    double value;
    int knobLeft;  // x - knob width / 2 + fill
  };
  const Case cases[] = {{0.0, 18}, {1.0, 38}};
  for (const Case& c : cases) {
    const QImage background = ComposedBackground(true, c.value);
    // The 6-pixel knob on a 4-pixel slider starts one row above it: (4 - 6) / 2 = -1.
    EXPECT_EQ(At(background, c.knobLeft, 9), kRed) << c.value;
    EXPECT_EQ(At(background, c.knobLeft + 4, 14), kRed) << c.value;
    EXPECT_EQ(At(background, c.knobLeft - 1, 11), c.value == 0.0 ? kBlack : kGreen);
    EXPECT_EQ(At(background, c.knobLeft + 5, 11), kBlack) << c.value;
  }
  EXPECT_EQ(At(ComposedBackground(true, 0.0), 23, 11), kBlack);  // nothing filled
}

TEST(DrawSliderTest, ComposingRestoresTheSkinPictureFirst) {
  SkinData skin = MakeSkin({TestSlider(true)});
  Skin state;
  state.SetSliderValue(1, 1.0);
  SkinDrawing drawing(skin, state);
  QImage target = Target();
  DirtyRect dirty;
  QPainter painter(&target);
  drawing.DrawSlider(dirty, painter, 0, true);
  state.SetSliderValue(1, 0.0);
  drawing.DrawSlider(dirty, painter, 0, true);
  EXPECT_EQ(At(skin.Background().image, 30, 11), kBlack);  // old fill gone
  EXPECT_EQ(At(skin.Background().image, 40, 11), kBlack);  // old knob gone
}

TEST(DrawSliderTest, CopiesItsStripToTheTarget) {
  SkinData skin = MakeSkin({TestSlider(true)});
  Skin state;
  state.SetSliderValue(1, 0.5);
  SkinDrawing drawing(skin, state);
  QImage target = Target();
  DirtyRect dirty;
  {
    QPainter painter(&target);
    drawing.DrawSlider(dirty, painter, 0, true);
    drawing.DrawSlider(dirty, painter, 0, false);
  }
  // Strip: margin 5 / 2 + 1 = 3 on each side, the slider's own height.
  ExpectDirty(dirty, 17, 10, 43, 14);
  EXPECT_EQ(At(target, 17, 10), kBlack);
  EXPECT_EQ(At(target, 25, 11), kGreen);
  EXPECT_EQ(At(target, 16, 11), kWhite);
  EXPECT_EQ(At(target, 25, 9), kWhite);  // knob rows outside the strip are not copied
}

TEST(SliderFractionTest, ClampsToZeroAndOne) {
  const SkinData skin = MakeSkin({TestSlider(false)});
  struct Case {
    int x;
    double fraction;
  };
  const Case cases[] = {{5, 0.0}, {20, 0.0}, {25, 0.25}, {40, 1.0}, {55, 1.0}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(SliderFraction(skin, 0, c.x), c.fraction) << c.x;
  }
}

// ---- Text ----

// A text element over the whole 60x20 top half, slot 0, red, alignment (h, v).
SkinElement TestText(int h, int v, int slot = 0, int x = 0, int y = 0, int w = kSkinW) {
  return Element(kSkinText, {x, y, w, 20, slot, -10, 0x0000FF, h, v, 0}, {});
}

// Bounding box of the pixels that differ from the background colour.
QRect Inked(const QImage& image, QRgb background) {
  QRect box;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (At(image, x, y) != background) {
        box |= QRect(x, y, 1, 1);
      }
    }
  }
  return box;
}

TEST(DrawTextTest, AlignsByValuesAndFallsBackToLeftTop) {
  EnsureGuiApp();
  struct Case {
    int h, v;
    bool right, bottom;  // ink in the right / bottom half
    bool left, top;      // ink in the left / top half
  };
  const Case cases[] = {
      {0, 0, false, false, true, true},  {2, 2, true, true, false, false},
      {1, 1, true, true, true, true},    {3, 3, false, false, true, true},
      {7, -1, false, false, true, true},
  };
  for (const Case& c : cases) {
    SkinData skin = MakeSkin({TestText(c.h, c.v)});
    Skin state;
    state.SetTextSlot(0, u"ii");
    SkinDrawing drawing(skin, state);
    QImage target = Target(kBlack);
    DirtyRect dirty;
    {
      QPainter painter(&target);
      drawing.DrawTextElement(dirty, painter, 0);
    }
    const QRect ink = Inked(target, kBlack);
    ASSERT_FALSE(ink.isEmpty()) << c.h << "," << c.v;
    EXPECT_EQ(ink.right() >= kSkinW / 2, c.right) << c.h << "," << c.v;
    EXPECT_EQ(ink.left() < kSkinW / 2, c.left) << c.h << "," << c.v;
    EXPECT_EQ(ink.bottom() >= 10, c.bottom) << c.h << "," << c.v;
    EXPECT_EQ(ink.top() < 10, c.top) << c.h << "," << c.v;
    EXPECT_LT(ink.bottom(), 20);
    ExpectDirty(dirty, 0, 0, kSkinW, 20);
  }
}

TEST(DrawTextTest, LongTextStaysInsideItsRectangle) {
  EnsureGuiApp();
  SkinData skin = MakeSkin({TestText(0, 0, 0, 10, 0, 20)});
  Skin state;
  state.SetTextSlot(0, u"A title far too long for twenty pixels");
  SkinDrawing drawing(skin, state);
  QImage target = Target(kBlack);
  DirtyRect dirty;
  {
    QPainter painter(&target);
    drawing.DrawTextElement(dirty, painter, 0);
  }
  const QRect ink = Inked(target, kBlack);
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_GE(ink.left(), 10);
  EXPECT_LT(ink.right(), 30);
}

TEST(DrawTextTest, LongTitlesAreCutAfterAWholeWord) {
  EnsureGuiApp();
  const QFontMetrics metrics(CreateUiFont(10, 400, false));
  const QString ellipsis(QChar(u'\u2026'));
  const auto fits = [&](const QString& shown) { return metrics.horizontalAdvance(shown); };
  const QString title = QStringLiteral("Wonderful Tonight Live Version");
  struct Case {
    const char* what;
    QString text;
    int width;
    QString shown;
  };
  const Case cases[] = {
      {"fits", title, fits(title), title},
      {"one word too many", title, fits(title) - 1, "Wonderful Tonight Live" + ellipsis},
      {"room for two words", title, fits("Wonderful Tonight" + ellipsis) + 3,
       "Wonderful Tonight" + ellipsis},
      {"room for one word", title, fits("Wonderful Tonight" + ellipsis) - 1,
       "Wonderful" + ellipsis},
      {"spaces before the cut are dropped", "Wonderful    Tonight", fits("Wonderful Ton"),
       "Wonderful" + ellipsis},
      {"first word too long: cut inside it", "Supercalifragilistic day", fits("Supercal"),
       metrics.elidedText("Supercalifragilistic day", Qt::ElideRight, fits("Supercal"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString shown = CutAtWords(c.text, metrics, c.width);
    EXPECT_EQ(shown, c.shown);
    EXPECT_LE(fits(shown), c.width);
  }
}

TEST(DrawTextTest, NarrowElementShowsTheTitleCutAtAWordAndHonoursClearType) {
  EnsureGuiApp();
  SkinData skin = MakeSkin({TestText(0, 0, 0, 0, 0, 50)});
  Skin state;
  state.SetTextSlot(0, u"Tea for two and more");
  SkinDrawing drawing(skin, state);
  // What the element must show: the words that fit its 50 pixels and an ellipsis.
  const QFont font = drawing.TextFont(0);
  const QString expected = CutAtWords("Tea for two and more", QFontMetrics(font), 50);
  ASSERT_TRUE(expected.endsWith(QChar(u'\u2026')));
  ASSERT_FALSE(expected.contains(QStringLiteral("mo")));
  QImage drawn = Target(kBlack);
  QImage painted = Target(kBlack);
  {
    DirtyRect dirty;
    QPainter painter(&drawn);
    drawing.DrawTextElement(dirty, painter, 0);
    QPainter reference(&painted);
    reference.setFont(font);
    reference.setPen(QColor(255, 0, 0));
    reference.drawText(QRect(0, 0, 50, 20), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                       expected);
  }
  EXPECT_EQ(drawn, painted);

  for (bool force : {false, true}) {
    SCOPED_TRACE(force);
    drawing.SetForceClearType(force);
    EXPECT_EQ(drawing.TextFont(0).styleStrategy(),
              CreateUiFont(-10, 400, false, force).styleStrategy());
    EXPECT_EQ((drawing.TextFont(0).styleStrategy() & QFont::PreferAntialias) != 0, force);
  }
}

TEST(RedrawTextsTest, SelectsBySlotOrOverlap) {
  EnsureGuiApp();
  // Three empty text elements side by side; a redraw restores the black background.
  struct Case {
    bool withRect;
    int slot;
    bool restored[3];
  };
  const Case cases[] = {
      {false, 1, {false, true, false}},
      {true, -1, {true, true, false}},  // rect touches the second element's left edge
      {true, 2, {true, true, true}},
      {false, 5, {false, false, false}},
  };
  const PixelRect rect{0, 0, 20, 5};
  for (const Case& c : cases) {
    SkinData skin = MakeSkin(
        {TestText(0, 0, 0, 0, 0, 20), TestText(0, 0, 1, 20, 0, 20), TestText(0, 0, 2, 40, 0, 20)});
    Skin state;
    SkinDrawing drawing(skin, state);
    QImage target = Target(kWhite);
    DirtyRect dirty;
    {
      QPainter painter(&target);
      drawing.RedrawTexts(dirty, painter, c.withRect ? &rect : nullptr, c.slot);
    }
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(At(target, 20 * i + 5, 5) == kBlack, c.restored[i]) << c.slot << " " << i;
    }
  }
}

TEST(DrawAllTest, DrawsBackgroundButtonsThatAreOnAndTexts) {
  EnsureGuiApp();
  SkinElement off = TestButton();
  SkinElement on = TestButton();
  on.values = {30, 5, 6, 4, 8};
  SkinData skin = MakeSkin({off, on, TestText(0, 0, 0, 0, 20, kSkinW)});
  skin.Element(0).pressedPart = 1;  // held, but its flag is off: the skin picture shows it
  Skin state;
  state.SetElementFlag(8, true);
  state.SetTextSlot(0, u"Hi");
  SkinDrawing drawing(skin, state);
  QImage target = Target();
  DirtyRect dirty{5, 5, 6, 6};
  {
    QPainter painter(&target);
    drawing.DrawAll(dirty, painter);
  }
  ExpectDirty(dirty, 0, 0, kSkinW, kSkinH);
  EXPECT_EQ(At(target, 12, 6), kBlack);
  EXPECT_EQ(At(target, 32, 6), kBlue);
  EXPECT_EQ(At(target, 30, 5), kBlack);  // magenta corner shows the background
  const QRect ink = Inked(target.copy(0, 20, kSkinW, 20), kBlack);
  EXPECT_FALSE(ink.isEmpty());
}

// ---- Check box ----

TEST(CheckBoxTest, OutlineFillAndMark) {
  EnsureGuiApp();
  for (bool checked : {false, true}) {
    QImage target = Target(kBlack);
    {
      QPainter painter(&target);
      painter.setPen(QColor(kRed));
      DrawCheckBox(painter, 2, 2, 50, 10, u"", checked);
    }
    EXPECT_EQ(At(target, 2, 2), kBlack);
    EXPECT_EQ(At(target, 11, 11), kBlack);  // outline's far corner at x + size - 1
    EXPECT_EQ(At(target, 12, 6), kBlack);   // nothing beyond the box
    EXPECT_EQ(At(target, 3, 3), kWhite);
    EXPECT_EQ(At(target, 3, 6), kWhite);
    EXPECT_EQ(At(target, 10, 10), kWhite);
    EXPECT_EQ(QColor(target.pixel(5, 5)), checked ? QColor(99, 148, 206) : QColor(kWhite))
        << checked;                                   // 100, 150, 200 as 5-5-5 stores it
    EXPECT_EQ(At(target, 8, 8) == kWhite, !checked);  // mark ends before x + size - 3
    EXPECT_EQ(At(target, 9, 9), kWhite);
  }
}

TEST(CheckBoxTest, LabelUsesTheTargetPen) {
  EnsureGuiApp();
  QImage target = Target(kBlack);
  {
    QPainter painter(&target);
    painter.setPen(QColor(kRed));
    painter.setFont(CreateUiFont(-10, 400, true));
    DrawCheckBox(painter, 2, 2, 50, 14, u"Shuffle", true);
  }
  // Draft text has no anti-aliasing: every inked label pixel is exactly the pen colour.
  const QImage label = target.copy(19, 0, 41, kSkinH);
  const QRect ink = Inked(label, kBlack);
  ASSERT_FALSE(ink.isEmpty());
  for (int y = 0; y < label.height(); ++y) {
    for (int x = 0; x < label.width(); ++x) {
      const QRgb pixel = At(label, x, y);
      EXPECT_TRUE(pixel == kBlack || pixel == kRed) << x << "," << y;
    }
  }
  EXPECT_LT(ink.bottom(), 16);  // within the box's height
}

}  // namespace
}  // namespace qv
