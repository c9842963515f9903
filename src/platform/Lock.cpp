/*
 * Wraps a recursive mutex with an entry count and an owner id, both changed only while the mutex
 * is held, so that ScopedLock can tell whether there is still something to leave.
 */
#include "platform/Lock.h"

namespace qv {

void Lock::Enter() {
  mutex_.lock();
  owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  entryCount_.fetch_add(1, std::memory_order_relaxed);
}

bool Lock::TryEnter() {
  if (!mutex_.try_lock()) {
    return false;
  }
  owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  entryCount_.fetch_add(1, std::memory_order_relaxed);
  return true;
}

void Lock::Leave() {
  if (entryCount_.fetch_sub(1, std::memory_order_relaxed) == 1) {
    // Cleared before the unlock; afterwards it could overwrite the id of the next thread to enter.
    owner_.store(std::thread::id(), std::memory_order_relaxed);
  }
  mutex_.unlock();
}

bool Lock::HeldByCurrentThread() const {
  return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

ScopedLock::~ScopedLock() {
  if (lock_.EntryCount() > 0 && lock_.HeldByCurrentThread()) {
    lock_.Leave();
  }
}

}  // namespace qv
