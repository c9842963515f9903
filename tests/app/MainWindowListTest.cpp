// The list screen through the real main window: pen gestures, inertia, long press, paging,
// check marks, keys, the wheel and the events its client receives. The 240 x 320 client shows
// the test skin at half size: title bar 20 pixels, rows 30 pixels, scroll bar 18 pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/KeyCodes.h"
#include "app/MainWindow.h"
#include "app/MainWindowTestSupport.h"
#include "screens/ListScreen.h"
#include "skin/SkinDrawing.h"
#include "skin/SkinFile.h"

namespace qv {
namespace {

// The client is half the test skin in each direction. The literal coordinates in the tests assume
// this size, so a change here moves rows and edges away from them.
constexpr int kWidth = 240;
constexpr int kHeight = 320;
constexpr int kTitle = 20;
constexpr int kRow = 30;
// Integer division: 560 / 30 gives 18. The bar therefore covers x 222 to 239, and a press further
// left lands on the rows.
constexpr int kBar = (kWidth + kHeight) / 30;
constexpr int kThreshold = (kWidth + kHeight) / 50;  // 11
constexpr int kTextX = 120;                          // on the rows, clear of both columns

// One call of the list's client callback. The selection is copied when the call arrives, so later
// changes to the model don't alter what a test reads here.
struct Received {
  int event;
  int selected;
  int argument;
};

// Runs gestures against a started window with a clock and timers that the tests move by hand. Pen
// speed and inertia then depend on the numbers in the test and not on how fast the machine is.
class MainWindowListTest : public test::WindowFixture {
 protected:
  void SetUp() override {
    // The skin file has to exist before the window starts, and the window before its list screen
    // can be given a clock.
    WriteSkin();
    ASSERT_TRUE(MakeAndStart(QSize(kWidth, kHeight)));
    Window().List().SetTickSource([this] { return tick_; });
  }

  // Shows a list of count rows named "Row n" through the list screen.
  void ShowRows(int count, bool checkMarks = false) {
    // The offset and selection are reset here, so a test that wants another start sets them after
    // this call. The received events are kept, and loops that check events clear them themselves.
    model_.Resize(count);
    for (int i = 0; i < count; ++i) {
      SetListItem(model_, i, u"Row " + FromUtf8(std::to_string(i)), 1, false, false, false);
    }
    model_.checkMarks = checkMarks;
    model_.title = u"Rows";
    model_.scrollOffset = 0;
    model_.selected = -1;
    // The screen works on model_ itself and not on a copy, which is why tests can change the
    // offset or selection directly and read the results back from it.
    List().ShowList(u"Window title", u"Left", u"Right", model_,
                    [this](int event, ItemList& list, int argument) {
                      received_.push_back({event, list.selected, argument});
                    });
  }

  ListScreen& List() { return Window().List(); }
  int Offset() const { return model_.scrollOffset; }
  // The most negative offset, with the last row ending at the client's bottom edge: 40 rows give
  // 320 - 1200 - 20 = -900. With ten rows or fewer the result is zero or positive and is no longer
  // a scroll limit.
  int MinOffset() const { return kHeight - kRow * model_.Count() - kTitle; }
  // The y of the middle of a row as it lies now.
  int RowY(int row) const { return kTitle + model_.scrollOffset + kRow * row + kRow / 2; }

  // Keeps just the event codes in order of arrival, so that one comparison covers the count and
  // the order. Selections and arguments are checked on received_ directly.
  std::vector<int> Events() const {
    std::vector<int> events;
    for (const auto& r : received_) {
      events.push_back(r.event);
    }
    return events;
  }

  // A drag on the rows from y0 to y1 taking ms milliseconds, in steps of a few pixels.
  void Drag(int y0, int y1, uint32_t ms) {
    Press(QPoint(kTextX, y0));
    const int step = y1 > y0 ? 5 : -5;
    // The loop stops short of y1 and the move after it lands exactly there, so the distance is
    // right even when it is no multiple of five.
    for (int y = y0 + step; step > 0 ? y < y1 : y > y1; y += step) {
      Move(QPoint(kTextX, y));
    }
    Move(QPoint(kTextX, y1));
    // The clock stands still during the moves and gets the whole duration before the release. The
    // speed over the drag is thus distance divided by ms: 200 pixels in 200 ms is 1 px/ms.
    tick_ += ms;
    Release(QPoint(kTextX, y1));
  }

  // Ticks the inertia timer until it stops (a bounded number of times); returns the ticks.
  int RunInertia() {
    int ticks = 0;
    // The limit turns inertia that never ends into a failed check instead of a hanging test.
    while (Window().Timers().IsActive(kTimerKinetic) && ticks < 10000) {
      Window().DispatchTimer(kTimerKinetic);
      ++ticks;
    }
    return ticks;
  }

  QColor FramePixel(int x, int y) { return Window().Frame().pixelColor(x, y); }
  // Sends the colour through one pixel of the skin's image format and reads it back. Any rounding
  // by that format then affects the expected colour just as it affects the frame.
  static QColor Stored(uint32_t bgr) {
    QImage one(1, 1, kSkinImageFormat);
    one.fill(ColorFromBgr(bgr));
    return one.pixelColor(0, 0);
  }

  ItemList model_;
  std::vector<Received> received_;
  // Only ever moved forward, also across the cases of one test, so a release is never earlier than
  // its press.
  uint32_t tick_ = 1000;
};

TEST_F(MainWindowListTest, ShowListMakesTheListScreenCurrentWithItsCaptionsAndOkButton) {
  ShowRows(3);
  EXPECT_EQ(Window().CurrentScreen(), kScreenList);
  EXPECT_EQ(Window().LeftSoftKeyText(), "Left");
  EXPECT_EQ(Window().RightSoftKeyText(), "Right");
  EXPECT_EQ(Window().windowTitle(), "Window title");
  EXPECT_TRUE(Window().OkButtonShown());
}

// Five rows end at y 170, well above the bottom edge at 320. Every way of scrolling is tried,
// because each one could move the offset by a path of its own.
TEST_F(MainWindowListTest, AListShorterThanTheScreenNeverScrolls) {
  const struct {
    const char* name;
    std::function<void()> gesture;
  } cases[] = {
      {"drag up", [this] { Drag(200, 60, 100); }},
      {"drag down", [this] { Drag(60, 250, 100); }},
      {"flick up", [this] { Drag(250, 40, 20); }},
      {"wheel", [this] { Window().Wheel(-2); }},
      {"page down", [this] { List().KeyDown(kVkNext); }},
      {"end", [this] { List().KeyDown(kVkEnd); }},
      {"track",
       [this] {
         Press(QPoint(kWidth - 2, 300));
         Release(QPoint(kWidth - 2, 300));
       }},
  };
  for (const auto& c : cases) {
    ShowRows(5);  // 150 of the 300 pixels
    c.gesture();
    // Lets inertia started by a flick run out, so that a late movement would show in the offset
    // and no timer is left for the next case.
    RunInertia();
    EXPECT_EQ(Offset(), 0) << c.name;
  }
  // No scroll bar: the rows' background reaches the right edge.
  EXPECT_EQ(FramePixel(kWidth - 2, RowY(4) + kRow + 20), Stored(test::kWindowColors[0]));
}

// The limit itself still counts as a tap. Eleven pixels either way leave the offset alone and send
// the event, while twelve scroll and send nothing.
TEST_F(MainWindowListTest, AMoveOfExactlyTheThresholdIsATapAndOnePixelMoreADrag) {
  const struct {
    int moved;
    bool tap;
  } cases[] = {
      {kThreshold, true}, {-kThreshold, true}, {kThreshold + 1, false}, {-(kThreshold + 1), false}};
  for (const auto& c : cases) {
    ShowRows(40);
    // Far from both ends of the list, so that neither direction is cut short by a limit.
    model_.scrollOffset = -300;
    received_.clear();
    const int y = 160;
    Press(QPoint(kTextX, y));
    Move(QPoint(kTextX, y + c.moved));
    tick_ += 1000;  // slow: no inertia
    Release(QPoint(kTextX, y + c.moved));
    if (c.tap) {
      EXPECT_EQ(Events(), std::vector<int>{kListTapped}) << c.moved;
      EXPECT_EQ(Offset(), -300) << c.moved;
    } else {
      EXPECT_TRUE(Events().empty()) << c.moved;
      // The whole distance from the press counts, not just the part beyond the threshold: a move
      // of 12 from -300 gives -288.
      EXPECT_EQ(Offset(), -300 + c.moved) << c.moved;
    }
  }
}

// The starting offsets leave room for the full travel. Down goes from -3000 to -2800 at release
// and on to -1993, up goes from -1000 to -1200 and on to -2007. Both stay between 0 and the end at
// -5700.
TEST_F(MainWindowListTest, AFlickOfOnePixelPerMillisecondTravels807PixelsAndStops) {
  const struct {
    const char* name;
    int from, to;  // pen y
    int start;     // scroll offset before the drag
    int direction;
  } cases[] = {{"down", 60, 260, -3000, 1}, {"up", 260, 60, -1000, -1}};
  for (const auto& c : cases) {
    ShowRows(200);
    model_.scrollOffset = c.start;
    received_.clear();
    Drag(c.from, c.to, 200);  // 200 pixels in 200 ms
    ASSERT_TRUE(Window().Timers().IsActive(kTimerKinetic)) << c.name;
    EXPECT_EQ(Window().Timers().Period(kTimerKinetic), 33u);
    // A speed of 1 px/ms is held as 50, with the sign of the offset's change: positive when the
    // pen moves down.
    EXPECT_DOUBLE_EQ(List().Velocity(), 50.0 * c.direction);
    EXPECT_TRUE(List().Scrolling());
    const int released = c.start + 200 * c.direction;
    EXPECT_EQ(Offset(), released);

    // The count is part of the expected behaviour: 34 ticks of 33 ms make the list glide for about
    // 1.1 seconds.
    EXPECT_EQ(RunInertia(), 34) << c.name;
    EXPECT_EQ(Offset(), released + 807 * c.direction) << c.name;
    EXPECT_FALSE(List().Scrolling());
    EXPECT_TRUE(Events().empty());
  }
}

// The minimum must be exceeded, not just reached. 100 pixels in 500 ms is exactly 0.2 px/ms and
// stops, while the same distance in 400 ms is 0.25 and glides on.
TEST_F(MainWindowListTest, FlicksAtOrBelowTheMinimalGestureStopDeadAtPenUp) {
  const struct {
    int pixels;
    uint32_t ms;
    bool inertia;
  } cases[] = {{-100, 500, false}, {100, 500, false}, {-100, 400, true}, {100, 400, true}};
  for (const auto& c : cases) {
    ShowRows(200);
    model_.scrollOffset = -3000;
    Drag(160, 160 + c.pixels, c.ms);  // 0.2 px/ms is the default minimal gesture
    EXPECT_EQ(Window().Timers().IsActive(kTimerKinetic), c.inertia) << c.pixels << "/" << c.ms;
    EXPECT_EQ(List().Scrolling(), c.inertia);
    // Stops the timer of a gliding case, which would otherwise still be active when the next case
    // checks for it.
    RunInertia();
  }
}

TEST_F(MainWindowListTest, AFlickTowardsTheEndStopsThereAndInertiaCanBeTurnedOff) {
  ShowRows(30);  // min offset 320 - 900 - 20 = -600
  model_.scrollOffset = -500;
  // The drag alone would lead to -700, so the list is already held at -600 at pen up and inertia
  // must not carry it further.
  Drag(260, 60, 100);  // 2 px/ms upwards
  RunInertia();
  EXPECT_EQ(Offset(), MinOffset());
  EXPECT_FALSE(Window().Timers().IsActive(kTimerKinetic));

  App().GetSettings().kineticScrolling = 0;
  // The same speed downwards now gives just the 200 pixels of the drag itself: -500 becomes -300.
  model_.scrollOffset = -500;
  Drag(60, 260, 100);
  EXPECT_FALSE(Window().Timers().IsActive(kTimerKinetic));
  EXPECT_EQ(Offset(), -300);
}

TEST_F(MainWindowListTest, ATapDuringInertiaStopsItSelectsAndSendsNothing) {
  ShowRows(200);
  model_.scrollOffset = -3000;
  Drag(60, 260, 100);
  // One tick puts the list in the middle of its glide, so the press below meets a moving list.
  Window().DispatchTimer(kTimerKinetic);
  ASSERT_TRUE(Window().Timers().IsActive(kTimerKinetic));
  received_.clear();

  Press(QPoint(kTextX, 100));
  EXPECT_FALSE(Window().Timers().IsActive(kTimerKinetic));
  // Read after the press, because the distance covered by the tick is not fixed here. The expected
  // row follows from it: an offset of -2700 would give (100 - 20 + 2700) / 30 = 92.
  const int offset = Offset();
  Release(QPoint(kTextX, 100));
  EXPECT_EQ(model_.selected, (100 - kTitle - offset) / kRow);
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(Offset(), offset);

  // The next tap is an ordinary one again.
  Press(QPoint(kTextX, 100));
  Release(QPoint(kTextX, 100));
  EXPECT_EQ(Events(), std::vector<int>{kListTapped});
}

// The timer fires once and stops itself. The release that follows must not add a tap, or the
// client would act twice on one gesture.
TEST_F(MainWindowListTest, ALongPressSendsEventSixOnceAndNoTap) {
  ShowRows(10);
  Press(QPoint(kTextX, RowY(2)));
  EXPECT_EQ(Window().Timers().Period(kTimerLongPress), kLongPressMs);
  Window().DispatchTimer(kTimerLongPress);
  EXPECT_FALSE(Window().Timers().IsActive(kTimerLongPress));
  Window().DispatchTimer(kTimerLongPress);  // a late tick changes nothing
  Release(QPoint(kTextX, RowY(2)));
  ASSERT_EQ(Events(), std::vector<int>{kListLongPress});
  EXPECT_EQ(received_[0].selected, 2);
}

TEST_F(MainWindowListTest, ADragBeforeTheLongPressTimeSendsNoLongPress) {
  ShowRows(40);
  Press(QPoint(kTextX, 200));
  // Sixteen pixels, five beyond the threshold, so the gesture is already a drag when the long
  // press tick arrives.
  Move(QPoint(kTextX, 200 - kThreshold - 5));
  Window().DispatchTimer(kTimerLongPress);
  tick_ += 1000;
  Release(QPoint(kTextX, 200 - kThreshold - 5));
  EXPECT_TRUE(Events().empty());
}

// A page is 240 pixels, four fifths of the 300 below the title. The press moves to -240 and the
// first tick to -480.
TEST_F(MainWindowListTest, PressingTheTrackPagesAtOnceAfter500MsAndEvery80MsNeverPastTheEnd) {
  ShowRows(40);                                // 1200 pixels of rows, min offset -900
  const QPoint track(kWidth - kBar / 2, 310);  // below the handle
  const int page = static_cast<int>(0.8 * (kHeight - kTitle));  // 240

  Press(track);
  EXPECT_EQ(Offset(), -page);
  EXPECT_EQ(Window().Timers().Period(kTimerPaging), kPagingFirstMs);
  Window().DispatchTimer(kTimerPaging);
  EXPECT_EQ(Offset(), -2 * page);
  EXPECT_EQ(Window().Timers().Period(kTimerPaging), kPagingRepeatMs);
  // The first of these ticks reaches -720. The second would reach -960 and is held at -900, where
  // the others leave it.
  for (int tick = 0; tick < 10; ++tick) {
    Window().DispatchTimer(kTimerPaging);
    EXPECT_GE(Offset(), MinOffset());
  }
  EXPECT_EQ(Offset(), MinOffset());
  EXPECT_TRUE(Window().Timers().IsActive(kTimerPaging));  // runs on while the pen is down
  Release(track);
  EXPECT_FALSE(Window().Timers().IsActive(kTimerPaging));
  EXPECT_TRUE(Events().empty());

  // Above the handle it pages back up, stopping at the top.
  const QPoint above(kWidth - kBar / 2, kTitle + 2);
  Press(above);
  // One page up from the end is -660. The ticks then give -420 and -180, and the next one is held
  // at 0.
  EXPECT_EQ(Offset(), MinOffset() + page);
  for (int tick = 0; tick < 10; ++tick) {
    Window().DispatchTimer(kTimerPaging);
  }
  Release(above);
  EXPECT_EQ(Offset(), 0);
}

// The pen keeps its place on the handle: it grips five pixels below the handle's top, so the same
// five pixels appear in each target position.
TEST_F(MainWindowListTest, DraggingTheHandleMovesTheRowsWithIt) {
  ShowRows(40);
  const ListGeometry g = List().Geometry();
  const int handle = g.HandleHeight();
  Press(QPoint(kWidth - kBar / 2, kTitle + 5));  // on the handle, 5 pixels into it
  Move(QPoint(kWidth - kBar / 2, kHeight - handle + 5));
  EXPECT_EQ(Offset(), MinOffset());
  const int travel = kHeight - kTitle - handle;
  Move(QPoint(kWidth - kBar / 2, kTitle + 5 + travel / 2));
  // The offset is the handle's share of its travel times the smallest offset, cut towards zero. A
  // travel of 200 pixels would give 100 / 200 * -900 = -450.
  EXPECT_EQ(Offset(), static_cast<int>(static_cast<double>(travel / 2) / travel * MinOffset()));
  Release(QPoint(kWidth - kBar / 2, 100));
  EXPECT_TRUE(Events().empty());
}

// With check marks on, the icon column changes the row and tells the client nothing. A tap on the
// text still reports the row and leaves its mark alone.
TEST_F(MainWindowListTest, InAListWithCheckMarksTheIconColumnTogglesAndTheTextTaps) {
  ShowRows(6, true);
  const int y = RowY(3);
  Press(QPoint(5, y));
  Release(QPoint(5, y));
  EXPECT_TRUE(model_.rows[3].checked);
  EXPECT_TRUE(Events().empty());
  // Samples a point three pixels below the row's top edge, inside the icon column, to show that
  // the toggle also redrew the frame.
  EXPECT_EQ(FramePixel(kRow / 2 - 1, y - kRow / 2 + 3), Stored(test::kWindowColors[9]));

  Press(QPoint(kTextX, y));
  Release(QPoint(kTextX, y));
  ASSERT_EQ(Events(), std::vector<int>{kListTapped});
  EXPECT_EQ(received_[0].selected, 3);
  EXPECT_EQ(received_[0].argument, 0);

  Press(QPoint(5, y));
  Release(QPoint(5, y));
  EXPECT_FALSE(model_.rows[3].checked);

  // Below the last row the icon column changes nothing.
  Press(QPoint(5, 300));
  Release(QPoint(5, 300));
  // Six rows end at y 200, so the tap at 300 must not be credited to the last row.
  for (const auto& row : model_.rows) {
    EXPECT_FALSE(row.checked);
  }
}

// The argument tells the client where the tap fell: 1 for the icon column, 0 for the text. The
// row's check state stays untouched.
TEST_F(MainWindowListTest, WithoutCheckMarksAnIconColumnTapIsATapWithTheFlag) {
  ShowRows(6);
  Press(QPoint(5, RowY(1)));
  Release(QPoint(5, RowY(1)));
  ASSERT_EQ(Events(), std::vector<int>{kListTapped});
  EXPECT_EQ(received_[0].argument, 1);
  EXPECT_FALSE(model_.rows[1].checked);
  // Below the rows the tap reports no selection.
  Press(QPoint(kTextX, 300));
  Release(QPoint(kTextX, 300));
  EXPECT_EQ(received_.back().selected, -1);
}

// Row 20 ends up with its bottom at y 310 and row 5 with its top at y 30, each ten pixels inside.
// The margin gives way at the ends: row 39 would need -910 but gets -900, and row 0 gets 0 instead
// of 10.
TEST_F(MainWindowListTest, EnsureSelectionVisibleScrollsTheRowTenPixelsInside) {
  const struct {
    int selected;
    int startOffset;
    int offset;
  } cases[] = {
      {0, 0, 0},
      {0, -200, 0},
      {20, 0, kHeight - kRow * 21 - kTitle - 10},
      {5, -300, 10 - kRow * 5},
      {39, 0, kHeight - kRow * 40 - kTitle},  // the end holds it
  };
  for (const auto& c : cases) {
    ShowRows(40);
    model_.selected = c.selected;
    model_.scrollOffset = c.startOffset;
    List().EnsureSelectionVisible();
    EXPECT_EQ(Offset(), c.offset) << c.selected;
  }
}

// A title tap needs both press and release on the title bar. Changing to another screen sends the
// leaving event, which therefore comes last.
TEST_F(MainWindowListTest, TheSoftKeysTheOkButtonAndTheTitleBarReachTheClient) {
  ShowRows(3);
  Window().RunCommand(kCommandLeftSoftKey);
  Window().RunCommand(kCommandRightSoftKey);
  Window().RunCommand(kCommandOk);
  Press(QPoint(100, kTitle / 2));
  Release(QPoint(100, kTitle / 2));
  Press(QPoint(100, kTitle / 2));
  Release(QPoint(100, kTitle + 40));  // the pen left the title bar: nothing
  Window().ShowScreen(kScreenPlayer);
  EXPECT_EQ(Events(), (std::vector<int>{kListLeftSoftKey, kListRightSoftKey, kListOkButton,
                                        kListTitleTapped, kListLeaving}));
}

TEST_F(MainWindowListTest, AListMenuIsAnsweredWithTheChosenRowByTapOrOk) {
  ShowRows(3);
  ItemList menu;
  menu.Resize(4);
  for (int i = 0; i < 4; ++i) {
    SetListItem(menu, i, u"Choice", 1, false, false, false);
  }
  List().OpenListMenu(menu);
  ASSERT_TRUE(Window().IsPopupOpen());
  EXPECT_FALSE(Window().OkButtonShown());  // the right soft key is OK now
  const PopupGeometry g = Window().Popup().Geometry();
  // Five pixels into the menu's second row. Rows count from zero, so the expected answer is 1.
  const QPoint second(kWidth / 2, PopupRowTop(g, 0, 1) + 5);
  Press(second);
  Release(second);
  ASSERT_EQ(Events(), std::vector<int>{kListMenuAnswered});
  EXPECT_EQ(received_[0].argument, 1);

  // The right soft key (OK) answers with the row the menu has selected.
  received_.clear();
  // The press alone selects the row. The answer comes from the command while the pen is still
  // down, before a release could give it.
  Press(QPoint(kWidth / 2, PopupRowTop(g, 0, 3) + 5));
  Window().RunCommand(kCommandRightSoftKey);
  ASSERT_EQ(Events(), std::vector<int>{kListMenuAnswered});
  EXPECT_EQ(received_[0].argument, 3);
  Release(QPoint(kWidth / 2, PopupRowTop(g, 0, 3) + 5));

  // Answering leaves the menu open, which is why the second answer above needed no new menu. The
  // client closes it, and the list's own captions and OK button return.
  List().CloseListMenu();
  EXPECT_FALSE(Window().IsPopupOpen());
  EXPECT_EQ(Window().LeftSoftKeyText(), "Left");
  EXPECT_TRUE(Window().OkButtonShown());
}

// The steps build on each other. The first Down takes the empty selection -1 to row 0, Up stays at
// 0 and Down stays at 39. Page Up from there gives 31.
TEST_F(MainWindowListTest, KeysMoveAndOpenTheSelection) {
  ShowRows(40);
  const int pageRows = static_cast<int>(0.8 * (kHeight - kTitle)) / kRow;  // 8
  const struct {
    int key;
    int selected;
  } steps[] = {{kVkDown, 0},        {kVkDown, 1}, {kVkUp, 0},    {kVkUp, 0},
               {kVkNext, pageRows}, {kVkEnd, 39}, {kVkDown, 39}, {kVkPrior, 39 - pageRows},
               {kVkHome, 0}};
  for (const auto& step : steps) {
    Window().KeyDown(step.key);
    // A key can be part of a chord, so the chord timer is ticked by hand between key down and key
    // up.
    Window().DispatchTimer(kTimerChord);
    Window().KeyUp(step.key);
    EXPECT_EQ(model_.selected, step.selected) << step.key;
    // The selected row must lie completely between title and bottom edge. Row 39 at offset -900
    // spans y 290 to 320 and just fits.
    const int top = kTitle + Offset() + kRow * model_.selected;
    EXPECT_GE(top, kTitle);
    EXPECT_LE(top + kRow, kHeight);
  }
  EXPECT_TRUE(Events().empty());
  Window().KeyDown(kVkReturn);
  Window().DispatchTimer(kTimerChord);
  Window().KeyUp(kVkReturn);
  Window().KeyDown(kVkBack);
  Window().DispatchTimer(kTimerChord);
  Window().KeyUp(kVkBack);
  // Return acts as a tap on the selected row and Back as a tap on the title, so the client needs
  // no separate handling for keys.
  EXPECT_EQ(Events(), (std::vector<int>{kListTapped, kListTitleTapped}));
  EXPECT_EQ(received_[0].selected, 0);
}

// The binding has to win over the list's own use of the key. The playlist moves from song 0 to
// song 1, while the selection and the shown list stay as they were.
TEST_F(MainWindowListTest, AKeyAssignedToACommandRunsItInsteadOfMovingTheSelection) {
  ThreeSongs();
  KeyBinding binding;
  binding.keys.Set(kVkDown);
  binding.command = kKeyNext;
  player_->Keys().Bindings().push_back(binding);
  ShowRows(10);
  model_.selected = 4;

  Window().KeyDown(kVkDown);
  Window().DispatchTimer(kTimerChord);
  Window().KeyUp(kVkDown);
  EXPECT_EQ(model_.selected, 4);
  EXPECT_EQ(List().Model(), &model_);
  EXPECT_EQ(App().GetPlaylist().currentIndex, 1);
}

// Negative notches move towards the end, 90 pixels each. Five notches back from -270 would give
// 180 and are held at 0, and a hundred forward are held at -900.
TEST_F(MainWindowListTest, EachWheelNotchScrollsThreeRows) {
  ShowRows(40);
  Window().Wheel(-1);
  EXPECT_EQ(Offset(), -3 * kRow);
  Window().Wheel(-2);
  EXPECT_EQ(Offset(), -9 * kRow);
  Window().Wheel(5);
  EXPECT_EQ(Offset(), 0);
  Window().Wheel(-100);
  EXPECT_EQ(Offset(), MinOffset());
}

TEST_F(MainWindowListTest, ALargerWindowClampsTheScrollOffset) {
  ShowRows(20);  // 600 pixels of rows
  model_.scrollOffset = MinOffset();
  ASSERT_EQ(Offset(), -300);
  Window().OnClientResized(240, 500);
  // Written out because MinOffset() assumes the 320 pixel height: 500 - 600 - 20 = -120. At 700
  // the same sum is positive, and the offset becomes 0.
  EXPECT_EQ(Offset(), 500 - 600 - kTitle);
  Window().OnClientResized(240, 700);  // every row fits
  EXPECT_EQ(Offset(), 0);
}

TEST_F(MainWindowListTest, DraftFontsWhileScrollingWhenTheUserAsksForThem) {
  ShowRows(40);
  // Asks for the font anew at each call, since the strategy changes between pen down and pen up.
  const auto strategy = [this] { return Window().ListObjects().itemFont.styleStrategy(); };
  Press(QPoint(kTextX, 200));
  Move(QPoint(kTextX, 150));
  // The draft font applies from the moment the 50 pixel move makes the gesture a drag. The slow
  // release below ends scrolling without inertia, so the normal font is back at once.
  EXPECT_TRUE(strategy() & QFont::NoAntialias);
  tick_ += 1000;
  Release(QPoint(kTextX, 150));
  EXPECT_FALSE(strategy() & QFont::NoAntialias);

  App().GetSettings().lowQualityWhileScrolling = 0;
  Press(QPoint(kTextX, 200));
  Move(QPoint(kTextX, 150));
  EXPECT_FALSE(strategy() & QFont::NoAntialias);
  Release(QPoint(kTextX, 150));
}

TEST_F(MainWindowListTest, TheFrameShowsTitleSelectionAndScrollBarInTheSkinColours) {
  ShowRows(40);
  model_.selected = 1;
  // The selection was written straight into the model, so the frame shows it only after this
  // redraw.
  List().DrawList();
  const ListGeometry g = List().Geometry();
  EXPECT_EQ(FramePixel(10, 2), Stored(test::kWindowColors[2]));                 // title bar
  // Sixty pixels right of the usual pen position, to sample the row's background and not its text.
  EXPECT_EQ(FramePixel(kTextX + 60, RowY(1)), Stored(test::kWindowColors[4]));  // selected
  EXPECT_EQ(FramePixel(kTextX + 60, RowY(3)), Stored(test::kWindowColors[0]));  // plain row
  EXPECT_EQ(FramePixel(5, RowY(3) + 12), Stored(test::kWindowColors[8]));       // icon column
  // The track below the handle; the handle itself is the handle colour lightened.
  const int below = g.HandleTop(Offset()) + g.HandleHeight() + 5;
  EXPECT_EQ(FramePixel(kWidth - 3, below), Stored(test::kWindowColors[2]));
  EXPECT_NE(FramePixel(kWidth - 3, kTitle + 3), Stored(test::kWindowColors[2]));
}

}  // namespace
}  // namespace qv
