/*
 * Counts sleep minutes down: a tick at 1 leaves 0, clears the active flag and returns true.
 */
#include "settings/SleepTimer.h"

#include <algorithm>

namespace qv {

void SleepTimer::SetMinutesLeft(int minutes) {
  minutesLeft_ = std::clamp(minutes, kMinMinutes, kMaxMinutes);
}

bool SleepTimer::Tick() {
  if (!active_) {
    return false;
  }
  --minutesLeft_;
  if (minutesLeft_ > 0) {
    return false;
  }
  minutesLeft_ = 0;
  active_ = false;
  return true;
}

}  // namespace qv
