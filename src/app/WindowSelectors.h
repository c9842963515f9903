#pragma once

#include <string>
#include <string_view>

#include "settings/Selectors.h"

namespace qv {

class Application;
class ListScreen;
class MainWindow;

// The skin and language selectors of the main window, shown in its list screen. Choosing a
// skin loads and draws it while the music plays; choosing a language relabels the window.
class WindowSelectors : private SelectorHost {
 public:
  // The references must outlive the selectors.
  WindowSelectors(MainWindow& window, ListScreen& list, Application& app);

  void OpenSkinSelector() { skins_.Open(); }
  void OpenLanguageSelector() { languages_.Open(); }

 private:
  // SelectorHost
  void ShowList(std::u16string_view title, std::u16string_view leftCaption,
                std::u16string_view rightCaption, ItemList& rows,
                ListEventHandler handler) override;
  void LeaveListScreen() override;
  bool ApplySkin(const std::u16string& path) override;
  void ApplyLanguage() override;
  void ShowMessageBox(std::u16string_view text, std::u16string_view caption,
                      MessageIcon icon) override;

  MainWindow& window_;
  ListScreen& list_;
  SkinSelector skins_;
  LanguageSelector languages_;
};

}  // namespace qv
