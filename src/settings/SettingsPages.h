#pragma once

#include <cstdint>
#include <memory>

#include "screens/ScreenHost.h"
#include "settings/SleepTimer.h"

namespace qv {

class AccelerationSensor;
class Application;
class GeneralSettingsPage;
class GSensorPage;
class KeyAssignmentsPage;
class KeyMap;
class ListsBrowsersPage;
class PageHost;
class SleepModeDialog;

// What the settings pages work with. The references must outlive the pages.
struct PageParts {
  Application& app;
  KeyMap& keys;
  AccelerationSensor& sensor;
  PageHost& host;
};

// The settings pages of the player screen's menus and the sleep timer they arm. Each page is
// made when it first opens and kept for the rest of the run; the main window owns this object.
class SettingsPages {
 public:
  explicit SettingsPages(PageParts parts);
  ~SettingsPages();
  SettingsPages(const SettingsPages&) = delete;
  SettingsPages& operator=(const SettingsPages&) = delete;

  // Opens the page over the main window; the player screen is redrawn in full when it
  // closes. False for the pages that are not kept here. Without a sensor the G-sensor page
  // does not open: a message says so.
  bool Open(PlayerPage page);
  bool AnyOpen() const;
  // The main window is closing: every open page closes without reading its controls.
  void CloseAll();

  // The minute tick of the sleep countdown (timer 101): when it runs out, the marks go and the
  // sleep action runs (the music stops, or the player closes).
  void SleepTick();
  const SleepTimer& Sleep() const { return sleep_; }
  // The length of a countdown minute (tests shorten it).
  void SetSleepMinuteMs(uint32_t ms) { sleepMinuteMs_ = ms; }

  // The sensor page and the polling: the page shows the shake levels while it is open.
  bool SensorPageOpen() const;
  void ShowSensorSample(int sample);

  // The pages made so far (null before their first opening), for tests.
  GeneralSettingsPage* General() const { return general_.get(); }
  ListsBrowsersPage* Lists() const { return lists_.get(); }
  SleepModeDialog* SleepMode() const { return sleepMode_.get(); }
  KeyAssignmentsPage* Keys() const { return keys_.get(); }
  GSensorPage* Sensor() const { return sensor_.get(); }

 private:
  void Closed();
  void ResumeSleepCountdown();
  void OpenSensorPage();

  PageParts parts_;
  SleepTimer sleep_;
  uint32_t sleepMinuteMs_ = kSleepMinuteMs;
  std::unique_ptr<GeneralSettingsPage> general_;
  std::unique_ptr<ListsBrowsersPage> lists_;
  std::unique_ptr<SleepModeDialog> sleepMode_;
  std::unique_ptr<KeyAssignmentsPage> keys_;
  std::unique_ptr<GSensorPage> sensor_;
};

}  // namespace qv
