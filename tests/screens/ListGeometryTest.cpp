// Where the list screen puts its rows and its scroll bar handle, and how it holds the offset.
#include "screens/ListScreen.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// A 240 x 320 client with a 20-pixel title bar, 30-pixel rows and an 18-pixel scroll bar.
ListGeometry Geometry(int count) {
  ListGeometry g;
  g.width = 240;
  g.height = 320;
  g.titleHeight = 20;
  g.rowHeight = 30;
  g.scrollBarWidth = 18;
  g.count = count;
  return g;
}

TEST(ListGeometryTest, ClampHoldsTheOffsetBetweenTheLastRowAtTheBottomAndZero) {
  const struct {
    int count;
    int offset;
    int clamped;
  } cases[] = {
      {0, -50, 0},    {5, -50, 0}, {10, -1, 0},  // ten rows fill the 300 pixels exactly
      {11, -31, -30}, {11, 12, 0}, {11, -15, -15}, {40, -900, -900}, {40, -2000, -900},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Geometry(c.count).Clamp(c.offset), c.clamped) << c.count << " " << c.offset;
  }
}

TEST(ListGeometryTest, TheScrollBarAppearsOnlyWhenTheRowsDoNotFit) {
  EXPECT_FALSE(Geometry(10).HasScrollBar());
  EXPECT_EQ(Geometry(10).BarWidth(), 0);
  EXPECT_TRUE(Geometry(11).HasScrollBar());
  EXPECT_EQ(Geometry(11).BarWidth(), 18);
}

TEST(ListGeometryTest, TheHandleIsProportionalButAtLeastHalfTheBarWide) {
  const struct {
    int count;
    int offset;
    int height;
    int top;
  } cases[] = {
      {40, 0, 75, 20},      // 300 x 300 / 1200
      {40, -900, 75, 245},  // at the end it touches the bottom
      {40, -450, 75, 132},  // trunc(0.5 x 225) below the title bar
      {65535, 0, 9, 20},    // 90000 / 1966050 is 0: half the bar's width
      {65535, -1965750, 9, 311},
  };
  for (const auto& c : cases) {
    const ListGeometry g = Geometry(c.count);
    EXPECT_EQ(g.HandleHeight(), c.height) << c.count;
    EXPECT_EQ(g.HandleTop(c.offset), c.top) << c.count << " " << c.offset;
  }
}

TEST(ListGeometryTest, TheRowUnderAPointCountsFromTheScrolledTop) {
  const ListGeometry g = Geometry(12);
  const struct {
    int offset;
    int y;
    int row;
  } cases[] = {{0, 20, 0},   {0, 49, 0},     {0, 50, 1},  {0, 19, -1},
               {-45, 20, 1}, {-60, 319, 11}, {0, 319, 9}, {-60, 320, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(g.RowAt(c.offset, c.y), c.row) << c.offset << " " << c.y;
  }
}

}  // namespace
}  // namespace qv
