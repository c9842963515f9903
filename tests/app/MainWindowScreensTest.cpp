// Switching screens through the real main window: a closed popup never stays painted over the
// screen under it.

#include <gtest/gtest.h>

#include "app/MainWindow.h"
#include "app/MainWindowTestSupport.h"
#include "screens/AboutScreen.h"
#include "screens/PlayerScreen.h"

namespace qv {
namespace {

class MainWindowScreensTest : public test::WindowFixture {
 protected:
  void SetUp() override {
    WriteSkin();
    ASSERT_TRUE(MakeAndStart());
    ThreeSongs();
    DrainEvents();
    // The player as its full redraw shows it (the test skin's buttons that are off are not
    // part of its background, so a partial redraw may leave them showing).
    Window().RedrawCurrentScreen();
    playerFrame_ = Window().Frame().copy();
  }

  // A corner outside the menu's frame: dimmed while a popup is open.
  QColor Corner() const { return player_->Window().Frame().pixelColor(2, 2); }

  void OpenMainMenu() {
    Window().RunCommand(kCommandRightSoftKey);
    ASSERT_TRUE(Window().IsPopupOpen());
    ASSERT_NE(Corner(), playerFrame_.pixelColor(2, 2));  // dimmed
  }

  QImage playerFrame_;
};

// Where two frames differ, for the failure message.
std::string Difference(const QImage& a, const QImage& b) {
  int count = 0;
  QRect box;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) != b.pixel(x, y)) {
        ++count;
        box |= QRect(x, y, 1, 1);
      }
    }
  }
  return std::to_string(count) + " pixels in " + std::to_string(box.x()) + "," +
         std::to_string(box.y()) + " " + std::to_string(box.width()) + "x" +
         std::to_string(box.height());
}

TEST_F(MainWindowScreensTest, MenuClosedForAScreenThatDoesNotExistShowsThePlayerAgain) {
  OpenMainMenu();
  Window().ClosePopup(false);
  Window().ShowScreen(kScreenPopup);  // 3 is the popup's target, never a screen
  EXPECT_EQ(Window().CurrentScreen(), kScreenPlayer);
  EXPECT_EQ(Window().Frame(), playerFrame_) << Difference(Window().Frame(), playerFrame_);
  EXPECT_EQ(Window().LeftSoftKeyText(), "Exit");
}

TEST_F(MainWindowScreensTest, MenuClosedWithoutRedrawIsReplacedOnceTheQueueRuns) {
  OpenMainMenu();
  Window().ClosePopup(false);
  EXPECT_NE(Corner(), playerFrame_.pixelColor(2, 2));  // whoever closed it may still draw
  DrainEvents();
  EXPECT_EQ(Window().Frame(), playerFrame_) << Difference(Window().Frame(), playerFrame_);
  // Taps reach the player again: the next button moves the selection.
  Tap(QPoint(120, 160));
  EXPECT_EQ(List().currentIndex, 1);
}

TEST_F(MainWindowScreensTest, MenuClosedByCancelShowsThePlayerAtOnce) {
  OpenMainMenu();
  Window().RunCommand(kCommandLeftSoftKey);
  EXPECT_FALSE(Window().IsPopupOpen());
  EXPECT_EQ(Window().Frame(), playerFrame_) << Difference(Window().Frame(), playerFrame_);
}

TEST_F(MainWindowScreensTest, AboutShowsNameAndVersionOverTheCirclesAndEveryKeyReturns) {
  EXPECT_EQ(AboutTitle(), u"Quorvane " + FromUtf8(QUORVANE_PROJECT_VERSION));
  const uint32_t ways[] = {kCommandLeftSoftKey, kCommandRightSoftKey, kCommandOk};
  for (uint32_t back : ways) {
    SCOPED_TRACE(back);
    OpenMainMenu();
    const PopupGeometry g = Window().Popup().Geometry();
    Tap(QPoint(100, g.boxTop + 5 * g.rowHeight + g.rowHeight / 2));  // "About..."
    ASSERT_EQ(Window().CurrentScreen(), kScreenAbout);
    EXPECT_EQ(Window().LeftSoftKeyText(), "Cancel");
    EXPECT_EQ(Window().RightSoftKeyText(), "OK");
    EXPECT_EQ(Window().windowTitle(), "About...");
    EXPECT_TRUE(Window().OkButtonShown());
    // On 240 x 320 the circles have radius 60; white ones are centred at x = 111, y = 60,
    // 180, 300, on the light blue page.
    const QImage& frame = Window().Frame();
    EXPECT_EQ(frame.pixelColor(111, 60), QColor(Qt::white));
    EXPECT_EQ(frame.pixelColor(111, 315), QColor(Qt::white));
    EXPECT_EQ(frame.pixelColor(235, 60), test::StoredColor(QColor(170, 190, 230)));
    int inked = 0;  // the title's letters
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 240; ++x) {
        inked += frame.pixelColor(x, y).lightness() < 80 ? 1 : 0;
      }
    }
    EXPECT_GT(inked, 20);
    Tap(QPoint(120, 160));  // the page takes no pen input
    EXPECT_EQ(List().currentIndex, 0);
    Window().RunCommand(back);
    EXPECT_EQ(Window().CurrentScreen(), kScreenPlayer);
    EXPECT_EQ(Window().Frame(), playerFrame_) << Difference(Window().Frame(), playerFrame_);
  }
}

TEST_F(MainWindowScreensTest, AnotherSkinRedrawsThePlayerAndThePlaybackGoesOn) {
  ASSERT_TRUE(PlayAndWait());
  WriteSkin("red.sk2", test::TestSkinBytes(QColor(200, 40, 40)));
  std::vector<uint8_t> broken = test::TestSkinBytes();
  broken.resize(broken.size() / 2);
  WriteSkin("broken.sk2", broken);
  const std::u16string skins = App().SkinsPath();

  EXPECT_FALSE(Window().ChangeSkin(skins + u"broken.sk2"));
  EXPECT_FALSE(Window().ChangeSkin(skins + u"missing.sk2"));
  EXPECT_EQ(messages_.size(), 2u);  // the loader's messages
  EXPECT_EQ(Window().Frame().pixelColor(2, 200), playerFrame_.pixelColor(2, 200));

  ASSERT_TRUE(Window().ChangeSkin(skins + u"red.sk2"));
  EXPECT_EQ(Window().Frame().pixelColor(2, 200), test::StoredColor(QColor(200, 40, 40)));
  EXPECT_EQ(App().Engine().GetState(), PlayerState::Playing);
  EXPECT_EQ(App().Playback().loadedIndex, 0);
}

}  // namespace
}  // namespace qv
