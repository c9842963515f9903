#include "platform/Lock.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace qv {
namespace {

// Runs TryEnter on a thread of its own, leaving again when it got in.
bool TryEnterFromOtherThread(Lock& lock) {
  bool entered = false;
  std::thread other([&] {
    entered = lock.TryEnter();
    if (entered) {
      lock.Leave();
    }
  });
  other.join();
  return entered;
}

TEST(LockTest, HolderMayEnterAgainAndEveryEntryIsCounted) {
  Lock lock;
  EXPECT_EQ(lock.EntryCount(), 0);
  lock.Enter();
  lock.Enter();
  EXPECT_EQ(lock.EntryCount(), 2);
  EXPECT_TRUE(lock.TryEnter());
  EXPECT_EQ(lock.EntryCount(), 3);
  lock.Leave();
  lock.Leave();
  EXPECT_EQ(lock.EntryCount(), 1);
  // One entry is still open, so another thread stays out.
  EXPECT_FALSE(TryEnterFromOtherThread(lock));
  lock.Leave();
  EXPECT_EQ(lock.EntryCount(), 0);
  EXPECT_TRUE(TryEnterFromOtherThread(lock));
}

TEST(LockTest, TryEnterFromAnotherThreadFailsWhileHeld) {
  Lock lock;
  lock.Enter();
  EXPECT_FALSE(TryEnterFromOtherThread(lock));
  EXPECT_EQ(lock.EntryCount(), 1);
  lock.Leave();
  EXPECT_TRUE(TryEnterFromOtherThread(lock));
  EXPECT_EQ(lock.EntryCount(), 0);
}

TEST(LockTest, ScopedLockHoldsForItsScopeAndNests) {
  Lock lock;
  {
    ScopedLock outer(lock);
    EXPECT_EQ(lock.EntryCount(), 1);
    {
      ScopedLock inner(lock);
      EXPECT_EQ(lock.EntryCount(), 2);
    }
    EXPECT_EQ(lock.EntryCount(), 1);
    EXPECT_FALSE(TryEnterFromOtherThread(lock));
  }
  EXPECT_EQ(lock.EntryCount(), 0);
  EXPECT_TRUE(TryEnterFromOtherThread(lock));
}

TEST(LockTest, ScopedLockAdoptsAnEntryTheCallerMade) {
  Lock lock;
  ASSERT_TRUE(lock.TryEnter());
  {
    ScopedLock guard(lock, std::adopt_lock);
    EXPECT_EQ(lock.EntryCount(), 1);  // adopting does not enter again
  }
  EXPECT_EQ(lock.EntryCount(), 0);
  EXPECT_TRUE(TryEnterFromOtherThread(lock));
}

TEST(LockTest, ScopedLockDoesNotLeaveALockAlreadyLeft) {
  Lock lock;
  {
    ScopedLock guard(lock);
    lock.Leave();
    EXPECT_EQ(lock.EntryCount(), 0);
  }
  // A second Leave would have driven the count negative and unlocked a free mutex.
  EXPECT_EQ(lock.EntryCount(), 0);
  EXPECT_TRUE(TryEnterFromOtherThread(lock));
  lock.Enter();
  EXPECT_EQ(lock.EntryCount(), 1);
  lock.Leave();
}

}  // namespace
}  // namespace qv
