// The language named in config.dat is loaded when the player starts, and its texts reach the
// soft keys, the menus, the song placeholders and the messages; a language file that cannot be
// used leaves the whole interface English.

#include <gtest/gtest.h>

#include <fstream>

#include "app/MainWindow.h"
#include "app/MainWindowTestSupport.h"
#include "app/Settings.h"
#include "resources/BuiltInStrings.h"
#include "screens/AboutScreen.h"
#include "screens/PlayerScreen.h"
#include "skin/StringTable.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr int kStrMediaBrowser = 1;
constexpr int kStrExit = 8;
constexpr int kStrOk = 15;
constexpr int kStrCancel = 16;
constexpr int kStrOptions = 17;
constexpr int kStrEqualizer = 12;
constexpr int kStrDonate = 91;

// A small German table: the entries the tests read are translated, the rest stays English.
std::vector<std::u16string> GermanEntries() {
  std::vector<std::u16string> entries;
  for (int i = 0; i < kUiStringCount; ++i) {
    entries.emplace_back(BuiltInUiString(i));
  }
  entries[0] = u"Deutsch";
  entries[kStrMediaBrowser] = u"Medienbrowser";
  entries[kStrExit] = u"Beenden";
  entries[kStrEqualizer] = u"Klangregelung";
  entries[kStrOk] = u"Gut";
  entries[kStrCancel] = u"Abbrechen";
  entries[kStrOptions] = u"Optionen";
  entries[kStrPlaylistBroken] = u"Die Wiedergabeliste ist beschädigt.";
  entries[kStrError] = u"Fehler";
  entries[kStrEmptyPlaylist] = u"(leere Wiedergabeliste)";
  entries[kStrUnknownArtist] = u"(unbekannter Interpret)";
  entries[kStrDonate] = u"Bitte spenden!";
  return entries;
}

std::vector<uint8_t> LanguageBytes(const std::vector<std::u16string>& entries) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(EncodeLanguageFile(entries, bytes));
  return bytes;
}

class MainWindowLanguageTest : public test::WindowFixture {
 protected:
  void SetUp() override {
    WriteSkin();
    fs::create_directories(program_ / "lang");
  }

  // A config.dat of defaults that names the language file.
  void ChooseLanguage(std::u16string_view file) {
    Settings settings;
    ApplyDefaults(settings);
    SetFieldText(settings.skinFile, u"default-240-320.sk2");
    SetFieldText(settings.languageFile, file);
    ASSERT_TRUE(SaveSettings(settings, FromUtf8((program_ / "config.dat").string())));
  }

  void ExpectEnglish() {
    EXPECT_EQ(Window().LeftSoftKeyText(), "Exit");
    EXPECT_EQ(Window().RightSoftKeyText(), "Options");
    EXPECT_EQ(Window().Player().MainMenu().rows[0].text, u"Media browser");
    EXPECT_EQ(player_->SkinState().GetTextSlot(kTextSlotTitle), u"(empty playlist)");
  }
};

TEST_F(MainWindowLanguageTest, LanguageOfTheSettingsReachesSoftKeysMenusAndPlaceholders) {
  WriteFileBytes(program_ / "lang" / "Deutsch.qlg", LanguageBytes(GermanEntries()));
  ChooseLanguage(u"Deutsch.qlg");
  ASSERT_TRUE(MakeAndStart());

  EXPECT_EQ(Window().LeftSoftKeyText(), "Beenden");
  EXPECT_EQ(Window().RightSoftKeyText(), "Optionen");
  EXPECT_EQ(Window().Player().MainMenu().rows[0].text, u"Medienbrowser");
  EXPECT_EQ(Window().Player().SettingsMenu().rows[3].text, u"Klangregelung");
  // Entries the file leaves English stay English.
  EXPECT_EQ(Window().Player().MainMenu().rows[1].text, u"Shuffle");
  EXPECT_EQ(player_->SkinState().GetTextSlot(kTextSlotTitle), u"(leere Wiedergabeliste)");
  EXPECT_EQ(player_->SkinState().GetTextSlot(kTextSlotArtist), u"(unbekannter Interpret)");
  // The about page's credit lines follow the language; its own two lines do not.
  EXPECT_EQ(AboutScreen::Line(2), u"Bitte spenden!");
  EXPECT_EQ(AboutScreen::Line(3), u"Many thanks to everyone who");
  EXPECT_EQ(AboutScreen::Line(1), u"quorvane.org");

  Window().RunCommand(kCommandRightSoftKey);  // the main menu opens
  ASSERT_TRUE(Window().IsPopupOpen());
  EXPECT_EQ(Window().LeftSoftKeyText(), "Abbrechen");
  EXPECT_EQ(Window().RightSoftKeyText(), "Gut");
  EXPECT_TRUE(messages_.empty());
}

TEST_F(MainWindowLanguageTest, BrokenPlaylistMessageComesInTheLanguage) {
  WriteFileBytes(program_ / "lang" / "Deutsch.qlg", LanguageBytes(GermanEntries()));
  ChooseLanguage(u"Deutsch.qlg");
  std::ofstream(program_ / "playlist.qpl") << "QPLY and nothing else";
  ASSERT_TRUE(MakeAndStart());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, u"Die Wiedergabeliste ist beschädigt.");
  EXPECT_EQ(messages_[0].caption, u"Fehler");
  EXPECT_FALSE(fs::exists(program_ / "playlist.qpl"));
}

TEST_F(MainWindowLanguageTest, UnusableLanguageFileLeavesTheWholeInterfaceEnglish) {
  const std::vector<uint8_t> good = LanguageBytes(GermanEntries());
  std::vector<uint8_t> wrongMagic = good;
  wrongMagic[3] = 'X';
  std::vector<uint8_t> tooLong = good;
  // Entry 7 claims 300 units; the rest of the file follows as before.
  size_t at = 8;
  for (int i = 0; i < 7; ++i) {
    at += 2 + 2 * static_cast<size_t>(tooLong[at] | (tooLong[at + 1] << 8));
  }
  tooLong[at] = 300 & 0xFF;
  tooLong[at + 1] = 300 >> 8;
  // A count of 112 over three entries: the file ends inside entry 3.
  const std::vector<std::u16string> german = GermanEntries();
  const std::vector<std::u16string> three(german.begin(), german.begin() + 3);
  std::vector<uint8_t> countLies = LanguageBytes(three);
  countLies[4] = kUiStringCount;

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;  // empty: no file at all
  };
  const Case cases[] = {
      {"missing", {}},
      {"wrong magic", wrongMagic},
      {"entry of 300 units", tooLong},
      {"count beyond the data", countLies},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A player that ran in German before: the texts of that run must not stay.
    WriteFileBytes(program_ / "lang" / "Deutsch.qlg", good);
    ChooseLanguage(u"Deutsch.qlg");
    ASSERT_TRUE(MakeAndStart());
    ASSERT_EQ(Window().LeftSoftKeyText(), "Beenden");
    Window().close();
    player_.reset();

    fs::remove(program_ / "lang" / "Broken.qlg");
    if (!c.bytes.empty()) {
      WriteFileBytes(program_ / "lang" / "Broken.qlg", c.bytes);
    }
    ChooseLanguage(u"Broken.qlg");
    ASSERT_TRUE(MakeAndStart());
    ExpectEnglish();
    // At start the fallback is silent; the choice stays for the next start.
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(FieldText(App().GetSettings().languageFile), u"Broken.qlg");
    Window().close();
    player_.reset();
  }
}

TEST_F(MainWindowLanguageTest, LanguageChangedWhileRunningRelabelsTheWholeWindow) {
  WriteFileBytes(program_ / "lang" / "Deutsch.qlg", LanguageBytes(GermanEntries()));
  ASSERT_TRUE(MakeAndStart());
  Window().Player().RunCommand(kCmdShuffle);     // "Shuffle" checked as the setting is
  Window().Player().ShowSleepTimerActive(true);  // "Sleep mode" checked while the timer runs
  ExpectEnglish();

  ASSERT_TRUE(UiStrings().LoadLanguageFile(App().LangsPath() + u"Deutsch.qlg"));
  Window().RelabelForLanguage();
  EXPECT_EQ(Window().LeftSoftKeyText(), "Beenden");
  EXPECT_EQ(Window().RightSoftKeyText(), "Optionen");
  EXPECT_EQ(Window().OkButtonText(), "Gut");
  EXPECT_EQ(Window().Player().MainMenu().rows[0].text, u"Medienbrowser");
  EXPECT_TRUE(Window().Player().MainMenu().rows[1].checked);  // check marks stay
  EXPECT_TRUE(Window().Player().MainMenu().rows[3].checked);
  EXPECT_EQ(player_->SkinState().GetTextSlot(kTextSlotTitle), u"(leere Wiedergabeliste)");

  UiStrings().LoadBuiltIn();
  Window().RelabelForLanguage();
  ExpectEnglish();
  EXPECT_EQ(Window().OkButtonText(), "OK");
}

}  // namespace
}  // namespace qv
