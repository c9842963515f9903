#pragma once

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>

#include <memory>

namespace qv {

struct DirtyRect;

// The window rectangle a rectangle of skin pixels lands on when the skin surface is shown
// stretched over the client area: every window pixel (x, y) whose skin pixel
// (x x skin width / client width, y x skin height / client height) lies in it, so that its
// edges round up. Empty for an empty skin.
QRect ScaleSkinRectToClient(const DirtyRect& dirty, int skinWidth, int skinHeight, int clientWidth,
                            int clientHeight);

// A pen position on the client area in skin pixels: x x skin width / client width and
// y x skin height / client height.
QPoint ScalePenToSkin(int x, int y, int clientWidth, int clientHeight, int skinWidth,
                      int skinHeight);

// The display surfaces: the skin surface (the skin's size, the player screen draws on it),
// the client surface (the client size, every other screen and the popup menus draw on it) and
// the frame, which holds what the window shows. Presenting copies a surface, or a part of it,
// into the frame with nearest-neighbour scaling.
class Presentation {
 public:
  // False when the surface could not be made (no memory, or an empty size).
  bool CreateClientSurface(int width, int height);
  bool CreateSkinSurface(int width, int height);

  QImage& SkinSurface() { return skin_; }
  QImage& ClientSurface() { return client_; }
  const QImage& Frame() const { return frame_; }

  // A painter on the surface of target (0 the skin surface, others the client surface); any
  // painter still open is ended first.
  QPainter* Begin(bool skinSurface);
  void End();

  // Copies a part of the skin surface (all of it without dirty) stretched into the frame;
  // returns the frame rectangle that changed.
  QRect PresentSkin(const DirtyRect* dirty);
  QRect PresentClient();
  // Lays the whole skin surface, stretched, onto the client surface.
  void CopySkinOntoClient();

 private:
  QImage skin_;
  QImage client_;
  QImage frame_;
  std::unique_ptr<QPainter> painter_;
};

}  // namespace qv
