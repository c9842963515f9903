#pragma once

#include <QWidget>

#include <functional>

namespace qv {

// The key-capture control of the "Map key" dialog: a push button that also takes hardware keys.
// A tap (pen down and up inside) is a click. Every key it receives while it has the focus, Tab
// and Escape included, goes to the main window's chord collection, which forms the chord and
// hands it to the running capture.
//
// It paints itself black; unpressed, an inner light grey face shows the caption in black,
// pressed the caption is white on black. The face is inset by 1 pixel, 2 with the focus, twice
// that on a control wider than 250 pixels.
class CCtlKeymapper : public QWidget {
 public:
  explicit CCtlKeymapper(QWidget* parent = nullptr);

  // The caption, at most 100 characters, centred on one line.
  void setText(const QString& caption);
  QString text() const { return caption_; }
  bool Pressed() const { return pressed_; }

  void SetClickHandler(std::function<void()> clicked) { clicked_ = std::move(clicked); }
  // Receives the virtual-key codes of the keys pressed and released on the control.
  void SetKeyHandlers(std::function<void(int)> down, std::function<void(int)> up);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  int FrameWidth() const;

  QString caption_;
  bool pressed_ = false;
  std::function<void()> clicked_;
  std::function<void(int)> keyDown_;
  std::function<void(int)> keyUp_;
};

}  // namespace qv
