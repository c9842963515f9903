#include "platform/Text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace qv {
namespace {

// Readable failure output for UTF-16 text.
std::string Units(std::u16string_view text) {
  std::string out;
  char buffer[8];
  for (char16_t unit : text) {
    std::snprintf(buffer, sizeof buffer, "%04X ", static_cast<unsigned>(unit));
    out += buffer;
  }
  return out;
}

struct RoundTripCase {
  std::string_view utf8;
  std::u16string_view utf16;
};

TEST(TextTest, Utf8AndUtf16RoundTrip) {
  const RoundTripCase cases[] = {
      {"", u""},
      {"abc", u"abc"},
      {"\xC3\xA9", u"\u00E9"},                // é, two bytes
      {"\xE2\x82\xAC", u"\u20AC"},            // €, three bytes
      {"\xEF\xBF\xBF", u"\uFFFF"},            // top of the basic plane
      {"\xF0\x9F\x8E\xB5", u"\xD83C\xDFB5"},  // U+1F3B5, a surrogate pair
      {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},  // U+10FFFF, the last code point
      {"a/\xC3\xA9/\xF0\x9F\x8E\xB5.mp3", u"a/\u00E9/\xD83C\xDFB5.mp3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FromUtf8(c.utf8), c.utf16) << Units(FromUtf8(c.utf8));
    EXPECT_EQ(ToUtf8(c.utf16), c.utf8) << Units(c.utf16);
    EXPECT_EQ(ToUtf8(FromUtf8(c.utf8)), c.utf8);
  }
}

// A file name need not be valid UTF-8: each byte outside a valid sequence is kept as the
// unit U+DC00 + byte, shown as U+FFFD, and turned back into the same byte for the system.
TEST(TextTest, InvalidUtf8BytesAreKeptAndComeBackExactly) {
  const struct {
    std::string_view utf8;
    std::u16string_view utf16;
    std::u16string_view shown;
  } cases[] = {
      {"\xFF", u"\xDCFF", u"\uFFFD"},
      {"a\x80z", u"a\xDC80z", u"a\uFFFDz"},               // stray continuation byte
      {"\xE2\x82", u"\xDCE2\xDC82", u"\uFFFD\uFFFD"},     // cut short at the end
      {"\xE2(\xA1", u"\xDCE2(\xDCA1", u"\uFFFD(\uFFFD"},  // cut short by an ordinary byte
      {"\xC0\xAF", u"\xDCC0\xDCAF", u"\uFFFD\uFFFD"},     // overlong '/'
      {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"caf\xE9 \xC3\xA9.mp3", u"caf\xDCE9 \u00E9.mp3", u"caf\uFFFD \u00E9.mp3"},  // Latin-1
      {"\xED\xB2\x80", u"\xDCED\xDCB2\xDC80", u"\uFFFD\uFFFD\uFFFD"},  // an escape's own UTF-8
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FromUtf8(c.utf8), c.utf16) << Units(FromUtf8(c.utf8));
    EXPECT_EQ(ToUtf8(c.utf16), c.utf8) << Units(c.utf16);
    EXPECT_EQ(DisplayText(c.utf16), c.shown) << Units(DisplayText(c.utf16));
  }
}

TEST(TextTest, EveryByteStringSurvivesTheTripThroughUtf16) {
  // All byte pairs and a run of every byte value, in both orders.
  std::string all;
  for (int b = 0; b < 256; ++b) {
    all.push_back(static_cast<char>(b));
  }
  EXPECT_EQ(ToUtf8(FromUtf8(all)), all);
  const std::string reversed(all.rbegin(), all.rend());
  EXPECT_EQ(ToUtf8(FromUtf8(reversed)), reversed);
  for (int a = 0x80; a < 256; ++a) {
    for (int b = 0; b < 256; b += 7) {
      const std::string pair = {static_cast<char>(a), static_cast<char>(b)};
      ASSERT_EQ(ToUtf8(FromUtf8(pair)), pair) << a << " " << b;
    }
  }
}

TEST(TextTest, UnpairedSurrogatesBecomeReplacementCharacter) {
  const std::string replacement = "\xEF\xBF\xBD";
  const struct {
    std::u16string_view utf16;
    std::string utf8;
  } cases[] = {
      {u"\xD83C", replacement},
      {u"\xDFB5", replacement},
      {u"\xD83Cx", replacement + "x"},
      {u"\xDFB5\xD83C", replacement + replacement},  // pair in the wrong order
      {u"\xDC7F", replacement},                      // just below the kept bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToUtf8(c.utf16), c.utf8) << Units(c.utf16);
  }
}

TEST(TextTest, FoldAsciiCaseTouchesOnlyAToZ) {
  EXPECT_EQ(FoldAsciiCase(u'A'), u'a');
  EXPECT_EQ(FoldAsciiCase(u'Z'), u'z');
  EXPECT_EQ(FoldAsciiCase(u'a'), u'a');
  EXPECT_EQ(FoldAsciiCase(u'@'), u'@');  // just below 'A'
  EXPECT_EQ(FoldAsciiCase(u'['), u'[');  // just above 'Z'
  EXPECT_EQ(FoldAsciiCase(u'\u00C9'), u'\u00C9');
}

int Sign(int value) {
  return (value > 0) - (value < 0);
}

TEST(TextTest, CompareNoCase) {
  const struct {
    std::u16string_view a, b;
    int sign;
  } cases[] = {
      {u"", u"", 0},
      {u"abc", u"ABC", 0},
      {u"Song.MP3", u"song.mp3", 0},
      {u"abc", u"abcd", -1},  // a prefix sorts first
      {u"ABCD", u"abc", 1},
      {u"", u"a", -1},
      {u"a", u"B", -1},            // 'a' > 'B' as raw units
      {u"_", u"A", -1},            // folds to lower case: '_' < 'a' though '_' > 'A'
      {u"\u00C9", u"\u00E9", -1},  // É and é stay different
      {u"\u00E9", u"e", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sign(CompareNoCase(c.a, c.b)), c.sign) << Units(c.a) << "vs " << Units(c.b);
    EXPECT_EQ(Sign(CompareNoCase(c.b, c.a)), -c.sign) << Units(c.b) << "vs " << Units(c.a);
  }
}

TEST(TextTest, FolderPartAndFileNamePart) {
  const struct {
    std::u16string_view path, folder, name;
  } cases[] = {
      {u"/music/a.mp3", u"/music/", u"a.mp3"},
      {u"a.mp3", u"", u"a.mp3"},
      {u"/music/", u"/music/", u""},
      {u"/", u"/", u""},
      {u"", u"", u""},
      {u"x/y/z.sk2", u"x/y/", u"z.sk2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FolderPart(c.path), c.folder) << Units(c.path);
    EXPECT_EQ(FileNamePart(c.path), c.name) << Units(c.path);
  }
}

TEST(TextTest, QuotedText) {
  const struct {
    std::u16string_view text, quoted;
  } cases[] = {
      {u"-x \"/a b/c.mp3\" \"other\"", u"/a b/c.mp3"},
      {u"\"only\"", u"only"},
      {u"\"\"", u""},
      {u"no quotes", u""},
      {u"one \"quote", u""},
      {u"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QuotedText(c.text), c.quoted) << Units(c.text);
  }
}

TEST(TextTest, EndsWithNoCase) {
  const struct {
    std::u16string_view text, suffix;
    bool expected;
  } cases[] = {
      {u"SONG.SK2", u".sk2", true},
      {u"song.sk2", u".sk2", true},
      {u"/skins/Blue.Sk2", u".sk2", true},
      {u"song.sk", u".sk2", false},
      {u"sk2", u".sk2", false},  // shorter than the suffix
      {u"song.sk2.bak", u".sk2", false},
      {u"anything", u"", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EndsWithNoCase(c.text, c.suffix), c.expected) << Units(c.text);
  }
}

}  // namespace
}  // namespace qv
