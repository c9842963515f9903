#include "settings/PageControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>

#include <algorithm>
#include <limits>

namespace qv {
namespace {

constexpr double kDropDownFontScale = 1.05;

// Longer digit runs cannot be a whole number the field could hold, even clamped.
constexpr qsizetype kMaxDigits = 18;

// Rows of a full-height list: a little room kept beside the text for the style's own padding,
// and a height no wrapped text reaches.
constexpr int kRowTextSlackPx = 8;
constexpr int kUnboundedHeight = 100000;

bool IsSignOnly(const QString& text) {
  return text == QLatin1String("-") || text == QLatin1String("+");
}

}  // namespace

NumberField::NumberField(QWidget* parent) : QSpinBox(parent) {
  setAccelerated(false);
  setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
}

QValidator::State NumberField::validate(QString& input, int& /*pos*/) const {
  const QString text = input.trimmed();
  if (text.isEmpty() || IsSignOnly(text)) {
    return QValidator::Intermediate;  // the value stays what it was
  }
  if (text.size() > kMaxDigits + 1) {
    return QValidator::Invalid;
  }
  bool number = false;
  text.toLongLong(&number);
  return number ? QValidator::Acceptable : QValidator::Invalid;
}

int NumberField::valueFromText(const QString& text) const {
  bool number = false;
  const long long value = text.trimmed().toLongLong(&number);
  if (!number) {
    return this->value();
  }
  // The spin box then holds it to the field's own range.
  return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

WrapCheckBox::WrapCheckBox(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  box_ = new QCheckBox(this);
  label_ = new QLabel(this);
  label_->setWordWrap(true);
  label_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  row->addWidget(box_, 0, Qt::AlignTop);
  row->addWidget(label_, 1);
  setFocusProxy(box_);
}

void WrapCheckBox::setText(const QString& text) {
  label_->setText(text);
}

QString WrapCheckBox::text() const {
  return label_->text();
}

void WrapCheckBox::setChecked(bool checked) {
  box_->setChecked(checked);
}

bool WrapCheckBox::isChecked() const {
  return box_->isChecked();
}

void WrapCheckBox::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    box_->click();
  }
}

FullHeightList::FullHeightList(QWidget* parent) : QListWidget(parent) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FullHeightList::FitRows() {
  // The text's room: the row less the check box, its gaps and the item's own margins.
  const int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
  const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  const int room = viewport()->width() - indicator - 6 * margin - kRowTextSlackPx;
  if (room <= 0) {
    return;
  }
  const QFontMetrics metrics(font());
  for (int row = 0; row < count(); ++row) {
    QListWidgetItem* entry = item(row);
    const int textHeight =
        metrics.boundingRect(QRect(0, 0, room, kUnboundedHeight), Qt::TextWordWrap, entry->text())
            .height();
    const QSize wanted(viewport()->width(), std::max(textHeight, indicator) + 2 * margin);
    if (entry->sizeHint() != wanted) {
      entry->setSizeHint(wanted);
    }
  }
}

void FullHeightList::resizeEvent(QResizeEvent* event) {
  QListWidget::resizeEvent(event);
  FitRows();
}

void FullHeightList::updateGeometries() {
  QListWidget::updateGeometries();
  // Called after every layout of the rows: the wrapped rows' height is known now.
  const int rows = contentsSize().height() + 2 * frameWidth();
  if (rows > 0 && rows != height()) {
    setFixedHeight(rows);
  }
}

void WrapCheckBox::mousePressEvent(QMouseEvent* event) {
  event->setAccepted(event->button() == Qt::LeftButton);  // the release then comes here
}

void EnlargeFont(QComboBox& box) {
  QFont font = box.font();
  font.setPointSizeF(font.pointSizeF() * kDropDownFontScale);
  box.setFont(font);
}

}  // namespace qv
