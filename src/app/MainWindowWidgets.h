#pragma once

#include <QSize>
#include <QWidget>

namespace qv {

class MainWindow;

// The client area: shows the presented frame and hands pen and key input to the window.
class SurfaceWidget : public QWidget {
 public:
  explicit SurfaceWidget(MainWindow& window);

  QSize sizeHint() const override { return hint_; }
  void SetHint(QSize hint);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  MainWindow& window_;
  QSize hint_;
  int wheelRest_ = 0;  // wheel movement short of a whole notch
};

// Black over the whole window while the display is off; the next tap lifts it.
class DisplayCover : public QWidget {
 public:
  explicit DisplayCover(MainWindow& window);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  MainWindow& window_;
};

}  // namespace qv
