#include "app/Presentation.h"

#include <cstdint>
#include <cstring>

#include "skin/SkinDrawing.h"
#include "skin/SkinFile.h"

namespace qv {

namespace {

// Smallest n with n x divisor >= value, for value >= 0.
int64_t CeilDiv(int64_t value, int64_t divisor) {
  return (value + divisor - 1) / divisor;
}

// Nearest-neighbour stretch of source over the whole of target, applied to the part to of the
// target only: target pixel (x, y) shows source pixel (x x source width / target width,
// y x source height / target height). A part and the whole frame agree pixel for pixel, so
// presenting a changed rectangle never moves an edge against a full redraw.
void StretchPart(const QImage& source, QImage& target, QRect to) {
  to &= target.rect();
  if (source.isNull() || to.isEmpty()) {
    return;
  }
  const int64_t sw = source.width(), sh = source.height();
  const int64_t tw = target.width(), th = target.height();
  auto sourceX = [&](int x) { return static_cast<int>(x * sw / tw); };
  auto sourceY = [&](int y) { return static_cast<int>(y * sh / th); };
  const QRect from(QPoint(sourceX(to.left()), sourceY(to.top())),
                   QPoint(sourceX(to.right()), sourceY(to.bottom())));
  // The part of the source in the target's pixel format, converted once.
  const QImage part = source.copy(from).convertToFormat(target.format());
  const int bytes = target.depth() / 8;
  for (int y = to.top(); y <= to.bottom(); ++y) {
    const uchar* row = part.constScanLine(sourceY(y) - from.top());
    uchar* out = target.scanLine(y);
    for (int x = to.left(); x <= to.right(); ++x) {
      std::memcpy(out + x * bytes, row + (sourceX(x) - from.left()) * bytes, bytes);
    }
  }
}

}  // namespace

QRect ScaleSkinRectToClient(const DirtyRect& dirty, int skinWidth, int skinHeight, int clientWidth,
                            int clientHeight) {
  if (skinWidth <= 0 || skinHeight <= 0 || dirty.IsEmpty()) {
    return QRect();
  }
  // Every window pixel whose skin pixel lies in the rectangle: the edges are rounded up.
  const auto left = CeilDiv(int64_t{dirty.left} * clientWidth, skinWidth);
  const auto top = CeilDiv(int64_t{dirty.top} * clientHeight, skinHeight);
  const auto right = CeilDiv(int64_t{dirty.right} * clientWidth, skinWidth);
  const auto bottom = CeilDiv(int64_t{dirty.bottom} * clientHeight, skinHeight);
  return QRect(QPoint(static_cast<int>(left), static_cast<int>(top)),
               QPoint(static_cast<int>(right) - 1, static_cast<int>(bottom) - 1));
}

QPoint ScalePenToSkin(int x, int y, int clientWidth, int clientHeight, int skinWidth,
                      int skinHeight) {
  if (clientWidth <= 0 || clientHeight <= 0) {
    return QPoint(0, 0);
  }
  return QPoint(x * skinWidth / clientWidth, y * skinHeight / clientHeight);
}

bool Presentation::CreateClientSurface(int width, int height) {
  End();
  if (width <= 0 || height <= 0) {
    client_ = QImage();
    frame_ = QImage();
    return false;
  }
  client_ = QImage(width, height, kSkinImageFormat);
  frame_ = QImage(width, height, QImage::Format_RGB32);
  if (client_.isNull() || frame_.isNull()) {
    return false;
  }
  client_.fill(Qt::black);
  frame_.fill(Qt::black);
  return true;
}

bool Presentation::CreateSkinSurface(int width, int height) {
  End();
  if (width <= 0 || height <= 0) {
    skin_ = QImage();
    return false;
  }
  skin_ = QImage(width, height, kSkinImageFormat);
  if (skin_.isNull()) {
    return false;
  }
  skin_.fill(Qt::black);
  return true;
}

QPainter* Presentation::Begin(bool skinSurface) {
  End();
  QImage& surface = skinSurface ? skin_ : client_;
  if (surface.isNull()) {
    return nullptr;
  }
  painter_ = std::make_unique<QPainter>(&surface);
  return painter_.get();
}

void Presentation::End() {
  if (painter_) {
    painter_->end();
    painter_.reset();
  }
}

QRect Presentation::PresentSkin(const DirtyRect* dirty) {
  End();
  if (skin_.isNull() || frame_.isNull()) {
    return QRect();
  }
  if (dirty == nullptr) {
    StretchPart(skin_, frame_, frame_.rect());
    return frame_.rect();
  }
  const QRect to =
      ScaleSkinRectToClient(*dirty, skin_.width(), skin_.height(), frame_.width(), frame_.height());
  StretchPart(skin_, frame_, to);
  return to;
}

QRect Presentation::PresentClient() {
  End();
  if (client_.isNull() || frame_.isNull()) {
    return QRect();
  }
  StretchPart(client_, frame_, frame_.rect());
  return frame_.rect();
}

void Presentation::CopySkinOntoClient() {
  End();
  if (skin_.isNull() || client_.isNull()) {
    return;
  }
  StretchPart(skin_, client_, client_.rect());
}

}  // namespace qv
