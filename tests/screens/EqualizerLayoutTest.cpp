// Where the equalizer screen's sliders, levels and check box lie.

#include <gtest/gtest.h>

#include "screens/EqualizerScreen.h"

namespace qv {
namespace {

// A 244 x 320 client with 16-pixel text: the panel is 240 wide, so the columns are exactly
// 20 pixels apart (centres at 22, 42, ... 222).
EqualizerLayout Layout() {
  return ComputeEqualizerLayout(244, 320, 16);
}

TEST(EqualizerLayoutTest, PanelAndSlidersFollowTheClientAndTheTextHeight) {
  const EqualizerLayout l = Layout();
  EXPECT_EQ(l.panelLeft, 2);
  EXPECT_EQ(l.panelTop, 24);
  EXPECT_EQ(l.panelRight, 242);
  EXPECT_EQ(l.panelBottom, 183);  // 244 x 3 / 4, above 320 - 24
  EXPECT_EQ(l.SliderTop(), 40);
  EXPECT_EQ(l.SliderBottom(), 151);
  EXPECT_EQ(l.LevelY(0), 40);
  EXPECT_EQ(l.LevelY(63), 151);
  EXPECT_EQ(l.LevelY(31), 40 + 111 * 31 / 63);
  // A landscape client: the height limits the panel.
  EXPECT_EQ(ComputeEqualizerLayout(320, 240, 16).panelBottom, 240 - 24);
}

TEST(EqualizerLayoutTest, PenPicksTheNearestColumnAndTheRightOneWhenHalfway) {
  const EqualizerLayout l = Layout();
  struct Case {
    int x;
    int column;
  };
  const Case cases[] = {
      {l.ColumnX(0), 0}, {l.ColumnX(3), 3}, {l.ColumnX(10), 10},
      {92, 4},                     // halfway between 82 (310 Hz) and 102 (600 Hz)
      {91, 3},           {3, -1},  // left of the preamplifier
      {241, 11},                   // right of 16 kHz
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(l.ColumnAt(c.x), c.column);
  }
}

TEST(EqualizerLayoutTest, PenLevelsAreHeldToTheSliderRange) {
  const EqualizerLayout l = Layout();
  struct Case {
    int y;
    int level;
  };
  const Case cases[] = {
      {0, 0}, {l.SliderTop(), 0}, {l.SliderTop() + 111 / 2, 31}, {l.SliderBottom(), 63}, {319, 63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    EXPECT_EQ(l.LevelAt(c.y), c.level);
  }
  // No room for sliders at all: every pen is level 0, nothing divides by zero.
  EXPECT_EQ(ComputeEqualizerLayout(20, 20, 16).LevelAt(10), 0);
  EXPECT_EQ(ComputeEqualizerLayout(0, 0, 16).ColumnAt(10), kNoEqualizerColumn);
}

TEST(EqualizerLayoutTest, CheckBoxAreaIncludesItsLeftAndTopEdgesOnly) {
  const EqualizerLayout l = Layout();
  const int top = 183 + 3;
  const int bottom = 183 + 24 + 6;
  EXPECT_TRUE(l.InCheckBox(2, top));
  EXPECT_TRUE(l.InCheckBox(241, bottom - 1));
  EXPECT_FALSE(l.InCheckBox(1, top));
  EXPECT_FALSE(l.InCheckBox(2, top - 1));
  EXPECT_FALSE(l.InCheckBox(242, top));
  EXPECT_FALSE(l.InCheckBox(100, bottom));
}

}  // namespace
}  // namespace qv
