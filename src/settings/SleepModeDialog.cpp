/*
 * Edits the shared sleep countdown through a slider, a check box and an OK button. Opening stops
 * the minute timer and loads the countdown's state into the controls. Slider moves go to the
 * countdown at once, while the active flag changes only on OK. Every way of closing ends in done,
 * which restarts the timer if needed and then tells the opener.
 */
#include "settings/SleepModeDialog.h"

#include <QApplication>
#include <QEvent>
#include <QFontInfo>

#include "settings/PageHost.h"
#include "settings/PageText.h"
#include "settings/SleepTimer.h"
#include "skin/StringTable.h"
#include "ui_SleepModeDialog.h"

namespace qv {
namespace {

constexpr int kStrSleepMode = 4;
constexpr int kStrMinutes = 69;
constexpr int kStrActive = 70;
constexpr double kMinutesFontScale = 1.5;

}  // namespace

SleepModeDialog::SleepModeDialog(PageHost& host, SleepTimer& timer, std::function<void()> resume)
    : QDialog(&host.PageParent()),
      host_(host),
      timer_(timer),
      resume_(std::move(resume)),
      ui_(std::make_unique<Ui::SleepModeDialog>()) {
  ui_->setupUi(this);
  ui_->minutes->setRange(SleepTimer::kMinMinutes, SleepTimer::kMaxMinutes);
  QFont big = font();
  big.setBold(true);
  // QFontInfo gives a pixel size even when the font was set in points, where QFont::pixelSize
  // would return -1. A 14 pixel font becomes 21.
  big.setPixelSize(static_cast<int>(QFontInfo(font()).pixelSize() * kMinutesFontScale));
  ui_->minutesLabel->setFont(big);
  QObject::connect(ui_->minutes, &QSlider::valueChanged, this, [this](int minutes) {
    timer_.SetMinutesLeft(minutes);
    ShowMinutes(minutes);
  });
  QObject::connect(ui_->ok, &QPushButton::clicked, this, [this] { ChooseOk(); });
  host_.PageParent().installEventFilter(this);
}

SleepModeDialog::~SleepModeDialog() {
  host_.PageParent().removeEventFilter(this);
}

void SleepModeDialog::Open(std::function<void()> closed) {
  if (open_) {
    return;
  }
  closed_ = std::move(closed);
  host_.StopTimer(kTimerSleep);
  setWindowTitle(UiText(kStrSleepMode));
  ui_->active->setText(UiText(kStrActive));
  ui_->ok->setText(UiText(kStrOk));
  // An inactive countdown starts again from 30 minutes; a running one shows what it has left.
  if (!timer_.Active()) {
    timer_.SetMinutesLeft(SleepTimer::kDefaultMinutes);
  }
  ui_->active->setChecked(timer_.Active());
  const int minutes = timer_.MinutesLeft();
  ui_->minutes->setValue(minutes);
  // The slider signals only a changed value, so the label is also set here for the case where it
  // already stood at these minutes.
  ShowMinutes(minutes);
  open_ = true;
  QDialog::open();
}

void SleepModeDialog::ShowMinutes(int minutes) {
  // Pads to two digits: 5 is shown as 05, 120 stays as it is.
  ui_->minutesLabel->setText(
      QStringLiteral("%1 %2").arg(minutes, 2, 10, QLatin1Char('0')).arg(UiText(kStrMinutes)));
}

void SleepModeDialog::ChooseOk() {
  if (!open_) {
    return;
  }
  const bool active = ui_->active->isChecked();
  timer_.SetActive(active);
  if (active) {
    timer_.SetMinutesLeft(ui_->minutes->value());
  }
  host_.ShowSleepTimerActive(active);
  accept();
}

void SleepModeDialog::done(int result) {
  QDialog::done(result);
  if (!open_) {
    return;
  }
  // Cleared before the callbacks, so they see the dialog as closed and may open it again.
  open_ = false;
  resume_();
  if (closed_) {
    // Moved out first, so a callback that reopens the dialog can store a new closed_ without
    // destroying the one running.
    const std::function<void()> closed = std::move(closed_);
    closed_ = nullptr;
    closed();
  }
}

bool SleepModeDialog::eventFilter(QObject* watched, QEvent* event) {
  if (open_ && watched == &host_.PageParent() && event->type() == QEvent::ActivationChange &&
      QApplication::activeWindow() == &host_.PageParent()) {
    resume_();
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace qv
