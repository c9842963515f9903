// The language files the build produces from data/lang: each must load as a complete
// translation that keeps the formatting codes of the English texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "resources/BuiltInStrings.h"
#include "skin/StringTable.h"

namespace qv {
namespace {

// Formatting codes in the order they appear: printf conversions ("%s", "%-5.2f", "%%"), a
// stray '%' with what follows it, backslash escapes written into the text ("\n") and control
// characters. A translation must carry exactly the English sequence.
std::vector<std::u16string> FormatCodes(std::u16string_view text) {
  constexpr std::u16string_view kFlags = u"-+ #0";
  constexpr std::u16string_view kLengths = u"hlLqjzt";
  std::vector<std::u16string> codes;
  size_t i = 0;
  while (i < text.size()) {
    const char16_t unit = text[i];
    if (unit == u'%') {
      size_t end = i + 1;
      auto skip = [&](std::u16string_view set) {
        while (end < text.size() && set.find(text[end]) != std::u16string_view::npos) {
          ++end;
        }
      };
      skip(kFlags);
      skip(u"0123456789*");
      if (end < text.size() && text[end] == u'.') {
        ++end;
        skip(u"0123456789*");
      }
      skip(kLengths);
      // The unit after flags, width, precision and length ends the code: a conversion letter,
      // or whatever follows a stray '%', so that a stray one never matches a real code.
      end = std::min(end + 1, text.size());
      codes.emplace_back(text.substr(i, end - i));
      i = end;
    } else if (unit == u'\\') {
      const size_t end = std::min(i + 2, text.size());
      codes.emplace_back(text.substr(i, end - i));
      i = end;
    } else if (unit < u' ') {
      codes.emplace_back(1, unit);
      ++i;
    } else {
      ++i;
    }
  }
  return codes;
}

TEST(FormatCodesTest, FindsPrintfCodesEscapesAndStrayPercents) {
  const struct {
    std::u16string text;
    std::vector<std::u16string> codes;
  } cases[] = {
      {u"Song %i of %i: %s", {u"%i", u"%i", u"%s"}},
      {u"100%% done", {u"%%"}},
      {u"%-5.2f|%ls|%08X", {u"%-5.2f", u"%ls", u"%08X"}},
      {u"first\\nsecond", {u"\\n"}},
      {u"tab\there", {u"\t"}},
      {u"50 %d'un", {u"%d"}},
      {u"cut at 5%", {u"%"}},
      {u"Plain text, no codes.", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatCodes(c.text), c.codes) << ToUtf8(c.text);
  }
}

struct LanguageFile {
  const char* fileName;  // UTF-8, named after the language
  const char* ownName;   // entry 0
};

const LanguageFile kLanguageFiles[] = {
    {"Deutsch.qlg", "Deutsch"},
    {"Français.qlg", "Français"},
    {"Español.qlg", "Español"},
};

std::u16string BuiltPath(const LanguageFile& language) {
  return FromUtf8(std::string(QV_LANG_DIR) + "/" + language.fileName);
}

TEST(LanguageFilesTest, EveryBuiltLanguageIsCompleteAndNamedAfterItself) {
  for (const LanguageFile& language : kLanguageFiles) {
    SCOPED_TRACE(language.fileName);
    const std::u16string path = BuiltPath(language);
    std::vector<std::u16string> entries;
    ASSERT_TRUE(ReadLanguageEntries(path, std::numeric_limits<size_t>::max(), entries));
    EXPECT_EQ(entries.size(), static_cast<size_t>(kUiStringCount));

    std::u16string name;
    ASSERT_TRUE(ReadLanguageName(path, name));
    EXPECT_EQ(ToUtf8(name), language.ownName);

    StringTable table;
    ASSERT_TRUE(table.LoadLanguageFile(path));
    for (int i = 0; i < kUiStringCount && i < static_cast<int>(entries.size()); ++i) {
      EXPECT_FALSE(entries[i].empty()) << "entry " << i;
      EXPECT_EQ(table.GetUiString(i), entries[i]) << "entry " << i;
    }
  }
}

TEST(LanguageFilesTest, TranslationsKeepTheEnglishFormatCodes) {
  for (const LanguageFile& language : kLanguageFiles) {
    SCOPED_TRACE(language.fileName);
    std::vector<std::u16string> entries;
    ASSERT_TRUE(
        ReadLanguageEntries(BuiltPath(language), std::numeric_limits<size_t>::max(), entries));
    ASSERT_EQ(entries.size(), static_cast<size_t>(kUiStringCount));
    for (int i = 0; i < kUiStringCount; ++i) {
      EXPECT_EQ(FormatCodes(entries[i]), FormatCodes(BuiltInUiString(i)))
          << "entry " << i << ": " << ToUtf8(entries[i]);
    }
  }
}

}  // namespace
}  // namespace qv
