/*
 * Checks a manual-reset event on one thread and then across several. A wait on an unset event
 * times out without changing it, and a set event lets wait after wait through until it is reset.
 * The last test blocks six threads on one event and expects a single set to wake them all.
 */
#include "platform/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace qv {
namespace {

constexpr uint32_t kGuardMs = 60000;  // only against hangs

TEST(ManualResetEventTest, WaitForTimesOutWhileNotSet) {
  ManualResetEvent event;
  EXPECT_FALSE(event.IsSet());
  EXPECT_FALSE(event.WaitFor(0));
  EXPECT_FALSE(event.WaitFor(20));
  EXPECT_FALSE(event.IsSet());
}

TEST(ManualResetEventTest, StaysSetUntilReset) {
  ManualResetEvent event;
  event.Set();
  // Unlike an auto-reset event, waiting does not consume the signal.
  EXPECT_TRUE(event.WaitFor(0));
  EXPECT_TRUE(event.WaitFor(0));
  event.Wait();
  EXPECT_TRUE(event.IsSet());
  event.Reset();
  EXPECT_FALSE(event.IsSet());
  EXPECT_FALSE(event.WaitFor(10));
}

TEST(ManualResetEventTest, ConstructedSet) {
  ManualResetEvent event(true);
  EXPECT_TRUE(event.IsSet());
  EXPECT_TRUE(event.WaitFor(0));
}

TEST(ManualResetEventTest, SetReleasesEveryWaiter) {
  constexpr int kWaiters = 6;
  ManualResetEvent event;
  std::atomic<int> started{0};
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&, i] {
      ++started;
      // Half wait without limit, half with a limit far beyond the test.
      if (i % 2 == 0) {
        event.Wait();
      } else if (!event.WaitFor(kGuardMs)) {
        // A waiter that times out leaves without counting itself, so a lost wake-up shows as a
        // wrong total below.
        return;
      }
      ++released;
    });
  }
  while (started.load() < kWaiters) {
    std::this_thread::yield();
  }
  // The counter shows that the threads have started, not that they are blocked yet; the pause
  // gives them time to reach their waits.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(released.load(), 0);
  event.Set();
  for (auto& waiter : waiters) {
    waiter.join();
  }
  EXPECT_EQ(released.load(), kWaiters);
  EXPECT_TRUE(event.IsSet());
}

}  // namespace
}  // namespace qv
