/*
 * Lays out, draws and handles the pen and selection steps for a scrolling menu in a framed box
 * over a dimmed screen. The free functions turn client size, row height and row count into a
 * geometry, which is worked out anew for drawing and input. Open must come first; it attaches a
 * list the caller owns, and that list holds the selected row and the scroll offset, 0 at the top
 * and negative further down. Pen events change this state and then repaint the menu through Draw.
 * PenUp reports whether a press ended as a choice, and the caller then finds the row in the list.
 */
#include "screens/PopupMenu.h"

#include <QFontMetrics>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "screens/ListDrawingObjects.h"
#include "screens/ScreenHost.h"
#include "skin/SkinFile.h"

namespace qv {
namespace {

// The box runs from 1/20 to 19/20 of the client area in both directions: 24 to 456 for a width of
// 480.
constexpr int kBoxNumerator = 19;
constexpr int kBoxDenominator = 20;
constexpr int kDragDivisor = 50;
constexpr int kDimAlpha = 128;
constexpr int kCheckInset = 2;
constexpr int kTextGap = 4;
constexpr int kTextRightGap = 5;
constexpr int kArrowIcon = 2;
constexpr int kArrowRightGap = 4;
constexpr int kGripLineCount = 9;
constexpr int kGripSpacing = 4;
constexpr int kGripStartAboveMiddle = 16;
constexpr int kGripInsetDivisor = 4;

QString RowText(const ListItem& item) {
  // length is held between 0 and the size of the text, so a wrong value cannot read past the
  // string.
  const size_t length = std::min(item.text.size(), static_cast<size_t>(std::max(item.length, 0)));
  return QString::fromUtf16(item.text.data(), static_cast<qsizetype>(length));
}

}  // namespace

int PopupGeometry::MinOffset() const {
  // The offset at which the last row touches the bottom of the box: a box of 300 with 500 of
  // content gives -200.
  return scrollBar ? boxHeight - contentHeight : 0;
}

PopupGeometry ComputePopupGeometry(int clientWidth, int clientHeight, int rowHeight,
                                   int scrollBarWidth, int count) {
  PopupGeometry g;
  g.clientWidth = clientWidth;
  g.clientHeight = clientHeight;
  // At least 1, because PopupRowAt divides by it.
  g.rowHeight = std::max(rowHeight, 1);
  g.scrollBarWidth = std::max(scrollBarWidth, 0);
  g.count = std::max(count, 0);
  g.boxLeft = clientWidth / kBoxDenominator;
  g.boxTop = clientHeight / kBoxDenominator;
  g.boxRight = clientWidth * kBoxNumerator / kBoxDenominator;
  g.boxBottom = clientHeight * kBoxNumerator / kBoxDenominator;
  g.boxHeight = g.boxBottom - g.boxTop;
  g.contentHeight = g.rowHeight * g.count;
  // Content that fills the box exactly still needs no bar.
  g.scrollBar = g.boxHeight < g.contentHeight;
  const int boxWidth = g.boxRight - g.boxLeft;
  g.contentWidth = g.scrollBar ? boxWidth - g.scrollBarWidth : boxWidth;
  if (g.scrollBar) {
    // The thumb takes the share of the box that the box takes of the content: 288 of 576 gives
    // 144. A very long menu would shrink it to almost nothing, hence the lower limit of half the
    // bar's width.
    const int proportional = g.boxHeight * g.boxHeight / g.contentHeight;
    const int smallest = g.scrollBarWidth / 2;
    g.thumbHeight = proportional >= smallest ? proportional : smallest;
  }
  return g;
}

int ClampPopupOffset(const PopupGeometry& geometry, int offset) {
  // The order matters. For content shorter than the box the first bound is positive, and the min
  // with 0 that follows puts the menu back at the top.
  offset = std::max(offset, geometry.boxHeight - geometry.contentHeight);
  return std::min(offset, 0);
}

int PopupThumbTop(const PopupGeometry& geometry, int offset) {
  // Negative when the menu scrolls, as the offset is, so their quotient runs from 0 to 1. With box
  // 288, content 576, thumb 144 and offset -144 the result is 0.5 * 144 = 72, measured from the
  // top of the box.
  const int range = geometry.boxHeight - geometry.contentHeight;
  if (range >= 0) {
    return 0;
  }
  const double share = static_cast<double>(offset) / range;
  return static_cast<int>(std::trunc(share * (geometry.boxHeight - geometry.thumbHeight)));
}

int PopupRowAt(const PopupGeometry& geometry, int offset, int y) {
  const int within = y - geometry.boxTop - offset;
  // Tested before the division, which truncates towards zero and would turn a point just above the
  // first row into row 0.
  if (within < 0) {
    return -1;
  }
  // With boxTop 16, offset -40 and rows of 20, y = 30 lies 54 into the content, which is row 2.
  // Below the last row the result is -1.
  const int row = within / geometry.rowHeight;
  return row < geometry.count ? row : -1;
}

int PopupOffsetForThumb(const PopupGeometry& geometry, int y, int grabOffset) {
  // The reverse of PopupThumbTop. A thumb with no room to move gives 0 and avoids a division by
  // zero. The result may lie out of range, so PenMove clamps it.
  const int travel = geometry.boxHeight - geometry.thumbHeight;
  if (travel <= 0) {
    return 0;
  }
  const double share = static_cast<double>(y - grabOffset - geometry.boxTop) / travel;
  return static_cast<int>(std::trunc(share * (geometry.boxHeight - geometry.contentHeight)));
}

int PopupDragThreshold(int clientWidth, int clientHeight) {
  // For a client area of 240 by 320 this is 11 pixels.
  return (clientWidth + clientHeight) / kDragDivisor;
}

int PopupRowTop(const PopupGeometry& geometry, int offset, int row) {
  return geometry.boxTop + offset + row * geometry.rowHeight;
}

// ---------------------------------------------------------------------------------------
// The menu

int PopupMenu::RowHeight() const {
  return skin_.Metric(kListMetricRowHeight);
}

PopupGeometry PopupMenu::Geometry() const {
  return ComputePopupGeometry(clientWidth_, clientHeight_, RowHeight(),
                              skin_.Metric(kListMetricScrollBarWidth),
                              menu_ != nullptr ? menu_->Count() : 0);
}

void PopupMenu::Open(ItemList& menu, int clientWidth, int clientHeight) {
  clientWidth_ = std::max(clientWidth, 0);
  clientHeight_ = std::max(clientHeight, 0);
  // Only the address is kept, so the list must live until Close or Switch. It is set before
  // Geometry is called, which reads the row count through it.
  menu_ = &menu;
  const PopupGeometry g = Geometry();
  const int frameTop = std::max(g.FrameTop(), 0);
  const int belowFrame = std::max(clientHeight_ - g.FrameBottom(), 0);
  // Room for the screen content above and below the frame, filled at the first draw. A strip of
  // zero height is a null image, which the drawing code skips.
  topStrip_ = QImage(g.FrameWidth(), frameTop, kSkinImageFormat);
  bottomStrip_ = QImage(g.FrameWidth(), belowFrame, kSkinImageFormat);
  menu.scrollOffset = 0;
  menu.selected = -1;
  mode_ = kIdle;
  dragging_ = false;
  firstDraw_ = true;
}

void PopupMenu::Switch(ItemList& menu) {
  if (!IsOpen()) {
    return;
  }
  // The box depends on the client size alone, so the strips and the dimmed surroundings from the
  // first menu are kept.
  menu_ = &menu;
  menu.scrollOffset = 0;
  menu.selected = -1;
  mode_ = kIdle;
  dragging_ = false;
  Draw();
}

void PopupMenu::Close() {
  // The list's own selection is left as it was, so it can still be read after closing.
  menu_ = nullptr;
  topStrip_ = QImage();
  bottomStrip_ = QImage();
  mode_ = kIdle;
  dragging_ = false;
  firstDraw_ = false;
}

// ---------------------------------------------------------------------------------------
// Drawing

void PopupMenu::Draw() {
  if (!IsOpen()) {
    return;
  }
  QPainter* painter = host_.GetDrawingContext(kScreenPopup);
  // firstDraw_ stays set here, so the dimming is made up for at the next draw that gets a painter.
  if (painter == nullptr) {
    return;
  }
  const PopupGeometry g = Geometry();
  // Dimming copies pixels from the surface, so it is done only when the painter draws on a QImage.
  auto* surface = dynamic_cast<QImage*>(painter->device());
  if (firstDraw_ && surface != nullptr) {
    DimSurroundings(*painter, *surface, g);
  }
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, false);
  // Painted from back to front: the frame is filled whole, and the box laid over it leaves only
  // the border visible.
  painter->fillRect(
      QRect(g.FrameLeft(), g.FrameTop(), g.FrameWidth(), g.FrameBottom() - g.FrameTop()),
      objects_.highlight);
  const QRect box(g.boxLeft, g.boxTop, g.boxRight - g.boxLeft, g.boxHeight);
  painter->fillRect(box, objects_.background);
  if (g.scrollBar) {
    DrawScrollBar(*painter, g);
  }
  painter->fillRect(QRect(g.boxLeft, g.boxTop, g.rowHeight, g.boxHeight), objects_.iconColumn);
  // Rows scrolled partly out of the box are cut off at its edge. The clip must be lifted before
  // the strips are drawn, as they lie outside the box.
  painter->setClipRect(box);
  DrawRows(*painter, g);
  painter->setClipping(false);
  if (!topStrip_.isNull()) {
    painter->drawImage(QPoint(g.FrameLeft(), 0), topStrip_);
  }
  if (!bottomStrip_.isNull()) {
    painter->drawImage(QPoint(g.FrameLeft(), g.FrameBottom()), bottomStrip_);
  }
  painter->restore();
  host_.Present(painter, kScreenPopup, nullptr);
  firstDraw_ = false;
}

void PopupMenu::DimSurroundings(QPainter& painter, QImage& surface, const PopupGeometry& g) {
  // Half-transparent black brings a channel of 200 down to about 100.
  const QColor shade(0, 0, 0, kDimAlpha);
  if (!topStrip_.isNull()) {
    topStrip_ = surface.copy(QRect(g.FrameLeft(), 0, topStrip_.width(), topStrip_.height()))
                    .convertToFormat(kSkinImageFormat);
    QPainter strip(&topStrip_);
    strip.fillRect(topStrip_.rect(), shade);
  }
  if (!bottomStrip_.isNull()) {
    bottomStrip_ = surface
                       .copy(QRect(g.FrameLeft(), g.FrameBottom(), bottomStrip_.width(),
                                   bottomStrip_.height()))
                       .convertToFormat(kSkinImageFormat);
    QPainter strip(&bottomStrip_);
    strip.fillRect(bottomStrip_.rect(), shade);
  }
  // The sides are shaded on the surface itself, so this may happen only once per opening; a second
  // pass would darken them further.
  painter.fillRect(QRect(0, 0, std::max(g.FrameLeft(), 0), g.clientHeight), shade);
  painter.fillRect(
      QRect(g.FrameRight(), 0, std::max(g.clientWidth - g.FrameRight(), 0), g.clientHeight), shade);
}

void PopupMenu::DrawScrollBar(QPainter& painter, const PopupGeometry& g) {
  const int barLeft = g.ScrollBarLeft();
  const int width = g.scrollBarWidth;
  painter.fillRect(QRect(barLeft, g.boxTop, width, g.boxHeight), objects_.scrollTrack);
  painter.setPen(objects_.borderPen);
  painter.drawLine(barLeft, g.boxTop, barLeft, g.boxBottom - 1);
  const int thumbTop = g.boxTop + PopupThumbTop(g, menu_->scrollOffset);
  const int half = width / 2;
  // For an odd width the right half takes the extra pixel: 13 splits into 6 and 7.
  painter.fillRect(QRect(barLeft, thumbTop, half, g.thumbHeight), objects_.handleLeft);
  painter.fillRect(QRect(barLeft + half, thumbTop, width - half, g.thumbHeight),
                   objects_.handleRight);
  painter.setPen(objects_.gripPen);
  const int inset = width / kGripInsetDivisor;
  const int middle = thumbTop + g.thumbHeight / 2;
  for (int i = 0; i < kGripLineCount; ++i) {
    const int y = middle - kGripStartAboveMiddle + i * kGripSpacing;
    // A short thumb shows fewer lines: at a height of 20 only five of the nine fall inside it.
    if (y > thumbTop && y < thumbTop + g.thumbHeight - 1) {
      painter.drawLine(barLeft + inset, y, barLeft + width - inset - 1, y);
    }
  }
}

void PopupMenu::DrawRows(QPainter& painter, const PopupGeometry& g) {
  painter.setFont(objects_.itemFont);
  painter.setBackgroundMode(Qt::TransparentMode);
  for (int row = 0; row < g.count; ++row) {
    const int top = PopupRowTop(g, menu_->scrollOffset, row);
    // Rows run downwards, so the first one below the box ends the loop, while those above it are
    // merely skipped.
    if (top >= g.boxBottom) {
      break;
    }
    if (top + g.rowHeight <= g.boxTop) {
      continue;
    }
    DrawRow(painter, g, row, top);
  }
}

void PopupMenu::DrawRow(QPainter& painter, const PopupGeometry& g, int row, int top) {
  const ListItem& item = menu_->rows[static_cast<size_t>(row)];
  const int R = g.rowHeight;
  QColor textColor = objects_.itemText;
  if (row == menu_->selected) {
    // The previous row's separator lies on this row's first pixel line, so the highlight starts
    // one lower to keep it. The first row has none above it.
    const int lower = row > 0 ? 1 : 0;
    painter.fillRect(QRect(g.boxLeft, top + lower, g.contentWidth, R - lower), objects_.highlight);
    textColor = objects_.highlightText;
  }
  // Drawn before the icon, which then appears on top of the mark.
  if (item.checked) {
    painter.fillRect(
        QRect(g.boxLeft + kCheckInset, top + kCheckInset, R - 2 * kCheckInset, R - 2 * kCheckInset),
        objects_.checkMark);
  }
  DrawIcon(painter, item.icon, g.boxLeft, top, R);
  const int iconSize = skin_.IconTable().scaledSize;
  // The count is tested first, so that the arrow is looked up only if the table reaches that far.
  if (item.leadsOn && objects_.IconCount() > kArrowIcon &&
      !objects_.KeyedIcon(kArrowIcon).isNull()) {
    const int left = g.boxLeft + g.contentWidth - kArrowRightGap - iconSize;
    painter.drawImage(QRect(left, top + (R - iconSize) / 2, iconSize, iconSize),
                      objects_.KeyedIcon(kArrowIcon));
  }
  const QRect textBox(g.boxLeft + R + kTextGap, top, g.contentWidth - R - kTextGap - kTextRightGap,
                      R);
  if (textBox.width() > 0) {
    const QString text =
        QFontMetrics(objects_.itemFont).elidedText(RowText(item), Qt::ElideRight, textBox.width());
    painter.setPen(textColor);
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  }
  painter.setPen(item.separatorAfter ? objects_.borderPen : objects_.separatorPen);
  painter.drawLine(g.boxLeft, top + R, g.boxLeft + g.contentWidth - 1, top + R);
}

void PopupMenu::DrawIcon(QPainter& painter, int icon, int left, int top, int cell) {
  const QImage& picture = objects_.KeyedIcon(icon);
  if (picture.isNull()) {
    return;
  }
  const int size = skin_.IconTable().scaledSize;
  painter.drawImage(QRect(left + (cell - size) / 2, top + (cell - size) / 2, size, size), picture);
}

// ---------------------------------------------------------------------------------------
// Pen input

bool PopupMenu::WithinBox(const PopupGeometry& geometry, int y) const {
  return y >= geometry.boxTop && y < geometry.boxBottom;
}

void PopupMenu::PenDown(int x, int y) {
  if (!IsOpen()) {
    return;
  }
  // A press outside the box or on the track beside the thumb stays idle, so the moves and the
  // release that follow change nothing.
  mode_ = kIdle;
  const PopupGeometry g = Geometry();
  if (WithinBox(g, y)) {
    if (g.scrollBar && x >= g.ScrollBarLeft()) {
      const int thumbTop = PopupThumbTop(g, menu_->scrollOffset);
      const int within = y - g.boxTop;
      if (within >= thumbTop && within < thumbTop + g.thumbHeight) {
        mode_ = kThumbDrag;
        // Remembering where the thumb was grabbed keeps it from jumping under the pen at the first
        // move.
        grabOffset_ = within - thumbTop;
      }
    } else {
      mode_ = kRowPress;
      dragging_ = false;
      pressY_ = y;
      scrollAtPress_ = menu_->scrollOffset;
      // Becomes -1 for a press below the last row, which leaves no row highlighted.
      menu_->selected = PopupRowAt(g, menu_->scrollOffset, y);
    }
  }
  Draw();
}

void PopupMenu::PenMove(int /*x*/, int y) {
  if (!IsOpen()) {
    return;
  }
  const PopupGeometry g = Geometry();
  // Outside the box the offset is frozen but the mode is kept, so the drag resumes when the pen
  // returns.
  if (!WithinBox(g, y)) {
    Draw();
    return;
  }
  if (mode_ == kThumbDrag) {
    menu_->scrollOffset = ClampPopupOffset(g, PopupOffsetForThumb(g, y, grabOffset_));
  } else if (mode_ == kRowPress) {
    if (std::abs(y - pressY_) > PopupDragThreshold(clientWidth_, clientHeight_)) {
      // Once set, this lasts until the next press, so a drag that returns to its start still does
      // not choose a row.
      dragging_ = true;
    }
    if (dragging_) {
      menu_->scrollOffset = ClampPopupOffset(g, scrollAtPress_ + y - pressY_);
    }
  } else {
    return;
  }
  Draw();
}

bool PopupMenu::PenUp(int /*x*/, int y) {
  if (!IsOpen()) {
    return false;
  }
  const PopupGeometry g = Geometry();
  bool chosen = false;
  if (WithinBox(g, y) && mode_ == kRowPress && !dragging_) {
    // The row under the pen at the release counts, not the one pressed. It can be -1 below the
    // last row while the result is still true, so the caller must check it.
    menu_->selected = PopupRowAt(g, menu_->scrollOffset, y);
    chosen = true;
  }
  mode_ = kIdle;
  Draw();
  return chosen;
}

void PopupMenu::MoveSelection(int step) {
  if (!IsOpen() || menu_->Count() == 0 || step == 0) {
    return;
  }
  const int last = menu_->Count() - 1;
  int row = menu_->selected;
  if (row < 0 || row > last) {
    // Without a valid selection, a step down starts at the first row and a step up at the last.
    // Otherwise the selection stops at either end and does not wrap.
    row = step > 0 ? 0 : last;
  } else {
    row = std::clamp(row + step, 0, last);
  }
  menu_->selected = row;
  // The smallest scroll that shows the whole row.
  const PopupGeometry g = Geometry();
  const int top = row * g.rowHeight;
  // With a box of 100, rows of 20 and offset 0, going to row 7 gives top = 140 and offset 100 -
  // 140 - 20 = -60, so that row sits at the bottom edge.
  int offset = std::max(menu_->scrollOffset, -top);            // not above the box
  offset = std::min(offset, g.boxHeight - top - g.rowHeight);  // nor below it
  menu_->scrollOffset = ClampPopupOffset(g, offset);
  // Drops a pen press under way, so its release no longer chooses a row.
  mode_ = kIdle;
  Draw();
}

}  // namespace qv
