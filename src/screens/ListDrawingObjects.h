#pragma once

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QPen>

#include <cstdint>
#include <vector>

namespace qv {

class SkinData;

// Skin colour entries the lists and popup menus use.
constexpr int kListColorBackground = 0;
constexpr int kListColorItemText = 1;
constexpr int kListColorTitleBar = 2;
constexpr int kListColorTitleText = 3;
constexpr int kListColorHighlight = 4;
constexpr int kListColorHighlightText = 5;
constexpr int kListColorLines = 6;
constexpr int kListColorHandle = 7;
constexpr int kListColorIconColumn = 8;
constexpr int kListColorCheckMark = 9;
constexpr int kListColorScrollTrack = 10;

// Skin metric entries the lists and popup menus use.
constexpr int kListMetricTitleHeight = 0;
constexpr int kListMetricTitleFont = 1;
constexpr int kListMetricTitleBold = 2;
constexpr int kListMetricRowHeight = 3;
constexpr int kListMetricItemFont = 4;
constexpr int kListMetricItemBold = 5;
constexpr int kListMetricScrollBarWidth = 6;

// What the build of the drawing objects reads besides the skin.
struct ListDrawingOptions {
  bool lowQualityWhileScrolling = false;
  bool scrolling = false;       // the list is being scrolled now
  bool forceClearType = false;  // the user's "Force ClearType rendering"
};

// The brushes, pens, fonts and colour-keyed icons derived from the loaded skin, shared by the
// list screen and every popup menu. Empty until the first Build; every Build replaces the whole
// set, so a skin change never leaves an object of the previous skin behind.
class ListDrawingObjects {
 public:
  void Build(const SkinData& skin, const ListDrawingOptions& options);
  // Only the item and title fonts, for a change of the scrolling state: drawn without
  // anti-aliasing while scrolling when the user lowers the font quality then.
  void BuildFonts(const SkinData& skin, const ListDrawingOptions& options);
  void Free();
  bool Built() const { return built_; }

  // Brushes.
  QBrush background;
  QBrush highlight;
  QBrush titleBar;
  QBrush checkMark;
  QBrush iconColumn;
  QBrush scrollTrack;
  QBrush darkTrack;
  QBrush handleLeft;
  QBrush handleRight;
  // Pens, one pixel wide.
  QPen separatorPen;  // dashed row separators
  QPen borderPen;     // scroll bar border
  QPen titleLinePen;  // line under the title bar
  QPen gripPen;       // grip lines on the scroll thumb
  // Text colours.
  QColor itemText;
  QColor highlightText;
  QColor titleText;
  // Fonts.
  QFont itemFont;
  QFont titleFont;

  // Icon index drawn with magenta transparent; a null image when the skin has no such icon.
  const QImage& KeyedIcon(int index) const;
  int IconCount() const { return static_cast<int>(keyedIcons_.size()); }

 private:
  bool built_ = false;
  std::vector<QImage> keyedIcons_;
};

// A copy of a 16-bit skin picture in which the colour-key magenta is fully transparent.
QImage MakeColorKeyedImage(const QImage& picture);

}  // namespace qv
