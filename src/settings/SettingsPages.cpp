/*
 * Opens the player's settings pages on request and runs the minute countdown that the sleep dialog
 * arms. A page is built on its first opening and reused after that, and the player screen is
 * redrawn when it closes. The sleep dialog works directly on the countdown held here and calls
 * back to restart its minute timer. Each timer tick then goes to SleepTick, which stops the timer
 * and runs the sleep action once the minutes are used up.
 */
#include "settings/SettingsPages.h"

#include "app/Application.h"
#include "app/Settings.h"
#include "settings/GSensorPage.h"
#include "settings/GeneralSettingsPage.h"
#include "settings/KeyAssignmentsPage.h"
#include "settings/ListsBrowsersPage.h"
#include "settings/MapKeyDialog.h"
#include "settings/PageHost.h"
#include "settings/ShakeMonitor.h"
#include "settings/SleepModeDialog.h"
#include "skin/StringTable.h"

namespace qv {
namespace {

constexpr char16_t kNoSensor[] = u"Could not find G-Sensor device.";

// The arguments matter only on the first call; later calls return the existing page and ignore
// them.
template <class Page, class... Args>
Page& Made(std::unique_ptr<Page>& page, Args&&... args) {
  if (!page) {
    page = std::make_unique<Page>(std::forward<Args>(args)...);
  }
  return *page;
}

}  // namespace

SettingsPages::SettingsPages(PageParts parts) : parts_(parts) {}

SettingsPages::~SettingsPages() = default;

bool SettingsPages::Open(PlayerPage page) {
  const auto closed = [this] { Closed(); };
  Settings& settings = parts_.app.GetSettings();
  switch (page) {
    case PlayerPage::kGeneralSettings:
      Made(general_, parts_.host, parts_.app).Open(closed);
      return true;
    case PlayerPage::kListsAndBrowsers:
      Made(lists_, parts_.host, settings).Open(closed);
      return true;
    case PlayerPage::kSleepTimer:
      // The dialog changes sleep_ itself, so the minutes and the active flag it sets are the ones
      // SleepTick counts.
      Made(sleepMode_, parts_.host, sleep_, [this] { ResumeSleepCountdown(); }).Open(closed);
      return true;
    case PlayerPage::kKeyAssignments:
      Made(keys_, parts_.host, parts_.keys).Open(closed);
      return true;
    case PlayerPage::kGSensorSettings:
      OpenSensorPage();
      return true;
    default:
      return false;
  }
}

void SettingsPages::OpenSensorPage() {
  // Asked at every opening, so a page made earlier does not open either while no sensor is
  // present.
  if (!parts_.sensor.Present()) {
    parts_.host.ShowMessageBox(kNoSensor, GetUiString(kStrError), MessageIcon::Error);
    return;
  }
  Made(sensor_, parts_.host, parts_.app.GetSettings()).Open([this] { Closed(); });
}

bool SettingsPages::AnyOpen() const {
  return (general_ && general_->IsOpen()) || (lists_ && lists_->IsOpen()) ||
         (sleepMode_ && sleepMode_->IsOpen()) || (keys_ && keys_->IsOpen()) || SensorPageOpen();
}

void SettingsPages::CloseAll() {
  // The key dialog belongs to the assignments page, so it is rejected before that page is
  // cancelled.
  if (keys_ && keys_->MapKey() != nullptr) {
    keys_->MapKey()->reject();
  }
  for (FullScreenPage* page :
       {static_cast<FullScreenPage*>(general_.get()), static_cast<FullScreenPage*>(lists_.get()),
        static_cast<FullScreenPage*>(keys_.get()), static_cast<FullScreenPage*>(sensor_.get())}) {
    if (page != nullptr) {
      page->ChooseCancel();
    }
  }
  if (sleepMode_ && sleepMode_->IsOpen()) {
    sleepMode_->reject();
  }
}

void SettingsPages::Closed() {
  parts_.host.RedrawPlayerScreen();
}

// Starts a whole interval, whatever part of a minute had passed when the dialog stopped the timer.
// An inactive countdown stays stopped.
void SettingsPages::ResumeSleepCountdown() {
  if (sleep_.Active()) {
    parts_.host.StartTimer(kTimerSleep, sleepMinuteMs_);
  }
}

void SettingsPages::SleepTick() {
  if (!sleep_.Active()) {
    parts_.host.StopTimer(kTimerSleep);
    return;
  }
  // False while minutes remain. With 1 minute left, the tick reaches 0, clears the active flag and
  // returns true, so the action below runs once per countdown.
  if (!sleep_.Tick()) {
    return;
  }
  parts_.host.StopTimer(kTimerSleep);
  parts_.host.ShowSleepTimerActive(false);
  if (parts_.app.GetSettings().sleepAction == kSleepActionCloseApplication) {
    parts_.host.CloseMainWindow();
  } else {
    parts_.app.StopPlayback();
  }
}

bool SettingsPages::SensorPageOpen() const {
  return sensor_ && sensor_->IsOpen();
}

void SettingsPages::ShowSensorSample(int sample) {
  if (SensorPageOpen()) {
    sensor_->ShowSample(sample);
  }
}

}  // namespace qv
