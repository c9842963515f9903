#include "platform/Thread.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "platform/Event.h"

namespace qv {
namespace {

constexpr uint32_t kGuardMs = 60000;  // only against hangs

// The nice value of the calling thread, as the kernel reports it for its thread id.
int CurrentNice() {
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
  EXPECT_EQ(errno, 0);
  return nice;
}

// Runs body on a plain thread so priority changes never reach the test runner's own thread.
template <typename Body>
void OnScratchThread(Body body) {
  std::thread scratch(body);
  scratch.join();
}

TEST(ThreadTest, PriorityLevelsAndNiceValues) {
  const struct {
    ThreadPriority priority;
    int nice;
  } cases[] = {
      {ThreadPriority::Highest, -10}, {ThreadPriority::AboveNormal, -5},
      {ThreadPriority::Normal, 0},    {ThreadPriority::BelowNormal, 5},
      {ThreadPriority::Lowest, 10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NiceValueFor(c.priority), c.nice) << static_cast<int>(c.priority);
    EXPECT_TRUE(IsValidPriorityLevel(static_cast<int>(c.priority)));
  }
  EXPECT_FALSE(IsValidPriorityLevel(0));
  EXPECT_FALSE(IsValidPriorityLevel(6));
  EXPECT_FALSE(IsValidPriorityLevel(-1));
}

TEST(ThreadTest, StartRunsTheBodyAndJoinWaitsForIt) {
  Thread thread;
  EXPECT_FALSE(thread.IsStarted());
  std::atomic<bool> ran{false};
  ASSERT_TRUE(thread.Start([&] { ran = true; }));
  EXPECT_TRUE(thread.IsStarted());
  thread.Join();
  EXPECT_TRUE(ran);
  EXPECT_FALSE(thread.IsStarted());
}

// The body may ask at once, before Start has returned on the starting thread.
TEST(ThreadTest, IsCurrentOnlyOnTheWorker) {
  Thread thread;
  std::atomic<bool> currentOnWorker{false};
  ASSERT_TRUE(thread.Start([&] { currentOnWorker = thread.IsCurrent(); }));
  EXPECT_FALSE(thread.IsCurrent());
  thread.Join();
  EXPECT_TRUE(currentOnWorker);
  EXPECT_FALSE(thread.IsCurrent());
}

TEST(ThreadTest, JoinWithoutAThreadIsHarmless) {
  Thread thread;
  thread.Join();
  thread.Join();
  EXPECT_FALSE(thread.IsStarted());
  EXPECT_FALSE(thread.IsCurrent());
}

TEST(ThreadTest, SecondStartIsRefusedUntilJoined) {
  Thread thread;
  ManualResetEvent release;
  std::atomic<int> runs{0};
  ASSERT_TRUE(thread.Start([&] {
    ++runs;
    release.WaitFor(kGuardMs);
  }));
  EXPECT_FALSE(thread.Start([&] { runs += 100; }));
  release.Set();
  // Still refused after the body has ended, until the thread is joined.
  while (runs.load() == 0) {
    std::this_thread::yield();
  }
  EXPECT_FALSE(thread.Start([&] { runs += 100; }));
  thread.Join();
  EXPECT_EQ(runs.load(), 1);

  ASSERT_TRUE(thread.Start([&] { ++runs; }));
  thread.Join();
  EXPECT_EQ(runs.load(), 2);
}

TEST(ThreadTest, DestructorJoins) {
  std::atomic<bool> ran{false};
  {
    Thread thread;
    ASSERT_TRUE(thread.Start([&] { ran = true; }));
  }
  EXPECT_TRUE(ran);
}

// Lowering needs no privileges, so these hold for any user; raising may be refused.
TEST(ThreadTest, SetCurrentPriorityLowersTheCallingThread) {
  const struct {
    ThreadPriority priority;
    int nice;
  } cases[] = {{ThreadPriority::BelowNormal, 5}, {ThreadPriority::Lowest, 10}};
  for (const auto& c : cases) {
    OnScratchThread([&] {
      if (CurrentNice() > c.nice) {
        GTEST_SKIP() << "test runs at a nice value above " << c.nice;
      }
      Thread::SetCurrentPriority(c.priority);
      EXPECT_EQ(CurrentNice(), c.nice);
    });
  }
}

TEST(ThreadTest, SetPriorityChangesTheWorkerFromAnotherThread) {
  if (CurrentNice() > 10) {
    GTEST_SKIP() << "test runs at a nice value above 10";
  }
  Thread thread;
  ManualResetEvent running;
  ManualResetEvent changed;
  std::atomic<int> workerNice{-100};
  ASSERT_TRUE(thread.Start([&] {
    running.Set();
    if (changed.WaitFor(kGuardMs)) {
      workerNice = CurrentNice();
    }
  }));
  ASSERT_TRUE(running.WaitFor(kGuardMs));
  const int callerNice = CurrentNice();
  thread.SetPriority(ThreadPriority::Lowest);
  changed.Set();
  thread.Join();
  EXPECT_EQ(workerNice.load(), 10);
  EXPECT_EQ(CurrentNice(), callerNice);
}

TEST(ThreadTest, SetPriorityWithoutAWorkerLeavesTheCallerAlone) {
  OnScratchThread([] {
    const int before = CurrentNice();
    if (before >= 10) {
      GTEST_SKIP() << "test already runs at the lowest level";
    }
    Thread idle;
    idle.SetPriority(ThreadPriority::Lowest);
    EXPECT_EQ(CurrentNice(), before);

    // Nor once a worker has been joined.
    ASSERT_TRUE(idle.Start([] {}));
    idle.Join();
    idle.SetPriority(ThreadPriority::Lowest);
    EXPECT_EQ(CurrentNice(), before);
  });
}

}  // namespace
}  // namespace qv
