/*
 * Edits the equalizer as a row of vertical sliders, working on levels_ and handing the whole set
 * to the engine through ApplyLevels. Each drawing measures layout_ anew, and the pen handlers test
 * against that same layout, so a press hits what was last drawn. Menu rows act on levels_ or on
 * the preset list, which Enter reads from the file and Leave writes back only if it changed. Row
 * numbers of the menu map directly to preset indexes, so the menu is rebuilt before it is opened.
 */
#include "screens/EqualizerScreen.h"

#include <QFontMetrics>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>

#include "app/KeyCodes.h"
#include "audio/PlayerEngine.h"
#include "screens/PlainDrawing.h"
#include "skin/QtText.h"
#include "skin/SkinDrawing.h"
#include "skin/SkinFile.h"
#include "skin/StringTable.h"

namespace qv {
namespace {

constexpr int kStrEqualizer = 12;
constexpr int kStrGraphicEqualizer = 84;
constexpr int kStrEnableEqualizer = 85;
constexpr int kStrPresets = 86;
constexpr int kStrRemovePreset = 88;
constexpr int kStrResetEqualizer = 89;

constexpr int kIconAddPreset = 49;
constexpr int kIconRemovePreset = 50;
constexpr int kIconReset = 51;
constexpr int kIconPreset = 52;

// Geometry, in pixels or as divisors of the panel width.
constexpr int kPanelInset = 2;
constexpr int kPanelTopGap = 8;
// Eleven columns share twelve slots, so the outer centres keep a full slot's distance from the
// panel's edges.
constexpr int kColumnSlots = 12;
constexpr int kGridInset = 8;
constexpr int kGridLines = 5;
constexpr int kMarkMargin = 2;
constexpr int kMarkWidthDivisor = 22;
constexpr int kTrackWidthDivisor = 60;
constexpr int kKnobRadiusDivisor = 30;
constexpr int kLabelHalfWidth = 20;
constexpr int kLabelFontNumerator = 10;
constexpr int kLabelFontDenominator = 14;
constexpr int kLabelGap = 2;  // between the labels of neighbouring columns
constexpr int kCheckBoxGap = 3;
constexpr int kCheckBoxExtra = 6;
constexpr int kNormalWeight = 400;

// Shades of the panel, as greys on white paper (PlainPalette::Shade).
constexpr int kPanelBorderGrey = 200;
constexpr int kPanelGrey = 230;
constexpr int kMarkGrey = 100;
constexpr int kGridGrey = 160;
constexpr int kTrackBorderGrey = 180;
constexpr int kTrackGrey = 240;
constexpr int kKnobOutlineGrey = 60;
const QColor kPreampKnob(200, 100, 100);
const QColor kBandKnob(100, 120, 150);

// In the order of the slider columns, which is also the order of the levels from the preamplifier
// on. The two words of an entry are drawn on two lines.
constexpr const char* kColumnWords[kEqualizerColumnCount][2] = {
    {"Pre", "amp"}, {"60", "Hz"}, {"170", "Hz"}, {"310", "Hz"}, {"600", "Hz"}, {"1", "kHz"},
    {"3", "kHz"},   {"6", "kHz"}, {"12", "kHz"}, {"14", "kHz"}, {"16", "kHz"},
};

QPen OnePixelPen(const QColor& color, Qt::PenStyle style = Qt::SolidLine) {
  QPen pen(color, 0, style);  // width 0: one pixel whatever the scale
  return pen;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Layout

EqualizerLayout ComputeEqualizerLayout(int width, int height, int textHeight) {
  EqualizerLayout layout;
  layout.width = width;
  layout.height = height;
  layout.textHeight = textHeight;
  layout.panelLeft = kPanelInset;
  layout.panelTop = textHeight + kPanelTopGap;
  layout.panelRight = width - kPanelInset;
  // The panel leaves one and a half text lines for the check box, and on tall windows stops at
  // three quarters of the width. At 240 x 320 with text 16 high, the smaller of 296 and 180 puts
  // the bottom at 180.
  layout.panelBottom = std::min(height - textHeight * 3 / 2, width * 3 / 4);
  return layout;
}

// Multiplying before dividing keeps the truncation from adding up over the columns. With a panel
// 236 wide starting at 2, column 0 is centred at 2 + 19 = 21 and column 10 at 2 + 2596 / 12 = 218.
int EqualizerLayout::ColumnX(int column) const {
  return panelLeft + (column + 1) * PanelWidth() / kColumnSlots;
}

// Equals SliderBottom() - SliderTop(): one text height is kept free above the slider and two below
// it for the labels.
int EqualizerLayout::LevelSpan() const {
  return panelBottom - 3 * textHeight - panelTop;
}

// Larger levels lie lower on the screen. With the slider top at 40 and a span of 108, level 0 is
// at 40, level 31 at 93 and level 63 at 148.
int EqualizerLayout::LevelY(int level) const {
  return SliderTop() + LevelSpan() * level / kEqualizerMaxLevel;
}

int EqualizerLayout::ColumnAt(int x) const {
  if (PanelWidth() <= 0) {
    return kNoEqualizerColumn;
  }
  // The inverse of ColumnX, in slots from the panel's left edge. For a panel 236 wide starting at
  // 2, x = 60 gives 2.95, which rounds to slot 3 and so column 2. Floor is used because a plain
  // cast would round negative places toward zero. The result is not held to the valid columns;
  // callers check it.
  const double place = static_cast<double>(x - panelLeft) * kColumnSlots / PanelWidth();
  return static_cast<int>(std::floor(place + 0.5)) - 1;
}

int EqualizerLayout::LevelAt(int y) const {
  const int span = LevelSpan();
  if (span <= 0) {
    return 0;  // a window too small for sliders
  }
  // A pen above or below the slider gets the nearest end level. With the slider top at 40 and a
  // span of 108, y = 100 gives 60 * 63 / 108 = 35, and y = 20 comes out negative and is held to 0.
  return std::clamp((y - textHeight - panelTop) * kEqualizerMaxLevel / span, kEqualizerMinLevel,
                    kEqualizerMaxLevel);
}

// Takes the panel's whole width, so a tap on the label counts too. With the panel bottom at 180
// and text 16 high the box is drawn from 183 to 207 and the zone runs from 183 to 210, three
// pixels past it.
bool EqualizerLayout::InCheckBox(int x, int y) const {
  return x >= panelLeft && x < panelRight && y >= panelBottom + kCheckBoxGap &&
         y < panelBottom + textHeight * 3 / 2 + kCheckBoxExtra;
}

// ---------------------------------------------------------------------------------------
// The screen

EqualizerScreen::EqualizerScreen(ScreenHost& host, const SkinData& skin, PlayerEngine& engine,
                                 std::u16string presetFilePath, PresetNameRequest askName)
    : host_(host),
      skin_(skin),
      engine_(engine),
      presetFilePath_(std::move(presetFilePath)),
      askName_(std::move(askName)) {}

void EqualizerScreen::Enter() {
  BuildPresetMenu();
  ReadPresetFile(presetFilePath_, presets_);  // what it could read, or nothing
  presetsChanged_ = false;
  markedBand_ = kNoEqualizerColumn;
  dragBand_ = kNoEqualizerColumn;
  // Until a drawing has measured the window, the zero sizes make both the panel test and the check
  // box test fail, so pen presses do nothing.
  layout_ = EqualizerLayout{};
  engine_.GetEqualizer(levels_);
  RedrawFull();
}

void EqualizerScreen::Leave() {
  // An unchanged list is not written, so a file this player could not read in full (damaged,
  // or written by another program) stays as it is.
  if (presetsChanged_) {
    // Must run before the list is cleared below, or the file would be replaced by an empty one.
    WritePresetFile(presetFilePath_, presets_);
  }
  presets_.clear();
  presetsChanged_ = false;
  dragBand_ = kNoEqualizerColumn;
}

SoftKeyLabels EqualizerScreen::Labels() const {
  SoftKeyLabels labels;
  labels.left = std::u16string(GetUiString(kStrPresets));
  labels.right = std::u16string(GetUiString(kStrOk));
  labels.title = std::u16string(GetUiString(kStrEqualizer));
  labels.okButton = true;
  return labels;
}

// Every change of levels reaches the engine here, always as the complete set including the on/off
// entry.
void EqualizerScreen::ApplyLevels() {
  engine_.SetEqualizer(levels_);
}

// ---------------------------------------------------------------------------------------
// Pen and keys

void EqualizerScreen::PenDown(int x, int y) {
  // Forgets an earlier drag, so PenMove stays idle unless this press lands on a slider.
  dragBand_ = kNoEqualizerColumn;
  const EqualizerLayout& l = layout_;
  if (y > l.panelTop && y < l.panelBottom) {
    const int column = l.ColumnAt(x);
    // ColumnAt returns numbers outside this range for places beside the sliders.
    if (column >= 0 && column < kEqualizerColumnCount) {
      dragBand_ = markedBand_ = column;
      // Puts the knob under the pen at once, without waiting for a movement, and redraws.
      PenMove(x, y);
      return;
    }
    // A press in the panel beside the sliders takes the mark away; a press outside the panel
    // leaves it.
    markedBand_ = kNoEqualizerColumn;
    RedrawFull();
  } else if (l.InCheckBox(x, y)) {
    // Any value other than 1 counts as off and turns to 1. The engine gets the change at pen up.
    levels_[kEqualizerEnabledIndex] = levels_[kEqualizerEnabledIndex] == 1 ? 0 : 1;
    RedrawFull();
  }
}

// The x is ignored: a drag stays with the slider it began on even when the pen strays over another
// column.
void EqualizerScreen::PenMove(int /*x*/, int y) {
  if (dragBand_ < 0) {
    return;
  }
  // The engine hears of the new level at pen up.
  levels_[static_cast<size_t>(kEqualizerPreampIndex + dragBand_)] = layout_.LevelAt(y);
  RedrawFull();
}

// Applies the levels even when no slider was dragged, because this is also how a tap on the check
// box reaches the engine.
void EqualizerScreen::PenUp(int /*x*/, int /*y*/) {
  dragBand_ = kNoEqualizerColumn;
  ApplyLevels();
}

void EqualizerScreen::OnKey(int virtualKey) {
  switch (virtualKey) {
    case kVkLeft:
      MoveMarked(-1, 0);
      break;
    case kVkRight:
      MoveMarked(1, 0);
      break;
    // Up lowers the number, since level 0 is at the top of the slider.
    case kVkUp:
      MoveMarked(0, -1);
      break;
    case kVkDown:
      MoveMarked(0, 1);
      break;
    default:
      break;
  }
}

// Moves the mark sideways or the marked level by one step, stopping at the ends without wrapping
// around. With nothing marked, Up or Down marks the preamplifier and moves its level in the same
// call, while Left or Right only sets the mark.
void EqualizerScreen::MoveMarked(int columnStep, int levelStep) {
  if (markedBand_ < 0) {
    // The first key marks a slider: left starts at the right end, the others at the left.
    markedBand_ = columnStep < 0 ? kEqualizerColumnCount - 1 : 0;
  } else {
    markedBand_ = std::clamp(markedBand_ + columnStep, 0, kEqualizerColumnCount - 1);
  }
  // Moving only the mark changes no level, so the engine is not called.
  if (levelStep != 0) {
    int32_t& level = levels_[static_cast<size_t>(kEqualizerPreampIndex + markedBand_)];
    level = std::clamp(level + levelStep, kEqualizerMinLevel, kEqualizerMaxLevel);
    ApplyLevels();
  }
  RedrawFull();
}

// ---------------------------------------------------------------------------------------
// Soft keys and the presets menu

void EqualizerScreen::OnSoftKey(SoftKey key) {
  if (key == SoftKey::kRight) {
    host_.ShowScreen(kScreenPlayer);
    return;
  }
  // Built afresh at each opening, so that presets added or removed since then have the right rows
  // and the remove mark starts switched off.
  BuildPresetMenu();
  host_.OpenPopup(presetMenu_);
}

// Lays out the fixed rows first and then preset i at row kFixedRowCount + i; ChooseMenuRow relies
// on this order. In the calls below the three flags are the check mark, the separator under the
// row and the arrow.
void EqualizerScreen::BuildPresetMenu() {
  presetMenu_.Resize(kFixedRowCount + static_cast<int>(presets_.size()));
  SetListItem(presetMenu_, kRowAddPreset, GetUiString(kStrAddPreset), kIconAddPreset, false, false,
              false);
  SetListItem(presetMenu_, kRowRemovePreset, GetUiString(kStrRemovePreset), kIconRemovePreset,
              false, true, false);
  SetListItem(presetMenu_, kRowReset, GetUiString(kStrResetEqualizer), kIconReset, false, true,
              false);
  for (size_t i = 0; i < presets_.size(); ++i) {
    SetListItem(presetMenu_, kFixedRowCount + static_cast<int>(i), presets_[i].name, kIconPreset,
                false, false, false);
  }
  // Nothing is highlighted at first; a soft key event in that state passes -1, which ChooseMenuRow
  // ignores.
  presetMenu_.selected = -1;
}

void EqualizerScreen::OnEvent(int event) {
  // A tapped row and the "OK" soft key (or Enter) on the highlighted row choose alike.
  if (event == kEventPopupChoice || event == kEventPopupSoftKey) {
    ChooseMenuRow(presetMenu_.selected);
  }
}

void EqualizerScreen::ChooseMenuRow(int row) {
  // Together with the menu being rebuilt from presets_, this check keeps the preset index computed
  // below inside the list.
  if (row < 0 || row >= presetMenu_.Count()) {
    return;
  }
  ListItem& removeRow = presetMenu_.rows[kRowRemovePreset];
  switch (row) {
    case kRowAddPreset:
      // The menu is closed before the name is asked for, so the two are not open together.
      host_.ClosePopup(true);
      AddPreset();
      return;
    case kRowRemovePreset:
      // The menu stays open; while the mark is on, a chosen preset is removed.
      removeRow.checked = !removeRow.checked;
      host_.SwitchPopup(presetMenu_);
      return;
    case kRowReset:
      // Replaces the on/off entry along with the levels; the stored presets are not touched.
      levels_ = kEqualizerOff;
      ApplyLevels();
      host_.ClosePopup(true);
      return;
    default:
      break;
  }
  // Row 3 is preset 0, as BuildPresetMenu laid them out.
  const size_t index = static_cast<size_t>(row - kFixedRowCount);
  if (removeRow.checked) {
    // The presets behind the erased one move up by one index, so the rows no longer match them.
    // Closing the menu below, with a rebuild at the next opening, brings them back into step.
    presets_.erase(presets_.begin() + static_cast<std::ptrdiff_t>(index));
    presetsChanged_ = true;
  } else {
    const EqualizerPreset& preset = presets_[index];
    // A preset carries no on/off state, so choosing one turns the equalizer on explicitly.
    levels_[kEqualizerEnabledIndex] = 1;
    levels_[kEqualizerPreampIndex] = preset.preamp;
    std::copy(preset.bands.begin(), preset.bands.end(), levels_.begin() + kEqualizerFirstBandIndex);
    ApplyLevels();
  }
  host_.ClosePopup(true);
}

void EqualizerScreen::AddPreset() {
  std::u16string name;
  // The order matters: the request is tested for being set before it is called, and the name is
  // looked at only after a confirmed answer. An empty name adds nothing, but a name already in the
  // list is accepted as a second preset.
  if (!askName_ || !askName_(name) || name.empty() || presets_.size() >= kMaxPresetCount) {
    return;
  }
  EqualizerPreset preset;
  // The request may be any function, so the limit is kept here too; one longer name would make
  // EncodePresets refuse the whole list at Leave.
  preset.name = name.substr(0, EqualizerPreset::kMaxNameUnits);
  preset.preamp = levels_[kEqualizerPreampIndex];
  // Copies up to the end of the settings, which works because the bands are their last entries.
  // The on/off entry is left out.
  std::copy(levels_.begin() + kEqualizerFirstBandIndex, levels_.end(), preset.bands.begin());
  presets_.push_back(std::move(preset));
  presetsChanged_ = true;  // written when the screen is left
}

// ---------------------------------------------------------------------------------------
// Drawing

void EqualizerScreen::RedrawFull() {
  // Without a context nothing is drawn, and layout_ keeps the values of the last drawing.
  QPainter* painter = host_.GetDrawingContext(kScreenEqualizer);
  if (painter == nullptr) {
    return;
  }
  Draw(*painter);
  host_.Present(painter, kScreenEqualizer, nullptr);
}

// Uses the height of the same font Draw sets, so the room reserved for text fits what is drawn.
void EqualizerScreen::MeasureLayout(int width, int height) {
  const int textHeight = QFontMetrics(ClientDefaultFont(skin_)).height();
  layout_ = ComputeEqualizerLayout(width, height, textHeight);
}

void EqualizerScreen::Draw(QPainter& painter) {
  painter.save();
  painter.setFont(ClientDefaultFont(skin_));
  // Has to come before any drawing, as all parts take their places from layout_. Measuring at each
  // redraw also follows a changed window size.
  MeasureLayout(painter.device()->width(), painter.device()->height());
  const EqualizerLayout& l = layout_;
  const PlainPalette palette = PaletteOf(skin_);
  painter.fillRect(0, 0, l.width, l.height, palette.Paper());
  painter.setPen(palette.Ink());
  // QRect takes its second corner as inclusive, hence the extra -1 on right and bottom.
  painter.drawText(QRect(QPoint(kPanelInset, kPanelInset),
                         QPoint(l.width - kPanelInset - 1, l.panelTop - kPanelInset - 1)),
                   Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
                   ToQt(GetUiString(kStrGraphicEqualizer)));
  // Painted from back to front: the tracks cover the grid lines, and the knobs lie on the tracks.
  DrawPanel(painter, palette);
  DrawColumns(painter, palette);
  DrawKnobs(painter, palette);
  painter.setPen(palette.Ink());
  DrawCheckBox(painter, l.panelLeft, l.CheckBoxTop(), l.width, l.CheckBoxSize(),
               GetUiString(kStrEnableEqualizer), levels_[kEqualizerEnabledIndex] == 1);
  painter.restore();
}

void EqualizerScreen::DrawPanel(QPainter& painter, const PlainPalette& palette) {
  const EqualizerLayout& l = layout_;
  painter.setPen(OnePixelPen(palette.Shade(kPanelBorderGrey)));
  painter.setBrush(palette.Shade(kPanelGrey));
  DrawBox(painter, l.panelLeft, l.panelTop, l.panelRight, l.panelBottom);
  if (markedBand_ >= 0) {
    const int x = l.ColumnX(markedBand_);
    // Keeps the frame narrower than a column: for a panel 236 wide the margin is 236 / 22 - 1 = 9,
    // so the frame spans 18 pixels where the columns are 19 apart.
    const int margin = l.PanelWidth() / kMarkWidthDivisor - 1;
    painter.setPen(OnePixelPen(palette.Shade(kMarkGrey), Qt::DashLine));
    DrawBox(painter, x - margin, l.SliderTop() - kMarkMargin, x + margin,
            l.SliderBottom() + kMarkMargin);
  }
  painter.setPen(OnePixelPen(palette.Shade(kGridGrey), Qt::DashLine));
  for (int i = 0; i < kGridLines; ++i) {
    // The first and last lines fall on the slider ends. For a slider from 40 to 148 the lines are
    // at 40, 67, 94, 121 and 148.
    const int y = l.SliderTop() + (l.SliderBottom() - l.SliderTop()) * i / (kGridLines - 1);
    painter.drawLine(l.panelLeft + kGridInset, y, l.panelRight - kGridInset - 1, y);
  }
}

namespace {

// The font of the column labels: a little smaller than the screen's text, and smaller still
// where the widest word would run into the next column.
QFont EqualizerLabelFont(int textHeight, int columnSpacing) {
  int size = textHeight * kLabelFontNumerator / kLabelFontDenominator;
  QFont font = CreateUiFont(size, kNormalWeight, false);
  const QFontMetrics metrics(font);
  int widest = 0;
  for (const auto& words : kColumnWords) {
    for (const char* word : words) {
      widest = std::max(widest, metrics.horizontalAdvance(QString::fromLatin1(word)));
    }
  }
  const int room = columnSpacing - kLabelGap;
  if (widest > room && room > 0) {
    // Scales the size by the ratio of room to widest word: size 11 with a word 30 wide and room
    // for 17 becomes 11 * 17 / 30 = 6. The lower bound keeps the size from reaching zero.
    size = std::max(1, size * room / widest);
    font = CreateUiFont(size, kNormalWeight, false);
  }
  return font;
}

}  // namespace

void EqualizerScreen::DrawColumns(QPainter& painter, const PlainPalette& palette) {
  const EqualizerLayout& l = layout_;
  const int spacing = l.PanelWidth() / kColumnSlots;
  // The stored keys start at -1, so the first drawing makes the font.
  if (l.textHeight != labelFontTextHeight_ || spacing != labelFontSpacing_) {
    labelFont_ = EqualizerLabelFont(l.textHeight, spacing);
    labelFontTextHeight_ = l.textHeight;
    labelFontSpacing_ = spacing;
  }
  const int labelHeight = QFontMetrics(labelFont_).height();
  // Kept so that the check box label, drawn later with the same painter, gets the screen's font
  // back.
  const QFont screenFont = painter.font();
  // In narrow windows the label boxes are wider than a column and overlap; the text is centred in
  // them, and it is the fitted font that keeps the words apart.
  const int labelHalf = std::max(kLabelHalfWidth, spacing / 2);
  const int trackHalf = l.PanelWidth() / kTrackWidthDivisor;
  painter.setFont(labelFont_);
  for (int column = 0; column < kEqualizerColumnCount; ++column) {
    const int x = l.ColumnX(column);
    painter.setPen(OnePixelPen(palette.Shade(kTrackBorderGrey)));
    painter.setBrush(palette.Shade(kTrackGrey));
    DrawBox(painter, x - trackHalf, l.SliderTop(), x + trackHalf, l.SliderBottom());
    painter.setPen(palette.Ink());
    const QString label =
        QString::asprintf("%s\n%s", kColumnWords[column][0], kColumnWords[column][1]);
    painter.drawText(QRect(QPoint(x - labelHalf, l.panelBottom - l.textHeight - labelHeight),
                           QPoint(x + labelHalf - 1, l.panelBottom - 1)),
                     Qt::AlignCenter | Qt::TextDontClip, label);
  }
  painter.setFont(screenFont);
}

void EqualizerScreen::DrawKnobs(QPainter& painter, const PlainPalette& palette) {
  const EqualizerLayout& l = layout_;
  // On wide windows a knob as wide as its share of the panel would cover the labels below
  // the lowest level; half a line of text is the most it grows.
  const int radius = std::min(l.PanelWidth() / kKnobRadiusDivisor, l.textHeight / 2);
  painter.setPen(OnePixelPen(palette.Shade(kKnobOutlineGrey)));
  for (int column = 0; column < kEqualizerColumnCount; ++column) {
    painter.setBrush(column == 0 ? kPreampKnob : kBandKnob);
    // Column 0 reads the preamplifier's entry and the columns after it the bands, the same mapping
    // PenMove and MoveMarked write with.
    const int level = levels_[static_cast<size_t>(kEqualizerPreampIndex + column)];
    DrawCircle(painter, l.ColumnX(column), l.LevelY(level), radius);
  }
}

}  // namespace qv
