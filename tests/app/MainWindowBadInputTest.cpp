/*
 * Starts the player through the window fixture on input that is missing, cut short or corrupt, and
 * checks what it tells the user and what state it is left in. The bad file is usually placed in
 * the program folder before Make or MakeAndStart, since skin, keys, settings, playlist and
 * registry are read while the player starts. Message boxes are collected in messages_, so their
 * number matters as much as their text. Tests about saved files destroy player_ first and then
 * look at the disk or start again.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "app/MainWindow.h"
#include "app/MainWindowTestSupport.h"
#include "app/Settings.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

class MainWindowBadInputTest : public test::WindowFixture {
 protected:
  // Replaces the whole content of the file. The stream is a temporary, so it is flushed and closed
  // when the statement ends, before a player can read the file.
  void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
};

TEST_F(MainWindowBadInputTest, NoSkinAtAllEndsTheStartWithTheMessages) {
  Make();
  EXPECT_FALSE(player_->Start(false));
  // The order counts: first the notice about the selected skin, then the error that ends the
  // start.
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0].icon, MessageIcon::Information);
  EXPECT_NE(messages_[0].text.find(u"Could not load the selected skin file"), std::u16string::npos);
  EXPECT_EQ(messages_[1].text, u"There are no skin files in the 'skins' directory.");
  EXPECT_EQ(messages_[1].caption, u"Error");
  EXPECT_EQ(messages_[1].icon, MessageIcon::Error);
  EXPECT_FALSE(Window().isVisible());
  player_->Finish();
  // A start that failed writes nothing.
  EXPECT_FALSE(fs::exists(program_ / "config.dat"));
  EXPECT_FALSE(fs::exists(program_ / "keys.dat"));
}

TEST_F(MainWindowBadInputTest, SkinWithAGoodVersionButABrokenBodyEndsTheStartCleanly) {
  std::vector<uint8_t> bytes = test::TestSkinBytes();
  // Only the tail is cut off, so the front of the file still reads well and the load has to fail
  // further in.
  bytes.resize(bytes.size() / 3);
  WriteSkin("default-240-320.sk2", bytes);
  Make();
  EXPECT_FALSE(player_->Start(false));
  EXPECT_FALSE(messages_.empty());
  EXPECT_FALSE(Window().Ready());
}

// A registry that is not a database: the player says so once, plays on without it and
// leaves the file as it was.
TEST_F(MainWindowBadInputTest, DamagedRegistryAtStartIsToldOnceAndThePlayerGoesOn) {
  WriteSkin();
  // An SQLite database begins with a fixed header text, so a file of nothing but Q is refused as
  // soon as it is read.
  const std::string garbage(8192, 'Q');
  std::ofstream(registryPath_, std::ios::binary) << garbage;
  ASSERT_TRUE(MakeAndStart());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].text.find(u"registry database"), std::u16string::npos);
  EXPECT_NE(messages_[0].text.find(u"damaged"), std::u16string::npos);
  EXPECT_EQ(messages_[0].caption, u"Error");
  ThreeSongs();
  EXPECT_TRUE(PlayAndWait());
  App().SelectSong(1, true);
  DrainEvents();
  Window().close();
  // The player is gone before the file is compared, so a write during shutdown would show up too.
  player_.reset();
  EXPECT_EQ(messages_.size(), 1u);
  std::ifstream in(registryPath_, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);
  EXPECT_TRUE(fs::exists(program_ / "playlist.qpl"));  // the player's own files are written
}

// Damage found while the player runs (a value row of a kind the player never writes, under
// the phone status it watches) is told once, from the event loop.
TEST_F(MainWindowBadInputTest, DamagedRegistryWhileRunningIsToldOnce) {
  WriteSkin();
  ASSERT_TRUE(MakeAndStart());
  ASSERT_TRUE(messages_.empty());
  {
    // The store writes a well-formed row first. The scope ends it and its key before the raw
    // connection opens the same file.
    RegistryStore writer;
    ASSERT_TRUE(writer.Open(registryPath_));
    RegistryKey key;
    ASSERT_TRUE(writer.CreateKey(RegistryRoot::LocalMachine, u"System\\State\\Phone", key));
    ASSERT_TRUE(key.WriteNumber(u"Status", 0));
  }
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(registryPath_.c_str(), &raw), SQLITE_OK);
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
  // An UPDATE that matches no row also returns SQLITE_OK, so the lower-case folded name has to be
  // right. The message awaited below proves that the row was hit.
  ASSERT_EQ(sqlite3_exec(raw, "UPDATE registry_values SET kind = 9 WHERE folded = 'status'",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  db.reset();
  // Waits at most about 3 seconds (300 rounds of 10 ms) and stops at the first message.
  for (int round = 0; round < 300 && messages_.empty(); ++round) {
    DrainEvents();
    QTest::qWait(10);
  }
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].text.find(u"unknown kind 9"), std::u16string::npos);
  // About 0.3 seconds more, in which a repeated report would raise the count to two.
  for (int round = 0; round < 30; ++round) {
    DrainEvents();
    QTest::qWait(10);
  }
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_TRUE(Window().Ready());
}

TEST_F(MainWindowBadInputTest, BrokenKeysFileGivesHarmlessBindings) {
  WriteSkin();
  // A count of 65535 with three bytes of records.
  WriteFile(program_ / "keys.dat", {0xFF, 0xFF, 0x02, 0x00, 0x05});
  ASSERT_TRUE(MakeAndStart());
  EXPECT_LE(player_->Keys().Bindings().size(), 1u);
  QTest::keyPress(Surface(), Qt::Key_A);
  // Fires the chord timer by hand while the key is down, so the test need not wait for it.
  Window().DispatchTimer(kTimerChord);
  QTest::keyRelease(Surface(), Qt::Key_A);
  EXPECT_TRUE(Window().Ready());
}

TEST_F(MainWindowBadInputTest, SettingsFileOfAnotherVersionGivesTheDefaults) {
  WriteSkin();
  std::vector<uint8_t> config(kSettingsFileBytes, 0x7F);
  // Little-endian: 0xE7 + 0x03 * 256 = 231 + 768 = 999. The file has the right size, so the
  // version alone sets it apart, and the 0x7F filler would show in the fields checked below if it
  // were taken over.
  config[0] = 0xE7;  // version 999
  config[1] = 0x03;
  config[2] = config[3] = 0;
  WriteFile(program_ / "config.dat", config);
  ASSERT_TRUE(MakeAndStart());
  EXPECT_EQ(App().GetSettings().usingDefaults, 1);
  EXPECT_EQ(FieldText(App().GetSettings().skinFile), u"default-240-320.sk2");
  EXPECT_EQ(App().GetSettings().shakeTriggerPoint, 5000);
}

TEST_F(MainWindowBadInputTest, PlaylistWhoseFilesVanishedIsClearedWhenPlayed) {
  WriteSkin();
  ASSERT_TRUE(MakeAndStart());
  ThreeSongs();
  Window().close();
  player_.reset();
  fs::remove_all(folder_.Path("music"));

  ASSERT_TRUE(MakeAndStart());
  // Loading keeps entries whose files are gone; they are dropped only when playing them fails.
  EXPECT_EQ(List().Count(), 3);
  Window().RunCommand(40001);  // play: every entry fails to open
  EXPECT_EQ(List().Count(), 0);
  EXPECT_EQ(App().Engine().GetState(), PlayerState::Stopped);
  Window().RunCommand(40003);  // next on an empty playlist
  EXPECT_EQ(App().Playback().loadedIndex, -1);
  EXPECT_TRUE(Window().Ready());
}

TEST_F(MainWindowBadInputTest, BrokenPlaylistFileIsReportedAndReplaced) {
  WriteSkin();
  WriteFile(program_ / "playlist.qpl", {'Q', 'P', 'L', 'X', 2, 0, 0, 0, 0, 0xFF, 0x7F});
  ASSERT_TRUE(MakeAndStart());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].text.find(u"seems to be broken"), std::u16string::npos);
  EXPECT_EQ(List().Count(), 0);
  EXPECT_FALSE(fs::exists(program_ / "playlist.qpl"));
}

TEST_F(MainWindowBadInputTest, SkinFileDeletedBeforeARotationKeepsTheLoadedSkin) {
  WriteSkin();
  ASSERT_TRUE(MakeAndStart());
  fs::remove(program_ / "skins" / "default-240-320.sk2");
  player_->Device().SetOrientation(2);
  EXPECT_EQ(Window().ClientSize(), QSize(320, 240));
  // The window has turned to 320 x 240, yet the skin in memory is still the one loaded at the
  // start.
  EXPECT_EQ(player_->SkinFileData().SkinWidth(), test::kSkinWidth);
  EXPECT_FALSE(messages_.empty());  // the loader says the file is missing
  Tap(QPoint(160, 120));            // still usable
  EXPECT_TRUE(Window().Ready());
}

}  // namespace
}  // namespace qv
