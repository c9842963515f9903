/*
 * Checks how pen positions and pictures pass between a surface of the skin's size and a window of
 * another size. The scaling tests call the coordinate functions alone, while the others create
 * both surfaces, draw on the skin, present it and read the pixels of the frame. Both directions
 * rest on one rule: window pixel x shows skin pixel x * skin width / window width, rounded down.
 * Changed areas exclude their right and bottom edges. Drawing reaches the frame only through a
 * present call.
 */
#include "app/Presentation.h"

#include <gtest/gtest.h>

#include "skin/SkinDrawing.h"

namespace qv {
namespace {

// Each axis is multiplied by skin size over client size: 120 * 480 / 240 = 240. An empty client
// gives 0, 0 instead of a division by zero, and a pen left of the window keeps its negative
// position.
TEST(PresentationScalingTest, PenPositionsScaleToSkinPixels) {
  struct Case {
    int x, y, clientW, clientH, skinW, skinH;
    QPoint expected;
  };
  for (const Case& c : {Case{120, 160, 240, 320, 480, 640, QPoint(240, 320)},
                        Case{239, 319, 240, 320, 480, 640, QPoint(478, 638)},
                        Case{100, 100, 480, 640, 240, 320, QPoint(50, 50)},
                        Case{7, 9, 0, 0, 480, 640, QPoint(0, 0)},
                        Case{-10, 5, 240, 320, 480, 640, QPoint(-20, 10)}}) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(ScalePenToSkin(c.x, c.y, c.clientW, c.clientH, c.skinW, c.skinH), c.expected);
  }
}

// The window pixels whose skin pixel lies in the rectangle: y 10 shows skin row 20, outside;
// y 22 shows row 44, inside.
TEST(PresentationScalingTest, DirtyRectanglesCoverEveryWindowPixelTheyShow) {
  const DirtyRect dirty{10, 21, 31, 45};
  EXPECT_EQ(ScaleSkinRectToClient(dirty, 480, 640, 240, 320), QRect(QPoint(5, 11), QPoint(15, 22)));
  // Enlarging shows each skin pixel twice per axis. Columns 10 to 30 cover window pixels 20 to 61,
  // because a QRect made from two points includes both corners.
  EXPECT_EQ(ScaleSkinRectToClient(dirty, 240, 320, 480, 640),
            QRect(QPoint(20, 42), QPoint(61, 89)));
  EXPECT_TRUE(ScaleSkinRectToClient(dirty, 0, 0, 240, 320).isEmpty());
  EXPECT_TRUE(ScaleSkinRectToClient(DirtyRect{}, 480, 640, 240, 320).isEmpty());
}

TEST(PresentationTest, PresentingADirtyRectangleCopiesOnlyThatPart) {
  Presentation surfaces;
  ASSERT_TRUE(surfaces.CreateClientSurface(240, 320));
  ASSERT_TRUE(surfaces.CreateSkinSurface(480, 640));
  QPainter* painter = surfaces.Begin(true);
  ASSERT_NE(painter, nullptr);
  painter->fillRect(QRect(0, 0, 480, 640), Qt::red);
  const DirtyRect dirty{100, 100, 200, 200};
  const QRect changed = surfaces.PresentSkin(&dirty);
  // Skin pixels 100 to 199 land on window pixels 50 to 99. Pixel 100 is the first one outside and
  // must still be black, as must 40 on the other side.
  EXPECT_EQ(changed, QRect(50, 50, 50, 50));
  EXPECT_EQ(surfaces.Frame().pixelColor(60, 60), QColor(Qt::red));
  EXPECT_EQ(surfaces.Frame().pixelColor(40, 60), QColor(Qt::black));
  EXPECT_EQ(surfaces.Frame().pixelColor(100, 60), QColor(Qt::black));
  // Without a rectangle the whole skin is presented, down to the last window pixel.
  surfaces.PresentSkin(nullptr);
  EXPECT_EQ(surfaces.Frame().pixelColor(239, 319), QColor(Qt::red));
}

// At a window size that is no whole multiple of the skin, presenting a changed rectangle
// shows exactly what a full present shows there: no edge moves by a pixel between the two.
TEST(PresentationTest, APresentedPartMatchesTheFullPresentPixelForPixel) {
  constexpr int kSkinW = 240, kSkinH = 320;
  // At 173 pixels wide, window pixel 27 shows skin column 37 (6480 / 173, rounded down), the left
  // edge of the first part, and pixel 26 shows column 36.
  const QSize clients[] = {{300, 400}, {173, 251}, {480, 640}};
  // The last part is a single column at the right edge. At 173 pixels wide the last window pixel
  // shows column 238, so column 239 appears nowhere and the changed area must be empty.
  const DirtyRect parts[] = {{37, 101, 113, 109}, {0, 0, 1, 1}, {239, 300, 240, 320}};
  for (const QSize client : clients) {
    for (const DirtyRect& dirty : parts) {
      SCOPED_TRACE(testing::Message() << client.width() << "x" << client.height() << " part "
                                      << dirty.left << "," << dirty.top);
      Presentation partly, fully;
      for (Presentation* surfaces : {&partly, &fully}) {
        ASSERT_TRUE(surfaces->CreateClientSurface(client.width(), client.height()));
        ASSERT_TRUE(surfaces->CreateSkinSurface(kSkinW, kSkinH));
        for (int y = 0; y < kSkinH; ++y) {
          for (int x = 0; x < kSkinW; ++x) {
            // Neighbouring pixels differ in colour, so a shift by one pixel shows up in the
            // comparison. The remainders keep the components within 0 to 255.
            surfaces->SkinSurface().setPixelColor(x, y, QColor(x, y % 256, (x + y) % 256));
          }
        }
      }
      const QRect changed = partly.PresentSkin(&dirty);
      fully.PresentSkin(nullptr);
      for (int y = 0; y < client.height(); ++y) {
        for (int x = 0; x < client.width(); ++x) {
          const int sx = x * kSkinW / client.width();
          const int sy = y * kSkinH / client.height();
          const bool shown =
              sx >= dirty.left && sx < dirty.right && sy >= dirty.top && sy < dirty.bottom;
          ASSERT_EQ(changed.contains(x, y), shown) << x << "," << y;
          if (shown) {
            ASSERT_EQ(partly.Frame().pixel(x, y), fully.Frame().pixel(x, y)) << x << "," << y;
          } else {
            ASSERT_EQ(partly.Frame().pixelColor(x, y), QColor(Qt::black)) << x << "," << y;
          }
        }
      }
    }
  }
}

TEST(PresentationTest, ClientSurfaceAndTheSkinCopyUnderAPopup) {
  Presentation surfaces;
  ASSERT_TRUE(surfaces.CreateClientSurface(240, 320));
  ASSERT_TRUE(surfaces.CreateSkinSurface(480, 640));
  surfaces.SkinSurface().fill(Qt::blue);
  // Fills the client surface only. The frame stays black until PresentClient copies it there.
  surfaces.CopySkinOntoClient();
  EXPECT_EQ(surfaces.ClientSurface().pixelColor(239, 319), QColor(Qt::blue));
  EXPECT_EQ(surfaces.Frame().pixelColor(0, 0), QColor(Qt::black));  // not presented yet
  EXPECT_EQ(surfaces.PresentClient(), QRect(0, 0, 240, 320));
  EXPECT_EQ(surfaces.Frame().pixelColor(0, 0), QColor(Qt::blue));
}

TEST(PresentationTest, EmptySizesGiveNoSurfaceAndNothingToDraw) {
  Presentation surfaces;
  EXPECT_FALSE(surfaces.CreateClientSurface(0, 320));
  EXPECT_FALSE(surfaces.CreateSkinSurface(480, -1));
  // Both creations failed, so neither surface can be painted on and Begin returns null for each.
  EXPECT_EQ(surfaces.Begin(true), nullptr);
  EXPECT_EQ(surfaces.Begin(false), nullptr);
  EXPECT_TRUE(surfaces.PresentSkin(nullptr).isEmpty());
}

}  // namespace
}  // namespace qv
