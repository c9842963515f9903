#include "platform/Lock.h"

namespace qv {

void Lock::Enter() {
  mutex_.lock();
  entryCount_.fetch_add(1, std::memory_order_relaxed);
}

bool Lock::TryEnter() {
  if (!mutex_.try_lock()) {
    return false;
  }
  entryCount_.fetch_add(1, std::memory_order_relaxed);
  return true;
}

void Lock::Leave() {
  entryCount_.fetch_sub(1, std::memory_order_relaxed);
  mutex_.unlock();
}

ScopedLock::~ScopedLock() {
  if (lock_.EntryCount() > 0) {
    lock_.Leave();
  }
}

}  // namespace qv
