#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "skin/SongLabels.h"

namespace qv {

// Identifiers of the main window's timers that the application core starts and stops.
constexpr int kTimerPosition = 100;   // 1000 ms while playing: position and time display
constexpr int kTimerIdleReset = 102;  // 7000 ms while playing: keep the machine awake
constexpr int kTimerClock = 103;      // 30000 ms: the clock
constexpr int kTimerAlbumArt = 104;   // 1000 ms one-shot after a song change: the cover
constexpr int kTimerKeyLock = 110;    // 1000 ms while the display is off with keys locked
constexpr int kTimerSensor = 111;     // 50 ms: acceleration sensor polling
constexpr uint32_t kPositionPeriodMs = 1000;
constexpr uint32_t kIdleResetPeriodMs = 7000;
constexpr uint32_t kClockPeriodMs = 30000;
constexpr uint32_t kAlbumArtDelayMs = 1000;
constexpr uint32_t kKeyLockPeriodMs = 1000;
constexpr uint32_t kSensorPeriodMs = 50;

enum class MessageIcon { Error, Information };

// What the application core asks of the user interface: timers, redraws, message boxes and
// the screens' own refreshes. The main window implements it; tests record the calls.
class ApplicationUi {
 public:
  virtual ~ApplicationUi() = default;
  virtual void StartTimer(int id, uint32_t periodMs) = 0;
  virtual void StopTimer(int id) = 0;
  virtual void ShowMessageBox(std::u16string_view text, std::u16string_view caption,
                              MessageIcon icon) = 0;
  // The player screen's time display; publishing also writes the times to the registry.
  virtual void UpdateTimeDisplay(bool publish) = 0;
  virtual void RedrawPlayButton() = 0;
  virtual void RedrawListButtons() = 0;
  virtual void RedrawSliders() = 0;
  virtual void RedrawTitles() = 0;
  virtual void RedrawAll() = 0;
  // The media browser shows the playlist; it refreshes that view.
  virtual void RefreshBrowserPlaylist() = 0;
};

class SongInfoSource {
 public:
  virtual ~SongInfoSource() = default;
  // From the tags when readTags is set and they hold all three, else from the file name.
  virtual SongLabels MakeSongLabels(const std::u16string& path, bool readTags) = 0;
  // The cover picture beside the song, or empty.
  virtual std::u16string FindAlbumArt(const std::u16string& path, const std::u16string& album) = 0;
};

// Display power (1 on, 4 off) and orientation (0 unrotated, 1 by 270, 2 by 90, 3 by 180
// degrees), and whether an acceleration sensor exists.
class DeviceServices {
 public:
  virtual ~DeviceServices() = default;
  virtual bool DisplayPowerSupported() = 0;
  virtual void SetDisplayPower(int state) = 0;
  virtual int DisplayPower() = 0;
  virtual int Orientation() = 0;
  virtual void SetOrientation(int orientation) = 0;
  virtual bool SensorPresent() = 0;
  // Whether the player's keys can be locked while the display is off: the lock needs to see
  // the display come back on to end.
  virtual bool KeyLockSupported() = 0;
};

}  // namespace qv
