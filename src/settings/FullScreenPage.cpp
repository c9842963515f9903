#include "settings/FullScreenPage.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "settings/PageText.h"
#include "skin/StringTable.h"

#include <algorithm>

namespace qv {
namespace {

// What the page's own margins and a group box's frame take from the width a label can have.
constexpr int kLabelMarginsPx = 48;

}  // namespace

FullScreenPage::FullScreenPage(QWidget& mainWindow)
    : QDialog(&mainWindow), mainWindow_(mainWindow) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  scroller_ = new QScrollArea(this);
  scroller_->setWidgetResizable(true);
  scroller_->setFrameShape(QFrame::NoFrame);
  // The controls wrap their texts to the page's width; only the height scrolls.
  scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  form_ = new QWidget(scroller_);
  scroller_->setWidget(form_);
  column->addWidget(scroller_, 1);
  BuildSoftKeyBar();
  mainWindow_.installEventFilter(this);
}

FullScreenPage::~FullScreenPage() {
  mainWindow_.removeEventFilter(this);
}

void FullScreenPage::BuildSoftKeyBar() {
  auto* bar = new QWidget(this);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto makeKey = [bar, row] {
    auto* key = new QPushButton(bar);
    key->setFocusPolicy(Qt::NoFocus);
    key->setAutoDefault(false);  // Enter in a field does not close the page
    key->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    key->setMinimumWidth(0);
    row->addWidget(key, 1);
    return key;
  };
  leftSoftKey_ = makeKey();
  rightSoftKey_ = makeKey();
  QObject::connect(leftSoftKey_, &QPushButton::clicked, this, [this] { ChooseCancel(); });
  QObject::connect(rightSoftKey_, &QPushButton::clicked, this, [this] { ChooseOk(); });
  static_cast<QVBoxLayout*>(layout())->addWidget(bar, 0);
}

void FullScreenPage::Open(std::function<void()> closed) {
  if (open_) {
    return;
  }
  closed_ = std::move(closed);
  setWindowTitle(ToQt(Title()));
  leftSoftKey_->setText(UiText(kStrCancel));
  rightSoftKey_->setText(UiText(kStrOk));
  Load();
  open_ = true;
  CoverMainWindow();
  FitLabels();
  QDialog::open();
}

void FullScreenPage::FitLabels() {
  // A field's label keeps to one line while the page has room for it, and wraps only on a
  // screen narrower than the label.
  const int room = std::max(0, width() - kLabelMarginsPx);
  for (QLabel* label : form_->findChildren<QLabel*>()) {
    if (label->wordWrap() && label->buddy() != nullptr) {
      const int line = label->fontMetrics().horizontalAdvance(label->text()) + 2 * label->margin() +
                       label->fontMetrics().averageCharWidth();
      label->setMinimumWidth(std::min(line, room));
    }
  }
}

void FullScreenPage::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  FitLabels();
}

void FullScreenPage::CoverMainWindow() {
  // The page takes the place of the player on the screen: the same size at the same place.
  const QRect area = mainWindow_.geometry();
  if (area.isValid()) {
    setGeometry(area);
  }
}

void FullScreenPage::ChooseOk() {
  Finish(true);
}

void FullScreenPage::ChooseCancel() {
  Finish(false);
}

void FullScreenPage::Finish(bool store) {
  if (!open_) {
    return;
  }
  open_ = false;
  if (store) {
    Store();
  } else {
    Discard();
  }
  Closed();
  QDialog::done(store ? QDialog::Accepted : QDialog::Rejected);
  if (closed_) {
    const std::function<void()> closed = std::move(closed_);
    closed_ = nullptr;
    closed();
  }
}

void FullScreenPage::closeEvent(QCloseEvent* event) {
  // The window's close button sits where the handheld had its title-bar OK, which stores the
  // page as OK does.
  ChooseOk();
  event->accept();
}

void FullScreenPage::reject() {
  ChooseCancel();
}

bool FullScreenPage::eventFilter(QObject* watched, QEvent* event) {
  if (!open_ || watched != &mainWindow_) {
    return QDialog::eventFilter(watched, event);
  }
  switch (event->type()) {
    case QEvent::ActivationChange:
      if (QApplication::activeWindow() == &mainWindow_) {
        MainWindowActivated();
      }
      break;
    case QEvent::Move:
    case QEvent::Resize:
      // The window was turned, resized or moved under the page: the page goes with it.
      CoverMainWindow();
      break;
    default:
      break;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace qv
