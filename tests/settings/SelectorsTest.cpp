// The skin and language selectors on a recording host: their rows, the row in use, and what
// choosing, cancelling and a file that does not load do.

#include "settings/Selectors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/Settings.h"
#include "audio/RiffBuilder.h"
#include "platform/Text.h"
#include "resources/BuiltInStrings.h"
#include "skin/StringTable.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Stands in for the program around a selector. It shows nothing, but keeps what the selector hands
// over and logs skin loads, language changes, messages and leaving the list in calls, in the order
// they come, so that a test can check the sequence as well as the result.
class RecordingSelectorHost : public SelectorHost {
 public:
  void ShowList(std::u16string_view title, std::u16string_view leftCaption,
                std::u16string_view rightCaption, ItemList& rows,
                ListEventHandler onEvent) override {
    shownTitle = title;
    captions = {std::u16string(leftCaption), std::u16string(rightCaption)};
    // Only the address is kept, so the selector that owns the rows must stay alive for as long as
    // a test reads them or uses Send.
    shownRows = &rows;
    handler = std::move(onEvent);
    listShown = true;
  }
  void LeaveListScreen() override {
    listShown = false;
    calls.push_back("leave");
  }
  bool ApplySkin(const std::u16string& path) override {
    skinLoads.push_back(path);
    calls.push_back("skin");
    // The test decides the outcome through skinLoadsSucceed, so the skin files never need real
    // contents.
    return skinLoadsSucceed;
  }
  void ApplyLanguage() override {
    calls.push_back("language");
    // Reads a text at the very moment of the call, which shows whether the new language was
    // already loaded when the host was told to relabel.
    languageAtApply = std::u16string(GetUiString(kStrError));
  }
  void ShowMessageBox(std::u16string_view text, std::u16string_view caption,
                      MessageIcon icon) override {
    messages.push_back(std::u16string(text));
    captionsShown.push_back(std::u16string(caption));
    // Any other icon fails the running test, so tests that expect a message need not check the
    // icon themselves.
    EXPECT_EQ(icon, MessageIcon::Error);
    calls.push_back("message");
  }

  // Sends an event as the list screen does, with row selected.
  void Send(int event, int row) {
    ASSERT_NE(shownRows, nullptr);
    // The handler is given only the event number. The row has to be written into the selector's
    // own list first, or the selector would act on the earlier selection.
    shownRows->selected = row;
    handler(event);
  }

  std::u16string shownTitle;
  std::vector<std::u16string> captions;
  ItemList* shownRows = nullptr;
  ListEventHandler handler;
  bool listShown = false;
  bool skinLoadsSucceed = true;
  std::vector<std::u16string> skinLoads;
  std::vector<std::string> calls;
  std::vector<std::u16string> messages;
  std::vector<std::u16string> captionsShown;
  std::u16string languageAtApply;
};

std::vector<std::u16string> RowTexts(const ItemList& rows) {
  std::vector<std::u16string> texts;
  for (const ListItem& row : rows.rows) {
    texts.push_back(row.text);
  }
  return texts;
}

// Gives each test a temporary folder with skins/ and lang/ and default settings. Both folder texts
// end in a slash because a file name is appended to them directly, as in skins_ + u"midnight.sk2".
class SelectorsTest : public testing::Test {
 protected:
  SelectorsTest() {
    ApplyDefaults(settings_);
    fs::create_directories(folder_.Path("skins"));
    fs::create_directories(folder_.Path("lang"));
    skins_ = FromUtf8(folder_.Path("skins").string() + "/");
    langs_ = FromUtf8(folder_.Path("lang").string() + "/");
  }
  // The string table is shared by the whole process, so a language loaded by one test would
  // otherwise still be in force in the next.
  ~SelectorsTest() override { UiStrings().LoadBuiltIn(); }

  // The single default byte is enough for a file that only has to appear in a list.
  void Touch(const std::string& relative, const std::vector<uint8_t>& bytes = {1}) {
    std::ofstream(folder_.Path(relative), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

  // A language file whose entry 0 names the language and entry 37 says "Error" in it.
  void Language(const std::string& file, const std::u16string& name, const std::u16string& error) {
    // The table must reach index kStrError, so it holds one entry more than that: 38 for index 37.
    // The filler keeps the entries between from being empty.
    std::vector<std::u16string> entries(kStrError + 1, u"x");
    entries[0] = name;
    entries[kStrError] = error;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(EncodeLanguageFile(entries, bytes));
    Touch("lang/" + file, bytes);
  }

  void ShippedLanguages() {
    Language("Deutsch.qlg", u"Deutsch", u"Fehler");
    // The file name is split in two because a hex escape takes in every hex digit that follows,
    // and the "a" after \xA7 is one. The "o" in the Spanish name is not, so that name needs no
    // split.
    Language(
        "Fran\xC3\xA7"
        "ais.qlg",
        u"Fran\u00E7ais", u"Erreur");
    Language("Espa\xC3\xB1ol.qlg", u"Espa\u00F1ol", u"Error ES");
  }

  TempFolder folder_;
  Settings settings_;
  std::u16string skins_;
  std::u16string langs_;
  RecordingSelectorHost host_;
};

TEST_F(SelectorsTest, SkinRowsAreTheSkinFilesWithTheOneInUseSelected) {
  // Created out of order and in mixed case: the rows must come out sorted without regard to case,
  // accept .SK2 and leave out notes.txt.
  for (const char* name : {"skins/b.sk2", "skins/A.sk2", "skins/c.SK2", "skins/notes.txt"}) {
    Touch(name);
  }
  // A folder is not a skin, even with the right extension.
  fs::create_directories(folder_.Path("skins/folder.sk2"));
  struct Case {
    std::u16string skinFile;
    int selected;
  };
  // The stored name is matched without regard to case, so C.sk2 finds c.SK2 in row 2. A name with
  // no file, or no name at all, selects nothing, which is -1.
  const Case cases[] = {{u"C.sk2", 2}, {u"a.sk2", 0}, {u"gone.sk2", -1}, {u"", -1}};
  for (const Case& c : cases) {
    SetFieldText(settings_.skinFile, c.skinFile);
    SkinSelector selector(host_, settings_, skins_);
    selector.Open();
    // The host must get the selector's own list and not a copy, since Send selects rows through
    // it.
    ASSERT_EQ(host_.shownRows, &selector.Rows());
    EXPECT_EQ(RowTexts(selector.Rows()),
              (std::vector<std::u16string>{u"A.sk2", u"b.sk2", u"c.SK2"}));
    EXPECT_EQ(selector.Rows().selected, c.selected) << ToUtf8(c.skinFile);
    EXPECT_EQ(selector.Rows().title, skins_);
    EXPECT_EQ(selector.Rows().rows[0].icon, kSelectorRowIcon);
    EXPECT_FALSE(selector.Rows().checkMarks);
  }
  EXPECT_EQ(host_.shownTitle, u"Skin selector");
  EXPECT_EQ(host_.captions, (std::vector<std::u16string>{u"Cancel", u"OK"}));
}

TEST_F(SelectorsTest, ChosenSkinIsLoadedAndKeptOnlyWhenItLoads) {
  Touch("skins/default.sk2");
  Touch("skins/midnight.sk2");
  SetFieldText(settings_.skinFile, u"default.sk2");
  SkinSelector selector(host_, settings_, skins_);
  selector.Open();

  // Row 1 is midnight.sk2, as default.sk2 sorts before it. A failed load must change neither the
  // stored name nor the screen.
  host_.skinLoadsSucceed = false;
  host_.Send(SelectorHost::kRowTapped, 1);
  EXPECT_EQ(host_.skinLoads, (std::vector<std::u16string>{skins_ + u"midnight.sk2"}));
  EXPECT_TRUE(host_.listShown);  // the selector stays open
  EXPECT_EQ(FieldText(settings_.skinFile), u"default.sk2");

  host_.skinLoadsSucceed = true;
  for (int event : {3, 4, 5, 6}) {  // other list events choose nothing
    host_.Send(event, 1);
  }
  EXPECT_EQ(host_.skinLoads.size(), 1u);
  host_.Send(SelectorHost::kOkButton, 1);
  EXPECT_FALSE(host_.listShown);
  EXPECT_EQ(FieldText(settings_.skinFile), u"midnight.sk2");
  // The two loads are the failed and the successful attempt. The single leave after them shows
  // that the list closes only once a skin has loaded.
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"skin", "skin", "leave"}));
}

TEST_F(SelectorsTest, EmptySkinsFolderListsNothingAndOkDoesNothing) {
  SkinSelector selector(host_, settings_, skins_);
  selector.Open();
  EXPECT_EQ(selector.Rows().Count(), 0);
  // With no row selected, OK makes no call at all and the list stays. Cancel must still lead out
  // of it.
  host_.Send(SelectorHost::kRightSoftKey, -1);
  EXPECT_TRUE(host_.calls.empty());
  host_.Send(SelectorHost::kLeftSoftKey, -1);
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"leave"}));
}

TEST_F(SelectorsTest, LanguagesAreListedByTheirOwnNamesSortedWithEnglish) {
  ShippedLanguages();
  // Neither this file nor the next one yields a language name, so both rows fall back to the file
  // name instead of being dropped.
  Touch("lang/broken.qlg", {'Q', 'L', 'N', 'X', 1, 0, 0, 0});
  Touch("lang/nothing.qlg", {'Q', 'L', 'N', 'G', 0, 0, 0, 0});  // no entries: no name either
  SetFieldText(settings_.languageFile, u"deutsch.QLG");
  LanguageSelector selector(host_, settings_, langs_);
  selector.Open();
  EXPECT_EQ(RowTexts(selector.Rows()),
            (std::vector<std::u16string>{u"broken.qlg", u"Deutsch", u"English", u"Espa\u00F1ol",
                                         u"Fran\u00E7ais", u"nothing.qlg"}));
  // The file names run parallel to the rows and must be sorted along with them, or a choice would
  // load the wrong language. English is built in, so its file name is empty.
  EXPECT_EQ(selector.FileNames(),
            (std::vector<std::u16string>{u"broken.qlg", u"Deutsch.qlg", u"", u"Espa\u00F1ol.qlg",
                                         u"Fran\u00E7ais.qlg", u"nothing.qlg"}));
  EXPECT_EQ(selector.Rows().selected, 1);  // moved with its row
  EXPECT_EQ(host_.shownTitle, u"Language selector");

  SetFieldText(settings_.languageFile, u"");
  // Opening again works out the selection afresh from the settings.
  selector.Open();
  EXPECT_EQ(selector.Rows().selected, 2);  // English
}

TEST_F(SelectorsTest, ChosenLanguageSwitchesTheTextsAndIsKept) {
  ShippedLanguages();
  LanguageSelector selector(host_, settings_, langs_);
  selector.Open();
  // The sorted rows are Deutsch 0, English 1, Español 2 and Français 3; the row numbers below rely
  // on this.
  host_.Send(SelectorHost::kRowTapped, 0);  // Deutsch
  EXPECT_EQ(GetUiString(kStrError), u"Fehler");
  EXPECT_EQ(FieldText(settings_.languageFile), u"Deutsch.qlg");
  EXPECT_EQ(host_.languageAtApply, u"Fehler");  // relabelled after the load
  // The list is left before the relabelling. For a skin the load comes first, since its failure
  // keeps the list open.
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"leave", "language"}));

  selector.Open();
  host_.Send(SelectorHost::kRightSoftKey, 1);  // English
  EXPECT_EQ(GetUiString(kStrError), u"Error");
  EXPECT_EQ(FieldText(settings_.languageFile), u"");
  EXPECT_TRUE(host_.messages.empty());

  selector.Open();
  host_.Send(SelectorHost::kLeftSoftKey, 3);  // cancel: nothing changes
  EXPECT_EQ(GetUiString(kStrError), u"Error");
  EXPECT_EQ(FieldText(settings_.languageFile), u"");
}

TEST_F(SelectorsTest, LanguageThatNoLongerLoadsGivesTheMessageAndEnglish) {
  ShippedLanguages();
  LanguageSelector selector(host_, settings_, langs_);
  selector.Open();
  host_.Send(SelectorHost::kRowTapped, 0);
  // German has to be in force here, or the English texts below would prove no fallback.
  ASSERT_EQ(GetUiString(kStrError), u"Fehler");
  selector.Open();
  // The file is damaged after the list was built: its count promises more than it holds.
  Touch("lang/Deutsch.qlg", {'Q', 'L', 'N', 'G', 9, 0, 0, 0, 3, 0, 'a', 0});
  host_.Send(SelectorHost::kRowTapped, 0);
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0],
            u"Could not load the selected language file. The default (English) will be used.");
  // "Error" and not "Fehler": the built-in texts are back before the message is put together.
  EXPECT_EQ(host_.captionsShown[0], u"Error");
  EXPECT_EQ(GetUiString(kStrError), u"Error");
  // The name is cleared as well, so the damaged file is no longer the stored choice.
  EXPECT_EQ(FieldText(settings_.languageFile), u"");
  EXPECT_FALSE(host_.listShown);
}

}  // namespace
}  // namespace qv
