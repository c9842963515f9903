// The user's folders of a system-wide install: where they are, and how the shipped skins and
// languages reach them without ever overwriting what the user made.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/ShippedCopies.h"
#include "app/UserFolders.h"
#include "audio/RiffBuilder.h"
#include "platform/Text.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::u16string> Names(std::initializer_list<const char*> names) {
  std::vector<std::u16string> result;
  for (const char* name : names) {
    result.push_back(FromUtf8(name));
  }
  return result;
}

class ShippedCopiesTest : public testing::Test {
 protected:
  ShippedCopiesTest()
      : shipped_(folder_.Path("program/skins")), user_(folder_.Path("user/skins")) {}

  ShippedCopiesResult Update() {
    return UpdateShippedCopies(FromUtf8(shipped_.string() + "/"), FromUtf8(user_.string() + "/"));
  }

  TempFolder folder_;
  fs::path shipped_;
  fs::path user_;
};

TEST_F(ShippedCopiesTest, NewerShippedFilesReplaceOnlyTheCopiesTheUserLeftAlone) {
  Write(shipped_ / "default.sk2", "default 1");
  Write(shipped_ / "midnight.sk2", "midnight 1");
  Write(shipped_ / "same.sk2", "same");
  Write(user_ / "mine.sk2", "made by the user");  // not shipped: never touched
  const ShippedCopiesResult first = Update();
  EXPECT_TRUE(first.ok);
  EXPECT_EQ(first.copied, Names({"default.sk2", "midnight.sk2", "same.sk2"}));
  EXPECT_TRUE(first.kept.empty());

  // An update of the program ships new versions; the user meanwhile changed one copy and
  // made a file of the name of a skin that only the update brings.
  struct Case {
    const char* name;
    std::string shipped;  // empty: unchanged
    std::string user;     // empty: as the program left it
    std::string after;
  };
  const Case cases[] = {
      {"default.sk2", "newer default", "", "newer default"},             // newer, copy untouched
      {"same.sk2", "", "", "same"},                                      // equal: left alone
      {"midnight.sk2", "midnight 2", "my midnight", "my midnight"},      // changed by the user
      {"fresh.sk2", "fresh 1", "the user's fresh", "the user's fresh"},  // made by the user
      {"mine.sk2", "", "", "made by the user"},
  };
  for (const Case& c : cases) {
    if (!c.shipped.empty()) {
      Write(shipped_ / c.name, c.shipped);
    }
    if (!c.user.empty()) {
      Write(user_ / c.name, c.user);
    }
  }
  const ShippedCopiesResult second = Update();
  EXPECT_TRUE(second.ok);
  EXPECT_EQ(second.copied, Names({"default.sk2"}));
  EXPECT_EQ(second.kept, Names({"fresh.sk2", "midnight.sk2"}));
  for (const Case& c : cases) {
    EXPECT_EQ(Read(user_ / c.name), c.after) << c.name;
  }

  // Nothing changed since: nothing is copied, and the user's files stay theirs even when the
  // shipped file changes again.
  EXPECT_TRUE(Update().copied.empty());
  Write(shipped_ / "midnight.sk2", "midnight 3");
  EXPECT_TRUE(Update().copied.empty());
  EXPECT_EQ(Read(user_ / "midnight.sk2"), "my midnight");
}

TEST_F(ShippedCopiesTest, CopyTheUserDeletedComesBackAndABrokenRecordKeepsEverything) {
  Write(shipped_ / "default.sk2", "default 1");
  Update();
  fs::remove(user_ / "default.sk2");
  EXPECT_EQ(Update().copied, Names({"default.sk2"}));

  // Without a readable record no copy can be told from the user's: none is overwritten.
  Write(user_ / ToUtf8(kShippedRecordName), "garbage\nno digest here\n\n");
  Write(shipped_ / "default.sk2", "newer default");
  const ShippedCopiesResult result = Update();
  EXPECT_TRUE(result.copied.empty());
  EXPECT_EQ(result.kept, Names({"default.sk2"}));
  EXPECT_EQ(Read(user_ / "default.sk2"), "default 1");
}

TEST_F(ShippedCopiesTest, MissingShippedFolderCopiesNothing) {
  const ShippedCopiesResult result = Update();
  EXPECT_TRUE(result.ok);
  EXPECT_TRUE(result.copied.empty());
  EXPECT_TRUE(fs::is_directory(user_));
}

// ---- Where the user's folders are ----

TEST(UserFoldersTest, XdgVariablesThenHomeThenAPrivateTemporaryFolder) {
  TempFolder temporary;
  const std::string tmp = temporary.Path("tmp").string();
  fs::create_directories(tmp);
  struct Case {
    std::map<std::string, std::string> environment;
    std::string config;  // "TEMP" stands for the private temporary folder
    std::string skins;
  };
  const Case cases[] = {
      {{{"XDG_CONFIG_HOME", "/c"}, {"XDG_DATA_HOME", "/d"}, {"HOME", "/h"}},
       "/c/quorvane/",
       "/d/quorvane/skins/"},
      {{{"HOME", "/h"}}, "/h/.config/quorvane/", "/h/.local/share/quorvane/skins/"},
      {{{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/h"}},
       "/h/.config/quorvane/",
       "/h/.local/share/quorvane/skins/"},
      {{{"XDG_DATA_HOME", "/d"}, {"TMPDIR", tmp}}, "TEMP/config/quorvane/", "/d/quorvane/skins/"},
      {{{"TMPDIR", tmp}}, "TEMP/config/quorvane/", "TEMP/data/quorvane/skins/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    UserFolders folders([&](const char* name) -> const char* {
      const auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    });
    const std::u16string config = folders.ConfigFolder();
    const std::u16string skins = folders.DataFolder(u"skins/");
    const std::string temp = ToUtf8(folders.TemporaryFolder());
    const auto expand = [&](std::string text) {
      if (text.rfind("TEMP", 0) == 0) {
        text.replace(0, 4, temp);
      }
      return FromUtf8(text);
    };
    EXPECT_EQ(config, expand(c.config));
    EXPECT_EQ(skins, expand(c.skins));
    if (c.config.rfind("TEMP", 0) == 0) {
      // One folder of its own below TMPDIR, which no other user may enter.
      ASSERT_EQ(fs::path(temp).parent_path(), fs::path(tmp));
      struct stat info {};
      ASSERT_EQ(::stat(temp.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0700u);
    } else {
      EXPECT_TRUE(temp.empty());
    }
  }
}

}  // namespace
}  // namespace qv
