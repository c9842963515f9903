/*
 * Checks the desktop side of file associations: finding the MIME types of an extension, writing
 * the program's desktop entry and editing the user's mimeapps.list. TakeOver makes the program the
 * default and notes the earlier one in a backup file, from which GiveBack restores it. The tests
 * compare whole files as well as asking xdg-mime, since the user's other lines have to survive
 * both calls.
 */
#include "settings/DesktopAssociations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "settings/AssociationDesktopFixture.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr char16_t kProgram[] = u"/opt/my player/quorvane";

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

class DesktopAssociationsTest : public test::DesktopFoldersFixture {};

TEST_F(DesktopAssociationsTest, ExtensionsMapToTheirTypesThroughTheMimeDatabase) {
  EXPECT_TRUE(Contains(DesktopMimeTypes(u"mp3"), "audio/mpeg"));
  const std::vector<std::string> ogg = DesktopMimeTypes(u"ogg");
  EXPECT_TRUE(Contains(ogg, "audio/ogg"));
  EXPECT_TRUE(Contains(ogg, "audio/x-vorbis+ogg"));
  EXPECT_FALSE(Contains(ogg, "video/ogg"));  // the player plays sound only
  EXPECT_FALSE(DesktopMimeTypes(u"wav").empty());
  EXPECT_TRUE(Contains(DesktopMimeTypes(u"FLAC"), "audio/flac"));  // a plug-in's extension
  EXPECT_EQ(DesktopMimeTypes(u"sk2"), std::vector<std::string>{kSkinMimeType});
  EXPECT_TRUE(DesktopMimeTypes(u"qvzz").empty());
}

TEST_F(DesktopAssociationsTest, TakingOverAndGivingBackKeepTheRestOfTheListByteForByte) {
  InstallApplication("vlc.desktop");
  // Mixed line ends, a comment, blanks around an equals sign and a last line without a newline
  // would all be evened out by parsing and rewriting the list. The audio/mpeg line under Added
  // Associations must stay untouched too.
  const std::string original =
      "# the user's own choices\n"
      "[Added Associations]\r\naudio/mpeg=vlc.desktop;\r\n\n"
      "[Default Applications]\naudio/mpeg=vlc.desktop;\n image/png = viewer.desktop;";
  std::ofstream(MimeApps(), std::ios::binary) << original;
  DesktopAssociations desktop(folders_);
  // The entry alone does not change the default; that takes TakeOver. It is written first because
  // xdg-mime can name the program only when its desktop file is there.
  ASSERT_TRUE(desktop.WriteUserDesktopEntry(kProgram, {"audio/mpeg", "audio/x-wav"}));
  EXPECT_EQ(QueryDefault("audio/mpeg"), "vlc.desktop");

  ASSERT_TRUE(desktop.TakeOver({"audio/mpeg", "audio/x-wav"}));
  EXPECT_EQ(QueryDefault("audio/mpeg"), kDesktopFileName);
  EXPECT_EQ(QueryDefault("audio/x-wav"), kDesktopFileName);

  ASSERT_TRUE(desktop.GiveBack({"audio/mpeg", "audio/x-wav"}));
  EXPECT_EQ(QueryDefault("audio/mpeg"), "vlc.desktop");
  // audio/x-wav had no default: its entry is gone again (the desktop then picks any player
  // that offers the type). Everything else is as it was; the last line, after which an entry
  // stood for a while, kept the newline it was given then.
  EXPECT_EQ(test::ReadFileText(MimeApps()), original + "\n");
}

TEST_F(DesktopAssociationsTest, ADefaultTheUserChoseSinceThenStays) {
  DesktopAssociations desktop(folders_);
  ASSERT_TRUE(desktop.TakeOver({"audio/mpeg"}));
  EXPECT_TRUE(fs::exists(desktop.BackupPath()));
  std::ofstream(MimeApps()) << "[Default Applications]\naudio/mpeg=mpv.desktop;\n";
  ASSERT_TRUE(desktop.GiveBack({"audio/mpeg"}));
  EXPECT_EQ(test::ReadFileText(MimeApps()), "[Default Applications]\naudio/mpeg=mpv.desktop;\n");
  // The way back is gone with it: a later give-back changes nothing either.
  ASSERT_TRUE(desktop.TakeOver({"audio/ogg"}));
  // Only audio/ogg is left in the backup, with no program after the equals sign because the list
  // had no default for it. An audio/mpeg line here would mean the old way back had survived.
  EXPECT_EQ(test::ReadFileText(desktop.BackupPath()), "[Default Applications]\naudio/ogg=\n");
}

TEST_F(DesktopAssociationsTest, ListThatIsASymbolicLinkStaysOneAndOneThatCannotBeReadIsLeftAlone) {
  const fs::path dotfiles = folder_.Path("dotfiles");
  fs::create_directories(dotfiles);
  std::ofstream(dotfiles / "mimeapps.list")
      << "[Default Applications]\ntext/plain=gedit.desktop;\n";
  fs::create_symlink(dotfiles / "mimeapps.list", MimeApps());
  DesktopAssociations desktop(folders_);
  // Renaming a new file over this path would replace the link itself, so the change has to reach
  // the file behind it. The new line goes after the existing ones in its section.
  ASSERT_TRUE(desktop.TakeOver({"audio/mpeg"}));
  EXPECT_TRUE(fs::is_symlink(MimeApps()));
  EXPECT_EQ(test::ReadFileText(dotfiles / "mimeapps.list"),
            "[Default Applications]\ntext/plain=gedit.desktop;\n"
            "audio/mpeg=org.quorvane.Quorvane.desktop;\n");

  fs::remove(MimeApps());
  fs::create_directories(MimeApps());  // not a file at all
  EXPECT_FALSE(desktop.TakeOver({"audio/ogg"}));
  EXPECT_TRUE(fs::is_directory(MimeApps()));
}

TEST_F(DesktopAssociationsTest, UserDesktopEntryStartsTheProgramItNames) {
  const std::string entry =
      UserDesktopEntry(u"/opt/my \"odd\" 100% player/quorvane", {"audio/mpeg", kSkinMimeType});
  // A quote inside the quoted path takes a backslash, and the desktop file format wants that
  // backslash doubled, so the file holds two before each inner quote. The percent sign is doubled
  // because a single one starts a field code such as %F.
  EXPECT_NE(entry.find("\nExec=\"/opt/my \\\\\"odd\\\\\" 100%% player/quorvane\" %F\n"),
            std::string::npos)
      << entry;
  // TryExec holds a plain path, not a command line, so none of that quoting applies. The newline
  // at the start of these searches keeps Exec= from matching inside TryExec=.
  EXPECT_NE(entry.find("\nTryExec=/opt/my \"odd\" 100% player/quorvane\n"), std::string::npos);
  EXPECT_NE(entry.find("\nMimeType=audio/mpeg;application/x-quorvane-skin;\n"), std::string::npos);
  EXPECT_NE(entry.find("\nName=Quorvane\n"), std::string::npos);
  EXPECT_EQ(entry.find("Exec=quorvane"), std::string::npos);
}

}  // namespace
}  // namespace qv
