/*
 * Supplies the font, the two colours and the simple shapes for screens painted without skin
 * pictures. PaletteOf copies paper and ink out of the skin, and the palette's methods then turn
 * them into Qt colours without going back to the skin.
 */
#include "screens/PlainDrawing.h"

#include <QPainter>

#include <algorithm>

#include "screens/ListDrawingObjects.h"
#include "skin/SkinDrawing.h"
#include "skin/SkinFile.h"

namespace qv {
namespace {

constexpr int kWhite = 255;
constexpr int kChannelBits = 8;
// Shifts 0, 8 and 16 reach the three colour bytes; the top byte of a shade stays 0.
constexpr int kLastChannelShift = 16;
constexpr uint32_t kChannelMask = 0xFF;
constexpr int kNormalWeight = 400;

}  // namespace

QFont ClientDefaultFont(const SkinData& skin) {
  const int height = skin.Metric(kListMetricItemFont);
  return height > 0 ? CreateUiFont(height, kNormalWeight, false) : QFont();
}

QColor PlainPalette::Shade(int grey) const {
  // Integer steps, so that white paper and black ink give the grey itself.
  const int towardsInk = kWhite - std::clamp(grey, 0, kWhite);
  // Each channel moves from paper towards ink on its own. With paper 32, ink 224 and grey 128,
  // towardsInk is 127 and the channel becomes 32 + 192 * 127 / 255 = 127.
  uint32_t shade = 0;
  for (int shift = 0; shift <= kLastChannelShift; shift += kChannelBits) {
    const int from = static_cast<int>((paper >> shift) & kChannelMask);
    const int to = static_cast<int>((ink >> shift) & kChannelMask);
    shade |= static_cast<uint32_t>(from + (to - from) * towardsInk / kWhite) << shift;
  }
  return ColorFromBgr(shade);
}

QColor PlainPalette::Paper() const {
  return ColorFromBgr(paper);
}

QColor PlainPalette::Ink() const {
  return ColorFromBgr(ink);
}

PlainPalette PaletteOf(const SkinData& skin) {
  PlainPalette palette;
  if (skin.ColorCount() > kListColorItemText) {
    palette.paper = skin.Color(kListColorBackground);
    palette.ink = skin.Color(kListColorItemText);
  }
  return palette;
}

void DrawBox(QPainter& painter, int left, int top, int right, int bottom) {
  // An empty or inverted box would give drawRect a negative width or height.
  if (right <= left || bottom <= top) {
    return;
  }
  // A one-pixel pen outlines x .. x + width inclusive.
  painter.drawRect(left, top, right - left - 1, bottom - top - 1);
}

void DrawCircle(QPainter& painter, int x, int y, int radius) {
  // Qt takes the bounding box, so radius 5 around (10, 10) becomes 5, 5, 10, 10.
  painter.drawEllipse(x - radius, y - radius, 2 * radius, 2 * radius);
}

}  // namespace qv
