#pragma once

#include <QListWidget>
#include <QSpinBox>
#include <QWidget>

class QCheckBox;
class QComboBox;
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

// A list as tall as its rows at its width, so that the page around it scrolls rather than the
// list inside the page. Each row is as tall as its text wrapped beside the check box at the
// list's width, so that no text is cut short.
class FullHeightList : public QListWidget {
 public:
  explicit FullHeightList(QWidget* parent = nullptr);

  // The texts changed: the rows take their heights again.
  void FitRows();

 protected:
  void updateGeometries() override;
  void resizeEvent(QResizeEvent* event) override;
};

// Drop-down lists on the pages take a slightly larger font than the labels beside them.
void EnlargeFont(QComboBox& box);

}  // namespace qv
