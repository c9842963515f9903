#pragma once

#include <QSpinBox>
#include <QWidget>

class QCheckBox;
class QLabel;

namespace qv {

// A whole number with spin buttons. Any whole number may be typed: it is clamped to the
// field's range as it is taken, and text that is not a number leaves the value as it was.
class NumberField : public QSpinBox {
 public:
  explicit NumberField(QWidget* parent = nullptr);

 protected:
  QValidator::State validate(QString& input, int& pos) const override;
  int valueFromText(const QString& text) const override;
};

// A check box whose text wraps onto further lines instead of running off a narrow screen. A
// tap on the text toggles it like a tap on the box.
class WrapCheckBox : public QWidget {
 public:
  explicit WrapCheckBox(QWidget* parent = nullptr);

  void setText(const QString& text);
  QString text() const;
  void setChecked(bool checked);
  bool isChecked() const;
  QCheckBox& Box() const { return *box_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QCheckBox* box_ = nullptr;
  QLabel* label_ = nullptr;
};

}  // namespace qv
