/*
 * Turns the colours, metrics and pictures of a skin into ready Qt brushes, pens, fonts and icons,
 * so that drawing code need not derive them at each paint. Build empties the object, fills it
 * group by group from the skin and sets the built flag last; BuildFonts can also run alone when
 * the scrolling state changes. Icons pass through MakeColorKeyedImage, which makes magenta pixels
 * transparent, and are then fetched by skin index with KeyedIcon.
 */
#include "screens/ListDrawingObjects.h"

#include "skin/SkinDrawing.h"
#include "skin/SkinFile.h"

namespace qv {
namespace {

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr double kDarkTrackShare = 0.3;
constexpr double kHandleShare = 0.05;
constexpr double kGripShare = 0.2;
constexpr int kBoldWeight = 700;
constexpr int kNormalWeight = 400;
constexpr int kBoldFlag = 1;
constexpr QRgb kRgbMask = 0xFFFFFF;

QPen OnePixelPen(uint32_t bgr, Qt::PenStyle style) {
  QPen pen(ColorFromBgr(bgr));
  pen.setWidth(1);
  pen.setStyle(style);
  pen.setCapStyle(Qt::SquareCap);  // both end pixels are drawn
  return pen;
}

// Only the exact metric value 1 gives bold; 0, 2 or a negative value gives the normal weight.
int WeightFor(int boldMetric) {
  return boldMetric == kBoldFlag ? kBoldWeight : kNormalWeight;
}

}  // namespace

QImage MakeColorKeyedImage(const QImage& picture) {
  if (picture.isNull()) {
    return QImage();
  }
  // The 32-bit format gives each pixel an alpha byte to clear. scanLine detaches the copy before
  // it is written, so the skin's own picture keeps its magenta.
  QImage keyed = picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < keyed.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(keyed.scanLine(y));
    for (int x = 0; x < keyed.width(); ++x) {
      // Alpha is masked off on both sides, so only red, green and blue decide the match.
      if ((row[x] & kRgbMask) == (qRgb(0xFF, 0x00, 0xFF) & kRgbMask)) {
        row[x] = 0;
      }
    }
  }
  return keyed;
}

void ListDrawingObjects::Build(const SkinData& skin, const ListDrawingOptions& options) {
  Free();
  background = QBrush(ColorFromBgr(skin.Color(kListColorBackground)));
  highlight = QBrush(ColorFromBgr(skin.Color(kListColorHighlight)));
  titleBar = QBrush(ColorFromBgr(skin.Color(kListColorTitleBar)));
  checkMark = QBrush(ColorFromBgr(skin.Color(kListColorCheckMark)));
  iconColumn = QBrush(ColorFromBgr(skin.Color(kListColorIconColumn)));
  const uint32_t track = skin.Color(kListColorScrollTrack);
  scrollTrack = QBrush(ColorFromBgr(track));
  darkTrack = QBrush(ColorFromBgr(BlendColor(track, kBlack, kDarkTrackShare)));
  const uint32_t handle = skin.Color(kListColorHandle);
  handleLeft = QBrush(ColorFromBgr(BlendColor(handle, kWhite, kHandleShare)));
  handleRight =
      QBrush(ColorFromBgr(BlendColor(BlendColor(handle, kBlack, kHandleShare), kWhite, 0)));

  const uint32_t lines = skin.Color(kListColorLines);
  separatorPen = OnePixelPen(lines, Qt::DashLine);
  borderPen = OnePixelPen(lines, Qt::SolidLine);
  titleLinePen = OnePixelPen(lines, Qt::SolidLine);
  gripPen = OnePixelPen(BlendColor(handle, kWhite, kGripShare), Qt::SolidLine);

  itemText = ColorFromBgr(skin.Color(kListColorItemText));
  highlightText = ColorFromBgr(skin.Color(kListColorHighlightText));
  titleText = ColorFromBgr(skin.Color(kListColorTitleText));

  BuildFonts(skin, options);

  const int iconCount = skin.IconTable().count;
  keyedIcons_.reserve(static_cast<size_t>(iconCount));
  for (int i = 0; i < iconCount; ++i) {
    const SkinImage& icon = skin.Icon(i);
    // An absent icon still takes a slot, as a null image, so positions here stay equal to the
    // skin's icon indexes.
    keyedIcons_.push_back(icon.present ? MakeColorKeyedImage(icon.image) : QImage());
  }
  built_ = true;
}

void ListDrawingObjects::BuildFonts(const SkinData& skin, const ListDrawingOptions& options) {
  const bool draft = options.lowQualityWhileScrolling && options.scrolling;
  itemFont =
      CreateUiFont(skin.Metric(kListMetricItemFont), WeightFor(skin.Metric(kListMetricItemBold)),
                   draft, options.forceClearType);
  titleFont =
      CreateUiFont(skin.Metric(kListMetricTitleFont), WeightFor(skin.Metric(kListMetricTitleBold)),
                   draft, options.forceClearType);
}

// Resets every member at once, built_ included. References handed out by KeyedIcon before this are
// no longer valid.
void ListDrawingObjects::Free() {
  *this = ListDrawingObjects();
}

const QImage& ListDrawingObjects::KeyedIcon(int index) const {
  // Static because the caller receives a reference that must outlive this call.
  static const QImage kNone;
  if (index < 0 || index >= IconCount()) {
    return kNone;
  }
  return keyedIcons_[static_cast<size_t>(index)];
}

}  // namespace qv
