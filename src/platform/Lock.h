#pragma once

#include <atomic>
#include <mutex>
#include <thread>

namespace qv {

// A recursive critical section that counts its entries. The thread that holds it may enter
// again; every lock of the audio engine is of this kind.
class Lock {
 public:
  Lock() = default;
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

  void Enter();
  // Enters only if no other thread holds the lock; true when entered.
  bool TryEnter();
  void Leave();
  int EntryCount() const { return entryCount_.load(std::memory_order_relaxed); }
  // True when the calling thread holds the lock at least once.
  bool HeldByCurrentThread() const;

 private:
  std::recursive_mutex mutex_;
  std::atomic<int> entryCount_{0};
  std::atomic<std::thread::id> owner_{};
};

// Holds a Lock for its scope. On the way out it leaves only while the entry count is
// positive (and the lock is this thread's), so a guard never unbalances a lock that was
// already left.
class ScopedLock {
 public:
  explicit ScopedLock(Lock& lock) : lock_(lock) { lock_.Enter(); }
  // Takes over a lock the caller has already entered (for example through TryEnter).
  ScopedLock(Lock& lock, std::adopt_lock_t) : lock_(lock) {}
  ~ScopedLock();
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  Lock& lock_;
};

}  // namespace qv
