#include "settings/SensorGraph.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace qv {
namespace {

// The frame's pen grows with the control: one pixel for every 190 of width.
constexpr int kWidthPerPenPixel = 190;
constexpr int kGridLines = 10;
constexpr int kLevels = 256;

// Colours, 0xRRGGBB.
constexpr QRgb kGridColor = 0x969696;
constexpr QRgb kTriggerColor = 0x00C800;          // green
constexpr QRgb kDisabledTriggerColor = 0x828282;  // grey
constexpr QRgb kBelowColor = 0x0000FF;            // blue: at or below the trigger level
constexpr QRgb kAboveColor = 0xFF0000;            // red: above it
constexpr QRgb kDisabledSampleColor = 0x646464;

}  // namespace

void SensorGraph::AddSample(int sample) {
  samples_[static_cast<size_t>(writeIndex_)] = static_cast<uint8_t>(std::clamp(sample, 0, kTop));
  writeIndex_ = (writeIndex_ + 1) % kSampleCount;
}

void SensorGraph::SetTriggerLevel(int level) {
  triggerLevel_ = std::clamp(level, 0, kTop);
}

int SensorGraph::Oldest(int i) const {
  return samples_[static_cast<size_t>((writeIndex_ + i) % kSampleCount)];
}

CCtlSensorGraph::CCtlSensorGraph(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);  // every pixel is painted; nothing is erased first
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setMinimumHeight(fontMetrics().height() * 3);
}

void CCtlSensorGraph::AddSample(int sample) {
  graph_.AddSample(sample);
  update();
}

void CCtlSensorGraph::SetTriggerLevel(int level) {
  graph_.SetTriggerLevel(level);
  update();
}

void CCtlSensorGraph::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) {
    update();
  }
}

void CCtlSensorGraph::paintEvent(QPaintEvent* /*event*/) {
  const int w = width();
  const int h = height();
  const int p = w / kWidthPerPenPixel;
  const bool enabled = isEnabled();
  QPainter painter(this);

  // Frame and white face.
  painter.fillRect(rect(), Qt::white);
  painter.setPen(QPen(Qt::black, p));
  painter.setBrush(Qt::white);
  painter.drawRect(QRect(p / 2, p / 2, w - p, h - p));

  // Grid, moving left as samples arrive.
  painter.setPen(QPen(QColor(kGridColor), 1));
  for (int i = 0; i < kGridLines; ++i) {
    int x = i * w / kGridLines - graph_.WriteIndex() * w / SensorGraph::kSampleCount;
    if (x < 0) {
      x += w;
    }
    painter.drawLine(x, 0, x, h);
  }

  // Trigger line.
  const int level = graph_.TriggerLevel();
  painter.setPen(QPen(QColor(enabled ? kTriggerColor : kDisabledTriggerColor), 1));
  const int triggerY = h - (h * level / kLevels + p + 1);
  painter.drawLine(p, triggerY, w - p, triggerY);

  // Samples, oldest first; each stretch takes the colour of the sample it reaches.
  const auto pointOf = [&](int i) {
    const int sample = graph_.Oldest(i);
    return QPoint(w * i / (SensorGraph::kSampleCount - 1), h - (sample * h / kLevels + p) - 1);
  };
  QPoint from = pointOf(0);
  for (int i = 1; i < SensorGraph::kSampleCount; ++i) {
    const QPoint to = pointOf(i);
    const QRgb color = !enabled                   ? kDisabledSampleColor
                       : graph_.Oldest(i) > level ? kAboveColor
                                                  : kBelowColor;
    painter.setPen(QPen(QColor(color), p));
    painter.drawLine(from, to);
    from = to;
  }
}

}  // namespace qv
