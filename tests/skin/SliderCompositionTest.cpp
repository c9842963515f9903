/*
 * Checks that slider values held in a Skin end up as filled strips in the skin's background
 * picture. A test builds a small SkinData, wraps it and a Skin in a SkinDrawing, then either
 * attaches a composer as the slider observer or calls the compose functions directly. With the
 * observer attached, storing a value is enough to repaint; without it the picture stays unchanged
 * until a compose call. Results are read back by counting bar-coloured pixels, so the expected
 * fill is the value times the slider width.
 */
#include "skin/SliderComposition.h"
#include "skin/TestSkins.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace qv {
namespace {

constexpr int kSkinW = 60;
constexpr int kSkinH = 40;
constexpr int kSliderW = 20;
constexpr int kSliderH = 4;
// The fill, marker and skin colours must all differ, because the pixel checks tell fill, leftover
// paint and restored background apart by exact colour.
const QRgb kSkinColor = qRgb(0, 0, 0);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kMarker = qRgb(255, 255, 0);

struct SliderSpot {
  int x;
  int y;
  QRgb bar;
};
// Slider 0 shows value 0; sliders 1 and 2 both show value 1.
constexpr int kPositionSlider = 0;
constexpr int kVolumeSlider = 1;
// The three strips lie inside the 60 by 40 skin and do not overlap, so composing one cannot alter
// the count for another.
const SliderSpot kPosition{5, 5, kGreen};
const SliderSpot kVolumeA{5, 20, kRed};
const SliderSpot kVolumeB{30, 30, kBlue};

SkinElement Slider(const SliderSpot& spot, std::vector<int32_t> extraValues) {
  SkinElement element;
  element.kind = kSkinSlider;
  // The extra values follow the four geometry values, so {0, 1} puts the slider index at
  // values[5], while {0} leaves the element without one.
  element.values = {spot.x, spot.y, kSliderW, kSliderH};
  element.values.insert(element.values.end(), extraValues.begin(), extraValues.end());
  QImage bar(kSliderW, kSliderH, kSkinImageFormat);
  bar.fill(QColor(spot.bar));
  element.images = {SkinImage{true, kSliderW, kSliderH, bar}};
  return element;
}

SkinData MakeSkin(std::vector<SkinElement> elements) {
  return SkinOfElements(kSkinW, kSkinH, QColor(kSkinColor), std::move(elements));
}

SkinData ThreeSliderSkin() {
  return MakeSkin({Slider(kPosition, {0, kPositionSlider}), Slider(kVolumeA, {0, kVolumeSlider}),
                   Slider(kVolumeB, {0, kVolumeSlider})});
}

// Number of filled pixels of the slider's middle row, checked to be one run from the left.
int FilledPixels(const SkinData& skin, const SliderSpot& spot) {
  const QImage& background = skin.Background().image;
  // For kPosition this is row 5 + 4 / 2 = 7.
  const int row = spot.y + kSliderH / 2;
  int filled = 0;
  while (filled < kSliderW && background.pixel(spot.x + filled, row) == spot.bar) {
    ++filled;
  }
  // Bar pixels after the first gap fail the test, so a broken fill cannot pass as a shorter one.
  for (int x = filled; x < kSliderW; ++x) {
    EXPECT_NE(background.pixel(spot.x + x, row), spot.bar) << "gap in the fill at " << x;
  }
  return filled;
}

// Overwrites the strip directly in the background picture, bypassing composition.
void Paint(SkinData& skin, const SliderSpot& spot, QRgb color) {
  QPainter painter(&skin.Background().image);
  painter.fillRect(spot.x, spot.y, kSliderW, kSliderH, QColor(color));
}

TEST(SliderCompositionTest, StoringAValueComposesOnlyTheSlidersShowingIt) {
  SkinData skin = ThreeSliderSkin();
  Skin state;
  state.SetSliderValue(kPositionSlider, 1.0);  // stored before anyone composes
  SkinDrawing drawing(skin, state);
  state.SetSliderObserver(MakeSliderComposer(drawing, skin));

  // The observer receives only an index, so the new value must already be stored when it runs; 0.5
  // * 20 gives 10 filled pixels.
  state.SetSliderValue(kVolumeSlider, 0.5);
  EXPECT_EQ(FilledPixels(skin, kVolumeA), kSliderW / 2);
  EXPECT_EQ(FilledPixels(skin, kVolumeB), kSliderW / 2);
  EXPECT_EQ(FilledPixels(skin, kPosition), 0);  // its value is 1, but it was not composed

  state.SetSliderValue(kPositionSlider, 0.25);
  EXPECT_EQ(FilledPixels(skin, kPosition), kSliderW / 4);
  EXPECT_EQ(FilledPixels(skin, kVolumeA), kSliderW / 2);

  state.SetSliderValue(kVolumeSlider, 0.0);  // a smaller value takes the old fill away
  EXPECT_EQ(FilledPixels(skin, kVolumeA), 0);
  EXPECT_EQ(FilledPixels(skin, kVolumeB), 0);
}

TEST(SliderCompositionTest, ValuesAreHeldToTheSliderRange) {
  const struct {
    double stored;
    double kept;
  } cases[] = {
      {0.3, 0.3},
      {1.7, 1.0},
      {-0.4, 0.0},
      {std::numeric_limits<double>::quiet_NaN(), 0.0},
      {std::numeric_limits<double>::infinity(), 1.0},
      {-std::numeric_limits<double>::infinity(), 0.0},
  };
  // Each case gets a fresh skin and state, so no fill carries over from the case before.
  for (const auto& c : cases) {
    SkinData skin = ThreeSliderSkin();
    Skin state;
    SkinDrawing drawing(skin, state);
    state.SetSliderObserver(MakeSliderComposer(drawing, skin));
    state.SetSliderValue(kVolumeSlider, c.stored);
    EXPECT_EQ(state.SliderValue(kVolumeSlider), c.kept) << c.stored;
    // The fill follows the kept value, not the stored one: 0.3 gives 6 pixels and 1.7 gives 20.
    EXPECT_EQ(FilledPixels(skin, kVolumeA), static_cast<int>(c.kept * kSliderW)) << c.stored;
  }
}

TEST(SliderCompositionTest, ObserverHearsEveryStoredIndexAndNothingElse) {
  Skin state;
  std::vector<int> heard;
  state.SetSliderObserver([&heard](int index) { heard.push_back(index); });
  state.SetSliderValue(1, 0.5);
  state.SetSliderValue(1, 0.5);  // the same value is composed again
  state.SetSliderValue(Skin::kSliderCount - 1, 0.1);
  // Indices just outside 0 to kSliderCount - 1 must not reach the observer.
  state.SetSliderValue(-1, 0.5);
  state.SetSliderValue(Skin::kSliderCount, 0.5);
  EXPECT_EQ(heard, (std::vector<int>{1, 1, Skin::kSliderCount - 1}));

  // An empty function detaches the observer; values are still stored, but nothing more is heard.
  state.SetSliderObserver({});
  state.SetSliderValue(2, 0.5);
  EXPECT_EQ(heard.size(), 3u);
  EXPECT_EQ(state.SliderValue(2), 0.5);
}

TEST(SliderCompositionTest, ComposeAllSlidersAfterALoad) {
  SkinData skin = MakeSkin({Slider(kPosition, {0, kPositionSlider}),
                            Slider(kVolumeA, {0, kVolumeSlider}), Slider(kVolumeB, {0})});
  Skin state;
  state.SetSliderValue(kPositionSlider, 0.75);
  state.SetSliderValue(kVolumeSlider, 0.5);
  // No observer is attached, so the values stored above reach the picture only through
  // ComposeAllSliders.
  SkinDrawing drawing(skin, state);
  // Marks show which strips were composed: a composed strip starts from the skin picture.
  Paint(skin, kPosition, kMarker);
  Paint(skin, kVolumeB, kMarker);

  ComposeAllSliders(drawing, skin);
  EXPECT_EQ(FilledPixels(skin, kPosition), kSliderW * 3 / 4);
  // At 0.75 the fill covers 15 pixels, so the strip's last pixel is unfilled and must show the
  // skin colour instead of the marker.
  EXPECT_EQ(skin.Background().image.pixel(kPosition.x + kSliderW - 1, kPosition.y), kSkinColor);
  EXPECT_EQ(FilledPixels(skin, kVolumeA), kSliderW / 2);
  // A slider without its index value shows no value and is left as it was.
  EXPECT_EQ(skin.Background().image.pixel(kVolumeB.x, kVolumeB.y), kMarker);
}

TEST(SliderCompositionTest, IndexWithoutSlidersChangesNothing) {
  SkinData skin = ThreeSliderSkin();
  Skin state;
  state.SetSliderValue(kVolumeSlider, 1.0);
  SkinDrawing drawing(skin, state);
  ComposeSlidersWithIndex(drawing, skin, 7);
  ComposeSlidersWithIndex(drawing, skin, -1);
  EXPECT_EQ(FilledPixels(skin, kVolumeA), 0);
  EXPECT_EQ(FilledPixels(skin, kVolumeB), 0);
  // Composing the matching index fills both strips, which shows that the zeros above came from the
  // indices and not from a setup that never paints.
  ComposeSlidersWithIndex(drawing, skin, kVolumeSlider);
  EXPECT_EQ(FilledPixels(skin, kVolumeA), kSliderW);
  EXPECT_EQ(FilledPixels(skin, kVolumeB), kSliderW);
  EXPECT_EQ(FilledPixels(skin, kPosition), 0);
}

}  // namespace
}  // namespace qv
