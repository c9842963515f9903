#pragma once

#include "skin/Skin.h"
#include "skin/SkinFile.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <string_view>
#include <unordered_map>

namespace qv {

// A rectangle in skin pixels; right and bottom are exclusive.
struct PixelRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// The part of the frame a sequence of drawing steps changed. -1 marks a side not set yet.
struct DirtyRect {
  static constexpr int kUnset = -1;
  int left = kUnset;
  int top = kUnset;
  int right = kUnset;
  int bottom = kUnset;

  bool IsEmpty() const {
    return left == kUnset && top == kUnset && right == kUnset && bottom == kUnset;
  }
};

// What HitJogWheel reports.
enum JogWheelPart : int {
  kJogCentre = 0,
  kJogRing = 1,
  kJogLeft = 2,
  kJogRight = 3,
  kJogOutside = 4,
};

// The int nearest to value: geometry sums are taken in 64 bits and held to the int range.
int SaturatedInt(int64_t value);
// The rectangle of values [0]..[3] (x, y, width, height), without overflow.
PixelRect ElementRect(const SkinElement& element);

// Widens dirty to cover (l, t, r, b), kept inside the skin (0, 0, width, height).
void GrowDirtyRect(DirtyRect& dirty, int l, int t, int r, int b, int skinWidth, int skinHeight);
// Touching edges count as overlap.
bool RectsOverlap(const PixelRect& a, const PixelRect& b);
bool PointInRect(int x, int y, const PixelRect& rect);

// Colours are 0x00BBGGRR. Each channel moves the fraction t (0..1) from `from` towards `to`.
uint32_t BlendColor(uint32_t from, uint32_t to, double t);
QColor ColorFromBgr(uint32_t bgr);

// The user-interface font. Draft means drawing without anti-aliasing; forceClearType is the
// user's "Force ClearType rendering" setting and asks for anti-aliased text.
QFont CreateUiFont(int height, int weight, bool draft, bool forceClearType = false);

// Text wider than width is cut after its last whole word that fits together with an
// ellipsis; a first word that alone does not fit is cut inside, so that something shows.
QString CutAtWords(const QString& text, const QFontMetrics& metrics, int width);

// A blank picture of the given size; 16 bits per pixel gives the skin's own format.
// Unsupported depths or sizes leave the picture not present.
void CreateOffscreenImage(SkinImage& image, int width, int height, int bitsPerPixel, bool present);
// Releases the pixels of a present picture; one that is not present is left alone.
void FreeImage(SkinImage& image);

// A check box with its label, drawn in the target's current font and pen colour.
void DrawCheckBox(QPainter& target, int x, int y, int width, int size, std::u16string_view text,
                  bool checked);

// Touch questions. An index must name an element of the matching kind.
bool HitButton(const SkinData& skin, int index, int x, int y);
bool HitRect(const SkinData& skin, int index, int x, int y);
int HitJogWheel(const SkinData& skin, int index, int x, int y);
double SliderFraction(const SkinData& skin, int index, int x);

// Draws the elements of a loaded skin with the run-time state of state. Pictures drawn with the
// colour key go through twins in which magenta is transparent; the twins are made on first
// use and kept until ClearImageCache (call it after every skin load).
class SkinDrawing {
 public:
  SkinDrawing(SkinData& skin, const Skin& state) : skin_(skin), state_(state) {}

  void DrawAll(DirtyRect& dirty, QPainter& target);
  void DrawButton(DirtyRect& dirty, QPainter& target, int index);
  void DrawTextElement(DirtyRect& dirty, QPainter& target, int index);
  void RedrawTextElement(DirtyRect& dirty, QPainter& target, int index);
  // Redraws the text elements showing slot or overlapping rect; slot -1 or a null rect leaves
  // that criterion out.
  void RedrawTexts(DirtyRect& dirty, QPainter& target, const PixelRect* rect, int slot);
  void DrawJogWheel(DirtyRect& dirty, QPainter& target, int index);
  // With compose the slider is built into the background (dirty and target unused); without
  // it the slider's strip is copied from the background to the target.
  void DrawSlider(DirtyRect& dirty, QPainter& target, int index, bool compose);
  void ComposeSlider(int index);

  void GrowDirtyRect(DirtyRect& dirty, int l, int t, int r, int b) const;
  void ClearImageCache() { twins_.clear(); }

  // The user's "Force ClearType rendering", honoured by the text elements as by the lists.
  void SetForceClearType(bool on) { forceClearType_ = on; }
  // The font the text element at index is drawn in.
  QFont TextFont(int index) const;

 private:
  const QImage& KeyedTwin(const SkinImage& picture);
  void DrawKeyed(QPainter& target, const SkinImage& picture, const QRect& destination);
  void DrawKeyedAt(QPainter& target, const SkinImage& picture, int64_t x, int64_t y, int64_t width,
                   int64_t height);
  void CopySliderStrip(QPainter& target, const QImage& source, int index) const;
  bool Flag(const SkinElement& element, int valueIndex) const;

  SkinData& skin_;
  const Skin& state_;
  std::unordered_map<qint64, QImage> twins_;
  bool forceClearType_ = false;
};

}  // namespace qv
