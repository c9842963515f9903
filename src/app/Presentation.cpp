#include "app/Presentation.h"

#include "skin/SkinDrawing.h"
#include "skin/SkinFile.h"

namespace qv {

QRect ScaleSkinRectToClient(const DirtyRect& dirty, int skinWidth, int skinHeight, int clientWidth,
                            int clientHeight) {
  if (skinWidth <= 0 || skinHeight <= 0 || dirty.IsEmpty()) {
    return QRect();
  }
  const int left = dirty.left * clientWidth / skinWidth;
  const int top = dirty.top * clientHeight / skinHeight;
  const int right = dirty.right * clientWidth / skinWidth;
  const int bottom = dirty.bottom * clientHeight / skinHeight;
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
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

void Presentation::Copy(const QImage& source, const QRect& from, const QRect& to) {
  if (source.isNull() || frame_.isNull() || from.isEmpty() || to.isEmpty()) {
    return;
  }
  QPainter painter(&frame_);
  // Nearest neighbour, as the handheld's stretched blit.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(to, source, from);
}

QRect Presentation::PresentSkin(const DirtyRect* dirty) {
  End();
  if (skin_.isNull() || frame_.isNull()) {
    return QRect();
  }
  if (dirty == nullptr) {
    Copy(skin_, skin_.rect(), frame_.rect());
    return frame_.rect();
  }
  const QRect to =
      ScaleSkinRectToClient(*dirty, skin_.width(), skin_.height(), frame_.width(), frame_.height());
  const QRect from(QPoint(dirty->left, dirty->top), QPoint(dirty->right - 1, dirty->bottom - 1));
  Copy(skin_, from, to);
  return to;
}

QRect Presentation::PresentClient() {
  End();
  Copy(client_, client_.rect(), frame_.rect());
  return frame_.rect();
}

void Presentation::CopySkinOntoClient() {
  End();
  if (skin_.isNull() || client_.isNull()) {
    return;
  }
  QPainter painter(&client_);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(client_.rect(), skin_);
}

}  // namespace qv
