/*
 * Checks the brushes, pens, fonts and colour-keyed icons that ListDrawingObjects derives from a
 * skin. The tests build the set from a popup skin, or from one whose handle colour they choose,
 * and compare the results with the colour table and metrics that went in. They also cover building
 * twice on one object and freeing it.
 */
#include "screens/ListDrawingObjects.h"

#include <gtest/gtest.h>

#include "screens/PopupTestSupport.h"

namespace qv {
namespace {

using test::kPopupColors;

// Starts from the popup skin and then replaces its body, so the result carries no icons. The
// rebuild test relies on that.
SkinData SkinWithHandle(uint32_t handle) {
  SkinData skin = test::MakePopupSkin(240, 320);
  SkinBody body;
  body.mainImage = SolidPicture(240, 320, Qt::white);
  body.colors.assign(std::begin(kPopupColors), std::end(kPopupColors));
  // Must come after the table is copied, or the copy would overwrite the chosen colour.
  body.colors[7] = handle;
  // The 14 at index 4 is the item font height that the rebuild test reads back.
  body.metrics = {20, 12, 1, 30, 14, 0, 0};
  skin.Adopt(std::move(body), ScreenSize{240, 320});
  return skin;
}

TEST(ListDrawingObjectsTest, WhiteHandleGivesAWhiteLeftHalfAndARightHalfFivePercentDarker) {
  ListDrawingObjects objects;
  objects.Build(SkinWithHandle(0xFFFFFF), ListDrawingOptions{});
  // The left half is blended 5 percent towards white, which leaves a white handle as it is.
  EXPECT_EQ(objects.handleLeft.color(), QColor(255, 255, 255));
  // Five percent of 255 is 12.75, and 255 - 12 = 243: the fraction is cut off. Rounding would give
  // 242.
  EXPECT_EQ(objects.handleRight.color(), QColor(243, 243, 243));
  EXPECT_EQ(objects.gripPen.color(), QColor(255, 255, 255));
}

TEST(ListDrawingObjectsTest, BrushesPensAndTextColoursComeFromTheSkin) {
  ListDrawingObjects objects;
  objects.Build(test::MakePopupSkin(240, 320), ListDrawingOptions{});
  EXPECT_TRUE(objects.Built());
  EXPECT_EQ(objects.background.color(), ColorFromBgr(kPopupColors[0]));
  EXPECT_EQ(objects.itemText, ColorFromBgr(kPopupColors[1]));
  EXPECT_EQ(objects.titleBar.color(), ColorFromBgr(kPopupColors[2]));
  EXPECT_EQ(objects.highlight.color(), ColorFromBgr(kPopupColors[4]));
  EXPECT_EQ(objects.highlightText, ColorFromBgr(kPopupColors[5]));
  EXPECT_EQ(objects.iconColumn.color(), ColorFromBgr(kPopupColors[8]));
  EXPECT_EQ(objects.checkMark.color(), ColorFromBgr(kPopupColors[9]));
  // The track is served by the title bar colour, whatever entry 10 holds.
  EXPECT_EQ(objects.scrollTrack.color(), ColorFromBgr(kPopupColors[2]));
  // The dark track also starts from entry 2, with 30 percent black blended in.
  EXPECT_EQ(objects.darkTrack.color(), ColorFromBgr(BlendColor(kPopupColors[2], 0, 0.3)));
  EXPECT_EQ(objects.separatorPen.style(), Qt::DashLine);
  EXPECT_EQ(objects.borderPen.style(), Qt::SolidLine);
  EXPECT_EQ(objects.separatorPen.color(), ColorFromBgr(kPopupColors[6]));
  EXPECT_EQ(objects.borderPen.width(), 1);
}

TEST(ListDrawingObjectsTest, FontsFollowTheMetricsAndTheDraftChoice) {
  struct Case {
    bool lowQuality;
    bool scrolling;
    bool draft;
  };
  // Either flag alone is enough for draft fonts, and draft shows as the NoAntialias strategy on
  // both the item font and the title font.
  for (const Case c : {Case{false, false, false}, Case{true, false, false},
                       Case{false, true, false}, Case{true, true, true}}) {
    SCOPED_TRACE(testing::Message() << c.lowQuality << c.scrolling);
    ListDrawingObjects objects;
    objects.Build(test::MakePopupSkin(240, 320), ListDrawingOptions{c.lowQuality, c.scrolling});
    EXPECT_EQ(objects.itemFont.pixelSize(), 14);
    EXPECT_EQ(objects.itemFont.weight(), QFont::Normal);  // metric 5 is 0
    EXPECT_EQ(objects.titleFont.pixelSize(), 12);
    EXPECT_EQ(objects.titleFont.weight(), QFont::Bold);  // metric 2 is 1
    EXPECT_EQ(objects.itemFont.styleStrategy() == QFont::NoAntialias, c.draft);
    EXPECT_EQ(objects.titleFont.styleStrategy() == QFont::NoAntialias, c.draft);
  }
}

TEST(ListDrawingObjectsTest, RebuildReplacesEveryObjectAndFreeEmptiesTheSet) {
  ListDrawingObjects objects;
  objects.Build(test::MakePopupSkin(240, 320, 5), ListDrawingOptions{});
  EXPECT_EQ(objects.IconCount(), 5);
  objects.Build(SkinWithHandle(0x102030), ListDrawingOptions{});
  EXPECT_EQ(objects.IconCount(), 0);  // the second skin has no icons
  // An icon left over from the first skin, which had five, would show up here.
  EXPECT_TRUE(objects.KeyedIcon(0).isNull());
  EXPECT_EQ(objects.handleLeft.color(), ColorFromBgr(BlendColor(0x102030, 0xFFFFFF, 0.05)));
  EXPECT_EQ(objects.itemFont.pixelSize(), 14);
  objects.Free();
  EXPECT_FALSE(objects.Built());
  EXPECT_EQ(objects.IconCount(), 0);
  // A default brush paints nothing, so this shows that the old background colour was dropped too.
  EXPECT_EQ(objects.background.style(), Qt::NoBrush);
}

TEST(ListDrawingObjectsTest, KeyedIconsMakeMagentaTransparentOnly) {
  ListDrawingObjects objects;
  objects.Build(test::MakePopupSkin(240, 320, 3), ListDrawingOptions{});
  const QImage& icon = objects.KeyedIcon(2);
  ASSERT_FALSE(icon.isNull());
  // Pixel (0, 0) holds the key colour and its neighbour does not, so the pair shows that only the
  // key turns transparent and the other colour survives unchanged.
  EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(icon.pixel(1, 0)), 255);
  EXPECT_EQ(icon.pixelColor(1, 0), QColor(0, 0, 24));
  // Three icons make 0 to 2 the valid indexes; one step outside at either end gives a null image.
  EXPECT_TRUE(objects.KeyedIcon(-1).isNull());
  EXPECT_TRUE(objects.KeyedIcon(3).isNull());
  EXPECT_TRUE(MakeColorKeyedImage(QImage()).isNull());
}

}  // namespace
}  // namespace qv
