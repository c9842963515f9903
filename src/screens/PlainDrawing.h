#pragma once

#include <QColor>
#include <QFont>

#include <cstdint>

class QPainter;

namespace qv {

class SkinData;

// The font a screen drawn without skin pictures starts with: the skin's list item font, so
// its text grows with the skin variant of the window size; Qt's default font for a skin
// without metrics.
QFont ClientDefaultFont(const SkinData& skin);

// The two colours such a screen is drawn in, taken from the skin's list colours so that it
// suits light and dark skins alike: paper for the background, ink for text and lines.
struct PlainPalette {
  uint32_t paper = 0x00FFFFFF;  // 0x00BBGGRR
  uint32_t ink = 0x00000000;

  // The shade a grey of this level (0 black to 255 white) has on white paper with black ink,
  // moved to this palette: paper for 255, ink for 0, in between as far as the grey is.
  QColor Shade(int grey) const;
  QColor Paper() const;
  QColor Ink() const;
};

// The palette of a skin's list background and item text colours; white paper and black ink
// when the skin has no list colours.
PlainPalette PaletteOf(const SkinData& skin);

// A rectangle covering left..right-1 and top..bottom-1, outlined with the pen and filled with
// the brush.
void DrawBox(QPainter& painter, int left, int top, int right, int bottom);
// A circle of the radius around (x, y), outlined with the pen and filled with the brush.
void DrawCircle(QPainter& painter, int x, int y, int radius);

}  // namespace qv
