// The skin and language selectors through the real main window: opened from the Settings
// menu in the list screen, choosing applies at once and is kept in config.dat, Cancel and
// Escape go back to the player without a change.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/KeyCodes.h"
#include "app/MainWindow.h"
#include "app/MainWindowTestSupport.h"
#include "app/Settings.h"
#include "screens/ListScreen.h"
#include "screens/MediaBrowser.h"
#include "screens/PlayerScreen.h"
#include "skin/StringTable.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr int kRowSettings = 4;
constexpr int kSettingsRowSkinSelector = 4;
constexpr int kSettingsRowLanguageSelector = 5;
constexpr int kTitle = 20;  // the test skin's title bar and rows on a 240 x 320 client
constexpr int kRow = 30;
const QColor kRed(200, 40, 40);   // the background of the second skin
const QColor kBlue(40, 40, 120);  // and of the first

class MainWindowSelectorsTest : public test::WindowFixture {
 protected:
  void SetUp() override {
    WriteSkin();
    WriteSkin("midnight.sk2", test::TestSkinBytes(QColor(200, 40, 40)));
    std::vector<uint8_t> broken = test::TestSkinBytes();
    broken.resize(broken.size() / 2);
    WriteSkin("broken.sk2", broken);
    fs::create_directories(program_ / "lang");
    // The languages the build ships.
    for (const auto& file :
         fs::directory_iterator(fs::path(QUORVANE_PROGRAM).parent_path() / "lang")) {
      fs::copy_file(file.path(), program_ / "lang" / file.path().filename());
    }
    Settings settings;
    ApplyDefaults(settings);
    SetFieldText(settings.skinFile, u"default-240-320.sk2");
    ASSERT_TRUE(SaveSettings(settings, FromUtf8((program_ / "config.dat").string())));
    ASSERT_TRUE(MakeAndStart());
  }

  void TearDown() override { UiStrings().LoadBuiltIn(); }

  void Restart() {
    Window().close();
    player_.reset();
    ASSERT_TRUE(MakeAndStart());
  }

  void TapPopupRow(int row) {
    const PopupGeometry g = Window().Popup().Geometry();
    Tap(QPoint(g.boxLeft + 40, g.boxTop + row * g.rowHeight + g.rowHeight / 2));
  }
  // Options, Settings, then the given row of the settings menu.
  void OpenFromTheMenu(int settingsRow) {
    Window().RunCommand(kCommandRightSoftKey);
    TapPopupRow(kRowSettings);
    TapPopupRow(settingsRow);
  }

  ItemList& Rows() { return *Window().List().Model(); }
  std::vector<std::u16string> RowTexts() {
    std::vector<std::u16string> texts;
    for (const auto& row : Rows().rows) {
      texts.push_back(row.text);
    }
    return texts;
  }
  int RowOf(std::u16string_view text) {
    for (int i = 0; i < Rows().Count(); ++i) {
      if (Rows().rows[static_cast<size_t>(i)].text == text) {
        return i;
      }
    }
    ADD_FAILURE() << "no row " << ToUtf8(text);
    return -1;
  }
  void TapRow(int row) { Tap(QPoint(120, kTitle + Rows().scrollOffset + kRow * row + kRow / 2)); }
  void Key(int code) {
    Window().KeyDown(code);
    Window().DispatchTimer(kTimerChord);
    Window().KeyUp(code);
  }
  // A pixel of the player's background, where the test skin has no element.
  QColor PlayerBackground() { return Window().Frame().pixelColor(2, 200); }
  Settings& S() { return App().GetSettings(); }
};

TEST_F(MainWindowSelectorsTest, TheSkinSelectorAppliesASkinWhilePlayingAndConfigDatKeepsIt) {
  ThreeSongs();
  ASSERT_TRUE(PlayAndWait());
  OpenFromTheMenu(kSettingsRowSkinSelector);
  ASSERT_EQ(Window().CurrentScreen(), kScreenList);
  EXPECT_FALSE(Window().IsPopupOpen());
  EXPECT_EQ(Window().windowTitle(), "Skin selector");
  EXPECT_EQ(Window().LeftSoftKeyText(), "Cancel");
  EXPECT_EQ(Window().RightSoftKeyText(), "OK");
  EXPECT_EQ(RowTexts(),
            (std::vector<std::u16string>{u"broken.sk2", u"default-240-320.sk2", u"midnight.sk2"}));
  EXPECT_EQ(Rows().selected, 1);
  EXPECT_EQ(Rows().title, App().SkinsPath());

  // A skin that does not load keeps the selector open and the skin in use.
  TapRow(0);
  EXPECT_EQ(Window().CurrentScreen(), kScreenList);
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_EQ(FieldText(S().skinFile), u"default-240-320.sk2");

  // Chosen with a tap: the player shows the new skin and the song plays on.
  TapRow(2);
  ASSERT_EQ(Window().CurrentScreen(), kScreenPlayer);
  EXPECT_EQ(FieldText(S().skinFile), u"midnight.sk2");
  EXPECT_EQ(PlayerBackground(), test::StoredColor(kRed));
  EXPECT_EQ(App().Engine().GetState(), PlayerState::Playing);

  Restart();
  EXPECT_EQ(FieldText(S().skinFile), u"midnight.sk2");
  EXPECT_EQ(PlayerBackground(), test::StoredColor(kRed));
  Window().OpenPage(PlayerPage::kSkinSelector);
  EXPECT_EQ(Rows().selected, 2);
}

TEST_F(MainWindowSelectorsTest, TheLanguageSelectorListsTheShippedLanguagesAndRelabelsTheWindow) {
  OpenFromTheMenu(kSettingsRowLanguageSelector);
  ASSERT_EQ(Window().CurrentScreen(), kScreenList);
  EXPECT_EQ(Window().windowTitle(), "Language selector");
  EXPECT_EQ(RowTexts(), (std::vector<std::u16string>{u"Deutsch", u"English", u"Espa\u00F1ol",
                                                     u"Fran\u00E7ais"}));
  EXPECT_EQ(Rows().selected, 1);

  // Chosen with a key and OK: everything visible speaks German, also after a restart.
  Key(kVkUp);
  Window().RunCommand(kCommandRightSoftKey);
  ASSERT_EQ(Window().CurrentScreen(), kScreenPlayer);
  EXPECT_EQ(FieldText(S().languageFile), u"Deutsch.qlg");
  EXPECT_EQ(Window().LeftSoftKeyText(), "Beenden");
  EXPECT_EQ(Window().Player().MainMenu().rows[0].text, u"Medienbrowser");
  EXPECT_EQ(Window().Browser().ItemMenu().rows[0].text, GetUiString(28));
  EXPECT_NE(GetUiString(28), u"Append item and play");
  Restart();
  EXPECT_EQ(Window().LeftSoftKeyText(), "Beenden");
  Window().OpenPage(PlayerPage::kLanguageSelector);
  EXPECT_EQ(Window().windowTitle(), "Sprachauswahl");
  EXPECT_EQ(Rows().selected, 0);

  // English again, with the title-bar OK button.
  Key(kVkDown);
  Window().RunCommand(kCommandOk);
  ASSERT_EQ(Window().CurrentScreen(), kScreenPlayer);
  EXPECT_EQ(FieldText(S().languageFile), u"");
  EXPECT_EQ(Window().LeftSoftKeyText(), "Exit");
  EXPECT_EQ(Window().Player().MainMenu().rows[0].text, u"Media browser");
  EXPECT_TRUE(messages_.empty());
}

TEST_F(MainWindowSelectorsTest, ALanguageFileThatDoesNotLoadGivesTheMessageAndEnglish) {
  std::ofstream(program_ / "lang" / "Broken.qlg") << "QLNG and then nothing";
  Window().OpenPage(PlayerPage::kLanguageSelector);
  const int broken = RowOf(u"Broken.qlg");  // its name cannot be read: listed by file name
  ASSERT_GE(broken, 0);
  TapRow(broken);
  ASSERT_EQ(Window().CurrentScreen(), kScreenPlayer);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text,
            u"Could not load the selected language file. The default (English) will be used.");
  EXPECT_EQ(messages_[0].caption, u"Error");
  EXPECT_EQ(FieldText(S().languageFile), u"");
  EXPECT_EQ(Window().LeftSoftKeyText(), "Exit");
}

TEST_F(MainWindowSelectorsTest, CancelAndEscapeReturnToThePlayerWithoutAChange) {
  const struct {
    PlayerPage page;
    bool escape;
  } cases[] = {{PlayerPage::kSkinSelector, false},
               {PlayerPage::kSkinSelector, true},
               {PlayerPage::kLanguageSelector, false},
               {PlayerPage::kLanguageSelector, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.page) * 2 + (c.escape ? 1 : 0));
    Window().OpenPage(c.page);
    ASSERT_EQ(Window().CurrentScreen(), kScreenList);
    Key(kVkDown);  // another row, not chosen
    if (c.escape) {
      Key(kVkEscape);
    } else {
      Window().RunCommand(kCommandLeftSoftKey);
    }
    EXPECT_EQ(Window().CurrentScreen(), kScreenPlayer);
    EXPECT_EQ(FieldText(S().skinFile), u"default-240-320.sk2");
    EXPECT_EQ(FieldText(S().languageFile), u"");
    EXPECT_EQ(Window().LeftSoftKeyText(), "Exit");
    EXPECT_EQ(PlayerBackground(), test::StoredColor(kBlue));
  }
  EXPECT_TRUE(messages_.empty());
}

}  // namespace
}  // namespace qv
