/*
 * Checks two ways of publishing values to the registry database: one that writes at once through a
 * given store, and one that queues requests and writes them in the background over its own
 * connection. Results are read back through the fixture's separate reader connection. A helper
 * that keeps a write group open makes the database busy, so the tests can watch requests wait and
 * newer ones replace older ones. Background results may be read only after a successful flush or
 * after the publisher is destroyed.
 */
#include "platform/RegistryPublisher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/RiffBuilder.h"
#include "platform/Text.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr RegistryRoot kLm = RegistryRoot::LocalMachine;
constexpr char16_t kStateKey[] = u"System\\State\\Quorvane";
constexpr char16_t kHomeKey[] = u"Software\\Home";
constexpr milliseconds kGuard{20000};  // only against hangs
// How long a holder keeps the registry; every check on the held registry happens before.
constexpr milliseconds kHoldGuard{10000};

// A scratch registry with a reader connection of the test's own.
class RegistryPublisherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder_);
    path_ = (folder_ / "registry.db").string();
    ASSERT_TRUE(reader_.Open(path_));
  }
  void TearDown() override { reader_.Close(); }

  // Gives nothing when the key or the value is missing or of another kind, so EXPECT_FALSE on the
  // result tests for absence, not for zero.
  std::optional<uint32_t> Number(std::u16string_view key, std::u16string_view name) {
    RegistryKey open;
    uint32_t value = 0;
    if (!reader_.OpenKey(kLm, key, open) || !open.ReadNumber(name, value)) {
      return std::nullopt;
    }
    return value;
  }

  std::optional<std::u16string> String(std::u16string_view key, std::u16string_view name) {
    RegistryKey open;
    std::u16string value;
    if (!reader_.OpenKey(kLm, key, open) || !open.ReadString(name, 4096, value)) {
      return std::nullopt;
    }
    return value;
  }

  // Members are built in the order they are declared, so this must stay above folder_, which asks
  // it for its path.
  TempFolder scratch_;
  const fs::path folder_ = scratch_.Path("registry");
  std::string path_;
  RegistryStore reader_;
};

// Another program that holds the registry's write lock until it is released, or at the
// latest after kHoldGuard.
class Holder {
 public:
  // The group is begun before the thread starts, so the registry is already held when the
  // constructor returns. The thread then keeps it until told to stop or until the time runs out,
  // which frees a test that would otherwise block.
  explicit Holder(const std::string& path) {
    EXPECT_TRUE(store_.Open(path));
    EXPECT_TRUE(store_.BeginGroup());
    thread_ = std::thread([this] {
      const auto until = std::chrono::steady_clock::now() + kHoldGuard;
      while (!release_ && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(milliseconds(5));
      }
      // Set before the group ends: as long as Released() gives false, the lock is certainly still
      // held.
      released_ = true;
      store_.EndGroup();
    });
  }
  ~Holder() { Release(); }
  // Joins the thread, so the group has ended when this returns. A second call, such as the one
  // from the destructor, finds nothing to join.
  void Release() {
    release_ = true;
    if (thread_.joinable()) {
      thread_.join();
    }
  }
  bool Released() const { return released_; }

 private:
  RegistryStore store_;
  std::atomic<bool> release_{false};
  std::atomic<bool> released_{false};
  std::thread thread_;
};

TEST_F(RegistryPublisherTest, ImmediateWritesGroupsFlipsAndJobsAtOnce) {
  ImmediateRegistryPublisher publisher(reader_);
  // The flag says whether a missing key may be created; with false the write to "Absent" is
  // dropped.
  publisher.WriteValues(kLm, u"Absent", false, {RegistryValueWrite::Number(u"X", 1)});
  EXPECT_FALSE(Number(u"Absent", u"X"));
  publisher.WriteValues(kLm, kStateKey, true,
                        {RegistryValueWrite::String(u"SongTitle", u"T\u00E9"),
                         RegistryValueWrite::Number(u"PlayStatus", 3)});
  EXPECT_EQ(String(kStateKey, u"SongTitle"), u"T\u00E9");
  EXPECT_EQ(Number(kStateKey, u"PlayStatus"), 3u);

  // The flip reads the value: 0 becomes 1, anything else or nothing becomes 0; a missing key
  // stays missing.
  publisher.FlipNumber(kLm, kHomeKey, u"Updated");
  EXPECT_FALSE(Number(kHomeKey, u"Updated"));
  RegistryKey home;
  ASSERT_TRUE(reader_.CreateKey(kLm, kHomeKey, home));
  const struct {
    std::optional<uint32_t> before;
    uint32_t after;
  } flips[] = {{std::nullopt, 0}, {0, 1}, {1, 0}, {5, 0}};
  for (const auto& flip : flips) {
    if (flip.before) {
      ASSERT_TRUE(home.WriteNumber(u"Updated", *flip.before));
    } else {
      home.DeleteValue(u"Updated");
    }
    // The name differs in case from the one written above, so the flip must find the value without
    // regard to case.
    publisher.FlipNumber(kLm, kHomeKey, u"updated");
    EXPECT_EQ(Number(kHomeKey, u"Updated"), flip.after);
  }

  publisher.Run([](RegistryStore& store) {
    RegistryKey key;
    store.CreateKey(RegistryRoot::ClassesRoot, u".mp3", key);
    key.WriteString(u"", u"QuorvaneMP3File");
  });
  RegistryKey mp3;
  std::u16string handler;
  ASSERT_TRUE(reader_.OpenKey(RegistryRoot::ClassesRoot, u".mp3", mp3));
  EXPECT_TRUE(mp3.ReadString(u"", 100, handler));
  EXPECT_EQ(handler, u"QuorvaneMP3File");
}

TEST_F(RegistryPublisherTest, BackgroundWritesLandInOrderWithJobsSeeingEarlierWrites) {
  BackgroundRegistryPublisher publisher(path_);
  publisher.WriteValues(kLm, kStateKey, true, {RegistryValueWrite::Number(u"MusicCode", 41)});
  // The job must run between the two writes: it reads 41 and stores 42. Had the later write
  // overtaken it or been merged into the first, it would have stored 51.
  publisher.Run([](RegistryStore& store) {
    RegistryKey key;
    uint32_t code = 0;
    if (store.OpenKey(kLm, kStateKey, key) && key.ReadNumber(u"MusicCode", code)) {
      key.WriteNumber(u"Seen", code + 1);
    }
  });
  publisher.WriteValues(kLm, kStateKey, false, {RegistryValueWrite::Number(u"MusicCode", 50)});
  ASSERT_TRUE(publisher.Flush(kGuard));
  EXPECT_EQ(publisher.Pending(), 0u);
  EXPECT_EQ(Number(kStateKey, u"Seen"), 42u);
  EXPECT_EQ(Number(kStateKey, u"MusicCode"), 50u);
}

TEST_F(RegistryPublisherTest, HeldRegistryNeverHoldsTheCallerAndKeepsOnlyTheLatestValues) {
  RegistryKey home;
  ASSERT_TRUE(reader_.CreateKey(kLm, kHomeKey, home));
  // From 0 a single flip ends at 1, while ten flips would end at 0 again, so the final value tells
  // the two apart. The key must exist, as a flip does not create it.
  ASSERT_TRUE(home.WriteNumber(u"Updated", 0));
  BackgroundRegistryPublisher publisher(path_);
  Holder holder(path_);
  // A second of playing per call, as the position timer publishes it, and a song change with
  // its page and flip now and then.
  for (uint32_t second = 1; second <= 1000; ++second) {
    publisher.WriteValues(kLm, kStateKey, true,
                          {RegistryValueWrite::Number(u"TimeElapsed", second),
                           RegistryValueWrite::Number(u"TimeTotal", 2000)});
    if (second % 100 == 0) {
      publisher.WriteValues(
          kLm, kStateKey, true,
          {RegistryValueWrite::String(u"SongTitle", FromUtf8("song " + std::to_string(second)))});
      publisher.FlipNumber(kLm, kHomeKey, u"Updated");
    }
  }
  // Every call above returned while the registry was held, and what waits has not grown
  // with the number of calls: one group of values per name set and one flip.
  EXPECT_FALSE(holder.Released());
  EXPECT_LE(publisher.Pending(), 3u);
  // A zero limit makes this a plain question: work is still waiting, so the answer is no.
  EXPECT_FALSE(publisher.Flush(milliseconds(0)));
  EXPECT_FALSE(Number(kStateKey, u"TimeElapsed"));

  holder.Release();
  ASSERT_TRUE(publisher.Flush(kGuard));
  EXPECT_EQ(Number(kStateKey, u"TimeElapsed"), 1000u);
  EXPECT_EQ(Number(kStateKey, u"TimeTotal"), 2000u);
  EXPECT_EQ(String(kStateKey, u"SongTitle"), u"song 1000");
  EXPECT_EQ(Number(kHomeKey, u"Updated"), 1u);  // flipped once after the last page, not ten times
}

TEST_F(RegistryPublisherTest, NewerRequestCreatesTheKeyAnOlderReplacedOneWouldHave) {
  BackgroundRegistryPublisher publisher(path_);
  Holder holder(path_);
  publisher.WriteValues(kLm, u"Page0", true, {RegistryValueWrite::String(u"State", u"a")});
  // The names differ from the first request only in case, so this one replaces it. It does not ask
  // for the key to be created itself, so the older request's wish must be carried over or the
  // value would be lost.
  publisher.WriteValues(kLm, u"page0", false, {RegistryValueWrite::String(u"STATE", u"b")});
  EXPECT_EQ(publisher.Pending(), 1u);
  holder.Release();
  ASSERT_TRUE(publisher.Flush(kGuard));
  EXPECT_EQ(String(u"Page0", u"State"), u"b");
}

TEST_F(RegistryPublisherTest, ClosingWritesWhatIsStillWaiting) {
  {
    BackgroundRegistryPublisher publisher(path_);
    Holder holder(path_);
    publisher.WriteValues(kLm, kStateKey, true, {RegistryValueWrite::Number(u"Running", 0)});
    // The publisher is destroyed right after this without a flush, so its destructor has to write
    // what is left.
    holder.Release();
  }
  EXPECT_EQ(Number(kStateKey, u"Running"), 0u);
}

TEST_F(RegistryPublisherTest, DatabaseThatCannotBeOpenedDropsTheWritesQuietly) {
  const fs::path notADatabase = folder_ / "text.db";
  std::ofstream(notADatabase) << "this is not a registry\n";
  BackgroundRegistryPublisher publisher(notADatabase.string());
  publisher.WriteValues(kLm, kStateKey, true, {RegistryValueWrite::Number(u"Running", 1)});
  publisher.FlipNumber(kLm, kHomeKey, u"Updated");
  // True means that nothing is waiting any more, not that the writes reached a database.
  EXPECT_TRUE(publisher.Flush(kGuard));
  std::ifstream in(notADatabase);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "this is not a registry");
}

TEST_F(RegistryPublisherTest, ConnectionsUseNormalSynchronisation) {
  // SQLite numbers its synchronous levels from 0 for OFF; 1 is NORMAL.
  EXPECT_EQ(reader_.SynchronousLevel(), 1);
}

}  // namespace
}  // namespace qv
