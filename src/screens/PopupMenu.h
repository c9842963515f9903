#pragma once

#include <QImage>

#include "screens/ItemList.h"

class QPainter;

namespace qv {

class ListDrawingObjects;
class ScreenHost;
class SkinData;

// Where a popup menu lies on a client area of width x height, with rows of rowHeight pixels
// and a scroll bar scrollBarWidth wide. The box spans a twentieth of the client to nineteen
// twentieths on both axes; the frame is the box grown by kFrameWidth on every side.
struct PopupGeometry {
  static constexpr int kFrameWidth = 3;

  int clientWidth = 0;
  int clientHeight = 0;
  int rowHeight = 1;
  int scrollBarWidth = 0;
  int count = 0;
  int boxLeft = 0;
  int boxTop = 0;
  int boxRight = 0;
  int boxBottom = 0;
  int boxHeight = 0;      // B
  int contentHeight = 0;  // rowHeight x count
  bool scrollBar = false;
  int contentWidth = 0;  // box width, less the scroll bar when there is one
  int thumbHeight = 0;   // T

  int FrameLeft() const { return boxLeft - kFrameWidth; }
  int FrameTop() const { return boxTop - kFrameWidth; }
  int FrameRight() const { return boxRight + kFrameWidth; }
  int FrameBottom() const { return boxBottom + kFrameWidth; }
  int FrameWidth() const { return FrameRight() - FrameLeft(); }
  int ScrollBarLeft() const { return boxRight - scrollBarWidth; }
  // Lowest scroll offset: B - R x count when the rows do not fit, 0 otherwise.
  int MinOffset() const;
};

// A row height below one pixel (a skin without metrics) counts as one pixel.
PopupGeometry ComputePopupGeometry(int clientWidth, int clientHeight, int rowHeight,
                                   int scrollBarWidth, int count);
// Holds the offset to [B - R x count, 0], lower bound first, so a fitting list stays at 0.
int ClampPopupOffset(const PopupGeometry& geometry, int offset);
// The thumb's top below the box top for a scroll offset.
int PopupThumbTop(const PopupGeometry& geometry, int offset);
// The row under client y for a scroll offset, or -1 when that is not a row of the menu.
int PopupRowAt(const PopupGeometry& geometry, int offset, int y);
// The scroll offset that puts the thumb's top grabOffset pixels above y.
int PopupOffsetForThumb(const PopupGeometry& geometry, int y, int grabOffset);
// The pen must move more than this many pixels before a press on the rows scrolls them.
int PopupDragThreshold(int clientWidth, int clientHeight);
// Top of row i for a scroll offset.
int PopupRowTop(const PopupGeometry& geometry, int offset, int row);

// A framed, scrollable menu over the current screen. It draws on target 3 of the host and
// keeps the dimmed screen above and below its frame while it is open. The menu's selected
// index and scroll offset are its state; the screen that opened it reads the selection when
// a row is chosen.
class PopupMenu {
 public:
  enum Mode { kIdle = 0, kRowPress = 5, kThumbDrag = 7 };

  PopupMenu(ScreenHost& host, const SkinData& skin, const ListDrawingObjects& objects)
      : host_(host), skin_(skin), objects_(objects) {}

  // Shows menu over a client area of the given size: no selection, top row first, the
  // surroundings dimmed on the first draw. Does not draw.
  void Open(ItemList& menu, int clientWidth, int clientHeight);
  // Shows another menu in the same frame; the dimmed surroundings stay.
  void Switch(ItemList& menu);
  void Close();
  bool IsOpen() const { return menu_ != nullptr; }
  ItemList* Menu() const { return menu_; }

  void Draw();

  // Pen input in client pixels. PenUp is true when a row was chosen: the current screen then
  // receives its popup event and reads the menu's selected index.
  void PenDown(int x, int y);
  void PenMove(int x, int y);
  bool PenUp(int x, int y);
  // Keyboard: moves the highlight by step rows, stopping at the first and the last row (from
  // no highlight, down starts at the first row and up at the last), scrolls it into view and
  // redraws.
  void MoveSelection(int step);

  PopupGeometry Geometry() const;
  Mode CurrentMode() const { return mode_; }
  bool Dragging() const { return dragging_; }

 private:
  int RowHeight() const;
  bool WithinBox(const PopupGeometry& geometry, int y) const;
  void DimSurroundings(QPainter& painter, QImage& surface, const PopupGeometry& geometry);
  void DrawScrollBar(QPainter& painter, const PopupGeometry& geometry);
  void DrawRows(QPainter& painter, const PopupGeometry& geometry);
  void DrawRow(QPainter& painter, const PopupGeometry& geometry, int row, int top);
  void DrawIcon(QPainter& painter, int icon, int left, int top, int cell);

  ScreenHost& host_;
  const SkinData& skin_;
  const ListDrawingObjects& objects_;
  ItemList* menu_ = nullptr;
  int clientWidth_ = 0;
  int clientHeight_ = 0;
  bool firstDraw_ = false;
  QImage topStrip_;
  QImage bottomStrip_;
  int grabOffset_ = 0;
  int pressY_ = 0;
  bool dragging_ = false;
  Mode mode_ = kIdle;
  int scrollAtPress_ = 0;
};

}  // namespace qv
