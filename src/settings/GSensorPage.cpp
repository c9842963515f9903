/*
 * Edits the shake and screen-turning settings live: the handlers set up in Connect write a
 * control's change straight into the shared Settings. Load first keeps a copy in saved_, then
 * fills the controls with loading_ set, which silences those handlers. Cancelling puts the copy
 * back through Discard, while OK has nothing left to store. Closed runs after either and brings
 * the sensor timer and the screen orientation in line with the settings that remain.
 */
#include "settings/GSensorPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSlider>

#include "app/Settings.h"
#include "settings/PageControls.h"
#include "settings/PageHost.h"
#include "settings/PageText.h"
#include "ui_GSensorPage.h"

namespace qv {
namespace {

constexpr char16_t kTitle[] = u"G-Sensor settings";
constexpr const char* kShakeCommands[] = {"Play/pause", "Previous song", "Next song",
                                          "Toggle display", "Exit"};
// Top of the graph's scale and the trigger point that maps to it, used by ShowTriggerLevel.
constexpr int kGraphTop = 255;
constexpr int kLevelTop = 10000;

}  // namespace

GSensorPage::GSensorPage(PageHost& host, Settings& settings)
    : FullScreenPage(host.PageParent()),
      host_(host),
      settings_(settings),
      ui_(std::make_unique<Ui::GSensorPage>()) {
  ui_->setupUi(Form());
  ui_->autoOrientation->setText(QStringLiteral("Auto change screen orientation"));
  ui_->shakeEnabled->setText(QStringLiteral("Enable shake command"));
  ui_->shakeBeep->setText(QStringLiteral("Beep when triggered"));
  for (const char* command : kShakeCommands) {
    ui_->shakeCommand->addItem(QString::fromLatin1(command));
  }
  EnlargeFont(*ui_->shakeCommand);
  ui_->sensitivity->setRange(kShakeSensitivityRange.min, kShakeSensitivityRange.max);
  ui_->triggerPoint->setRange(kShakeTriggerPointRange.min, kShakeTriggerPointRange.max);
  ui_->triggerPoint->setPageStep((kShakeTriggerPointRange.max - kShakeTriggerPointRange.min) / 10);
  // Connected last: adding the first command selects it, and setting a range can move a slider,
  // and either signal would overwrite the settings before Load has shown them.
  Connect();
}

// Defined here because the unique_ptr needs the complete Ui::GSensorPage, which the header only
// declares.
GSensorPage::~GSensorPage() = default;

std::u16string GSensorPage::Title() const {
  return kTitle;
}

void GSensorPage::Connect() {
  // Every change takes effect at once; the loading of the controls changes nothing.
  QObject::connect(&ui_->shakeEnabled->Box(), &QCheckBox::toggled, this, [this](bool on) {
    if (loading_) {
      return;
    }
    // The setting is written first because RunSensorTimer decides from the settings, not from the
    // check box.
    settings_.shakeEnabled = on ? 1 : 0;
    EnableShakeControls(on);
    RunSensorTimer();
  });
  QObject::connect(&ui_->autoOrientation->Box(), &QCheckBox::toggled, this, [this](bool on) {
    if (!loading_) {
      settings_.autoOrientation = on ? 1 : 0;
      RunSensorTimer();
    }
  });
  QObject::connect(&ui_->shakeBeep->Box(), &QCheckBox::toggled, this, [this](bool on) {
    if (!loading_) {
      settings_.shakeBeep = on ? 1 : 0;
    }
  });
  QObject::connect(ui_->shakeCommand, &QComboBox::currentIndexChanged, this, [this](int index) {
    // A combo box reports -1 when it has no current row; that is not a command and is ignored.
    if (!loading_ && index >= 0) {
      settings_.shakeCommand = static_cast<uint8_t>(kShakeCommandRange.Clamp(index));
    }
  });
  QObject::connect(ui_->sensitivity, &QSlider::valueChanged, this, [this](int value) {
    if (!loading_) {
      settings_.shakeSensitivity = kShakeSensitivityRange.Clamp(value);
    }
  });
  QObject::connect(ui_->triggerPoint, &QSlider::valueChanged, this, [this](int value) {
    if (!loading_) {
      settings_.shakeTriggerPoint = kShakeTriggerPointRange.Clamp(value);
      ShowTriggerLevel();
    }
  });
}

void GSensorPage::Load() {
  // The values follow the member order of Saved. They are taken before any control is touched, so
  // Discard returns to what the page opened with.
  saved_ = Saved{settings_.shakeBeep,        settings_.shakeEnabled,      settings_.autoOrientation,
                 settings_.shakeSensitivity, settings_.shakeTriggerPoint, settings_.shakeCommand};
  host_.ResetShakeLevel();
  loading_ = true;
  ui_->sensitivity->setValue(settings_.shakeSensitivity);
  ui_->triggerPoint->setValue(settings_.shakeTriggerPoint);
  ui_->autoOrientation->setChecked(settings_.autoOrientation != 0);
  ui_->shakeEnabled->setChecked(settings_.shakeEnabled != 0);
  ui_->shakeBeep->setChecked(settings_.shakeBeep != 0);
  ui_->shakeCommand->setCurrentIndex(settings_.shakeCommand);
  loading_ = false;
  // The handlers were silent during loading, so the graph's trigger line and the enabled state of
  // the shake controls are set here.
  ShowTriggerLevel();
  EnableShakeControls(settings_.shakeEnabled != 0);
}

void GSensorPage::ShowTriggerLevel() {
  // Multiplies before dividing to keep the integer precision: a trigger point of 5000 gives 5000 *
  // 255 / 10000 = 127.
  ui_->graph->SetTriggerLevel(settings_.shakeTriggerPoint * kGraphTop / kLevelTop);
}

void GSensorPage::EnableShakeControls(bool enabled) {
  // The automatic orientation box is not in this list, as it works without the shake command.
  for (QWidget* control :
       {static_cast<QWidget*>(ui_->sensitivityLabel), static_cast<QWidget*>(ui_->sensitivity),
        static_cast<QWidget*>(ui_->triggerLabel), static_cast<QWidget*>(ui_->triggerPoint),
        static_cast<QWidget*>(ui_->shakeBeep), static_cast<QWidget*>(ui_->commandLabel),
        static_cast<QWidget*>(ui_->shakeCommand), static_cast<QWidget*>(ui_->graph)}) {
    control->setEnabled(enabled);
  }
}

void GSensorPage::RunSensorTimer() {
  // Both features share one timer, so turning the shake command off keeps it running while
  // automatic orientation is still on.
  if (settings_.shakeEnabled || settings_.autoOrientation) {
    host_.StartTimer(kTimerSensor, kSensorPeriodMs);
  } else {
    host_.StopTimer(kTimerSensor);
  }
}

void GSensorPage::ShowSample(int sample) {
  // Finish marks the page closed before it calls Closed, so a sample that comes during or after
  // closing is dropped.
  if (IsOpen()) {
    ui_->graph->AddSample(sample);
  }
}

void GSensorPage::Discard() {
  // Restores the settings alone; the controls are refilled by the next Load, and Closed, which
  // Finish calls next, adjusts the timer.
  settings_.shakeBeep = saved_.shakeBeep;
  settings_.shakeEnabled = saved_.shakeEnabled;
  settings_.autoOrientation = saved_.autoOrientation;
  settings_.shakeSensitivity = saved_.shakeSensitivity;
  settings_.shakeTriggerPoint = saved_.shakeTriggerPoint;
  settings_.shakeCommand = saved_.shakeCommand;
}

void GSensorPage::Closed() {
  host_.ResetShakeLevel();
  RunSensorTimer();
  // Covers automatic orientation switched off on this page as well as a cancelled attempt to
  // switch it on.
  if (!settings_.autoOrientation) {
    host_.ReturnToInitialOrientation();
  }
}

}  // namespace qv
