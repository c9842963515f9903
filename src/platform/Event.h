#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace qv {

// A manual-reset event: once set it stays signalled, releasing every waiter, until Reset.
class ManualResetEvent {
 public:
  explicit ManualResetEvent(bool initiallySet = false) : signalled_(initiallySet) {}
  ManualResetEvent(const ManualResetEvent&) = delete;
  ManualResetEvent& operator=(const ManualResetEvent&) = delete;

  void Set();
  void Reset();
  bool IsSet() const;
  // Waits without limit until the event is signalled.
  void Wait();
  // Waits at most timeoutMs; true when the event was signalled.
  bool WaitFor(uint32_t timeoutMs);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool signalled_;
};

}  // namespace qv
