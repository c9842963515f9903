/*
 * Runs a scrolling list over a model owned by its client: input changes the model's selection and
 * scroll offset, the list is redrawn, and events go back through the client's callback. The offset
 * is 0 at the top and negative further down, and it lives in the model, so each model keeps its
 * own position. Geometry is worked out afresh from the client size, the skin metrics and the row
 * count, and hit testing, scrolling and painting share it. A pen press picks a mode that the
 * following moves, timers and release obey. A fast release hands the drag over to timer-driven
 * inertia, which ends at either end of the list, when its speed runs out, or when other input
 * stops it.
 */
#include "screens/ListScreen.h"

#include <QFontMetrics>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/KeyCodes.h"
#include "app/Settings.h"
#include "platform/Text.h"
#include "platform/Tick.h"
#include "screens/ListDrawingObjects.h"
#include "screens/PopupMenu.h"
#include "skin/QtText.h"
#include "skin/SkinFile.h"

namespace qv {
namespace {

constexpr double kPageShare = 0.8;
constexpr double kMinimalGestureScale = 0.01;  // "Minimal gesture" is in hundredths of px/ms
constexpr double kDecelerationScale = 0.1;     // "Deacceleration" is in tenths of px per tick
constexpr int kCheckInset = 2;
constexpr int kTextLeftGap = 6;
constexpr int kTextRightGap = 5;
constexpr int kArrowIcon = 2;
constexpr int kArrowRightGap = 4;
constexpr int kArrowTextGap = 6;
constexpr int kTitleIconGap = 5;
constexpr int kTitleTextGap = 8;
constexpr int kTitleTextInset = 5;
constexpr int kGripLineCount = 9;
constexpr int kGripSpacing = 4;
constexpr int kGripStartAboveMiddle = 16;
constexpr int kGripInset = 2;
constexpr int kNoticeMargin = 8;

QString ShownText(std::u16string_view text) {
  return ToQt(DisplayText(text));
}

QString RowText(const ListItem& item) {
  // The item's length limits how much of its text is shown: a negative length gives no text, and
  // one beyond the end of the string gives the whole string.
  const size_t length = std::min(item.text.size(), static_cast<size_t>(std::max(item.length, 0)));
  return ShownText(std::u16string_view(item.text).substr(0, length));
}

// A rectangle from its left, top, right and bottom edges (right and bottom excluded).
QRect Edges(int left, int top, int right, int bottom) {
  return QRect(left, top, right - left, bottom - top);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Geometry

int ListGeometry::RowAt(int offset, int y) const {
  // The negative test must come before the division, which rounds towards zero and would turn a
  // point just above the first row into row 0. With a title of 20, offset -30 and rows of 20, y =
  // 35 gives 45 and so row 2.
  const int within = y - titleHeight - offset;
  if (within < 0) {
    return -1;
  }
  const int row = within / rowHeight;
  return row < count ? row : -1;
}

int ListGeometry::HandleHeight() const {
  const int area = height - titleHeight;
  // The handle takes the same share of the track as the visible area takes of all rows: an area of
  // 200 over 50 rows of 20 gives 200 * 200 / 1000 = 40. The product is 64-bit so that it cannot
  // overflow an int, and the divisor is at least 1 for an empty list.
  const int64_t proportional =
      static_cast<int64_t>(area) * area / std::max<int64_t>(int64_t{rowHeight} * count, 1);
  return std::max(static_cast<int>(proportional), scrollBarWidth / 2);
}

int ListGeometry::HandleTop(int offset) const {
  const int min = MinOffset();
  // A list that fits keeps its handle at the top; this also keeps a zero out of the division
  // below.
  if (min >= 0) {
    return titleHeight;
  }
  // Both values are zero or negative in a clamped list, so the share runs from 0 to 1. With height
  // 220, title 20, 1000 pixels of rows and a handle of 40, the lowest offset is -800, and offset
  // -400 gives 20 + 0.5 * 160 = 100.
  const double share = static_cast<double>(offset) / min;
  return titleHeight +
         static_cast<int>(std::trunc(share * (height - titleHeight - HandleHeight())));
}

int ListGeometry::Clamp(int offset) const {
  // The lower bound exceeds 0 when the rows do not fill the area, which std::clamp does not allow.
  // A bound of 50 lifts the offset to 50, and the next line brings it back to 0.
  offset = std::max(offset, MinOffset());
  return std::min(offset, 0);
}

double ListGeometry::Page() const {
  return kPageShare * (height - titleHeight);
}

// ---------------------------------------------------------------------------------------
// Binding a client

ListScreen::ListScreen(ScreenHost& host, const SkinData& skin, ListDrawingObjects& objects,
                       const Settings& settings, ClientSize clientSize)
    : host_(host),
      skin_(skin),
      objects_(objects),
      settings_(settings),
      clientSize_(std::move(clientSize)),
      tick_(GetTickCount) {}

ListGeometry ListScreen::Geometry() const {
  const QSize size = clientSize_ ? clientSize_() : QSize();
  ListGeometry g;
  g.width = size.width();
  g.height = size.height();
  g.titleHeight = std::max(skin_.Metric(kListMetricTitleHeight), 0);
  // Row height is a divisor in hit testing and drawing, so a zero or negative metric becomes 1.
  g.rowHeight = std::max(skin_.Metric(kListMetricRowHeight), 1);
  g.scrollBarWidth = std::max(skin_.Metric(kListMetricScrollBarWidth), 0);
  g.count = model_ != nullptr ? model_->Count() : 0;
  return g;
}

// Needs a bound model; callers check model_ first.
int& ListScreen::Offset() {
  return model_->scrollOffset;
}

void ListScreen::ShowList(std::u16string_view title, std::u16string_view leftCaption,
                          std::u16string_view rightCaption, ItemList& model,
                          ListCallback callback) {
  const bool shown = host_.CurrentScreen() == kScreenList;
  if (shown) {
    // Already on show: the client on show is being replaced and learns it first.
    StopInertia();
    host_.ClosePopup(false);
    openMenu_ = nullptr;
    // The old callback and model must still be in place here, so the rebinding comes after it. The
    // text arguments are read only after this callback returns and must stay valid until then.
    Send(kListLeaving);
  }
  callback_ = std::move(callback);
  model_ = &model;
  windowTitle_ = title;
  leftCaption_ = leftCaption;
  rightCaption_ = rightCaption;
  // The notice belongs to the previous client, so a new one has to be set after ShowList.
  emptyNotice_.clear();
  if (shown) {
    Enter();
    host_.UpdateSoftKeys();
    return;
  }
  host_.ShowScreen(kScreenList);
}

// Keeps the callback, captions and empty notice; only the model changes.
void ListScreen::SetListModel(ItemList& model) {
  StopInertia();
  model_ = &model;
  EnsureSelectionVisible();
  DrawList();
}

void ListScreen::SetListTitle(std::u16string_view text) {
  windowTitle_ = text;
  host_.UpdateSoftKeys();
}

void ListScreen::SetSoftKeyCaption(int which, std::u16string_view text) {
  (which == 0 ? leftCaption_ : rightCaption_) = text;
  host_.UpdateSoftKeys();
}

// Does not redraw; the notice appears with the next DrawList.
void ListScreen::SetEmptyNotice(std::u16string_view text) {
  emptyNotice_ = text;
}

SoftKeyLabels ListScreen::Labels() const {
  SoftKeyLabels labels;
  labels.left = leftCaption_;
  labels.right = rightCaption_;
  labels.title = windowTitle_;
  labels.okButton = true;
  return labels;
}

void ListScreen::OpenListMenu(ItemList& menu) {
  // Recorded before the popup opens, because OnEvent needs it to match an answer to its menu.
  openMenu_ = &menu;
  if (host_.IsPopupOpen()) {
    host_.SwitchPopup(menu);
  } else {
    host_.OpenPopup(menu);
  }
}

void ListScreen::CloseListMenu() {
  openMenu_ = nullptr;
  host_.ClosePopup(true);
}

void ListScreen::LeaveListScreen() {
  openMenu_ = nullptr;
  host_.ClosePopup(false);
  host_.ShowScreen(kScreenPlayer);
}

void ListScreen::Send(int event, int argument) {
  if (callback_ && model_ != nullptr) {
    // The callback may bind another client; keep this one alive until it returns.
    const ListCallback callback = callback_;
    callback(event, *model_, argument);
  }
}

// ---------------------------------------------------------------------------------------
// Entering and leaving

void ListScreen::Enter() {
  SetScrolling(false);
  EnsureSelectionVisible();
  DrawList();
}

void ListScreen::Leave() {
  StopInertia();
  host_.StopTimer(kTimerLongPress);
  host_.StopTimer(kTimerPaging);
  // Going idle makes a later pen release do nothing on the rows, title or track.
  mode_ = kIdle;
  openMenu_ = nullptr;
  Send(kListLeaving);
}

void ListScreen::SetScrolling(bool scrolling) {
  // The observer hears only real changes, so repeated stops do not trigger its work again.
  if (scrolling_ == scrolling) {
    return;
  }
  scrolling_ = scrolling;
  if (scrollingObserver_) {
    scrollingObserver_(scrolling);
  }
}

void ListScreen::StopInertia() {
  host_.StopTimer(kTimerKinetic);
  SetScrolling(false);
}

// ---------------------------------------------------------------------------------------
// Scrolling

void ListScreen::ClampScroll() {
  if (model_ != nullptr) {
    Offset() = Geometry().Clamp(Offset());
  }
}

void ListScreen::EnsureSelectionVisible() {
  if (model_ == nullptr) {
    return;
  }
  const ListGeometry g = Geometry();
  const int selected = model_->selected;
  if (selected >= 0) {
    int& offset = Offset();
    // Both tests measure the row against the margin. With rows of 20, height 220, title 20 and
    // offset 0, row 10 ends at 240, past 210, so the offset becomes -30 and the row ends exactly
    // at 210. If the row cannot satisfy both, the lower edge wins.
    if (g.rowHeight * selected + offset < kSelectionMargin) {
      offset = kSelectionMargin - g.rowHeight * selected;
    }
    if (g.titleHeight + offset + g.rowHeight * (selected + 1) > g.height - kSelectionMargin) {
      offset = g.height - g.rowHeight * (selected + 1) - g.titleHeight - kSelectionMargin;
    }
  }
  // At the ends the margin gives way: row 0 asks for offset 10 and is brought back to 0.
  ClampScroll();
}

// Paging up adds to the offset, moving it towards 0. With a list area of 200 a page is 160, so
// offset -400 becomes -240 going up and -560 going down, before clamping.
void ListScreen::PageStep(bool up, const ListGeometry& g) {
  const double page = up ? g.Page() : -g.Page();
  Offset() = static_cast<int>(std::trunc(Offset() + page));
  ClampScroll();
}

void ListScreen::InertiaStep() {
  // Deceleration is taken off once per timer tick, so both the refresh interval and this setting
  // affect how long a flick lasts. A clamped setting of 5 takes 0.5 pixels per tick off the speed
  // each time.
  const double deceleration =
      kKineticDecelerationRange.Clamp(settings_.kineticDeceleration) * kDecelerationScale;
  velocity_ += movingDown_ ? -deceleration : deceleration;
  position_ += velocity_;
  const ListGeometry g = Geometry();
  // From a start of -100, position -97.4 gives -98 and position -102.6 gives -102: two pixels
  // either way. The fraction stays in position_ and counts in later steps.
  int& offset = Offset();
  // The distance travelled is cut to whole pixels, so a flick covers the same distance up or
  // down (offsets are negative: cutting the position itself would round downward flicks up).
  offset = inertiaStart_ + static_cast<int>(std::trunc(position_ - inertiaStart_));
  bool stop = false;
  if (offset < g.MinOffset()) {
    offset = g.MinOffset();
    stop = true;
  }
  if (offset > 0) {
    offset = 0;
    stop = true;
  }
  // The speed has changed sign, so the flick has used up its motion.
  if (movingDown_ ? velocity_ < 0 : velocity_ > 0) {
    stop = true;
  }
  if (stop) {
    StopInertia();
  }
}

// ---------------------------------------------------------------------------------------
// Pen input

void ListScreen::PenDown(int x, int y) {
  if (model_ == nullptr) {
    return;
  }
  // The timer is stopped directly, not through StopInertia, because scrolling_ must be read first:
  // it tells PenUp that this press caught a moving list.
  host_.StopTimer(kTimerKinetic);
  touchTick_ = tick_();
  stoppedInertia_ = scrolling_;
  SetScrolling(false);
  const ListGeometry g = Geometry();
  if (y < g.titleHeight) {
    mode_ = kTitle;
    PenMove(x, y);
    return;
  }
  if (x >= g.width - g.scrollBarWidth && g.HasScrollBar()) {
    const int top = g.HandleTop(Offset());
    const int handle = g.HandleHeight();
    if (y >= top && y < top + handle) {
      mode_ = kHandle;
      // Here touchY_ is the distance from the handle's top to the pen, so the handle does not jump
      // under the pen when it moves.
      touchY_ = y - top;
    } else {
      mode_ = kTrack;
      // Here touchY_ is the pen's position. One page is scrolled at once, and the paging timer
      // repeats it after a longer first delay.
      touchY_ = y;
      if (y < top) {
        pageUp_ = true;
        PageStep(true, g);
      } else if (y > top + handle) {
        pageUp_ = false;
        PageStep(false, g);
      }
      host_.StartTimer(kTimerPaging, kPagingFirstMs);
    }
  } else {
    longPressFired_ = false;
    host_.StartTimer(kTimerLongPress, kLongPressMs);
    mode_ = kRows;
    dragging_ = false;
    touchStartY_ = y;
    offsetAtTouch_ = Offset();
    touchY_ = y;
    // The row is selected on the press, so it is highlighted before the release; below the last
    // row this clears the selection to -1.
    model_->selected = g.RowAt(Offset(), y);
  }
  DrawList();
}

void ListScreen::PenMove(int /*x*/, int y) {
  if (model_ == nullptr) {
    return;
  }
  const ListGeometry g = Geometry();
  switch (mode_) {
    case kRows:
      touchY_ = y;
      if (!dragging_ && std::abs(touchStartY_ - y) > PopupDragThreshold(g.width, g.height)) {
        dragging_ = true;
        SetScrolling(true);
      }
      if (dragging_) {
        // Measured from the press, not from the previous move, so clamping at an end leaves no
        // lasting shift between finger and rows. Offset -100 at the press and a move from y 200 to
        // 170 gives -130.
        Offset() = offsetAtTouch_ + y - touchStartY_;
      }
      break;
    case kHandle: {
      // The reverse of HandleTop: with 160 pixels of travel and a lowest offset of -800, a handle
      // top 80 below the title gives 0.5 * -800 = -400. No travel means nothing to divide by, and
      // the offset stays.
      const int travel = g.height - g.titleHeight - g.HandleHeight();
      if (travel > 0) {
        const double share = static_cast<double>(y - g.titleHeight - touchY_) / travel;
        Offset() = static_cast<int>(std::trunc(share * g.MinOffset()));
      }
      break;
    }
    case kTrack:
      // Only recorded; the paging timer compares it with the handle and does the scrolling.
      touchY_ = y;
      return;
    default:
      return;
  }
  ClampScroll();
  DrawList();
}

void ListScreen::PenUp(int x, int y) {
  if (model_ == nullptr) {
    return;
  }
  const ListGeometry g = Geometry();
  const TouchMode mode = mode_;
  // Cleared before any callback runs and before the final draw, so the scroll track loses its
  // paging colour.
  mode_ = kIdle;
  if (mode == kRows) {
    host_.StopTimer(kTimerLongPress);
    if (!dragging_ && !longPressFired_) {
      // Looked up again at the release point, since the pen may have slipped to a neighbouring row
      // without becoming a drag.
      model_->selected = g.RowAt(Offset(), y);
      const bool iconColumn = x < g.rowHeight;
      // A check-mark tap changes the row without sending kListTapped.
      if (iconColumn && model_->checkMarks && model_->selected >= 0) {
        ListItem& row = model_->rows[static_cast<size_t>(model_->selected)];
        row.checked = !row.checked;
      } else if (!stoppedInertia_) {
        Send(kListTapped, iconColumn ? 1 : 0);
      }
    } else if (dragging_) {
      // Unsigned subtraction stays right when the tick counter wraps, and the minimum of 1
      // prevents a division by zero.
      const uint32_t elapsed = std::max<uint32_t>(tick_() - touchTick_, 1);
      // The average over the whole gesture, in pixels per millisecond: 120 pixels in 100 ms is
      // 1.2. A clamped minimal gesture of 50 sets the threshold at 0.5, so that release would
      // start inertia.
      const double speed = static_cast<double>(y - touchStartY_) / elapsed;
      const double threshold =
          kKineticMinimalGestureRange.Clamp(settings_.kineticMinimalGesture) * kMinimalGestureScale;
      if (settings_.kineticScrolling != 0 && (speed > threshold || speed < -threshold)) {
        velocity_ = kKineticInitialSpeedRange.Clamp(settings_.kineticInitialSpeed) * speed;
        position_ = Offset();
        inertiaStart_ = Offset();
        movingDown_ = y - touchStartY_ > 0;
        // Scrolling stays on from the drag into the inertia, so the observer sees a single scroll.
        // The timer is not restarted by InertiaStep; it repeats until StopInertia or a new press
        // stops it.
        host_.StartTimer(
            kTimerKinetic,
            static_cast<uint32_t>(kKineticRefreshMsRange.Clamp(settings_.kineticRefreshMs)));
      } else {
        SetScrolling(false);
      }
    }
  } else if (mode == kTitle && y < g.titleHeight) {
    Send(kListTitleTapped);
  } else if (mode == kTrack) {
    host_.StopTimer(kTimerPaging);
  }
  dragging_ = false;
  DrawList();
}

void ListScreen::OnTimer(int id) {
  if (model_ == nullptr) {
    return;
  }
  switch (id) {
    case kTimerKinetic:
      InertiaStep();
      DrawList();
      break;
    case kTimerLongPress:
      // Stopping the timer makes the long press fire once per press.
      host_.StopTimer(kTimerLongPress);
      if (mode_ == kRows && !dragging_ && !longPressFired_) {
        // Set before the callback so that the coming release is not also reported as a tap.
        longPressFired_ = true;
        Send(kListLongPress);
        DrawList();
      }
      break;
    case kTimerPaging: {
      const ListGeometry g = Geometry();
      const int top = g.HandleTop(Offset());
      // Paging pauses once the handle reaches the pen, but the timer keeps running, so moving the
      // pen further the same way resumes it. The direction stays the one chosen at the press.
      if (pageUp_ && touchY_ < top) {
        PageStep(true, g);
      } else if (!pageUp_ && touchY_ > top + g.HandleHeight()) {
        PageStep(false, g);
      }
      DrawList();
      // Started again with the short interval, which replaces the longer first delay.
      host_.StartTimer(kTimerPaging, kPagingRepeatMs);
      break;
    }
    default:
      break;  // the player screen's timers wait until it is current again
  }
}

// ---------------------------------------------------------------------------------------
// Soft keys, the OK button and popup answers

void ListScreen::OnSoftKey(SoftKey key) {
  Send(key == SoftKey::kLeft ? kListLeftSoftKey : kListRightSoftKey);
}

void ListScreen::OnOkButton() {
  Send(kListOkButton);
}

void ListScreen::OnEvent(int event) {
  if (event != kEventPopupChoice && event != kEventPopupSoftKey) {
    return;
  }
  ItemList* menu = openMenu_;
  if (menu == nullptr) {
    return;
  }
  // openMenu_ is left set, so the client decides whether to close the menu or switch to another
  // one.
  Send(kListMenuAnswered, menu->selected);
}

// ---------------------------------------------------------------------------------------
// Keys and the wheel

void ListScreen::MoveSelection(int row) {
  const int count = model_->Count();
  // An empty list would give std::clamp an upper bound of -1, below its lower bound.
  if (count == 0) {
    return;
  }
  StopInertia();
  // Callers may pass rows outside the list, such as -1 or one past the end; they land on the
  // nearest end.
  model_->selected = std::clamp(row, 0, count - 1);
  EnsureSelectionVisible();
  DrawList();
}

bool ListScreen::KeyDown(int virtualKey) {
  if (model_ == nullptr) {
    return false;
  }
  const ListGeometry g = Geometry();
  // A page of 160 pixels with rows of 20 moves 8 rows. The minimum of 1 keeps the page keys
  // working when a row is taller than the page.
  const int pageRows = std::max(static_cast<int>(g.Page()) / g.rowHeight, 1);
  const int selected = model_->selected;
  switch (virtualKey) {
    case kVkUp:
      MoveSelection(selected < 0 ? 0 : selected - 1);
      return true;
    case kVkDown:
      MoveSelection(selected + 1);
      return true;
    case kVkPrior:
      MoveSelection(selected < 0 ? 0 : selected - pageRows);
      return true;
    case kVkNext:
      // With nothing selected, counting starts from row 0 and not from -1.
      MoveSelection(std::max(selected, 0) + pageRows);
      return true;
    case kVkHome:
      MoveSelection(0);
      return true;
    case kVkEnd:
      MoveSelection(model_->Count() - 1);
      return true;
    case kVkReturn:
      if (selected >= 0) {
        StopInertia();
        Send(kListTapped, 0);
      }
      // The key counts as used even when no row is selected and nothing is sent.
      return true;
    case kVkBack:
      StopInertia();
      Send(kListTitleTapped);
      return true;
    case kVkEscape:
      LeaveListScreen();  // the client learns it as kListLeaving
      return true;
    default:
      return false;
  }
}

void ListScreen::Wheel(int notches) {
  // The wheel is ignored while the pen is down, because a drag computes the offset from its own
  // starting values and would undo the wheel's change.
  if (model_ == nullptr || notches == 0 || mode_ != kIdle) {
    return;
  }
  StopInertia();
  // A positive notch moves towards the top: with rows of 20, one notch adds 60 pixels.
  Offset() += notches * kWheelRowsPerNotch * Geometry().rowHeight;
  ClampScroll();
  DrawList();
}

// ---------------------------------------------------------------------------------------
// Drawing

void ListScreen::DrawList() {
  if (model_ == nullptr || !objects_.Built()) {
    return;
  }
  QPainter* painter = host_.GetDrawingContext(kScreenList);
  if (painter == nullptr) {
    return;
  }
  Draw(*painter, Geometry());
  host_.Present(painter, kScreenList, nullptr);
}

void ListScreen::Draw(QPainter& painter, const ListGeometry& g) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  const int bar = g.BarWidth();
  painter.fillRect(Edges(g.rowHeight, g.titleHeight, g.width - bar, g.height), objects_.background);
  if (g.HasScrollBar()) {
    DrawScrollBar(painter, g);
  }
  painter.fillRect(Edges(0, g.titleHeight, g.rowHeight, g.height), objects_.iconColumn);
  // Rows are drawn before the title bar, which then covers the part of a half-scrolled first row
  // that reaches into it.
  DrawRows(painter, g);
  if (g.count == 0) {
    DrawEmptyNotice(painter, g);
  }
  DrawTitleBar(painter, g);
  painter.restore();
}

void ListScreen::DrawScrollBar(QPainter& painter, const ListGeometry& g) {
  const int left = g.width - g.scrollBarWidth;
  const int top = g.HandleTop(model_->scrollOffset);
  const int bottom = top + g.HandleHeight();
  const bool paging = mode_ == kTrack;
  painter.fillRect(Edges(left, g.titleHeight, g.width, top),
                   paging && pageUp_ ? objects_.darkTrack : objects_.scrollTrack);
  painter.fillRect(Edges(left, bottom, g.width, g.height),
                   paging && !pageUp_ ? objects_.darkTrack : objects_.scrollTrack);
  painter.setPen(objects_.borderPen);
  painter.drawLine(left, g.titleHeight, left, g.height - 1);
  // The handle is painted as two halves, each with its own brush, split at the middle of the bar.
  const int middle = g.width - g.scrollBarWidth / 2;
  painter.fillRect(Edges(left + 1, top, middle, bottom), objects_.handleLeft);
  painter.fillRect(Edges(middle, top, g.width, bottom), objects_.handleRight);
  painter.setPen(objects_.gripPen);
  const int gripMiddle = top + (bottom - top) / 2;
  for (int k = 0; k < kGripLineCount; ++k) {
    // The nine lines run from 16 above the middle to 16 below it, and those outside the handle are
    // left out. A handle from 100 to 120 keeps five of them, at 102, 106, 110, 114 and 118.
    const int y = gripMiddle - kGripStartAboveMiddle + kGripSpacing * k;
    if (y > top && y < bottom - 1) {
      painter.drawLine(left + kGripInset, y, g.width - kGripInset - 1, y);
    }
  }
}

void ListScreen::DrawRows(QPainter& painter, const ListGeometry& g) {
  painter.setFont(objects_.itemFont);
  painter.setBackgroundMode(Qt::TransparentMode);
  const int offset = model_->scrollOffset;
  // Rows that end above the list area are skipped without a look.
  const int first = offset < 0 ? -offset / g.rowHeight : 0;
  for (int row = first; row < g.count; ++row) {
    const int top = g.RowTop(offset, row);
    if (top > g.height) {
      break;
    }
    DrawRow(painter, g, row, top);
  }
}

void ListScreen::DrawRow(QPainter& painter, const ListGeometry& g, int row, int top) {
  const ListItem& item = model_->rows[static_cast<size_t>(row)];
  const int R = g.rowHeight;
  const int right = g.width - g.BarWidth();
  QColor text = objects_.itemText;
  if (row == model_->selected) {
    // The separator of the row above lies on this row's top pixel line, so the highlight starts
    // one pixel lower to keep it visible. Row 0 has no row above it.
    painter.fillRect(Edges(0, row > 0 ? top + 1 : top, right, top + R), objects_.highlight);
    text = objects_.highlightText;
  }
  if (item.checked) {
    painter.fillRect(Edges(kCheckInset, top + kCheckInset, R - kCheckInset, top + R - kCheckInset),
                     objects_.checkMark);
  }
  QRect textBox = Edges(R + kTextLeftGap, top, right - kTextRightGap, top + R);
  DrawIcon(painter, item.icon, (R - skin_.IconTable().scaledSize) / 2, top);
  const int size = skin_.IconTable().scaledSize;
  if (item.leadsOn && !objects_.KeyedIcon(kArrowIcon).isNull()) {
    DrawIcon(painter, kArrowIcon, right - size - kArrowRightGap, top);
    // The right edge of a QRect is inclusive, hence the extra 1. With right = 200 and an icon of
    // 16, the text ends at 177 and the arrow starts at 180.
    textBox.setRight(right - size - kArrowTextGap - 1);
  }
  if (textBox.width() > 0) {
    const QString shown =
        QFontMetrics(objects_.itemFont).elidedText(RowText(item), Qt::ElideRight, textBox.width());
    painter.setPen(text);
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
  }
  painter.setPen(objects_.separatorPen);
  painter.drawLine(0, top + R, right - 1, top + R);
}

void ListScreen::DrawIcon(QPainter& painter, int icon, int left, int top) {
  const QImage& picture = objects_.KeyedIcon(icon);
  if (picture.isNull()) {
    return;
  }
  const int size = skin_.IconTable().scaledSize;
  // Must be limited the same way as in Geometry, or icons would sit off centre in their rows.
  const int rowHeight = std::max(skin_.Metric(kListMetricRowHeight), 1);
  painter.drawImage(QRect(left, top + (rowHeight - size) / 2, size, size), picture);
}

void ListScreen::DrawTitleBar(QPainter& painter, const ListGeometry& g) {
  painter.fillRect(Edges(0, 0, g.width, g.titleHeight), objects_.titleBar);
  painter.setPen(objects_.titleLinePen);
  // The line lies on the first pixel row of the list area, just below the title fill, so it must
  // be drawn after the rows.
  painter.drawLine(0, g.titleHeight, g.width - 1, g.titleHeight);
  QRect textBox = Edges(kTitleTextInset, 0, g.width - kTitleTextInset, g.titleHeight);
  const QImage& icon = objects_.KeyedIcon(model_->titleIcon);
  if (!icon.isNull()) {
    const int size = skin_.IconTable().scaledSize;
    painter.drawImage(QRect(g.width - size - kTitleIconGap, (g.titleHeight - size) / 2, size, size),
                      icon);
    // With an icon the text ends 3 pixels before the icon's left edge, so the two do not overlap.
    textBox = Edges(kTitleTextInset, 0, g.width - size - kTitleTextGap, g.titleHeight);
  }
  if (textBox.width() <= 0) {
    return;
  }
  // A long folder path keeps its end, the folder the user is in, in view.
  painter.setFont(objects_.titleFont);
  painter.setPen(objects_.titleText);
  const QString title = QFontMetrics(objects_.titleFont)
                            .elidedText(ShownText(model_->title), Qt::ElideLeft, textBox.width());
  painter.drawText(textBox, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, title);
}

void ListScreen::DrawEmptyNotice(QPainter& painter, const ListGeometry& g) {
  if (emptyNotice_.empty()) {
    return;
  }
  // Starts right of the icon column; a window too small to leave any room inside the margins shows
  // no notice.
  const QRect box = Edges(g.rowHeight + kNoticeMargin, g.titleHeight + kNoticeMargin,
                          g.width - kNoticeMargin, g.height - kNoticeMargin);
  if (box.width() <= 0 || box.height() <= 0) {
    return;
  }
  painter.setFont(objects_.itemFont);
  painter.setPen(objects_.itemText);
  painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   ShownText(emptyNotice_));
}

}  // namespace qv
