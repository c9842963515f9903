/*
 * Checks the popup menu in two layers: geometry functions fed with plain numbers, then a PopupMenu
 * that draws into the in-memory surface of PopupHost. For the usual client of 240 by 320 the box
 * spans x 12 to 228 and y 16 to 304, and the pixel and pen positions further down are worked out
 * from those edges. Pen and key calls go in; results are read from the test's own ItemList, the
 * popup's mode, the return value of PenUp and the pixels left after Present.
 */
#include "screens/PopupMenu.h"

#include <gtest/gtest.h>

#include <string>

#include "screens/ListDrawingObjects.h"
#include "screens/PopupTestSupport.h"

namespace qv {
namespace {

using test::kPopupColors;
using test::kPopupRowHeight;
using test::Stored;

constexpr int kW = 240;
constexpr int kH = 320;
// 560 / 30 gives 18 in integer arithmetic. The 99 that MakePopupSkin stores as scroll bar width
// must not come through here.
constexpr int kScrollBar = (kW + kH) / 30;  // the skin serves metric 6 from the screen size

ItemList MenuOf(int rows) {
  ItemList menu;
  menu.Resize(rows);
  for (int i = 0; i < rows; ++i) {
    SetListItem(menu, i, u"Row " + std::u16string(1, static_cast<char16_t>(u'A' + i)), 0, false,
                false, false);
  }
  return menu;
}

// ---------------------------------------------------------------------------------------
// Geometry

TEST(PopupGeometryTest, BoxOfA240By320ClientWithEightRowsHasNoScrollBar) {
  // The margins are a twentieth of each side, 240 / 20 = 12 and 320 / 20 = 16. Eight rows need 240
  // of the 288 pixels, so the rows keep the full width of 216.
  const PopupGeometry g = ComputePopupGeometry(kW, kH, 30, kScrollBar, 8);
  EXPECT_EQ(g.boxLeft, 12);
  EXPECT_EQ(g.boxRight, 228);
  EXPECT_EQ(g.boxTop, 16);
  EXPECT_EQ(g.boxBottom, 304);
  EXPECT_EQ(g.boxHeight, 288);
  EXPECT_EQ(g.FrameLeft(), 9);
  EXPECT_EQ(g.FrameBottom(), 307);
  EXPECT_FALSE(g.scrollBar);
  EXPECT_EQ(g.contentWidth, 216);
  EXPECT_EQ(g.MinOffset(), 0);
}

TEST(PopupGeometryTest, TwelveRowsOfThirtyPixelsScrollOverSeventyTwoPixels) {
  const PopupGeometry g = ComputePopupGeometry(kW, kH, 30, kScrollBar, 12);
  EXPECT_TRUE(g.scrollBar);
  // The lowest offset is box height minus content height, 288 - 12 x 30 = -72. The bar takes its
  // 18 pixels from the rows, leaving 198.
  EXPECT_EQ(g.MinOffset(), -72);
  EXPECT_EQ(g.thumbHeight, 230);  // 288 x 288 / 360
  EXPECT_EQ(g.contentWidth, 216 - kScrollBar);
  EXPECT_EQ(g.ScrollBarLeft(), 228 - kScrollBar);
}

TEST(PopupGeometryTest, ThumbIsAtLeastHalfTheBarWidth) {
  const PopupGeometry g = ComputePopupGeometry(kW, kH, 30, kScrollBar, 1000);
  EXPECT_EQ(g.thumbHeight, kScrollBar / 2);  // 288 x 288 / 30000 = 2 would be too small
}

TEST(PopupGeometryTest, OffsetIsClampedLowerBoundFirst) {
  const PopupGeometry scrolling = ComputePopupGeometry(kW, kH, 30, kScrollBar, 12);
  const PopupGeometry fitting = ComputePopupGeometry(kW, kH, 30, kScrollBar, 3);
  struct Case {
    const PopupGeometry* geometry;
    int offset;
    int expected;
  };
  for (const Case& c :
       {Case{&scrolling, -100, -72}, Case{&scrolling, 5, 0}, Case{&scrolling, -30, -30},
        Case{&fitting, -10, 0}, Case{&fitting, 10, 0}}) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(ClampPopupOffset(*c.geometry, c.offset), c.expected);
  }
}

TEST(PopupGeometryTest, ThumbFollowsTheOffsetAndBack) {
  const PopupGeometry g = ComputePopupGeometry(kW, kH, 30, kScrollBar, 12);
  struct Case {
    int offset;
    int thumbTop;
  };
  // A thumb of 230 pixels has 288 - 230 = 58 pixels of travel for 72 pixels of scrolling, so half
  // the range, -36, puts it at 29. Without an exact way back the menu would jump when the thumb is
  // taken hold of.
  for (const Case& c : {Case{0, 0}, Case{-36, 29}, Case{-72, 58}}) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(PopupThumbTop(g, c.offset), c.thumbTop);
    // Dragging the thumb to that place with the pen on its top gives the offset back.
    EXPECT_EQ(PopupOffsetForThumb(g, g.boxTop + c.thumbTop, 0), c.offset);
  }
}

TEST(PopupGeometryTest, RowUnderThePen) {
  const PopupGeometry g = ComputePopupGeometry(kW, kH, 30, kScrollBar, 12);
  struct Case {
    int offset;
    int y;
    int row;
  };
  // The row is (y - 16 - offset) / 30: at offset -72, y 303 gives 359 / 30 = 11. A pen above the
  // box needs its own answer, because -1 / 30 truncates to 0 in C++ and would name the first row.
  for (const Case& c : {Case{0, 16, 0}, Case{0, 45, 0}, Case{0, 46, 1}, Case{-72, 16, 2},
                        Case{-72, 303, 11}, Case{0, 15, -1}}) {
    SCOPED_TRACE(testing::Message() << c.offset << " " << c.y);
    EXPECT_EQ(PopupRowAt(g, c.offset, c.y), c.row);
  }
  const PopupGeometry shortMenu = ComputePopupGeometry(kW, kH, 30, kScrollBar, 2);
  EXPECT_EQ(PopupRowAt(shortMenu, 0, 16 + 60), -1);  // below the last row
}

TEST(PopupGeometryTest, DragThresholdAndDegenerateSkins) {
  EXPECT_EQ(PopupDragThreshold(kW, kH), 11);
  EXPECT_EQ(PopupDragThreshold(480, 640), 22);
  // A skin without metrics: rows of at least one pixel, no division by zero.
  const PopupGeometry g = ComputePopupGeometry(kW, kH, 0, 0, 500);
  // A row height of 0 is raised to 1, so 500 rows need 500 pixels and still scroll, and y 20 is 4
  // rows below the box top.
  EXPECT_EQ(g.rowHeight, 1);
  EXPECT_TRUE(g.scrollBar);
  EXPECT_EQ(PopupRowAt(g, 0, 20), 4);
  const PopupGeometry tiny = ComputePopupGeometry(0, 0, 30, 0, 5);
  EXPECT_EQ(PopupOffsetForThumb(tiny, 10, 0), 0);
  EXPECT_EQ(PopupThumbTop(tiny, -10), PopupThumbTop(tiny, -10));
}

// ---------------------------------------------------------------------------------------
// The menu on a host

class PopupMenuTest : public testing::Test {
 protected:
  PopupMenuTest() : skin_(test::MakePopupSkin(kW, kH)), host_(kW, kH) {
    objects_.Build(skin_, ListDrawingOptions{});
  }

  // The popup works on the list it is handed: Menu() returns that list's address, and the tests
  // read selected and scrollOffset from their own variable. The list must stay alive while input
  // is sent.
  void Open(ItemList& menu) {
    popup_.Open(menu, kW, kH);
    popup_.Draw();
  }

  QColor At(int x, int y) const { return host_.surface.pixelColor(x, y); }

  SkinData skin_;
  ListDrawingObjects objects_;
  test::PopupHost host_;
  // Declared last because its initializer names the three members above, which C++ constructs in
  // order of declaration and destroys after it.
  PopupMenu popup_{host_, skin_, objects_};
};

TEST_F(PopupMenuTest, OpeningResetsTheMenuAndDrawsFrameBoxAndIconColumn) {
  ItemList menu = MenuOf(8);
  menu.selected = 3;
  menu.scrollOffset = -40;
  Open(menu);
  EXPECT_TRUE(popup_.IsOpen());
  EXPECT_EQ(menu.selected, -1);
  EXPECT_EQ(menu.scrollOffset, 0);
  EXPECT_EQ(host_.presents, 1);
  EXPECT_EQ(At(10, 100), Stored(kPopupColors[4]));       // frame
  EXPECT_EQ(At(12 + 10, 100), Stored(kPopupColors[8]));  // icon column
  EXPECT_EQ(At(200, 20), Stored(kPopupColors[0]));       // box, row text area
}

TEST_F(PopupMenuTest, SurroundingsAreDimmedOnceAndKeptOnSwitch) {
  ItemList first = MenuOf(8);
  ItemList second = MenuOf(9);
  const QColor white = At(2, 2);
  Open(first);
  const QColor left = At(2, 100);
  const QColor above = At(100, 2);
  const QColor below = At(100, 318);
  EXPECT_LT(left.red(), white.red());
  EXPECT_GT(left.red(), 0);
  EXPECT_EQ(above, left);
  EXPECT_EQ(below, left);
  // The surface keeps its pixels between draws, so dimming in every draw would darken the margin
  // further each time. A repeated draw and a switch are both tried before comparing.
  popup_.Draw();
  second.selected = 4;
  popup_.Switch(second);
  EXPECT_EQ(popup_.Menu(), &second);
  EXPECT_EQ(second.selected, -1);
  EXPECT_EQ(At(2, 100), left);  // not darkened a second time
  EXPECT_EQ(At(100, 2), above);
}

TEST_F(PopupMenuTest, SelectedRowIsHighlightedAcrossTheContent) {
  ItemList menu = MenuOf(8);
  Open(menu);
  // No Draw follows, so PenDown has to repaint by itself. y 86 is 70 pixels below the box top, and
  // 70 / 30 is row 2.
  popup_.PenDown(100, 16 + 2 * kPopupRowHeight + 10);
  EXPECT_EQ(menu.selected, 2);
  const int rowTop = 16 + 2 * kPopupRowHeight;
  EXPECT_EQ(At(12 + 5, rowTop + 5), Stored(kPopupColors[4]));  // over the icon column too
  EXPECT_EQ(At(220, rowTop + 5), Stored(kPopupColors[4]));
  EXPECT_EQ(At(220, rowTop + kPopupRowHeight + 5), Stored(kPopupColors[0]));
}

TEST_F(PopupMenuTest, SeparatorLinesAreSolidOrDashed) {
  ItemList menu = MenuOf(3);
  menu.rows[0].separatorAfter = true;
  Open(menu);
  const QColor line = Stored(kPopupColors[6]);
  auto countLinePixels = [&](int y) {
    int count = 0;
    for (int x = 12; x < 228; ++x) {
      count += At(x, y) == line ? 1 : 0;
    }
    return count;
  };
  // Row 0 carries the separator and ends at y 46 with a solid line over all 216 pixels. The line
  // at y 76 is dashed, and the loose bounds leave the dash pattern free.
  EXPECT_EQ(countLinePixels(16 + kPopupRowHeight), 216);
  const int dashed = countLinePixels(16 + 2 * kPopupRowHeight);
  EXPECT_GT(dashed, 50);
  EXPECT_LT(dashed, 216);
}

TEST_F(PopupMenuTest, CheckMarkIconAndArrowAreDrawnWithTheColourKey) {
  ItemList menu = MenuOf(2);
  SetListItem(menu, 0, u"Shuffle", 1, true, false, false);
  SetListItem(menu, 1, u"Settings", 0, false, false, true);
  Open(menu);
  const int cell = kPopupRowHeight;
  // An icon of 16 pixels centred in a cell of 30 leaves 7 on each side, so it starts at x 19, y
  // 23. The check square fills the cell behind it, which is why its colour is expected beside the
  // icon and also through the keyed corner.
  const int iconLeft = 12 + (cell - test::kPopupIconSize) / 2;
  const int iconTop = 16 + (cell - test::kPopupIconSize) / 2;
  EXPECT_EQ(At(12 + 3, 16 + 3), Stored(kPopupColors[9]));        // check square, outside the icon
  EXPECT_EQ(At(iconLeft + 5, iconTop + 5), Stored(0x00100000));  // icon 1 is blue 16
  EXPECT_EQ(At(iconLeft, iconTop), Stored(kPopupColors[9]));     // magenta corner shows through
  const int arrowLeft = 228 - 4 - test::kPopupIconSize;
  const int arrowTop = 16 + cell + (cell - test::kPopupIconSize) / 2;
  EXPECT_EQ(At(arrowLeft + 5, arrowTop + 5), Stored(0x00180000));  // icon 2 is blue 24
  EXPECT_EQ(At(arrowLeft, arrowTop), Stored(kPopupColors[0]));
}

TEST_F(PopupMenuTest, ScrollBarShowsTrackThumbAndGrip) {
  ItemList menu = MenuOf(12);
  Open(menu);
  const int barLeft = 228 - kScrollBar;
  EXPECT_EQ(At(barLeft, 280), Stored(kPopupColors[6]));           // border line below the thumb
  EXPECT_EQ(At(barLeft + 2, 16 + 240), Stored(kPopupColors[2]));  // track below the thumb
  const QColor leftHalf = At(barLeft + 1, 20);
  const QColor rightHalf = At(228 - 1, 20);
  EXPECT_EQ(leftHalf, Stored(BlendColor(kPopupColors[7], 0xFFFFFF, 0.05)));
  EXPECT_EQ(rightHalf, Stored(BlendColor(kPopupColors[7], 0x000000, 0.05)));
  // The middle of the thumb is y 131. x 219 lies in its darker right half, where the grip has a
  // light pixel at y 115 and the plain thumb colour at y 116.
  const int middle = 16 + 230 / 2;
  EXPECT_EQ(At(barLeft + kScrollBar / 2, middle - 16),
            Stored(BlendColor(kPopupColors[7], 0xFFFFFF, 0.2)));
  EXPECT_EQ(At(barLeft + kScrollBar / 2, middle - 15), rightHalf);
}

TEST_F(PopupMenuTest, TapThatMovesElevenPixelsStillSelects) {
  ItemList menu = MenuOf(12);
  Open(menu);
  popup_.PenDown(100, 16 + 25);
  EXPECT_EQ(menu.selected, 0);
  // The threshold of 11 has to be exceeded, so this press is still a tap. y 52 is 36 pixels below
  // the box top, and 36 / 30 is row 1.
  popup_.PenMove(100, 16 + 25 + 11);
  EXPECT_FALSE(popup_.Dragging());
  EXPECT_TRUE(popup_.PenUp(100, 16 + 25 + 11));
  EXPECT_EQ(menu.selected, 1);  // the row where the pen was lifted
  EXPECT_EQ(menu.scrollOffset, 0);
}

TEST_F(PopupMenuTest, LongerMoveScrollsAndChoosesNothing) {
  ItemList menu = MenuOf(12);
  Open(menu);
  popup_.PenDown(100, 200);
  // Twelve pixels are one more than the threshold. The offset then takes the whole distance from
  // the press, not just the part beyond the threshold.
  popup_.PenMove(100, 188);
  EXPECT_TRUE(popup_.Dragging());
  EXPECT_EQ(menu.scrollOffset, -12);
  popup_.PenMove(100, 60);
  EXPECT_EQ(menu.scrollOffset, -72);  // clamped
  EXPECT_FALSE(popup_.PenUp(100, 60));
  EXPECT_EQ(popup_.CurrentMode(), PopupMenu::kIdle);
}

TEST_F(PopupMenuTest, ThumbDragScrollsInProportion) {
  ItemList menu = MenuOf(12);
  Open(menu);
  const int barX = 228 - 2;
  popup_.PenDown(barX, 16 + 5);
  EXPECT_EQ(popup_.CurrentMode(), PopupMenu::kThumbDrag);
  // The pen took hold 5 pixels below the top of the thumb and keeps that distance, so moving 29
  // pixels puts the thumb at 29 and the offset at -36.
  popup_.PenMove(barX, 16 + 5 + 29);
  EXPECT_EQ(menu.scrollOffset, -36);
  popup_.PenMove(barX, 300);
  EXPECT_EQ(menu.scrollOffset, -72);
  EXPECT_FALSE(popup_.PenUp(barX, 300));
  EXPECT_EQ(menu.selected, -1);
}

TEST_F(PopupMenuTest, BarOutsideTheThumbAndOutsideTheBoxDoNothing) {
  ItemList menu = MenuOf(12);
  Open(menu);
  // The thumb ends at y 246 and this press is at 276. Moving onto the thumb afterwards must not
  // pick it up.
  popup_.PenDown(228 - 2, 16 + 260);  // on the track below the thumb
  EXPECT_EQ(popup_.CurrentMode(), PopupMenu::kIdle);
  popup_.PenMove(228 - 2, 100);
  EXPECT_EQ(menu.scrollOffset, 0);
  EXPECT_FALSE(popup_.PenUp(228 - 2, 100));
  popup_.PenDown(100, 5);  // above the box
  EXPECT_EQ(popup_.CurrentMode(), PopupMenu::kIdle);
  EXPECT_FALSE(popup_.PenUp(100, 5));
  EXPECT_EQ(menu.selected, -1);
}

TEST_F(PopupMenuTest, KeysMoveTheHighlightAndScrollItIntoView) {
  // Twelve rows of 30 pixels in a box 288 high: offsets run from -72 to 0.
  ItemList menu = MenuOf(12);
  Open(menu);
  struct Step {
    int step;
    int selected;
    int offset;
  };
  // Each step starts from the state the one before it left, so their order matters. Scrolling goes
  // just far enough: row 2 starts at 60, giving -60, and row 9 ends at 300, giving 288 - 300 =
  // -12.
  const Step steps[] = {
      {-1, 11, -72},  // from no highlight, up starts at the last row
      {1, 11, -72},   // and stops there
      {-8, 3, -72},   // row 3 (y 90..120) is still in view
      {-1, 2, -60},   // row 2 scrolls in at the top
      {-5, 0, 0},     // stops at the first row
      {9, 9, -12},    // row 9 (y 270..300) scrolls in at the bottom
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.step);
    const int presents = host_.presents;
    popup_.MoveSelection(s.step);
    EXPECT_EQ(menu.selected, s.selected);
    EXPECT_EQ(menu.scrollOffset, s.offset);
    EXPECT_EQ(host_.presents, presents + 1);
  }
  ItemList shortMenu = MenuOf(3);
  popup_.Switch(shortMenu);
  popup_.MoveSelection(1);  // from no highlight, down starts at the first row
  EXPECT_EQ(shortMenu.selected, 0);
  EXPECT_EQ(shortMenu.scrollOffset, 0);
}

TEST_F(PopupMenuTest, TapBelowTheLastRowChoosesNone) {
  ItemList menu = MenuOf(2);
  Open(menu);
  popup_.PenDown(100, 200);
  EXPECT_EQ(menu.selected, -1);
  // Two rows end at y 76. A true result does not promise a row, so the caller has to check
  // selected for -1.
  EXPECT_TRUE(popup_.PenUp(100, 200));  // the screen hears of it and does nothing
  EXPECT_EQ(menu.selected, -1);
}

TEST_F(PopupMenuTest, WithoutADrawingContextNothingIsDrawnButInputStillWorks) {
  ItemList menu = MenuOf(8);
  // PopupHost now hands out a null painter. Its Present dereferences the painter, so the popup
  // must leave out that call as well.
  host_.drawingAllowed = false;
  const QImage before = host_.surface;
  Open(menu);
  popup_.PenDown(100, 20);
  EXPECT_EQ(menu.selected, 0);
  EXPECT_EQ(host_.presents, 0);
  EXPECT_EQ(host_.surface, before);
}

TEST_F(PopupMenuTest, ClosedMenuIgnoresInput) {
  ItemList menu = MenuOf(8);
  Open(menu);
  popup_.Close();
  EXPECT_FALSE(popup_.IsOpen());
  popup_.PenDown(100, 20);
  EXPECT_FALSE(popup_.PenUp(100, 20));
  EXPECT_EQ(menu.selected, -1);
}

}  // namespace
}  // namespace qv
