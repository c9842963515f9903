// qlgtool builds language files from sources as translators' editors save them and dumps
// them one entry a line, whatever the entries hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "QlgCommand.h"
#include "audio/RiffBuilder.h"
#include "platform/Text.h"
#include "skin/StringTable.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

class QlgtoolTest : public ::testing::Test {
 protected:
  // Returns the full path, ready to be used as a command-line argument. The temporary stream
  // closes within its statement, so the bytes are on disk before the tool runs.
  std::string Write(const std::string& name, const std::string& bytes) {
    std::ofstream(scratch_.Path(name), std::ios::binary) << bytes;
    return scratch_.Path(name).string();
  }

  // Runs the command in-process. Both streams are emptied first, so they hold the output of the
  // latest run alone.
  int Run(const std::vector<std::string>& args) {
    out_.str("");
    err_.str("");
    return RunQlgtool(args, out_, err_);
  }

  TempFolder scratch_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(QlgtoolTest, SourcesAreReadStrictlyWithLineNumbers) {
  // C3 opens a two-byte sequence that 28 cannot continue, and C0 AF is an overlong form of a
  // slash. Comment lines count in the reported line number. The byte-order mark literals are split
  // because a hex escape would otherwise swallow the digit that follows.
  const struct {
    const char* name;
    std::string source;
    int status;
    std::vector<std::u16string> entries;  // when built
    const char* error;                    // part of the message when refused
  } cases[] = {
      {"plain", "0\tDeutsch\n1\tMedien\n", 0, {u"Deutsch", u"Medien"}, ""},
      {"byte-order mark",
       "\xEF\xBB\xBF"
       "0\tDeutsch\n",
       0,
       {u"Deutsch"},
       ""},
      {"escapes", "0\ta\\tb\\nc\\\\d\\re\n", 0, {u"a\tb\nc\\d\re"}, ""},
      {"umlaut", "0\tK\xC3\xBCnstler\n", 0, {u"K\u00FCnstler"}, ""},
      {"invalid UTF-8", "0\tok\n1\tbad \xC3\x28 byte\n", 1, {}, "line 2: not valid UTF-8"},
      {"overlong", "# c\n0\t\xC0\xAF\n", 1, {}, "line 2: not valid UTF-8"},
      {"mark not first",
       "0\tx\n\xEF\xBB\xBF"
       "1\ty\n",
       1,
       {},
       "line 2: expected"},
      {"unknown escape", "0\tC:\\Music\n", 1, {}, "line 1: a backslash"},
      {"gap", "0\ta\n2\tc\n", 1, {}, "entry 1 is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string output = scratch_.Path("out.qlg").string();
    // The cases share one output name. Without this, a refused build would seem to have written
    // the file left by an earlier case.
    fs::remove(output);
    EXPECT_EQ(Run({"build", Write("source.txt", c.source), "-o", output}), c.status);
    EXPECT_NE(err_.str().find(c.error), std::string::npos) << err_.str();
    std::vector<std::u16string> entries;
    // A refused build must leave no readable language file behind, so reading has to fail and
    // entries stays empty.
    EXPECT_EQ(ReadLanguageEntries(FromUtf8(output), 200, entries), c.status == 0);
    EXPECT_EQ(entries, c.entries);
  }
}

TEST_F(QlgtoolTest, DumpPrintsOneEntryALineAndBuildsTheSameFileAgain) {
  const std::vector<std::u16string> entries = {u"line\none", u"tab\there", u"back\\slash",
                                               u"plain"};
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(EncodeLanguageFile(entries, bytes));
  const std::string original = Write("original.qlg", std::string(bytes.begin(), bytes.end()));
  ASSERT_EQ(Run({"dump", original}), 0);
  // Line breaks, tabs and backslashes inside an entry come out as escapes; a raw line break would
  // split the entry over two lines and the build below could not read it back.
  EXPECT_EQ(out_.str(), "0\tline\\none\n1\ttab\\there\n2\tback\\\\slash\n3\tplain\n");
  // The dump is saved before the next Run empties out_.
  const std::string source = Write("dumped.txt", out_.str());
  const std::string rebuilt = scratch_.Path("rebuilt.qlg").string();
  ASSERT_EQ(Run({"build", source, "-o", rebuilt}), 0);
  std::vector<std::u16string> again;
  ASSERT_TRUE(ReadLanguageEntries(FromUtf8(rebuilt), 10, again));
  EXPECT_EQ(again, entries);
}

// A file that claims millions of entries and ends early is refused before anything is printed.
TEST_F(QlgtoolTest, DumpRefusesAFileThatEndsEarlyWithoutPrinting) {
  std::string bytes = "QLNG";
  // The explicit length keeps the leading zero bytes, at which a plain C string would end. Low
  // byte first, the four bytes read 0x10000000.
  bytes += std::string("\x00\x00\x00\x10", 4);  // 268 million entries claimed
  // Two zero bytes make one entry of length 0, so many entries parse well before the end is met. A
  // dump that printed while reading would already have written lines by then.
  bytes += std::string(2 * 100000, '\0');       // 100000 empty ones there
  ASSERT_EQ(Run({"dump", Write("lying.qlg", bytes)}), 1);
  EXPECT_TRUE(out_.str().empty());
  EXPECT_NE(err_.str().find("not a valid language file"), std::string::npos);
}

}  // namespace
}  // namespace qv
