/*
 * Paints a skin and works out which part of it a touch hits, taking geometry and pictures from
 * SkinData and flags, slider values and texts from Skin. Drawing works in layers: ComposeSlider
 * builds a slider into the background, and DrawAll copies that background to the target, then lays
 * lit buttons and jog wheels over it and texts last. A new slider value therefore shows only once
 * it has been composed and the background copied again. Keyed pictures are drawn through cached
 * twins that ClearImageCache empties. Element rectangles are summed in 64 bits and held to the int
 * range, and the element drawing steps report the area they touched in a DirtyRect.
 */
#include "skin/SkinDrawing.h"

#include <QFontMetrics>
#include <QString>

#include "skin/SkinLimits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace qv {
namespace {

// QImage::pixel returns alpha in the top byte, 0xFF for an opaque picture, so it is masked off
// before a comparison with the key colour.
constexpr QRgb kRgbMask = 0xFFFFFF;
constexpr int kBoldWeight = 700;
constexpr int kNormalWeight = 400;
constexpr int kMinFontWeight = 1;
constexpr int kMaxFontWeight = 1000;
constexpr char kUiFontFace[] = "Tahoma";
constexpr char16_t kEllipsis = u'\u2026';

constexpr int kChannelBits = 8;
constexpr uint32_t kChannelMask = 0xFF;
constexpr int kChannelCount = 3;

constexpr int kCheckInset = 3;
constexpr int kCheckLabelGap = 3;
// Stored as 0x00BBGGRR like the skin's own colours: red 100, green 150, blue 200.
constexpr uint32_t kCheckMarkColor = 0x00C89664;

// Button values and pictures.
constexpr int kValueX = 0;
constexpr int kValueY = 1;
constexpr int kValueWidth = 2;
constexpr int kValueHeight = 3;
constexpr int kButtonCommand = 4;
constexpr int kPictureOn = 2;
constexpr int kPressedHeld = 1;

// Text element values.
constexpr int kTextSlot = 4;
constexpr int kTextHeight = 5;
constexpr int kTextColor = 6;
constexpr int kTextHAlign = 7;
constexpr int kTextVAlign = 8;
constexpr int kTextBold = 9;
constexpr int kAlignCentre = 1;
constexpr int kAlignFar = 2;

// Jog wheel values and pictures.
constexpr int kJogRadius = 2;
constexpr int kJogLeftCommand = 3;
constexpr int kJogRightCommand = 4;
constexpr int kJogCentreCommand = 5;
constexpr int kJogDotOrbit = 8;
constexpr int kJogDotCount = 9;
constexpr int kJogCentreRadius = 10;
constexpr int kJogBandHalf = 11;
constexpr int kJogRingPicture = 0;
constexpr int kJogCentrePicture = 2;
constexpr int kJogLeftPicture = 6;
constexpr int kJogRightPicture = 10;
constexpr int kJogDotPicture = 14;
// Centre, left and right each own four pictures in the order off, off held, on, on held. A left
// part that is on and held uses 6 + 2 + 1 = 9.
constexpr int kJogOnStep = 2;
// What pressedPart holds on a jog wheel.
constexpr int kHeldRing = 1;
constexpr int kHeldCentre = 2;
constexpr int kHeldLeft = 3;
constexpr int kHeldRight = 4;

// Slider values and pictures.
constexpr int kSliderHasKnob = 4;
constexpr int kSliderIndex = 5;
constexpr int kSliderFillPicture = 0;
constexpr int kSliderKnobPicture = 1;

// Picture returns a reference, so the empty picture it gives for an index past the list has to
// outlive the call.
const SkinImage kNoPicture;

// A damaged or hand-made skin may carry fewer values or pictures than its kind uses.
int32_t Value(const SkinElement& element, int index) {
  // A value that is absent reads as 0 and then acts like a stored 0: text goes left and top, is
  // not bold and shows slot 0.
  return index < static_cast<int>(element.values.size()) ? element.values[index] : 0;
}

const SkinImage& Picture(const SkinElement& element, int index) {
  return index < static_cast<int>(element.images.size()) ? element.images[index] : kNoPicture;
}

// Both conditions count: CreateOffscreenImage can leave a picture that has pixels but is marked
// not present.
bool Drawable(const SkinImage& picture) {
  return picture.present && !picture.image.isNull();
}

// The difference is taken in 64 bits because two valid int edges can lie further apart than an int
// holds: -2000000000 to 2000000000 gives a width held at 2147483647.
QRect ToQRect(const PixelRect& r) {
  return QRect(r.left, r.top, SaturatedInt(int64_t{r.right} - r.left),
               SaturatedInt(int64_t{r.bottom} - r.top));
}

bool IsKeyColor(QRgb pixel) {
  return (pixel & kRgbMask) == kSkinTransparentRgb;
}

// Codes other than 1 and 2 fall back to left and top.
Qt::Alignment TextAlignment(const SkinElement& element) {
  Qt::Alignment flags;
  switch (Value(element, kTextHAlign)) {
    case kAlignCentre:
      flags |= Qt::AlignHCenter;
      break;
    case kAlignFar:
      flags |= Qt::AlignRight;
      break;
    default:
      flags |= Qt::AlignLeft;
  }
  switch (Value(element, kTextVAlign)) {
    case kAlignCentre:
      flags |= Qt::AlignVCenter;
      break;
    case kAlignFar:
      flags |= Qt::AlignBottom;
      break;
    default:
      flags |= Qt::AlignTop;
  }
  return flags;
}

// Knob margin on each side of the slider: the knob may stand half outside the rectangle.
int SliderMargin(const SkinElement& element) {
  const SkinImage& knob = Picture(element, kSliderKnobPicture);
  // A knob 15 wide is drawn from 7 pixels left of the fill's end to 8 pixels right of it, so a
  // margin of 15 / 2 + 1 = 8 covers it at both ends of the slider. A present knob gives at least
  // 1, which lets ComposeSlider use a margin above 0 as its test for a knob.
  return Value(element, kSliderHasKnob) == 1 && knob.present ? knob.width / 2 + 1 : 0;
}

PixelRect SliderStrip(const SkinElement& element) {
  const PixelRect r = ElementRect(element);
  const int64_t margin = SliderMargin(element);
  return {SaturatedInt(r.left - margin), r.top, SaturatedInt(r.right + margin), r.bottom};
}

// Format_Invalid marks a depth that is not supported; CreateOffscreenImage checks for it before it
// allocates.
QImage::Format FormatForDepth(int bitsPerPixel) {
  switch (bitsPerPixel) {
    case 16:
      return kSkinImageFormat;
    case 24:
      return QImage::Format_RGB888;
    case 32:
      return QImage::Format_RGB32;
    default:
      return QImage::Format_Invalid;
  }
}

// QRect keeps its far edge as start + length - 1 in an int, so a picture reaching past the
// range painting can address cannot even be described; it is not drawn. Loaded skins never
// come near this bound, only elements built past what a skin may hold.
constexpr int64_t kPaintLimit = int64_t{1} << 24;

// Both ends must lie within 16777216 of the origin: a picture starting at 16777210 with length 10
// ends at 16777220 and is refused. Negative starts are fine, since pictures may hang over the left
// or top edge.
bool FitsPaintRange(int64_t start, int64_t length) {
  return start >= -kPaintLimit && length >= 0 && length <= kPaintLimit &&
         start + length <= kPaintLimit;
}

}  // namespace

int SaturatedInt(int64_t value) {
  return static_cast<int>(
      std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Only fits kinds whose first four values are x, y, width and height. A jog wheel keeps its
// centre, radius and a command there instead.
PixelRect ElementRect(const SkinElement& element) {
  const int64_t x = Value(element, kValueX);
  const int64_t y = Value(element, kValueY);
  return {SaturatedInt(x), SaturatedInt(y), SaturatedInt(x + Value(element, kValueWidth)),
          SaturatedInt(y + Value(element, kValueHeight))};
}

// Each side is handled on its own, and an unset side takes the new edge whatever it is. On a skin
// 320 wide, l = -5 is stored as 0 and r = 330 as 320. Holding left and top at 0 or more also keeps
// a real edge from looking like the unset mark -1.
void GrowDirtyRect(DirtyRect& dirty, int l, int t, int r, int b, int skinWidth, int skinHeight) {
  if (dirty.left == DirtyRect::kUnset || l < dirty.left) {
    dirty.left = std::max(l, 0);
  }
  if (dirty.top == DirtyRect::kUnset || t < dirty.top) {
    dirty.top = std::max(t, 0);
  }
  if (dirty.right == DirtyRect::kUnset || r > dirty.right) {
    dirty.right = std::min(r, skinWidth);
  }
  if (dirty.bottom == DirtyRect::kUnset || b > dirty.bottom) {
    dirty.bottom = std::min(b, skinHeight);
  }
}

bool RectsOverlap(const PixelRect& a, const PixelRect& b) {
  return a.right >= b.left && a.bottom >= b.top && a.left <= b.right && a.top <= b.bottom;
}

// The far edges are outside: a rectangle from 10 to 15 contains 10 to 14, and one without width or
// height contains no point.
bool PointInRect(int x, int y, const PixelRect& rect) {
  return rect.left <= x && x < rect.right && rect.top <= y && y < rect.bottom;
}

uint32_t BlendColor(uint32_t from, uint32_t to, double t) {
  uint32_t result = 0;
  for (int channel = 0; channel < kChannelCount; ++channel) {
    const int shift = channel * kChannelBits;
    const int a = static_cast<int>((from >> shift) & kChannelMask);
    const int b = static_cast<int>((to >> shift) & kChannelMask);
    // Truncation is towards zero, so a mix never oversteps its start in the wrong direction: 100
    // to 200 at 0.25 gives 125, and 10 to 5 at 0.5 gives 10 - 2 = 8.
    const int mixed = a + static_cast<int>(std::trunc((b - a) * t));
    result |= static_cast<uint32_t>(std::clamp(mixed, 0, 255)) << shift;
  }
  return result;
}

QColor ColorFromBgr(uint32_t bgr) {
  return QColor(static_cast<int>(bgr & kChannelMask),
                static_cast<int>((bgr >> kChannelBits) & kChannelMask),
                static_cast<int>((bgr >> (2 * kChannelBits)) & kChannelMask));
}

QFont CreateUiFont(int height, int weight, bool draft, bool forceClearType) {
  QFont font(QString::fromLatin1(kUiFontFace));
  // Tahoma is rarely installed here; the family's fallback picks a plain sans face.
  font.setStyleHint(QFont::SansSerif);
  // Height 0 leaves Qt's default size in place.
  if (height != 0) {
    // Both signs of the stored height mean "about this many pixels tall".
    font.setPixelSize(std::abs(height));
  }
  // A weight of 0 or less means normal, 400; others are held to 1 to 1000, the range QFont
  // accepts.
  const int chosen =
      weight > 0 ? std::clamp(weight, kMinFontWeight, kMaxFontWeight) : kNormalWeight;
  font.setWeight(static_cast<QFont::Weight>(chosen));
  // Draft wins when both settings are given.
  if (draft) {
    font.setStyleStrategy(QFont::NoAntialias);
  } else if (forceClearType) {
    font.setStyleStrategy(QFont::PreferAntialias);
  }
  return font;
}

QString CutAtWords(const QString& text, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(text) <= width) {
    return text;
  }
  // A font without the ellipsis character gets three dots, so the width measured below belongs to
  // what is drawn.
  const QString ellipsis =
      metrics.inFont(QChar(kEllipsis)) ? QString(QChar(kEllipsis)) : QStringLiteral("...");
  // Every space that ends a word is a place to cut; the longest piece that fits wins.
  for (qsizetype end = text.size(); end > 0;) {
    // The search runs backwards from just before the last cut. For "Blue Moon Rising" it finds the
    // spaces at 9 and 4, trying "Blue Moon" and then "Blue". Position 0 or no space ends it,
    // because no word lies before such a cut; going on would also pass -1, which Qt reads as the
    // end of the text.
    end = text.lastIndexOf(QChar(u' '), end - 1);
    if (end <= 0) {
      break;
    }
    QString words = text.left(end);
    // With several spaces in a row the cut may still end in one; trimming puts the ellipsis
    // directly behind the word.
    while (!words.isEmpty() && words.back().isSpace()) {
      words.chop(1);
    }
    if (!words.isEmpty() && metrics.horizontalAdvance(words + ellipsis) <= width) {
      return words + ellipsis;
    }
  }
  return metrics.elidedText(text, Qt::ElideRight, width);
}

void CreateOffscreenImage(SkinImage& image, int width, int height, int bitsPerPixel, bool present) {
  // The size is recorded before the checks, so a refused picture still carries the width and
  // height asked for.
  image.width = width;
  image.height = height;
  const QImage::Format format = FormatForDepth(bitsPerPixel);
  if (format == QImage::Format_Invalid || width <= 0 || height <= 0) {
    image.image = QImage();
    image.present = false;
    return;
  }
  image.image = QImage(width, height, format);
  // A new QImage holds undefined pixels until it is filled.
  image.image.fill(0);
  image.present = present;
}

void FreeImage(SkinImage& image) {
  if (!image.present) {
    return;
  }
  // Only the pixels go; width and height keep their old values.
  image.image = QImage();
  image.present = false;
}

void DrawCheckBox(QPainter& target, int x, int y, int width, int size, std::u16string_view text,
                  bool checked) {
  target.save();
  target.setPen(QPen(Qt::black, 0));  // cosmetic 1-pixel pen
  target.setBrush(Qt::white);
  // The outline covers x .. x + size - 1, like a box of size pixels.
  target.drawRect(x, y, size - 1, size - 1);
  if (checked) {
    // With size 13 the mark is 13 - 6 = 7 pixels wide, leaving 3 pixels to the box edge on each
    // side.
    const int inner = size - 2 * kCheckInset;
    target.fillRect(x + kCheckInset, y + kCheckInset, inner, inner, ColorFromBgr(kCheckMarkColor));
  }
  // Restored before the label is drawn, so that the text uses the caller's pen and not the black
  // outline pen.
  target.restore();
  const QRect label(x + size + kCheckLabelGap, y, width - size - kCheckLabelGap, size);
  const QString label16 = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
  target.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label16);
}

bool HitRect(const SkinData& skin, int index, int x, int y) {
  return PointInRect(x, y, ElementRect(skin.Element(index)));
}

bool HitButton(const SkinData& skin, int index, int x, int y) {
  if (!HitRect(skin, index, x, y)) {
    return false;
  }
  const SkinElement& element = skin.Element(index);
  // Picture 0, the off state, decides the shape even while another state is shown, so the touch
  // area does not change with the button's state.
  const SkinImage& picture = Picture(element, 0);
  const int px = x - Value(element, kValueX);
  const int py = y - Value(element, kValueY);
  // Only a pixel that can be read and is magenta lets the touch through.
  if (!Drawable(picture) || !picture.image.valid(px, py)) {
    return true;
  }
  return !IsKeyColor(picture.image.pixel(px, py));
}

// Sorts a touch by its distance from the wheel's centre, then by its height. With centre (200,
// 200), radius 100, centre radius 30 and band half 20, the point (260, 210) lies 60 away and
// inside the band, which makes it the right part; (200, 140) is also 60 away but above the band,
// which makes it the ring.
int HitJogWheel(const SkinData& skin, int index, int x, int y) {
  const SkinElement& element = skin.Element(index);
  const int cx = Value(element, kValueX);
  const int cy = Value(element, kValueY);
  const double dx = static_cast<double>(x) - cx;
  const double dy = static_cast<double>(y) - cy;
  // Far points lie beyond the range of int; the whole distance is compared in 64 bits.
  const auto distance = static_cast<int64_t>(std::trunc(std::sqrt(dx * dx + dy * dy)));
  // Tested first, so the centre wins over the side parts where the band crosses it.
  if (distance < Value(element, kJogCentreRadius)) {
    return kJogCentre;
  }
  if (distance >= Value(element, kJogRadius)) {
    return kJogOutside;
  }
  const int64_t band = Value(element, kJogBandHalf);
  // Both band limits are exclusive: with cy 200 and half 20, rows 181 to 219 belong to the side
  // parts.
  if (int64_t{cy} - band < y && y < int64_t{cy} + band) {
    return x < cx ? kJogLeft : kJogRight;
  }
  return kJogRing;
}

double SliderFraction(const SkinData& skin, int index, int x) {
  const SkinElement& element = skin.Element(index);
  const int width = Value(element, kValueWidth);
  if (width <= 0) {
    return 0.0;  // a slider without length has no position to give
  }
  // With x 50 and width 200, a touch at 100 gives 0.25; touches beyond either end are held to 0 or
  // 1.
  const double fraction = (static_cast<double>(x) - Value(element, kValueX)) / width;
  return std::clamp(fraction, 0.0, 1.0);
}

void SkinDrawing::GrowDirtyRect(DirtyRect& dirty, int l, int t, int r, int b) const {
  // The qualifier is needed because the member of the same name hides the free function here.
  qv::GrowDirtyRect(dirty, l, t, r, b, skin_.SkinWidth(), skin_.SkinHeight());
}

// valueIndex is the place in the element's values where the command id is stored, not the id
// itself. An id outside the flag table reads as off.
bool SkinDrawing::Flag(const SkinElement& element, int valueIndex) const {
  return state_.ElementFlag(Value(element, valueIndex));
}

// Returns a copy of the picture in which the key colour is transparent, made once per cache key.
// The reference stays good while further twins are added, as map elements do not move, but not
// past ClearImageCache.
const QImage& SkinDrawing::KeyedTwin(const SkinImage& picture) {
  // Qt gives an image a new key when its pixels change, so a changed picture gets a fresh twin.
  // The old twin stays in the map until the cache is cleared.
  const qint64 key = picture.image.cacheKey();
  auto found = twins_.find(key);
  if (found != twins_.end()) {
    return found->second;
  }
  // The twin needs an alpha channel, which the skin's pictures need not have.
  QImage twin = picture.image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < twin.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(twin.scanLine(y));
    for (int x = 0; x < twin.width(); ++x) {
      if (IsKeyColor(row[x])) {
        row[x] = 0;  // fully transparent
      }
    }
  }
  return twins_.emplace(key, std::move(twin)).first->second;
}

void SkinDrawing::DrawKeyed(QPainter& target, const SkinImage& picture, const QRect& destination) {
  if (!Drawable(picture) || destination.isEmpty()) {
    return;
  }
  const QImage& twin = KeyedTwin(picture);
  target.save();
  // Smoothing a stretched twin would mix transparent and opaque pixels into a soft fringe around
  // the shape.
  target.setRenderHint(QPainter::SmoothPixmapTransform, false);
  target.setCompositionMode(QPainter::CompositionMode_SourceOver);
  target.drawImage(destination, twin, twin.rect());
  target.restore();
}

void SkinDrawing::DrawKeyedAt(QPainter& target, const SkinImage& picture, int64_t x, int64_t y,
                              int64_t width, int64_t height) {
  // Checked while the values are still 64 bits wide; the casts below would otherwise cut them to a
  // wrong place.
  if (!FitsPaintRange(x, width) || !FitsPaintRange(y, height)) {
    return;
  }
  DrawKeyed(target, picture,
            QRect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(width),
                  static_cast<int>(height)));
}

void SkinDrawing::DrawAll(DirtyRect& dirty, QPainter& target) {
  // The whole skin is marked at once, so the grow calls made by the steps below leave it as it is.
  dirty = DirtyRect{0, 0, skin_.SkinWidth(), skin_.SkinHeight()};
  target.drawImage(QPoint(0, 0), skin_.Background().image);
  for (int i = 0; i < skin_.ElementCount(); ++i) {
    const SkinElement& element = skin_.Element(i);
    if (element.kind == kSkinJogWheel) {
      DrawJogWheel(dirty, target, i);
    } else if (element.kind == kSkinButton && Flag(element, kButtonCommand)) {
      // A button that is off and not held is already part of the skin picture.
      DrawButton(dirty, target, i);
    }
  }
  // Texts take a second pass so that they lie over buttons and wheels whatever the order of the
  // elements.
  for (int i = 0; i < skin_.ElementCount(); ++i) {
    if (skin_.Element(i).kind == kSkinText) {
      DrawTextElement(dirty, target, i);
    }
  }
}

void SkinDrawing::DrawButton(DirtyRect& dirty, QPainter& target, int index) {
  const SkinElement& element = skin_.Element(index);
  // The pictures are ordered off, off held, on, on held: an on button that is held uses 2 + 1 = 3.
  int choice = Flag(element, kButtonCommand) ? kPictureOn : 0;
  if (element.pressedPart == kPressedHeld) {
    ++choice;
  }
  // Picture 0 sets the size for every state; a state picture of another size is stretched to it.
  const SkinImage& size = Picture(element, 0);
  const int64_t x = Value(element, kValueX);
  const int64_t y = Value(element, kValueY);
  DrawKeyedAt(target, Picture(element, choice), x, y, size.width, size.height);
  GrowDirtyRect(dirty, SaturatedInt(x), SaturatedInt(y), SaturatedInt(x + size.width),
                SaturatedInt(y + size.height));
}

QFont SkinDrawing::TextFont(int index) const {
  const SkinElement& element = skin_.Element(index);
  const int weight = Value(element, kTextBold) == 1 ? kBoldWeight : kNormalWeight;
  return CreateUiFont(Value(element, kTextHeight), weight, false, forceClearType_);
}

void SkinDrawing::DrawTextElement(DirtyRect& dirty, QPainter& target, int index) {
  const SkinElement& element = skin_.Element(index);
  const PixelRect rect = ElementRect(element);
  const QRect box = ToQRect(rect);
  const QFont font = TextFont(index);
  const std::u16string text = state_.GetTextSlot(Value(element, kTextSlot));
  const QString full = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
  // One line, cut after a whole word with an ellipsis where it does not fit; '&' is shown as
  // it is.
  const QString shown = CutAtWords(full, QFontMetrics(font), box.width());
  target.save();
  target.setFont(font);
  target.setPen(ColorFromBgr(static_cast<uint32_t>(Value(element, kTextColor))));
  target.setBackgroundMode(Qt::TransparentMode);
  target.drawText(box, static_cast<int>(TextAlignment(element)) | Qt::TextSingleLine, shown);
  target.restore();
  // The whole box counts as changed even for a short or empty text, since RedrawTextElement has
  // replaced all of it.
  GrowDirtyRect(dirty, rect.left, rect.top, rect.right, rect.bottom);
}

void SkinDrawing::RedrawTextElement(DirtyRect& dirty, QPainter& target, int index) {
  const QRect box = ToQRect(ElementRect(skin_.Element(index)));
  // The background is copied back first; otherwise the new text would be drawn over the letters of
  // the old one.
  target.drawImage(box.topLeft(), skin_.Background().image, box);
  DrawTextElement(dirty, target, index);
}

void SkinDrawing::RedrawTexts(DirtyRect& dirty, QPainter& target, const PixelRect* rect, int slot) {
  for (int i = 0; i < skin_.ElementCount(); ++i) {
    const SkinElement& element = skin_.Element(i);
    if (element.kind != kSkinText) {
      continue;
    }
    // Both criteria are joined into one test, so an element that meets both is redrawn once.
    const bool bySlot = slot != -1 && Value(element, kTextSlot) == slot;
    const bool byRect = rect != nullptr && RectsOverlap(ElementRect(element), *rect);
    if (bySlot || byRect) {
      RedrawTextElement(dirty, target, i);
    }
  }
}

void SkinDrawing::DrawJogWheel(DirtyRect& dirty, QPainter& target, int index) {
  const SkinElement& element = skin_.Element(index);
  // Values 0 and 1 are the centre of the wheel, not its top left corner. The parts are painted
  // from the ring inwards to the centre, and a later part covers an earlier one where they meet.
  const int64_t cx = Value(element, kValueX);
  const int64_t cy = Value(element, kValueY);
  const int64_t radius = Value(element, kJogRadius);
  // These held codes are numbered differently from HitJogWheel's results: the centre is 2 here but
  // 0 there, so a hit result cannot be stored as it is. Any code outside 1 to 4 shows no part as
  // held.
  const int pressed = element.pressedPart;

  const int ring = kJogRingPicture + (pressed == kHeldRing ? 1 : 0);
  DrawKeyedAt(target, Picture(element, ring), cx - radius, cy - radius, 2 * radius, 2 * radius);
  GrowDirtyRect(dirty, SaturatedInt(cx - radius), SaturatedInt(cy - radius),
                SaturatedInt(cx + radius), SaturatedInt(cy + radius));

  // The count is bounded when the skin is loaded; a wheel built by hand with a larger one
  // still draws no more dots than that.
  const SkinImage& dot = Picture(element, kJogDotPicture);
  const int dots = std::clamp(Value(element, kJogDotCount), 0, kMaxJogWheelDots);
  const double orbit = Value(element, kJogDotOrbit);
  for (int i = 0; i < dots; ++i) {
    // Dots are spread evenly over the circle and turned together by rotation, in radians. With no
    // dots the loop does not run, so the division by dots is never reached with 0.
    const double angle = 2.0 * std::numbers::pi * i / dots + element.rotation;
    // Half the dot is taken off so that its middle sits on the orbit: with orbit 50, a dot 10 by
    // 10 and angle 0, its corner is at (45, -5) from the centre. Skin rows count downwards, so
    // growing angles run clockwise.
    const double x = std::trunc(orbit * std::cos(angle) - dot.width / 2);
    const double y = std::trunc(orbit * std::sin(angle) - dot.height / 2);
    DrawKeyedAt(target, dot, cx + static_cast<int64_t>(x), cy + static_cast<int64_t>(y), dot.width,
                dot.height);
  }

  const int64_t band = Value(element, kJogBandHalf);
  const int left = kJogLeftPicture + (Flag(element, kJogLeftCommand) ? kJogOnStep : 0) +
                   (pressed == kHeldLeft ? 1 : 0);
  // The off picture's size serves all four states, so the part stays in place when it is pressed
  // or switched on.
  const SkinImage& leftSize = Picture(element, kJogLeftPicture);
  DrawKeyedAt(target, Picture(element, left), cx - radius, cy - band, leftSize.width,
              leftSize.height);

  const int right = kJogRightPicture + (Flag(element, kJogRightCommand) ? kJogOnStep : 0) +
                    (pressed == kHeldRight ? 1 : 0);
  const SkinImage& rightSize = Picture(element, kJogRightPicture);
  // Aligned to the wheel's right edge: with radius 100 and a picture 40 wide it starts 60 pixels
  // right of the centre.
  DrawKeyedAt(target, Picture(element, right), cx + radius - rightSize.width, cy - band,
              rightSize.width, rightSize.height);

  const int64_t centreRadius = Value(element, kJogCentreRadius);
  const int centre = kJogCentrePicture + (Flag(element, kJogCentreCommand) ? kJogOnStep : 0) +
                     (pressed == kHeldCentre ? 1 : 0);
  const SkinImage& centreSize = Picture(element, kJogCentrePicture);
  DrawKeyedAt(target, Picture(element, centre), cx - centreRadius, cy - centreRadius,
              centreSize.width, centreSize.height);
}

// Copies the slider's rectangle plus knob margins between pictures that share the skin's
// coordinates. ComposeSlider uses it to bring back the bare skin, DrawSlider to show the composed
// result.
void SkinDrawing::CopySliderStrip(QPainter& target, const QImage& source, int index) const {
  // Only the picture's own pixels can be copied; the integer overloads of drawImage would
  // also overflow for a strip that starts at the far end of the int range.
  const QRect strip = ToQRect(SliderStrip(skin_.Element(index))).intersected(source.rect());
  if (!strip.isEmpty()) {
    target.drawImage(strip.topLeft(), source, strip);
  }
}

void SkinDrawing::ComposeSlider(int index) {
  const SkinElement& element = skin_.Element(index);
  SkinImage& background = skin_.Background();
  // A painter cannot be opened on a null image.
  if (background.image.isNull()) {
    return;
  }
  const PixelRect rect = ElementRect(element);
  const int width = SaturatedInt(int64_t{rect.right} - rect.left);
  const int height = SaturatedInt(int64_t{rect.bottom} - rect.top);
  // The filled length in whole pixels: a value of 0.25 on a width of 200 gives 50.
  const int fill =
      static_cast<int>(std::trunc(state_.SliderValue(Value(element, kSliderIndex)) * width));

  QPainter painter(&background.image);
  // The untouched main picture wipes the previous bar and knob; without this step a slider moving
  // back would leave its old fill behind.
  if (Drawable(skin_.MainImage())) {
    CopySliderStrip(painter, skin_.MainImage().image, index);
  }
  const SkinImage& bar = Picture(element, kSliderFillPicture);
  if (fill > 0 && Drawable(bar)) {
    // In floating point: the bar may start anywhere in the int range.
    painter.drawImage(QPointF(rect.left, rect.top), bar.image, QRectF(0, 0, fill, height));
  }
  if (SliderMargin(element) > 0) {
    const SkinImage& knob = Picture(element, kSliderKnobPicture);
    // The knob's middle sits on the end of the fill: left 50, fill 50 and a knob 16 wide give 50 -
    // 8 + 50 = 92, so its middle is at 100, the place SliderFraction turns back into 0.25. It is
    // centred in height as well: 14 high in a slider of 20 starts 3 pixels down.
    DrawKeyedAt(painter, knob, int64_t{rect.left} - knob.width / 2 + fill,
                int64_t{rect.top} + (int64_t{height} - knob.height) / 2, knob.width, knob.height);
  }
}

void SkinDrawing::DrawSlider(DirtyRect& dirty, QPainter& target, int index, bool compose) {
  if (compose) {
    ComposeSlider(index);
    return;
  }
  // Skin's slider value is not read here; the target gets the state last composed, so a new value
  // needs a composing call first.
  CopySliderStrip(target, skin_.Background().image, index);
  const PixelRect strip = SliderStrip(skin_.Element(index));
  GrowDirtyRect(dirty, strip.left, strip.top, strip.right, strip.bottom);
}

}  // namespace qv
