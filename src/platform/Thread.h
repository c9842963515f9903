#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace qv {

// The handheld's five thread priority levels.
enum class ThreadPriority : int {
  Highest = 1,
  AboveNormal = 2,
  Normal = 3,
  BelowNormal = 4,
  Lowest = 5,
};

// True for the levels 1 to 5.
bool IsValidPriorityLevel(int level);

// The nice value that stands for a priority level on Linux.
int NiceValueFor(ThreadPriority priority);

// A joinable worker thread whose priority can be changed from any thread. Priorities map to
// the thread's nice value; raising one above normal needs privileges and is silently skipped
// without them.
class Thread {
 public:
  Thread() = default;
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts body on a new thread; false when the thread could not be created or one is
  // already held.
  bool Start(std::function<void()> body);
  // Waits without limit for the thread to end and releases it; harmless without a thread.
  void Join();
  bool IsStarted() const { return worker_.joinable(); }
  bool IsCurrent() const;
  // Sets the priority of the thread; nothing when none runs.
  void SetPriority(ThreadPriority priority);

  // Sets the priority of the calling thread.
  static void SetCurrentPriority(ThreadPriority priority);

 private:
  std::thread worker_;
  // Published by the worker before its body runs, so that Start can return only once both
  // are known: IsCurrent and SetPriority work from the first instant.
  std::atomic<std::thread::id> workerId_{};
  std::atomic<int> kernelId_{0};
};

}  // namespace qv
