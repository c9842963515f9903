#pragma once

#include <QWidget>

#include <array>
#include <cstdint>

namespace qv {

// The samples of the sensor page's live graph: a ring of the last 100 shake levels (0..255),
// the place the next one goes, and the trigger level (0..255).
class SensorGraph {
 public:
  static constexpr int kSampleCount = 100;
  static constexpr int kTop = 255;

  // Values outside 0..255 are held to that range.
  void AddSample(int sample);
  void SetTriggerLevel(int level);

  int WriteIndex() const { return writeIndex_; }
  int TriggerLevel() const { return triggerLevel_; }
  // The i-th sample counted from the oldest (i = 0) to the newest (i = 99).
  int Oldest(int i) const;

 private:
  std::array<uint8_t, kSampleCount> samples_{};
  int writeIndex_ = 0;
  int triggerLevel_ = 0;
};

// The live graph control of the sensor page. The grid scrolls with the samples; the trigger
// level is a green line, and the samples are a blue line, red where they are above the trigger
// level; a disabled graph draws them grey.
class CCtlSensorGraph : public QWidget {
 public:
  explicit CCtlSensorGraph(QWidget* parent = nullptr);

  // Both repaint the control.
  void AddSample(int sample);
  void SetTriggerLevel(int level);
  const SensorGraph& Graph() const { return graph_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  SensorGraph graph_;
};

}  // namespace qv
