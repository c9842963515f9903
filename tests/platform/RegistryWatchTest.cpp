/*
 * Checks value watching through two connections to one registry file: a watch is placed through
 * the first, and changes are written through either. Nothing is delivered in the background; a
 * test writes, calls Poll, and then compares the numbers its callback collected. Each test gets
 * its own temporary folder and file, so no values carry over between tests. The collecting vectors
 * are captured by reference, so they must outlive the last Poll.
 */
#include "platform/RegistryWatch.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/RegistryStore.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr RegistryRoot kLm = RegistryRoot::LocalMachine;
constexpr std::u16string_view kPhoneKey = u"System\\State\\Phone";
constexpr std::u16string_view kStatus = u"Status";

// The player's connection with a watcher on it, and a second connection on the same file
// standing for another program.
class RegistryWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qv-regwatch-XXXXXX").string();
    // mkdtemp replaces the X characters inside the string itself, so pattern holds the real folder
    // name only after this call succeeds.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    const std::string path = (folder_ / "registry.db").string();
    ASSERT_TRUE(player_.Open(path));
    ASSERT_TRUE(other_.Open(path));
  }
  void TearDown() override {
    // Watches go first, while their store is still open, and the folder is deleted only after both
    // connections to the file inside it are closed.
    watcher_.RemoveAll();
    player_.Close();
    other_.Close();
    fs::remove_all(folder_);
  }

  void Watch(std::vector<uint32_t>& seen) {
    ASSERT_TRUE(
        watcher_.AddWatch(kLm, kPhoneKey, kStatus, [&seen](uint32_t v) { seen.push_back(v); }));
  }

  // A failed ASSERT here returns from this helper only; the calling test carries on with its next
  // line.
  static void Write(RegistryStore& store, uint32_t value) {
    RegistryKey key;
    ASSERT_TRUE(store.CreateKey(kLm, kPhoneKey, key));
    ASSERT_TRUE(key.WriteNumber(kStatus, value));
  }

  static void Remove(RegistryStore& store) {
    RegistryKey key;
    ASSERT_TRUE(store.OpenKey(kLm, kPhoneKey, key));
    ASSERT_TRUE(key.DeleteValue(kStatus));
  }

  fs::path folder_;
  RegistryStore player_;
  RegistryStore other_;
  // Declared after player_ because it is built from it: members are constructed in this order and
  // destroyed in reverse.
  RegistryWatcher watcher_{player_};
};

TEST_F(RegistryWatchTest, AnotherProgramsChangeArrivesOnceWithTheNewValue) {
  Write(other_, 1);
  std::vector<uint32_t> seen;
  Watch(seen);
  watcher_.Poll();
  EXPECT_TRUE(seen.empty());  // the starting value is not a change
  Write(other_, 0x20);
  watcher_.Poll();
  // The second poll must add nothing, which shows the first one used up the change.
  watcher_.Poll();
  EXPECT_EQ(seen, std::vector<uint32_t>{0x20});
}

TEST_F(RegistryWatchTest, OwnWritesAreNoticedToo) {
  std::vector<uint32_t> seen;
  Watch(seen);
  Write(player_, 5);
  watcher_.Poll();
  Write(player_, 6);
  watcher_.Poll();
  EXPECT_EQ(seen, (std::vector<uint32_t>{5, 6}));
}

TEST_F(RegistryWatchTest, AppearingCountsAndDisappearingDoesNot) {
  std::vector<uint32_t> seen;
  Watch(seen);  // neither the key nor the value exists yet
  Write(other_, 3);
  watcher_.Poll();
  Remove(other_);
  watcher_.Poll();
  // Comparing only with the last reported number would miss this: 3, removed, 3 must give two
  // calls.
  Write(other_, 3);  // the same value, back again
  watcher_.Poll();
  EXPECT_EQ(seen, (std::vector<uint32_t>{3, 3}));
}

TEST_F(RegistryWatchTest, OnlyChangesOfTheNumberCallBack) {
  Write(other_, 7);
  std::vector<uint32_t> seen;
  Watch(seen);
  Write(other_, 7);  // rewritten unchanged
  watcher_.Poll();
  RegistryKey key;
  ASSERT_TRUE(other_.OpenKey(kLm, kPhoneKey, key));
  ASSERT_TRUE(key.WriteNumber(u"Other", 1));
  watcher_.Poll();
  ASSERT_TRUE(key.WriteString(kStatus, u"8"));  // no longer a number
  watcher_.Poll();
  EXPECT_TRUE(seen.empty());
  Write(other_, 8);
  Write(other_, 9);  // two changes between polls report the latest
  watcher_.Poll();
  EXPECT_EQ(seen, std::vector<uint32_t>{9});
}

TEST_F(RegistryWatchTest, AGroupIsSeenWhenItEnds) {
  std::vector<uint32_t> seen;
  Watch(seen);
  ASSERT_TRUE(other_.BeginGroup());
  Write(other_, 1);
  // The write is still inside the open group, so this poll must find nothing; the next one, after
  // EndGroup, reports 1.
  watcher_.Poll();
  EXPECT_TRUE(seen.empty());
  ASSERT_TRUE(other_.EndGroup());
  watcher_.Poll();
  EXPECT_EQ(seen, std::vector<uint32_t>{1});
}

TEST_F(RegistryWatchTest, RemoveAllEndsTheWatchesEvenFromACallback) {
  std::vector<uint32_t> first, second;
  ASSERT_TRUE(watcher_.AddWatch(kLm, kPhoneKey, kStatus, [&](uint32_t v) {
    first.push_back(v);
    // Both watches are on the same value, so second would be due in this same poll; it stays empty
    // because the removal takes effect at once.
    watcher_.RemoveAll();  // the window goes away while handling the change
  }));
  Watch(second);
  Write(other_, 1);
  watcher_.Poll();
  Write(other_, 2);
  watcher_.Poll();
  EXPECT_EQ(first, std::vector<uint32_t>{1});
  EXPECT_TRUE(second.empty());
  EXPECT_FALSE(watcher_.AddWatch(kLm, kPhoneKey, kStatus, nullptr));
}

TEST_F(RegistryWatchTest, WatchesOnDifferentValuesAreIndependent) {
  std::vector<uint32_t> status, music;
  Watch(status);
  // The outer backslashes and the capitals differ from the key and value names written below, yet
  // both must name the same value.
  ASSERT_TRUE(watcher_.AddWatch(kLm, u"\\System\\State\\Quorvane\\", u"MusicCode",
                                [&music](uint32_t v) { music.push_back(v); }));
  RegistryKey key;
  ASSERT_TRUE(other_.CreateKey(kLm, u"System\\State\\Quorvane", key));
  ASSERT_TRUE(key.WriteNumber(u"musiccode", 11));
  watcher_.Poll();
  EXPECT_TRUE(status.empty());
  EXPECT_EQ(music, std::vector<uint32_t>{11});
}

}  // namespace
}  // namespace qv
