// Switching screens through the real main window: a closed popup never stays painted over the
// screen under it.

#include <gtest/gtest.h>

#include "app/MainWindow.h"
#include "app/MainWindowTestSupport.h"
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

}  // namespace
}  // namespace qv
