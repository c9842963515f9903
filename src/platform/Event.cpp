/*
 * A flag under a mutex with a condition variable: waiting does not clear it, so it stays set until
 * Reset.
 */
#include "platform/Event.h"

#include <chrono>

namespace qv {

void ManualResetEvent::Set() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    signalled_ = true;
  }
  changed_.notify_all();
}

void ManualResetEvent::Reset() {
  std::lock_guard<std::mutex> guard(mutex_);
  signalled_ = false;
}

bool ManualResetEvent::IsSet() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return signalled_;
}

void ManualResetEvent::Wait() {
  std::unique_lock<std::mutex> guard(mutex_);
  // The predicate returns at once when already set and sleeps again after a spurious wakeup.
  changed_.wait(guard, [this] { return signalled_; });
}

bool ManualResetEvent::WaitFor(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> guard(mutex_);
  return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                           [this] { return signalled_; });
}

}  // namespace qv
