#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/MainWindowTestSupport.h"
#include "app/Settings.h"
#include "settings/PageControls.h"
#include "settings/SettingsPages.h"
#include "skin/StringTable.h"

namespace qv::test {

// The real player on a 240 x 320 client with three songs; the settings pages open through its
// main window.
class PageFixture : public WindowFixture {
 protected:
  void SetUp() override {
    WriteSkin();
    ASSERT_TRUE(MakeAndStart());
    ThreeSongs();
  }

  void TearDown() override { UiStrings().LoadBuiltIn(); }

  SettingsPages& Pages() { return Window().Pages(); }

  // Asks the window for a page as the menus do and gives the page shown. A page that did not
  // open ends the test (an exception, which the test reports as its failure).
  template <class Page>
  Page& Open(PlayerPage page, Page* (SettingsPages::*made)() const) {
    Window().OpenPage(page);
    Page* shown = (Pages().*made)();
    if (shown == nullptr || !shown->IsOpen()) {
      throw std::runtime_error("the page did not open");
    }
    return *shown;
  }
  Settings& Stored() { return App().GetSettings(); }

  // Replaces the text of a number field as a user types it.
  static void Type(NumberField& field, const QString& text) {
    auto* edit = field.findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
  }

  // Loads a language whose entries are the given texts, "<n>" for the others up to the last.
  void UseLanguage(const std::vector<std::pair<int, std::u16string>>& texts) {
    std::vector<std::u16string> entries;
    for (const auto& [index, text] : texts) {
      if (entries.size() <= static_cast<size_t>(index)) {
        entries.resize(static_cast<size_t>(index) + 1);
      }
      entries[static_cast<size_t>(index)] = text;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].empty()) {
        entries[i] = FromUtf8("<" + std::to_string(i) + ">");
      }
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(EncodeLanguageFile(entries, bytes));
    const fs::path path = folder_.Path("test.qlg");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(UiStrings().LoadLanguageFile(FromUtf8(path.string())));
  }
};

}  // namespace qv::test
