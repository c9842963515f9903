// The full-screen page framework, through the "Lists and browsers" page of the real player.
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include "screens/ItemList.h"
#include "screens/ListScreen.h"
#include "screens/PlayerScreen.h"
#include "settings/GSensorPage.h"
#include "settings/GeneralSettingsPage.h"
#include "settings/KeyAssignmentsPage.h"
#include "settings/ListsBrowsersPage.h"
#include "settings/PageTestSupport.h"
#include "ui_ListsBrowsersPage.h"

namespace qv {
namespace {

class ListsPageTest : public test::PageFixture {
 protected:
  // Opening again gives the same page object with its controls reloaded, so a reference from an
  // earlier call stays usable.
  ListsBrowsersPage& OpenLists() {
    return Open(PlayerPage::kListsAndBrowsers, &SettingsPages::Lists);
  }

  // Changes every control of the page away from the defaults.
  static void ChangeEverything(ListsBrowsersPage& page) {
    // The check boxes are toggled, not set, so this moves them away from the defaults only if they
    // start there. The last line steps from the default 20 to 23.
    Ui::ListsBrowsersPage& ui = page.Controls();
    ui.kineticScrolling->Box().click();
    ui.lowQualityWhileScrolling->Box().click();
    Type(*ui.refreshInterval, "120");
    Type(*ui.initialSpeed, "77");
    Type(*ui.deceleration, "9");
    ui.minimalGesture->stepBy(3);
  }
};

TEST_F(ListsPageTest, OpensOverTheMainWindowWithTheSettingsInItsControls) {
  // Two settings are moved off their defaults of 33 and 1, which shows that the controls are
  // filled from the settings and not from the form.
  Stored().kineticRefreshMs = 40;
  Stored().kineticScrolling = 0;
  ListsBrowsersPage& page = OpenLists();
  EXPECT_TRUE(page.isVisible());
  EXPECT_TRUE(page.isModal());
  EXPECT_EQ(page.parentWidget(), &Window());
  EXPECT_EQ(page.geometry(), Window().geometry());
  EXPECT_EQ(page.windowTitle(), "Lists and browsers");
  EXPECT_EQ(page.LeftSoftKey().text(), "Cancel");
  EXPECT_EQ(page.RightSoftKey().text(), "OK");
  Ui::ListsBrowsersPage& ui = page.Controls();
  EXPECT_FALSE(ui.kineticScrolling->isChecked());
  EXPECT_TRUE(ui.lowQualityWhileScrolling->isChecked());
  EXPECT_EQ(ui.refreshInterval->value(), 40);
  EXPECT_EQ(ui.initialSpeed->value(), 50);
  EXPECT_EQ(ui.deceleration->value(), 15);
  EXPECT_EQ(ui.minimalGesture->value(), 20);
  EXPECT_EQ(ui.kineticTitle->text(), "Kinetic scrolling settings");
  EXPECT_EQ(ui.refreshUnit->text(), " ms");
  EXPECT_EQ(ui.gestureUnit->text(), " px/ms");
  EXPECT_EQ(QApplication::activeModalWidget(), &page);
}

TEST_F(ListsPageTest, OkWritesExactlyTheFieldsOfThePage) {
  // Taken before the page opens and compared as a whole at the end, so a write to a field that
  // does not belong to the page fails the test as well.
  Settings expected = Stored();
  ListsBrowsersPage& page = OpenLists();
  ChangeEverything(page);
  page.RightSoftKey().click();
  EXPECT_FALSE(page.isVisible());
  expected.kineticScrolling = 0;
  expected.lowQualityWhileScrolling = 0;
  expected.kineticRefreshMs = 120;
  expected.kineticInitialSpeed = 77;
  expected.kineticDeceleration = 9;
  expected.kineticMinimalGesture = 23;
  EXPECT_EQ(Stored(), expected);
}

TEST_F(ListsPageTest, EveryWayOfLeavingWithoutOkWritesNothing) {
  // Each way starts from a page with all its controls changed; otherwise a way that did store
  // would go unnoticed.
  const std::vector<std::pair<const char*, std::function<void(ListsBrowsersPage&)>>> ways = {
      {"Cancel soft key", [](ListsBrowsersPage& page) { page.LeftSoftKey().click(); }},
      {"Escape", [](ListsBrowsersPage& page) { QTest::keyClick(&page, Qt::Key_Escape); }},
      {"main window closes", [this](ListsBrowsersPage&) { Pages().CloseAll(); }},
  };
  for (const auto& [name, leave] : ways) {
    SCOPED_TRACE(name);
    // Taken anew in each round, so a failure in one way of leaving is not reported again for the
    // next.
    const Settings before = Stored();
    ListsBrowsersPage& page = OpenLists();
    ChangeEverything(page);
    leave(page);
    EXPECT_FALSE(page.IsOpen());
    EXPECT_FALSE(page.isVisible());
    EXPECT_EQ(Stored(), before);
  }
}

TEST_F(ListsPageTest, TheTitleBarOkStoresLikeTheOkSoftKey) {
  ListsBrowsersPage& page = OpenLists();
  Type(*page.Controls().refreshInterval, "250");
  // Unlike Escape, closing the window counts as OK, so the typed 250 has to arrive in the
  // settings.
  page.close();  // the dialog window's own close button
  EXPECT_FALSE(page.IsOpen());
  EXPECT_EQ(Stored().kineticRefreshMs, 250);
}

TEST_F(ListsPageTest, TheMainWindowBecomingActiveClosesThePageWithoutReadingIt) {
  ListsBrowsersPage& page = OpenLists();
  Type(*page.Controls().refreshInterval, "250");
  // The page is made active first so that the next call is a real change of the active window,
  // which is what closes the page.
  QApplication::setActiveWindow(&page);
  QApplication::setActiveWindow(&Window());
  EXPECT_FALSE(page.IsOpen());
  // 33 is the default, so the typed 250 was dropped.
  EXPECT_EQ(Stored().kineticRefreshMs, 33);
}

TEST_F(ListsPageTest, TypedNumbersAreClampedAndTextThatIsNoNumberKeepsTheSetting) {
  struct Case {
    const char* typed;
    int32_t stored;
  };
  // Refresh interval 1..500, starting from 33.
  for (const Case& c : {Case{"120", 120}, Case{"0", 1}, Case{"9999", 500}, Case{"-7", 1},
                        Case{"", 33}, Case{"abc", 33}, Case{"99999999999999", 500}}) {
    SCOPED_TRACE(c.typed);
    // Set back in each round, because the cases that keep the setting would otherwise keep the
    // number of the case before.
    Stored().kineticRefreshMs = 33;
    ListsBrowsersPage& page = OpenLists();
    Type(*page.Controls().refreshInterval, c.typed);
    page.ChooseOk();
    EXPECT_EQ(Stored().kineticRefreshMs, c.stored);
  }
}

TEST_F(ListsPageTest, TextsFollowTheLanguageLoadedSinceThePageLastOpened) {
  // The page is opened once in English first, so the test fails if texts are only set when the
  // page is first built.
  OpenLists().ChooseCancel();
  UseLanguage({{11, u"Listen und Browser"},
               {15, u"Gut"},
               {16, u"Abbrechen"},
               {78, u"Einstellungen für kinetisches Scrollen"},
               {83, u"Schrift"}});
  ListsBrowsersPage& page = OpenLists();
  EXPECT_EQ(page.windowTitle(), "Listen und Browser");
  EXPECT_EQ(page.LeftSoftKey().text(), "Abbrechen");
  EXPECT_EQ(page.RightSoftKey().text(), "Gut");
  EXPECT_EQ(page.Controls().kineticTitle->text(),
            QString::fromUtf8("Einstellungen für kinetisches Scrollen"));
  // The short text for number 83 shows that the check box takes its label from the table too.
  EXPECT_EQ(page.Controls().lowQualityWhileScrolling->text(), "Schrift");
}

TEST_F(ListsPageTest, TheListScreenScrollsWithTheValuesOfTheLastOk) {
  ItemList rows;
  rows.Resize(200);
  // Stands in for the clock, so the speed of the flick does not depend on how fast the test runs.
  uint32_t tick = 0;
  ListScreen& list = Window().List();
  list.SetTickSource([&tick] { return tick; });
  // A flick of 200 pixels in 200 ms down a long list, shown in the window.
  const auto flick = [&] {
    // Far from the top of the 200 rows, so that the drag and the scrolling after it have room.
    rows.scrollOffset = -3000;
    list.ShowList(u"Rows", u"Left", u"Right", rows, [](int, ItemList&, int) {});
    Press(QPoint(120, 60));
    for (int y = 65; y <= 260; y += 5) {
      Move(QPoint(120, y));
    }
    // Time has to pass before the release: 260 - 60 = 200 pixels in 200 ms gives 1 px/ms. Without
    // this line the whole drag would take no time.
    tick += 200;
    Release(QPoint(120, 260));
  };

  ListsBrowsersPage& page = OpenLists();
  Type(*page.Controls().refreshInterval, "120");
  Type(*page.Controls().initialSpeed, "10");
  page.ChooseOk();
  flick();
  ASSERT_TRUE(Window().Timers().IsActive(kTimerKinetic));
  EXPECT_EQ(Window().Timers().Period(kTimerKinetic), 120u);
  EXPECT_DOUBLE_EQ(list.Velocity(), 10.0);  // 1 px/ms at the initial speed 10
  // Lets the first scroll run out, so that an active timer after the second flick could only come
  // from that flick. The limit of 1000 keeps a scroll that never ends from hanging the test.
  for (int tickCount = 0; tickCount < 1000 && Window().Timers().IsActive(kTimerKinetic);
       ++tickCount) {
    Window().DispatchTimer(kTimerKinetic);
  }

  // Switches kinetic scrolling off. The OK that follows goes through the older reference, which is
  // the same page.
  OpenLists().Controls().kineticScrolling->Box().click();
  page.ChooseOk();
  flick();
  EXPECT_FALSE(Window().Timers().IsActive(kTimerKinetic));
  // The 200 pixels of the drag still count; only the movement after the release is gone.
  EXPECT_EQ(rows.scrollOffset, -3000 + 200);  // the list stops where the pen left it
}

TEST_F(ListsPageTest, ATapOnACheckBoxTextTogglesIt) {
  ListsBrowsersPage& page = OpenLists();
  WrapCheckBox& box = *page.Controls().lowQualityWhileScrolling;
  ASSERT_TRUE(box.isChecked());
  // Four pixels from the right edge is well away from the box itself, so the click lands on the
  // text part of the control.
  QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(box.width() - 4, box.height() / 2));
  EXPECT_FALSE(box.isChecked());
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// Every full-screen page of the settings menu, through the same framework.
class EveryPageTest : public test::PageFixture, public testing::WithParamInterface<PlayerPage> {
 protected:
  FullScreenPage* Opened() {
    Window().OpenPage(GetParam());
    switch (GetParam()) {
      case PlayerPage::kGeneralSettings:
        return Pages().General();
      case PlayerPage::kListsAndBrowsers:
        return Pages().Lists();
      case PlayerPage::kKeyAssignments:
        return Pages().Keys();
      case PlayerPage::kGSensorSettings:
        return Pages().Sensor();
      // A page added to the list of parameters without a case here gives nullptr and stops at the
      // ASSERT_NE in the test.
      default:
        return nullptr;
    }
  }
};

TEST_P(EveryPageTest, OpensCoveringTheWindowAndLeavesUntouchedSettingsAsTheyWere) {
  // Compared after Cancel and after OK. The OK round shows that each value survives the way into
  // its control and back without being rounded or clamped.
  const Settings before = Stored();
  const size_t bindings = player_->Keys().Bindings().size();
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    FullScreenPage* page = Opened();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->geometry(), Window().geometry());
    EXPECT_EQ(page->LeftSoftKey().text(), "Cancel");
    EXPECT_EQ(page->RightSoftKey().text(), "OK");
    EXPECT_FALSE(page->windowTitle().isEmpty());
    // The window turned under the page: the page turns with it.
    const QSize size = Window().size();
    // Width and height are swapped as when the screen turns, then put back, and the page has to
    // follow both times while it stays open.
    Window().resize(size.height(), size.width());
    EXPECT_EQ(page->geometry(), Window().geometry());
    Window().resize(size);
    EXPECT_EQ(page->geometry(), Window().geometry());
    (ok ? page->RightSoftKey() : page->LeftSoftKey()).click();
    EXPECT_FALSE(page->isVisible());
    EXPECT_FALSE(Pages().AnyOpen());
    EXPECT_EQ(Stored(), before);
    // Only the number of key bindings is compared, since they are kept apart from the settings.
    EXPECT_EQ(player_->Keys().Bindings().size(), bindings);
  }
  // Neither opening nor leaving an untouched page may show a message.
  EXPECT_TRUE(messages_.empty());
}

INSTANTIATE_TEST_SUITE_P(Pages, EveryPageTest,
                         testing::Values(PlayerPage::kGeneralSettings,
                                         PlayerPage::kListsAndBrowsers, PlayerPage::kKeyAssignments,
                                         PlayerPage::kGSensorSettings));

}  // namespace
}  // namespace qv
