/*
 * Checks the way from program arguments to a start-up decision. JoinCommandLine turns UTF-8
 * arguments and a current folder into one UTF-16 line with files quoted and made absolute, and
 * Decide picks an action from such a line and from whether the program already runs.
 * ParseProgramArguments is the stricter entry: it reports unknown options and keeps further files
 * apart from the line. The larger tests walk tables of rows, with a trace that gives a failure its
 * context, and one test chains joining and deciding.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "app/ProgramVersion.h"
#include "platform/Text.h"

namespace qv {
namespace {

// An empty path does not by itself mean that no file was given: the row with two bare quotes
// expects RaiseAndHandOver with an empty path. The decision has to be read first. A commandId of 0
// marks the rows that send no command.
struct DecideCase {
  std::u16string_view line;
  bool running;
  StartDecision decision;
  uint32_t commandId;
  std::u16string_view path;
};

TEST(CommandLineTest, DecideFollowsTheStartUpTable) {
  using D = StartDecision;
  // A command id is 0x9C00 plus the code of the one character after -cmd, so Z (0x5A) gives 0x9C5A
  // and a quote (0x22) gives 0x9C22. Matching is exact: a changed case, a trailing space or a
  // second letter turns an option into plain text. Rows that are not running end in StartNormally
  // or StartMinimized, even with a quoted file.
  const DecideCase cases[] = {
      {u"-cmdA", true, D::SendCommand, kCommandPlayPause, u""},
      {u"-cmdC", true, D::SendCommand, kCommandNextSong, u""},
      {u"-cmdF", true, D::SendCommand, kCommandToggleDisplay, u""},
      {u"-cmdZ", true, D::SendCommand, 0x9C5A, u""},   // outside the family: the window ignores it
      {u"-cmd\"", true, D::SendCommand, 0x9C22, u""},  // the command test comes first
      {u"-cmdC", false, D::StartNormally, 0, u""},     // not taken as a file
      {u"-cmdCC", true, D::RaiseOnly, 0, u""},
      {u"-cmdCC", false, D::StartNormally, 0, u""},
      {u"-CMDC", true, D::RaiseOnly, 0, u""},
      {u"-minimized", true, D::SendMinimizedPlayPause, kCommandPlayPause, u""},
      {u"-minimized", false, D::StartMinimized, 0, u""},
      {u"-Minimized", true, D::RaiseOnly, 0, u""},
      {u"-minimizeD", false, D::StartNormally, 0, u""},
      {u"-minimized ", false, D::StartNormally, 0, u""},
      {u"\"/music/a.mp3\"", true, D::RaiseAndHandOver, 0, u"/music/a.mp3"},
      {u"\"/music/a.mp3\"", false, D::StartNormally, 0, u""},
      {u"\"/music/a.mp3", true, D::RaiseOnly, 0, u""},  // one quote carries no file
      {u"-minimized \"/a.mp3\"", false, D::StartNormally, 0, u""},
      {u"x \"/a b/c.mp3\" \"/d.mp3\"", true, D::RaiseAndHandOver, 0, u"/a b/c.mp3"},
      {u"\" ./no such/\u00C4.mp3 \"", true, D::RaiseAndHandOver, 0, u" ./no such/\u00C4.mp3 "},
      {u"\"\"", true, D::RaiseAndHandOver, 0, u""},
      {u"", true, D::RaiseOnly, 0, u""},
      {u"", false, D::StartNormally, 0, u""},
  };
  for (const DecideCase& c : cases) {
    SCOPED_TRACE(ToUtf8(c.line) + (c.running ? " (running)" : " (not running)"));
    const StartPlan plan = Decide(c.line, c.running);
    EXPECT_EQ(plan.decision, c.decision);
    EXPECT_EQ(plan.commandId, c.commandId);
    EXPECT_EQ(plan.handOverPath, c.path);
  }
}

TEST(CommandLineTest, QuotedPathLongerThanTheRecordOnlyRaises) {
  // The limit counts the path without its two quotes and is inclusive. One unit more drops the
  // path altogether instead of cutting it, since a shortened path would name another file.
  const std::u16string fits(kMaxHandOverPathUnits, u'a');
  const std::u16string tooLong(kMaxHandOverPathUnits + 1, u'a');
  const StartPlan accepted = Decide(u"\"" + fits + u"\"", true);
  EXPECT_EQ(accepted.decision, StartDecision::RaiseAndHandOver);
  EXPECT_EQ(accepted.handOverPath, fits);
  const StartPlan refused = Decide(u"\"" + tooLong + u"\"", true);
  EXPECT_EQ(refused.decision, StartDecision::RaiseOnly);
  EXPECT_TRUE(refused.handOverPath.empty());
}

struct JoinCase {
  std::vector<std::string> args;
  std::string_view folder;
  std::u16string_view line;
};

TEST(CommandLineTest, JoinQuotesAbsolutePathsAndPassesOptions) {
  // Only -minimized and -cmd with a single character pass through bare; near misses such as -cmdCC
  // become file names in the folder. A folder ending in a slash, the root included, gets no second
  // one. A leading ./ is dropped while ../ stays in the path.
  const JoinCase cases[] = {
      {{}, "/home/u", u""},
      {{"-cmdC"}, "/home/u", u"-cmdC"},
      {{"-minimized"}, "/home/u", u"-minimized"},
      {{"-Minimized"}, "/home/u", u"\"/home/u/-Minimized\""},
      {{"-cmdCC"}, "/home/u", u"\"/home/u/-cmdCC\""},
      {{"/music/a.mp3"}, "/home/u", u"\"/music/a.mp3\""},
      {{"a.mp3"}, "/home/u", u"\"/home/u/a.mp3\""},
      {{"a.mp3"}, "/home/u/", u"\"/home/u/a.mp3\""},
      {{"a.mp3"}, "/", u"\"/a.mp3\""},
      {{"./a.mp3"}, "/home/u", u"\"/home/u/a.mp3\""},
      {{"../x/a.mp3"}, "/home/u", u"\"/home/u/../x/a.mp3\""},  // no symlink resolution
      {{"\xC3\x84 b.mp3"}, "/home/u", u"\"/home/u/\u00C4 b.mp3\""},
      {{"/music/a.mp3"}, "", u"\"/music/a.mp3\""},
      {{"-minimized", "a.mp3", "/b c.mp3"}, "/m", u"-minimized \"/m/a.mp3\" \"/b c.mp3\""},
  };
  for (const JoinCase& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " " + std::to_string(c.args.size()));
    std::vector<std::string> refused;
    EXPECT_EQ(ToUtf8(JoinCommandLine(c.args, c.folder, &refused)), ToUtf8(c.line));
    EXPECT_TRUE(refused.empty());
  }
}

TEST(CommandLineTest, JoinLeavesOutWhatCannotBeCarriedWhole) {
  // "/m/" + name + two quotes: a name of 254 units makes the line exactly 259 units long.
  const std::string fits(254, 'a');
  const std::string tooLong(255, 'a');
  std::vector<std::string> refused;
  const std::u16string line =
      JoinCommandLine({"", "a\"b.mp3", "rel.mp3", tooLong, fits, "c.mp3"}, "", &refused);
  // With no current folder even the name that would fit is refused, so all six arguments come
  // back.
  EXPECT_TRUE(line.empty()) << "relative paths need a current folder";
  EXPECT_EQ(refused.size(), 6u);

  refused.clear();
  // A name of 255 letters would need 260 units with its folder and quotes, one above the limit, so
  // the line stays empty.
  const std::u16string full = JoinCommandLine({tooLong}, "/m", &refused);
  EXPECT_TRUE(full.empty());
  EXPECT_EQ(refused, std::vector<std::string>{tooLong});

  // The list is emptied before the next call so that each comparison sees the refusals of one call
  // only.
  refused.clear();
  // The first file fills the line to the last unit. The second would need 11 more, a space and ten
  // for the quoted path, and is refused whole.
  const std::u16string exact = JoinCommandLine({fits, "c.mp3"}, "/m", &refused);
  EXPECT_EQ(exact.size(), kMaxCommandLineUnits);
  EXPECT_EQ(exact, u"\"/m/" + FromUtf8(fits) + u"\"");
  EXPECT_EQ(refused, std::vector<std::string>{"c.mp3"});

  refused.clear();
  // An empty argument names no file, and a quote inside a name would end the quoted path early.
  // Neither stops the file after them from being joined.
  EXPECT_EQ(JoinCommandLine({"", "a\"b.mp3", "c.mp3"}, "/m", &refused), u"\"/m/c.mp3\"");
  EXPECT_EQ(refused, (std::vector<std::string>{"", "a\"b.mp3"}));
}

TEST(CommandLineTest, JoinFromMainSkipsTheProgramAndUsesTheCurrentFolder) {
  char folder[PATH_MAX];
  ASSERT_NE(::getcwd(folder, sizeof folder), nullptr);
  // The first entry is the program's own name and must not show up in the line. The option after
  // the file keeps its place.
  const char* argv[] = {"quorvane", "a.mp3", "-cmdB"};
  const std::u16string line = JoinCommandLine(3, argv);
  const std::u16string expected =
      u"\"" + FromUtf8(folder) + (std::string_view(folder) == "/" ? u"" : u"/") + u"a.mp3\" -cmdB";
  EXPECT_EQ(ToUtf8(line), ToUtf8(expected));
}

TEST(CommandLineTest, JoinedPathReachesTheHandOverUnchanged) {
  // The quotes added by joining are the ones Decide strips again, so the path comes out absolute
  // and with its accents intact.
  const StartPlan plan = Decide(JoinCommandLine({"songs/\xC3\xA9t\xC3\xA9.ogg"}, "/m"), true);
  EXPECT_EQ(plan.decision, StartDecision::RaiseAndHandOver);
  EXPECT_EQ(plan.handOverPath, u"/m/songs/\u00E9t\u00E9.ogg");
}

struct ParseCase {
  std::vector<std::string> args;
  ProgramAction action;
  std::u16string_view line;
  std::vector<std::u16string> more;
  std::vector<std::string> refused;
};

TEST(CommandLineTest, ArgumentsAreSortedIntoOptionsFilesAndErrors) {
  using A = ProgramAction;
  const std::string longName(260, 'n');
  // The first file that can be carried goes into the line in quotes; later ones go unquoted into
  // the list of further files. Refused names are skipped, so a.mp3 takes the line although x"y.mp3
  // comes first. After -- everything is a file, even --help. A help request wins over an unknown
  // option before it, and -cmdCC, which JoinCommandLine would take as a file, is an error here.
  const ParseCase cases[] = {
      {{}, A::Start, u"", {}, {}},
      {{"-cmdC"}, A::Start, u"-cmdC", {}, {}},
      {{"-minimized", "a.mp3"}, A::Start, u"-minimized \"/m/a.mp3\"", {}, {}},
      {{"a.mp3", "b.mp3", "/c d.ogg"}, A::Start, u"\"/m/a.mp3\"", {u"/m/b.mp3", u"/c d.ogg"}, {}},
      {{"--", "-x.mp3", "--help"}, A::Start, u"\"/m/-x.mp3\"", {u"/m/--help"}, {}},
      {{"x\"y.mp3", "a.mp3", "b\"c.mp3", longName, "d.mp3"},
       A::Start,
       u"\"/m/a.mp3\"",
       {u"/m/d.mp3"},
       {"x\"y.mp3", "b\"c.mp3", longName}},
      {{"--help"}, A::ShowHelp, u"", {}, {}},
      {{"a.mp3", "--bogus", "-h"}, A::ShowHelp, u"", {}, {}},
      {{"--version", "a.mp3"}, A::ShowVersion, u"", {}, {}},
      {{"--bogus"}, A::UsageError, u"", {}, {}},
      {{"a.mp3", "-cmdCC"}, A::UsageError, u"", {}, {}},
      {{"-Minimized"}, A::UsageError, u"", {}, {}},
      {{"-cmd"}, A::UsageError, u"", {}, {}},
      {{"-"}, A::UsageError, u"", {}, {}},
  };
  for (const ParseCase& c : cases) {
    std::string trace;
    for (const std::string& arg : c.args) {
      // Keeps the 260-letter name from flooding the trace; shorter arguments are kept whole.
      trace += arg.substr(0, 20) + " ";
    }
    SCOPED_TRACE(trace);
    const ProgramArguments parsed = ParseProgramArguments(c.args, "/m");
    EXPECT_EQ(parsed.action, c.action);
    EXPECT_EQ(ToUtf8(parsed.commandLine), ToUtf8(c.line));
    EXPECT_EQ(parsed.moreFiles, c.more);
    EXPECT_EQ(parsed.refused, c.refused);
    // Holds in both directions: a usage error must carry a message, and any other action must
    // carry none.
    EXPECT_EQ(parsed.usageError.empty(), c.action != A::UsageError);
  }
}

TEST(CommandLineTest, UsageErrorIsOneLineNamingTheOption) {
  const ProgramArguments parsed = ParseProgramArguments({"a.mp3", "--shuffle", "--x"}, "/m");
  // The first unknown option is named, not the later --x, and the text has no line end of its own.
  EXPECT_EQ(parsed.usageError, "quorvane: unknown option '--shuffle' (see quorvane --help)");
}

TEST(CommandLineTest, HelpAndVersionTexts) {
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(UsageText().rfind("Usage: quorvane [-minimized] [-cmdX] [FILE...]\n", 0), 0u);
  EXPECT_EQ(VersionText(), ToUtf8(kProductName) + " " + ToUtf8(kProgramVersion) + "\n");
  // Without this, an empty version would still satisfy the comparison above.
  EXPECT_NE(ToUtf8(kProgramVersion), "");
}

}  // namespace
}  // namespace qv
