/*
 * Moves the list-scrolling options between the settings and the page's controls. Load fills the
 * controls, Store writes them back and then has the host apply the result. The same range
 * constants limit the number fields and the stored values, so a changed range takes effect in both
 * places.
 */
#include "settings/ListsBrowsersPage.h"

#include "app/Settings.h"
#include "settings/PageHost.h"
#include "settings/PageText.h"
#include "skin/StringTable.h"
#include "ui_ListsBrowsersPage.h"

namespace qv {
namespace {

// Ids in the UI string table; each must match the text its control shows.
constexpr int kStrTitle = 11;
constexpr int kStrKineticScrolling = 77;
constexpr int kStrKineticGroup = 78;
constexpr int kStrRefreshInterval = 79;
constexpr int kStrInitialSpeed = 80;
constexpr int kStrDeceleration = 81;
constexpr int kStrMinimalGesture = 82;
constexpr int kStrLowQuality = 83;

void SetRange(NumberField& field, SettingRange range) {
  field.setRange(range.min, range.max);
  field.setSingleStep(1);
}

}  // namespace

// The ranges are set once here, so they are in place before Load puts values into the fields.
ListsBrowsersPage::ListsBrowsersPage(PageHost& host, Settings& settings)
    : FullScreenPage(host.PageParent()),
      host_(host),
      settings_(settings),
      ui_(std::make_unique<Ui::ListsBrowsersPage>()) {
  ui_->setupUi(Form());
  SetRange(*ui_->refreshInterval, kKineticRefreshMsRange);
  SetRange(*ui_->initialSpeed, kKineticInitialSpeedRange);
  SetRange(*ui_->deceleration, kKineticDecelerationRange);
  SetRange(*ui_->minimalGesture, kKineticMinimalGestureRange);
}

ListsBrowsersPage::~ListsBrowsersPage() = default;

std::u16string ListsBrowsersPage::Title() const {
  return std::u16string(GetUiString(kStrTitle));
}

void ListsBrowsersPage::Load() {
  // The texts are looked up on each load and not in the constructor, so they follow the string
  // table as it is at that time.
  ui_->kineticScrolling->setText(UiText(kStrKineticScrolling));
  ui_->kineticTitle->setText(UiText(kStrKineticGroup));
  ui_->refreshLabel->setText(UiText(kStrRefreshInterval));
  ui_->speedLabel->setText(UiText(kStrInitialSpeed));
  ui_->decelerationLabel->setText(UiText(kStrDeceleration));
  ui_->gestureLabel->setText(UiText(kStrMinimalGesture));
  ui_->lowQualityWhileScrolling->setText(UiText(kStrLowQuality));

  // Any nonzero setting shows as ticked, while Store writes back just 0 or 1: a 5 comes back as 1.
  ui_->kineticScrolling->setChecked(settings_.kineticScrolling != 0);
  ui_->lowQualityWhileScrolling->setChecked(settings_.lowQualityWhileScrolling != 0);
  ui_->refreshInterval->setValue(settings_.kineticRefreshMs);
  ui_->initialSpeed->setValue(settings_.kineticInitialSpeed);
  ui_->deceleration->setValue(settings_.kineticDeceleration);
  ui_->minimalGesture->setValue(settings_.kineticMinimalGesture);
}

void ListsBrowsersPage::Store() {
  settings_.kineticScrolling = ui_->kineticScrolling->isChecked() ? 1 : 0;
  settings_.lowQualityWhileScrolling = ui_->lowQualityWhileScrolling->isChecked() ? 1 : 0;
  // Clamped again on the way out, so the settings keep to the range whatever the field returns.
  settings_.kineticRefreshMs = kKineticRefreshMsRange.Clamp(ui_->refreshInterval->value());
  settings_.kineticInitialSpeed = kKineticInitialSpeedRange.Clamp(ui_->initialSpeed->value());
  settings_.kineticDeceleration = kKineticDecelerationRange.Clamp(ui_->deceleration->value());
  settings_.kineticMinimalGesture = kKineticMinimalGestureRange.Clamp(ui_->minimalGesture->value());
  // Must come last, once all six settings hold their new values.
  host_.ApplyChangedSettings();
}

}  // namespace qv
