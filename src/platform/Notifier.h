#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace qv {

// A window message as the engine posts it to the user-interface thread.
struct PostedMessage {
  uint32_t message = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;
};

// Where the engine posts its messages. Implementations deliver them to the user-interface
// thread in the order posted and never make the poster wait for that thread.
class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual void Post(const PostedMessage& message) = 0;
};

// A notifier that keeps the messages in a queue for whoever takes them: the command-line
// tools and the tests use it in place of a window.
class QueueNotifier : public Notifier {
 public:
  void Post(const PostedMessage& message) override;
  // Takes the oldest message, waiting at most timeoutMs; false when none arrived.
  bool Take(PostedMessage& message, uint32_t timeoutMs);
  // Takes the oldest message, waiting without limit.
  PostedMessage TakeWait();
  size_t Pending() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<PostedMessage> queue_;
};

}  // namespace qv
