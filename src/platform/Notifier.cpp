/*
 * Passes messages from posting threads to a taking thread through one mutex-guarded queue, first
 * in, first out.
 */
#include "platform/Notifier.h"

#include <chrono>

namespace qv {

void QueueNotifier::Post(const PostedMessage& message) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    queue_.push_back(message);
  }
  // Notified after the mutex is released, so a woken taker need not block on it at once.
  arrived_.notify_all();
}

bool QueueNotifier::Take(PostedMessage& message, uint32_t timeoutMs) {
  std::unique_lock<std::mutex> guard(mutex_);
  // The predicate covers spurious wakeups and messages queued earlier; on a timeout message stays
  // untouched.
  if (!arrived_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                         [this] { return !queue_.empty(); })) {
    return false;
  }
  message = queue_.front();
  queue_.pop_front();
  return true;
}

PostedMessage QueueNotifier::TakeWait() {
  std::unique_lock<std::mutex> guard(mutex_);
  arrived_.wait(guard, [this] { return !queue_.empty(); });
  PostedMessage message = queue_.front();
  queue_.pop_front();
  return message;
}

size_t QueueNotifier::Pending() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return queue_.size();
}

}  // namespace qv
