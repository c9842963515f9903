#pragma once

#include <cstdint>

namespace qv {

// The main window's timer that ticks the countdown, once a minute; the player screen shows
// each tick.
constexpr int kTimerSleep = 101;
constexpr uint32_t kSleepMinuteMs = 60000;

// The sleep countdown: while active, one tick a minute takes a minute off; when none is left
// the sleep action runs. It is not a setting and does not outlive the run.
class SleepTimer {
 public:
  static constexpr int kMinMinutes = 1;
  static constexpr int kMaxMinutes = 120;
  static constexpr int kDefaultMinutes = 30;

  int MinutesLeft() const { return minutesLeft_; }
  bool Active() const { return active_; }
  // Minutes outside kMinMinutes..kMaxMinutes are held to that range.
  void SetMinutesLeft(int minutes);
  void SetActive(bool active) { active_ = active; }
  // One minute passed. True when the countdown ran out with this tick: the timer is then no
  // longer active. An inactive timer does not count.
  bool Tick();

 private:
  int minutesLeft_ = kDefaultMinutes;
  bool active_ = false;
};

}  // namespace qv
