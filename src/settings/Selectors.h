#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ApplicationUi.h"
#include "screens/ItemList.h"

namespace qv {

struct Settings;

// The icon every row of both selectors shows.
constexpr int kSelectorRowIcon = 37;

// What the selectors need of the window: the list screen, the skin loader and the relabelling
// after a language change.
class SelectorHost {
 public:
  // Events the list screen reports to the client showing a list, by their numbers.
  enum ListEvent : int { kRowTapped = 0, kLeftSoftKey = 1, kRightSoftKey = 2, kOkButton = 7 };
  using ListEventHandler = std::function<void(int event)>;

  virtual ~SelectorHost() = default;
  // Shows rows on the list screen; its events go to handler until another list is shown.
  virtual void ShowList(std::u16string_view title, std::u16string_view leftCaption,
                        std::u16string_view rightCaption, ItemList& rows,
                        ListEventHandler handler) = 0;
  // Back to the player screen.
  virtual void LeaveListScreen() = 0;
  // Loads the skin file for the window (the loader shows its own messages), composes its
  // sliders and the album art and redraws the player. False when it cannot be loaded: the
  // skin in use stays.
  virtual bool ApplySkin(const std::u16string& path) = 0;
  // The string table changed: menus, soft keys, captions and the song texts are made again.
  virtual void ApplyLanguage() = 0;
  virtual void ShowMessageBox(std::u16string_view text, std::u16string_view caption,
                              MessageIcon icon) = 0;
};

// The rows of the skin selector: the skin files of the folder in file-name order, the one
// named skinFile selected (-1 when none is).
void BuildSkinRows(const std::u16string& skinsPath, std::u16string_view skinFile, ItemList& rows);

// The rows of the language selector: "English" (the built-in texts, no file) and one row per
// language file named by its own language name (its file name when that cannot be read),
// sorted by text without regard to case; fileNames follows the rows. The row of
// languageFile is selected, English when it is empty.
void BuildLanguageRows(const std::u16string& langsPath, std::u16string_view languageFile,
                       ItemList& rows, std::vector<std::u16string>& fileNames);

// The skin selector: lists the skins folder and loads the chosen skin at once.
class SkinSelector {
 public:
  SkinSelector(SelectorHost& host, Settings& settings, std::u16string skinsPath)
      : host_(host), settings_(settings), skinsPath_(std::move(skinsPath)) {}

  void Open();
  void OnEvent(int event);
  ItemList& Rows() { return rows_; }

 private:
  void Apply();

  SelectorHost& host_;
  Settings& settings_;
  std::u16string skinsPath_;
  ItemList rows_;
};

// The language selector: lists the languages folder and switches the texts at once.
class LanguageSelector {
 public:
  LanguageSelector(SelectorHost& host, Settings& settings, std::u16string langsPath)
      : host_(host), settings_(settings), langsPath_(std::move(langsPath)) {}

  void Open();
  void OnEvent(int event);
  ItemList& Rows() { return rows_; }
  const std::vector<std::u16string>& FileNames() const { return fileNames_; }

 private:
  void Apply();

  SelectorHost& host_;
  Settings& settings_;
  std::u16string langsPath_;
  ItemList rows_;
  std::vector<std::u16string> fileNames_;
};

}  // namespace qv
