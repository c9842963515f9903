#include "screens/AboutScreen.h"

#include <QFontMetrics>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/ProgramVersion.h"
#include "screens/PlainDrawing.h"
#include "skin/QtText.h"
#include "skin/SkinDrawing.h"
#include "skin/StringTable.h"

namespace qv {
namespace {

constexpr int kStrAbout = 6;
constexpr int kStrFirstCredit = 91;  // 91 to 96 are the lines after the two fixed ones

// The two lines about the program itself; they are not translated.
constexpr std::u16string_view kOwnershipLine = u"\u00A9 The Quorvane developers";
constexpr std::u16string_view kWebLine = u"quorvane.org";
constexpr int kFixedLineCount = 2;

const QColor kPageColor(170, 190, 230);
constexpr int kBoldWeight = 700;
constexpr int kNormalWeight = 400;
constexpr double kTitleScale = 1.5;
constexpr int kLinesAreaRows = 12;  // the lines sit centred in the page as if 12 rows high
constexpr int kSideMargin = 2;

// After these lines a half-line gap follows.
bool GapAfter(int line) {
  return line == 0 || line == 2 || line == 5;
}

// Two columns of circles of radius q down the page: the page colour on the left, white on
// the right, each q x sin 60 degrees from x = q and staggered by q x cos 60 degrees.
void DrawCirclePattern(QPainter& painter, int width, int height) {
  const int q = width / 4;
  const int a = static_cast<int>(std::trunc(q * std::sin(std::numbers::pi / 3)));
  const int b = static_cast<int>(std::trunc(q * std::cos(std::numbers::pi / 3)));
  if (b <= 0) {
    return;  // a page too narrow for the pattern
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(kPageColor);
  for (int y = 0; y < height + q; y += 4 * b) {
    DrawCircle(painter, q - a, y, q);
  }
  painter.setBrush(Qt::white);
  for (int y = 2 * b; y < height + q; y += 4 * b) {
    DrawCircle(painter, q + a, y, q);
  }
}

}  // namespace

std::u16string AboutTitle() {
  return std::u16string(kProductName) + u" " + std::u16string(kProgramVersion);
}

std::u16string AboutScreen::Line(int index) {
  if (index == 0) {
    return std::u16string(kOwnershipLine);
  }
  if (index == 1) {
    return std::u16string(kWebLine);
  }
  return std::u16string(GetUiString(kStrFirstCredit + index - kFixedLineCount));
}

SoftKeyLabels AboutScreen::Labels() const {
  SoftKeyLabels labels;
  labels.left = std::u16string(GetUiString(kStrCancel));
  labels.right = std::u16string(GetUiString(kStrOk));
  labels.title = std::u16string(GetUiString(kStrAbout));
  labels.okButton = true;
  return labels;
}

void AboutScreen::OnSoftKey(SoftKey /*key*/) {
  host_.ShowScreen(kScreenPlayer);
}

void AboutScreen::RedrawFull() {
  QPainter* painter = host_.GetDrawingContext(kScreenAbout);
  if (painter == nullptr) {
    return;
  }
  Draw(*painter);
  host_.Present(painter, kScreenAbout, nullptr);
}

void AboutScreen::Draw(QPainter& painter) {
  const int width = painter.device()->width();
  const int height = painter.device()->height();
  painter.save();
  painter.fillRect(0, 0, width, height, kPageColor);
  DrawCirclePattern(painter, width, height);

  const QFont base = ClientDefaultFont(skin_);
  const int th = QFontMetrics(base).height();
  painter.setPen(Qt::black);
  painter.setBackgroundMode(Qt::TransparentMode);
  painter.setFont(CreateUiFont(static_cast<int>(std::trunc(th * kTitleScale)), kBoldWeight, false));
  painter.drawText(QRect(0, 0, width, 2 * th), Qt::AlignHCenter | Qt::AlignBottom,
                   ToQt(AboutTitle()));

  // Translations run longer than English: when the widest line does not fit, every line
  // gets the same smaller font, so the page keeps one size of text.
  QFont lineFont = CreateUiFont(th, kNormalWeight, false);
  int widest = 0;
  for (int i = 0; i < kLineCount; ++i) {
    widest = std::max(widest, QFontMetrics(lineFont).horizontalAdvance(ToQt(Line(i))));
  }
  const int room = width - 2 * kSideMargin;
  if (widest > room && room > 0) {
    lineFont = CreateUiFont(std::max(1, th * room / widest), kNormalWeight, false);
  }
  painter.setFont(lineFont);
  int y = 2 * th + (height - kLinesAreaRows * th) / 2;
  for (int i = 0; i < kLineCount; ++i) {
    painter.drawText(QRect(0, y, width, th), Qt::AlignCenter | Qt::TextSingleLine, ToQt(Line(i)));
    y += th + (GapAfter(i) ? th / 2 : 0);
  }
  painter.restore();
}

}  // namespace qv
