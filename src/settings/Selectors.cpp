/*
 * Builds the rows of the skin and language lists and carries out the choice made in them. Open
 * fills the selector's own rows from a folder search and hands them to the host together with a
 * handler. Events come back through RouteEvent, which either leaves the list or runs Apply on the
 * row then selected. Both Apply methods change the running program as well as the settings record,
 * but they treat a failed load differently.
 */
#include "settings/Selectors.h"

#include <utility>

#include "app/Settings.h"
#include "platform/FileFind.h"
#include "platform/Text.h"
#include "skin/StringTable.h"

namespace qv {
namespace {

constexpr int kStrSkinSelector = 13;
constexpr int kStrLanguageSelector = 99;

constexpr std::u16string_view kSkinPattern = u"*.sk2";
constexpr std::u16string_view kLanguagePattern = u"*.qlg";
constexpr std::u16string_view kEnglishRow = u"English";
constexpr std::u16string_view kLanguageFailed =
    u"Could not load the selected language file. The default (English) will be used.";

void SetSelectorRow(ItemList& rows, int row, std::u16string_view text) {
  SetListItem(rows, row, text, kSelectorRowIcon, false, false, false);
}

// Only file names the settings can hold are offered: a longer one could not be kept.
bool FitsField(std::u16string_view name, size_t units) {
  // The comparison is strict: with units at 32, a name of 31 units passes and one of 32 is
  // refused.
  return name.size() < units;
}

// Cancel goes back to the player; a tapped row, OK and the title-bar OK button apply the
// selected row; other list events mean nothing here.
void RouteEvent(SelectorHost& host, int event, const std::function<void()>& apply) {
  if (event == SelectorHost::kLeftSoftKey) {
    host.LeaveListScreen();
  } else if (event == SelectorHost::kRowTapped || event == SelectorHost::kRightSoftKey ||
             event == SelectorHost::kOkButton) {
    apply();
  }
}

}  // namespace

void BuildSkinRows(const std::u16string& skinsPath, std::u16string_view skinFile, ItemList& rows) {
  std::vector<std::u16string> names;
  for (const FoundFile& file : FindFiles(skinsPath + std::u16string(kSkinPattern))) {
    if (!file.isDirectory && FitsField(file.name, kSkinFileUnits)) {
      names.push_back(file.name);
    }
  }
  rows.Resize(static_cast<int>(names.size()));
  rows.title = skinsPath;
  rows.checkMarks = false;
  rows.titleIcon = -1;
  rows.scrollOffset = 0;
  // Stays -1 when no file matches the setting, and Apply then does nothing until a row is
  // selected.
  rows.selected = -1;
  for (size_t i = 0; i < names.size(); ++i) {
    SetSelectorRow(rows, static_cast<int>(i), names[i]);
    if (!skinFile.empty() && CompareNoCase(names[i], skinFile) == 0) {
      rows.selected = static_cast<int>(i);
    }
  }
}

void BuildLanguageRows(const std::u16string& langsPath, std::u16string_view languageFile,
                       ItemList& rows, std::vector<std::u16string>& fileNames) {
  std::vector<std::u16string> texts = {std::u16string(kEnglishRow)};
  fileNames = {u""};
  int selected = 0;
  for (const FoundFile& file : FindFiles(langsPath + std::u16string(kLanguagePattern))) {
    if (file.isDirectory || !FitsField(file.name, kLanguageFileUnits)) {
      continue;
    }
    std::u16string name;
    if (!ReadLanguageName(langsPath + file.name, name) || name.empty()) {
      name = file.name;
    }
    if (!languageFile.empty() && CompareNoCase(file.name, languageFile) == 0) {
      // Taken before the row is appended, so the size is the index it will get: the first accepted
      // file gets 1, as English holds 0.
      selected = static_cast<int>(texts.size());
    }
    texts.push_back(std::move(name));
    fileNames.push_back(file.name);
  }
  // An exchange sort; the selection moves with its row.
  for (size_t i = 0; i < texts.size(); ++i) {
    for (size_t j = i + 1; j < texts.size(); ++j) {
      if (CompareNoCase(texts[i], texts[j]) > 0) {
        std::swap(texts[i], texts[j]);
        // Both lists must swap together, because Apply uses the row number to find the file behind
        // a displayed name.
        std::swap(fileNames[i], fileNames[j]);
        if (selected == static_cast<int>(i)) {
          // With i = 0 and j = 2, a selection of 0 becomes 2 and one of 2 becomes 0. The else
          // matters: a second independent test would move it straight back.
          selected = static_cast<int>(j);
        } else if (selected == static_cast<int>(j)) {
          selected = static_cast<int>(i);
        }
      }
    }
  }
  rows.Resize(static_cast<int>(texts.size()));
  rows.title = langsPath;
  rows.checkMarks = false;
  rows.titleIcon = -1;
  rows.scrollOffset = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    SetSelectorRow(rows, static_cast<int>(i), texts[i]);
  }
  rows.selected = selected;
}

// ---------------------------------------------------------------------------------------

void SkinSelector::Open() {
  BuildSkinRows(skinsPath_, FieldText(settings_.skinFile), rows_);
  // The handler captures this and the list is passed by reference, so the selector must outlive
  // its use by the list screen.
  host_.ShowList(GetUiString(kStrSkinSelector), GetUiString(kStrCancel), GetUiString(kStrOk), rows_,
                 [this](int event) { OnEvent(event); });
}

void SkinSelector::OnEvent(int event) {
  RouteEvent(host_, event, [this] { Apply(); });
}

void SkinSelector::Apply() {
  const int row = rows_.selected;
  if (row < 0 || row >= rows_.Count()) {
    return;
  }
  // The row text is the plain file name here, so it serves both as the path's last part and as the
  // stored setting.
  const std::u16string name = rows_.rows[static_cast<size_t>(row)].text;
  // A skin that does not load keeps the selector open and the old skin in use.
  if (!host_.ApplySkin(skinsPath_ + name)) {
    return;
  }
  host_.LeaveListScreen();
  SetFieldText(settings_.skinFile, name);
}

void LanguageSelector::Open() {
  BuildLanguageRows(langsPath_, FieldText(settings_.languageFile), rows_, fileNames_);
  host_.ShowList(GetUiString(kStrLanguageSelector), GetUiString(kStrCancel), GetUiString(kStrOk),
                 rows_, [this](int event) { OnEvent(event); });
}

void LanguageSelector::OnEvent(int event) {
  RouteEvent(host_, event, [this] { Apply(); });
}

void LanguageSelector::Apply() {
  const int row = rows_.selected;
  // The row indexes fileNames_ too, so it is checked against both lists.
  if (row < 0 || row >= rows_.Count() || static_cast<size_t>(row) >= fileNames_.size()) {
    return;
  }
  const std::u16string fileName = fileNames_[static_cast<size_t>(row)];
  if (fileName.empty()) {
    UiStrings().LoadBuiltIn();
    SetFieldText(settings_.languageFile, u"");
  } else if (UiStrings().LoadLanguageFile(langsPath_ + fileName)) {
    SetFieldText(settings_.languageFile, fileName);
  } else {
    // The table is English now; the next start is English too.
    SetFieldText(settings_.languageFile, u"");
    host_.ShowMessageBox(kLanguageFailed, GetUiString(kStrError), MessageIcon::Error);
  }
  // Reached after a failed load as well: the table has changed in each case, so the window's texts
  // must be made again.
  host_.LeaveListScreen();
  host_.ApplyLanguage();
}

}  // namespace qv
