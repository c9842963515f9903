#pragma once

#include <QSize>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "screens/ItemList.h"
#include "screens/ScreenHost.h"

class QPainter;

namespace qv {

class ListDrawingObjects;
class SkinData;
struct Settings;

// Timers of the main window the list screen runs while it is current.
constexpr int kTimerKinetic = 105;    // one inertial scrolling step, every kineticRefreshMs
constexpr int kTimerLongPress = 107;  // once, kLongPressMs after the pen went down on a row
constexpr int kTimerPaging = 108;     // paging while the pen stays on the scroll track
constexpr uint32_t kLongPressMs = 500;
constexpr uint32_t kPagingFirstMs = 500;
constexpr uint32_t kPagingRepeatMs = 80;

// What the list screen reports to the owner of the shown list.
enum ListEvent : int {
  kListTapped = 0,        // a row, or the empty space below the rows; argument: 1 in the icon
                          // column, else 0
  kListLeftSoftKey = 1,   //
  kListRightSoftKey = 2,  //
  kListLeaving = 3,       // another screen replaces the list screen
  kListTitleTapped = 4,   //
  kListMenuAnswered = 5,  // the popup menu opened with OpenListMenu was answered; argument: the
                          // chosen row of that menu, -1 for none
  kListLongPress = 6,     // the pen stayed on a row for kLongPressMs
  kListOkButton = 7,      // the title-bar OK button
};

// The owner's event function. list is the model on show; the row an event concerns is its
// selected index.
using ListCallback = std::function<void(int event, ItemList& list, int argument)>;

// Where the rows, the title bar and the scroll bar of the list screen lie on a client of
// width x height. Every value is in client pixels.
struct ListGeometry {
  int width = 0;
  int height = 0;
  int titleHeight = 0;     // M0: the list area starts here
  int rowHeight = 1;       // M3, also the width of the icon column; at least one pixel
  int scrollBarWidth = 0;  // M6
  int count = 0;

  // The offset that puts the last row at the bottom of the screen.
  int MinOffset() const { return height - rowHeight * count - titleHeight; }
  bool HasScrollBar() const { return height - titleHeight < rowHeight * count; }
  int BarWidth() const { return HasScrollBar() ? scrollBarWidth : 0; }
  int RowTop(int offset, int row) const { return titleHeight + offset + rowHeight * row; }
  // The row under client y, or -1 when no row is there.
  int RowAt(int offset, int y) const;
  int HandleHeight() const;
  int HandleTop(int offset) const;
  // Holds offset to [MinOffset(), 0], the lower bound first: a short list stays at 0.
  int Clamp(int offset) const;
  // The height of one page, 80 percent of the list area.
  double Page() const;
};

// The full-screen list of the program (screen 1 of the main window). A client hands over an
// ItemList, a window title, two soft-key captions and a callback; the list screen draws the
// rows in the skin's colours, metrics and icons, scrolls them by finger with inertia, by the
// scroll bar and by paging, by the mouse wheel and by keys, and reports taps, long presses,
// soft keys, the OK button, the title bar and menu answers to the client (ListEvent).
//
// The list screen only points at the model; the client owns it and may change its rows and
// selection between events (then SetListModel or DrawList shows the change).
//
// Gestures on the rows: a press that moves no more than (W + H) / 50 pixels is a tap
// (kListTapped; in a list with check marks a tap in the icon column toggles the row's check
// mark instead); a longer move drags the rows, and a drag released fast enough keeps scrolling
// with inertia (the "Kinetic scrolling" settings); holding still for kLongPressMs reports
// kListLongPress and no tap. A tap that stops an inertial scroll selects and reports nothing.
class ListScreen : public Screen {
 public:
  using ClientSize = std::function<QSize()>;
  using TickSource = std::function<uint32_t()>;

  // The references must outlive the screen. clientSize gives the client area the list fills.
  ListScreen(ScreenHost& host, const SkinData& skin, ListDrawingObjects& objects,
             const Settings& settings, ClientSize clientSize);

  // Binds a client and shows its list: the captions are copied and screen 1 becomes current
  // (which runs ListShown and DrawList). A list already on show is rebound and redrawn.
  void ShowList(std::u16string_view title, std::u16string_view leftCaption,
                std::u16string_view rightCaption, ItemList& model, ListCallback callback);
  // Shows another model of the same client: inertia stops, the selection is scrolled into
  // view, the list is drawn.
  void SetListModel(ItemList& model);
  // Change the window title or a soft-key caption (0 left, 1 right) and update the window.
  void SetListTitle(std::u16string_view text);
  void SetSoftKeyCaption(int which, std::u16string_view text);
  // A popup menu over the list; its answer comes back as kListMenuAnswered.
  void OpenListMenu(ItemList& menu);
  void CloseListMenu();
  ItemList* OpenMenu() const { return openMenu_; }
  // Closes any popup without drawing and returns to the player screen.
  void LeaveListScreen();
  // A line shown in the list area while the list has no rows (why a folder is empty); empty
  // shows nothing.
  void SetEmptyNotice(std::u16string_view text);

  void DrawList();
  void ClampScroll();
  // Scrolls so that the selected row lies at least 10 pixels inside the list area where the
  // list allows.
  void EnsureSelectionVisible();

  // Screen
  void Enter() override;  // ListShown, then DrawList
  void Leave() override;  // stops inertia and reports kListLeaving
  void RedrawFull() override { DrawList(); }
  SoftKeyLabels Labels() const override;
  void PenDown(int x, int y) override;
  void PenMove(int x, int y) override;
  void PenUp(int x, int y) override;
  void OnTimer(int id) override;
  void OnSoftKey(SoftKey key) override;
  // The popup's row choice, or its right soft key (OK), answers the open list menu.
  void OnEvent(int event) override;
  void OnOkButton() override;

  // Desktop input. Up and Down move the selection by a row, Page Up and Page Down by a page,
  // Home and End to the ends, Enter reports a tap on the selected row, Backspace a tap on the
  // title bar, and Escape returns to the player screen. False for a key the list does not use.
  bool KeyDown(int virtualKey);
  // The mouse wheel: each notch (positive away from the user) scrolls three rows.
  void Wheel(int notches);

  // State, for the window and tests.
  ItemList* Model() const { return model_; }
  bool Scrolling() const { return scrolling_; }
  double Velocity() const { return velocity_; }
  ListGeometry Geometry() const;
  const std::u16string& LeftCaption() const { return leftCaption_; }
  const std::u16string& EmptyNotice() const { return emptyNotice_; }
  // The tick counter a flick is timed with (tests set their own).
  void SetTickSource(TickSource tick) { tick_ = std::move(tick); }
  // Called with the new state whenever scrolling starts or ends (the window rebuilds the fonts
  // for "Lower font quality when scrolling").
  void SetScrollingObserver(std::function<void(bool)> observer) {
    scrollingObserver_ = std::move(observer);
  }

  static constexpr int kWheelRowsPerNotch = 3;
  static constexpr int kSelectionMargin = 10;

 private:
  enum TouchMode { kIdle = 0, kRows = 5, kTitle = 6, kHandle = 7, kTrack = 8 };

  void Send(int event, int argument = 0);
  void SetScrolling(bool scrolling);
  void StopInertia();
  void PageStep(bool up, const ListGeometry& g);
  void InertiaStep();
  void MoveSelection(int row);
  void Draw(QPainter& painter, const ListGeometry& g);
  void DrawScrollBar(QPainter& painter, const ListGeometry& g);
  void DrawRows(QPainter& painter, const ListGeometry& g);
  void DrawRow(QPainter& painter, const ListGeometry& g, int row, int top);
  void DrawTitleBar(QPainter& painter, const ListGeometry& g);
  void DrawEmptyNotice(QPainter& painter, const ListGeometry& g);
  void DrawIcon(QPainter& painter, int icon, int left, int top);
  int& Offset();

  ScreenHost& host_;
  const SkinData& skin_;
  ListDrawingObjects& objects_;
  const Settings& settings_;
  ClientSize clientSize_;
  TickSource tick_;
  std::function<void(bool)> scrollingObserver_;

  ListCallback callback_;
  ItemList* model_ = nullptr;
  ItemList* openMenu_ = nullptr;
  std::u16string windowTitle_;
  std::u16string leftCaption_;
  std::u16string rightCaption_;
  std::u16string emptyNotice_;

  // Kinetic state.
  double velocity_ = 0;   // pixels per tick
  double position_ = 0;   // pixels
  int inertiaStart_ = 0;  // the offset the inertial scroll started from
  bool movingDown_ = false;
  bool scrolling_ = false;  // a drag or an inertial scroll is in progress

  // Touch state.
  uint32_t touchTick_ = 0;
  bool stoppedInertia_ = false;
  TouchMode mode_ = kIdle;
  bool dragging_ = false;
  int offsetAtTouch_ = 0;
  int touchStartY_ = 0;
  int touchY_ = 0;  // last y; the grab offset inside the handle while dragging it
  bool pageUp_ = false;
  bool longPressFired_ = false;
};

}  // namespace qv
