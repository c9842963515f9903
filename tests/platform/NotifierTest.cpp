/*
 * Checks a queue that passes small messages from posting threads to a taking thread. Posts go in
 * through the Notifier interface, and the taker draws them out oldest first, either with a time
 * limit or by waiting until one comes. The threaded tests check that no message is lost and that
 * each poster's own order is kept.
 */
#include "platform/Notifier.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace qv {
namespace {

constexpr uint32_t kGuardMs = 60000;  // only against hangs

TEST(QueueNotifierTest, TakeTimesOutOnAnEmptyQueue) {
  QueueNotifier notifier;
  PostedMessage message{7, 8, 9};
  EXPECT_FALSE(notifier.Take(message, 0));
  EXPECT_FALSE(notifier.Take(message, 20));
  // A failed take leaves the caller's message alone.
  EXPECT_EQ(message.message, 7u);
  EXPECT_EQ(message.wParam, 8u);
  EXPECT_EQ(message.lParam, 9);
  EXPECT_EQ(notifier.Pending(), 0u);
}

TEST(QueueNotifierTest, DeliversOldestFirstWithAllFields) {
  QueueNotifier notifier;
  notifier.Post({1, 10, -1});
  notifier.Post({2, 20, -2});
  notifier.Post({3, 30, -3});
  EXPECT_EQ(notifier.Pending(), 3u);
  PostedMessage message;
  ASSERT_TRUE(notifier.Take(message, 0));
  EXPECT_EQ(message.message, 1u);
  EXPECT_EQ(message.wParam, 10u);
  EXPECT_EQ(message.lParam, -1);
  // Both ways of taking draw from the same queue, so mixing them keeps the order.
  message = notifier.TakeWait();
  EXPECT_EQ(message.message, 2u);
  ASSERT_TRUE(notifier.Take(message, 0));
  EXPECT_EQ(message.message, 3u);
  EXPECT_EQ(message.lParam, -3);
  EXPECT_EQ(notifier.Pending(), 0u);
  EXPECT_FALSE(notifier.Take(message, 0));
}

TEST(QueueNotifierTest, KeepsEachPostersOrderAcrossThreads) {
  constexpr uint32_t kPosters = 4;
  constexpr uint64_t kEach = 2000;
  QueueNotifier notifier;
  Notifier& sink = notifier;  // posters see only the interface, as the engine does
  // Declared after the notifier, so when an assertion returns early the jthreads are joined before
  // the queue they post to is destroyed.
  std::vector<std::jthread> posters;
  for (uint32_t poster = 0; poster < kPosters; ++poster) {
    posters.emplace_back([&sink, poster] {
      for (uint64_t i = 0; i < kEach; ++i) {
        sink.Post({poster, i, static_cast<int64_t>(i) * -1});
      }
    });
  }
  // Holds the number expected next from each poster. Posters may interleave freely: 0, 1 from one,
  // then 0 from another is fine, but 0, 2 from the same one is not.
  std::vector<uint64_t> next(kPosters, 0);
  for (uint64_t taken = 0; taken < kPosters * kEach; ++taken) {
    PostedMessage message;
    ASSERT_TRUE(notifier.Take(message, kGuardMs));
    // Checked first because the value is used as an index below.
    ASSERT_LT(message.message, kPosters);
    ASSERT_EQ(message.wParam, next[message.message]) << "poster " << message.message;
    ASSERT_EQ(message.lParam, -static_cast<int64_t>(message.wParam));
    ++next[message.message];
  }
  for (auto& poster : posters) {
    poster.join();
  }
  EXPECT_EQ(next, std::vector<uint64_t>(kPosters, kEach));
  EXPECT_EQ(notifier.Pending(), 0u);
}

TEST(QueueNotifierTest, TakeWaitWakesWhenAnotherThreadPosts) {
  QueueNotifier notifier;
  // The post may land before or after the wait begins; the message must arrive either way.
  std::thread poster([&] { notifier.Post({42, 1, 2}); });
  const PostedMessage message = notifier.TakeWait();
  poster.join();
  EXPECT_EQ(message.message, 42u);
}

}  // namespace
}  // namespace qv
