// The quorvane-reg command line: parsing in-process, then the built program run against a
// scratch database named by QUORVANE_REGISTRY.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "QuorvaneRegCommand.h"
#include "platform/RegistryStore.h"
#include "platform/Text.h"

// POSIX leaves this declaration to the program. Start reads it to pass the test's own environment
// on to the child.
extern char** environ;

namespace qv {
namespace {

namespace fs = std::filesystem;

using Args = std::vector<std::string>;

const std::string kTool = QV_QUORVANE_REG_PATH;
// Statuses the tests expect from the tool: 1 when a well-formed command could not be carried out,
// 2 when the command line itself is wrong.
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The root keeps its default, which the parser must also give when --root is left out. The
// SetHexDword case passes "--root lm" and expects the same default.
RegCommand Command(RegAction action, std::u16string key) {
  RegCommand command;
  command.action = action;
  command.key = std::move(key);
  return command;
}

// Kept apart from Command because delete with a key alone and delete with a key and a value name
// are different commands.
RegCommand WithName(RegCommand command, std::u16string name) {
  command.name = std::move(name);
  return command;
}

struct ValidCase {
  const char* name;
  Args args;
  RegCommand expected;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name on a
// failure instead of the raw bytes of the struct.
void PrintTo(const ValidCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<ValidCase> ValidCases() {
  std::vector<ValidCase> cases;
  cases.push_back(
      {"List", {"list", "Software\\Quorvane"}, Command(RegAction::List, u"Software\\Quorvane")});
  RegCommand classes = Command(RegAction::Get, u".mp3");
  classes.root = RegistryRoot::ClassesRoot;
  cases.push_back({"GetDefaultValueInClassesRoot",
                   {"--root", "cr", "get", ".mp3", ""},
                   WithName(classes, u"")});
  RegCommand text = WithName(Command(RegAction::Set, u"K"), u"Title");
  // The text after --string is taken as it stands, even when it begins with dashes. The arguments
  // are UTF-8, so C3 A9 must arrive as U+00E9.
  text.text = u"--not an option \u00E9";
  cases.push_back(
      {"SetString", {"set", "K", "Title", "--string", "--not an option \xC3\xA9"}, text});
  RegCommand hex = WithName(Command(RegAction::Set, u"K"), u"N");
  // The largest 32-bit number, to show that the upper bit survives parsing.
  hex.number = 0xFFFFFFFF;
  cases.push_back({"SetHexDword", {"--root", "lm", "set", "K", "N", "--dword", "0xFFFFFFFF"}, hex});
  cases.push_back({"DeleteKey", {"delete", "K"}, Command(RegAction::Delete, u"K")});
  cases.push_back(
      {"DeleteValue", {"delete", "K", "N"}, WithName(Command(RegAction::Delete, u"K"), u"N")});
  cases.push_back({"Watch", {"watch", "K", "N"}, WithName(Command(RegAction::Watch, u"K"), u"N")});
  // Help is expected to equal a default-built command, and the word after it is not parsed as an
  // action.
  cases.push_back({"Help", {"--help", "list"}, RegCommand{}});
  return cases;
}

class ParseValidTest : public ::testing::TestWithParam<ValidCase> {};

TEST_P(ParseValidTest, GivesTheCommand) {
  RegCommand command;
  // A leftover key shows whether the parser resets the command it is given; the Help case expects
  // the defaults again.
  command.key = u"stale";
  std::string error;
  ASSERT_TRUE(ParseRegCommand(GetParam().args, command, error)) << error;
  EXPECT_EQ(command, GetParam().expected);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(QuorvaneReg, ParseValidTest, ::testing::ValuesIn(ValidCases()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(QuorvaneRegParseTest, UsageErrorsAreRefusedWithAReason) {
  // Most rows have an argument too few or too many: get and watch need a key and a value name,
  // list takes a key alone, delete takes one or both. The others use an unknown root, option,
  // action or value type, or a negative number.
  const Args cases[] = {
      {},
      {"--root"},
      {"--root", "hkcu", "list", "K"},
      {"--verbose", "list", "K"},
      {"show", "K"},
      {"list"},
      {"list", "K", "extra"},
      {"get", "K"},
      {"set", "K", "N"},
      {"set", "K", "N", "--string"},
      {"set", "K", "N", "--dword", "12", "extra"},
      {"set", "K", "N", "--binary", "00"},
      {"set", "K", "N", "--dword", "-1"},
      {"delete"},
      {"delete", "K", "N", "extra"},
      {"watch", "K"},
  };
  for (const auto& args : cases) {
    RegCommand command;
    std::string error;
    EXPECT_FALSE(ParseRegCommand(args, command, error)) << ::testing::PrintToString(args);
    EXPECT_FALSE(error.empty()) << ::testing::PrintToString(args);
  }
}

TEST(QuorvaneRegParseTest, DwordsInDecimalOrHex) {
  // 4294967295 is the largest number accepted, and one more is refused instead of wrapping to 0.
  // Signs, blanks and trailing letters are refused too, also behind 0x.
  const struct {
    const char* text;
    bool valid;
    uint32_t value;
  } cases[] = {
      {"0", true, 0},           {"4294967295", true, 0xFFFFFFFF},
      {"0x10", true, 16},       {"0XaBc", true, 0xABC},
      {"4294967296", false, 0}, {"0x100000000", false, 0},
      {"", false, 0},           {"0x", false, 0},
      {"-1", false, 0},         {"+1", false, 0},
      {" 1", false, 0},         {"12a", false, 0},
      {"0x-1", false, 0},
  };
  for (const auto& c : cases) {
    // No row expects 12345, so finding it afterwards proves that a refused text left the output
    // alone.
    uint32_t value = 12345;
    EXPECT_EQ(ParseDword(c.text, value), c.valid) << c.text;
    EXPECT_EQ(value, c.valid ? c.value : 12345u) << c.text;
  }
}

TEST(QuorvaneRegFormatTest, ValuesPrintByKind) {
  // Stored low byte first, so these four bytes are 0x2A, printed as 42. The three-byte array below
  // cannot be such a number and falls back to hex digits.
  const uint8_t number[] = {0x2A, 0, 0, 0};
  const uint8_t odd[] = {0x01, 0xFF, 0x10};
  EXPECT_EQ(KindAndValueText(RegistryKind::String, StringValueBytes(u"Caf\u00E9")),
            "string:Caf\xC3\xA9");
  EXPECT_EQ(KindAndValueText(RegistryKind::Number, number), "dword:42");
  EXPECT_EQ(KindAndValueText(RegistryKind::Binary, odd), "binary:01ff10");
  EXPECT_EQ(KindAndValueText(static_cast<RegistryKind>(7), odd), "kind7:01ff10");
  EXPECT_EQ(ValueText(RegistryKind::Number, odd), "01ff10");  // not four bytes: shown raw
}

struct RunResult {
  // Stays -1 when the child could not be started or was ended by a signal, which no real exit
  // status can equal.
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the built tool against the scratch database, capturing both outputs in files.
class QuorvaneRegToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so it needs a writable string and leaves the
    // real folder name in it.
    std::string pattern = (fs::temp_directory_path() / "qv-reg-tool-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    // The folder "sub" is not created here, so a test can see whether the tool made it or left the
    // disk untouched.
    database_ = (folder_ / "sub" / "registry.db").string();
  }
  void TearDown() override {
    // A test that stops at a failed ASSERT may leave a watch running. It is killed and reaped
    // before its folder is removed.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    fs::remove_all(folder_);
  }

  bool Start(const Args& args) {
    // argv owns the texts that argPointers refers to. It has to be complete before the pointers
    // are taken, since a growing vector may move its strings and leave them dangling.
    std::vector<std::string> argv = {kTool};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argPointers;
    for (auto& arg : argv) {
      argPointers.push_back(arg.data());
    }
    argPointers.push_back(nullptr);
    std::string variable = "QUORVANE_REGISTRY=" + database_;
    // The scratch database goes in first and an inherited variable of the same name is dropped
    // below, so the child sees one definition and not the developer's own registry.
    std::vector<char*> env = {variable.data()};
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (!std::string_view(*entry).starts_with("QUORVANE_REGISTRY=")) {
        env.push_back(*entry);
      }
    }
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Output goes to files, not pipes, so a child cannot block on a full pipe while nobody reads,
    // and a watch can be followed as it runs. O_TRUNC clears what the previous run left.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, OutPath().c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, ErrPath().c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int spawned =
        posix_spawn(&pid_, kTool.c_str(), &actions, nullptr, argPointers.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      // The value of pid_ is unspecified after a failed spawn; zero keeps TearDown and Finish from
      // signalling or waiting for some other process.
      pid_ = 0;
    }
    return spawned == 0;
  }

  // Waits for the child before reading the files, so both outputs are complete. A child ended by a
  // signal leaves the status at -1.
  RunResult Finish() {
    RunResult result;
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status)) {
      result.status = WEXITSTATUS(status);
    }
    // The id has been reaped and the system may reuse it, so TearDown must not send it a signal.
    pid_ = 0;
    result.out = ReadFile(OutPath());
    result.err = ReadFile(ErrPath());
    return result;
  }

  RunResult Run(const Args& args) {
    if (!Start(args)) {
      ADD_FAILURE() << "cannot start " << kTool;
      return {};
    }
    return Finish();
  }

  std::string OutPath() const { return (folder_ / "out.txt").string(); }
  std::string ErrPath() const { return (folder_ / "err.txt").string(); }

  // A file that cannot be opened yields an empty string rather than a failure.
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path folder_;
  std::string database_;
  pid_t pid_ = 0;
};

TEST_F(QuorvaneRegToolTest, SetGetListDeleteRoundTrip) {
  EXPECT_EQ(
      Run({"set", "\\Software\\Quorvane\\", "SkinsPath", "--string", "/sk\xC3\xA9ns/"}).status,
      kExitDone);
  EXPECT_EQ(Run({"set", "Software\\Quorvane", "Count", "--dword", "0x2A"}).status, kExitDone);
  EXPECT_EQ(Run({"set", "Software\\Quorvane\\Sub\\Deeper", "N", "--dword", "1"}).status, kExitDone);

  // Key and value names are found regardless of case, and the key was written with outer
  // backslashes that do not count.
  RunResult got = Run({"get", "SOFTWARE\\QUORVANE", "skinspath"});
  EXPECT_EQ(got.status, kExitDone);
  EXPECT_EQ(got.out, "/sk\xC3\xA9ns/\n");
  EXPECT_EQ(Run({"get", "Software\\Quorvane", "Count"}).out, "42\n");

  RunResult listed = Run({"list", "\\Software\\Quorvane\\"});
  EXPECT_EQ(listed.status, kExitDone);
  // Values come first with their kind, then subkeys with a trailing backslash. Deeper is left out
  // because the listing goes one level down.
  EXPECT_EQ(listed.out,
            "Count=dword:42\n"
            "SkinsPath=string:/sk\xC3\xA9ns/\n"
            "Software\\Quorvane\\Sub\\\n");

  EXPECT_EQ(Run({"delete", "Software\\Quorvane", "Count"}).status, kExitDone);
  EXPECT_EQ(Run({"get", "Software\\Quorvane", "Count"}).status, kExitFailed);
  // Deleting a key takes its subkeys along, so Sub is gone as well, while the parent Software
  // remains.
  EXPECT_EQ(Run({"delete", "Software\\Quorvane"}).status, kExitDone);
  RunResult gone = Run({"list", "Software\\Quorvane\\Sub"});
  EXPECT_EQ(gone.status, kExitFailed);
  EXPECT_FALSE(gone.err.empty());
  EXPECT_EQ(Run({"list", "\\"}).out, "Software\\\n");
}

// The player's own store sees what the tool wrote, and the tool what the store wrote.
TEST_F(QuorvaneRegToolTest, SharesTheDatabaseWithThePlayer) {
  ASSERT_EQ(Run({"--root", "cr", "set", ".mp3", "", "--string", "QuorvaneMP3File"}).status,
            kExitDone);
  RegistryStore store;
  ASSERT_TRUE(store.Open(database_));
  RegistryKey key;
  ASSERT_TRUE(store.OpenKey(RegistryRoot::ClassesRoot, u".mp3", key));
  std::u16string text;
  EXPECT_TRUE(key.ReadString(u"", 100, text));
  EXPECT_EQ(text, u"QuorvaneMP3File");
  // The same key name under another root is a different key; the one written above lives in the
  // classes root.
  EXPECT_FALSE(store.OpenKey(RegistryRoot::LocalMachine, u".mp3", key));

  ASSERT_TRUE(store.CreateKey(RegistryRoot::LocalMachine, u"System\\State\\Quorvane", key));
  ASSERT_TRUE(key.WriteNumber(u"Running", 1));
  EXPECT_EQ(Run({"get", "System\\State\\Quorvane", "Running"}).out, "1\n");
  EXPECT_EQ(Run({"--root", "cr", "get", "System\\State\\Quorvane", "Running"}).status, kExitFailed);
}

TEST_F(QuorvaneRegToolTest, MissingThingsExitOne) {
  // A lone backslash names the root itself, which cannot be deleted and fails like a missing key.
  const Args cases[] = {
      {"get", "Nowhere", "Name"},    {"list", "Nowhere"}, {"delete", "Nowhere"},
      {"delete", "Nowhere", "Name"}, {"delete", "\\"},
  };
  for (const auto& args : cases) {
    RunResult result = Run(args);
    EXPECT_EQ(result.status, kExitFailed) << ::testing::PrintToString(args);
    EXPECT_TRUE(result.out.empty()) << ::testing::PrintToString(args);
  }
}

TEST_F(QuorvaneRegToolTest, UsageErrorsExitTwoAndHelpExitsZero) {
  RunResult bad = Run({"set", "K", "N", "--dword", "many"});
  EXPECT_EQ(bad.status, kExitUsage);
  EXPECT_NE(bad.err.find("usage:"), std::string::npos);
  EXPECT_EQ(Run({"frobnicate"}).status, kExitUsage);
  RunResult help = Run({"--help"});
  EXPECT_EQ(help.status, kExitDone);
  EXPECT_NE(help.out.find("usage:"), std::string::npos);
  // Arguments are judged before the database is touched, so neither a wrong command nor --help
  // creates the file.
  EXPECT_FALSE(fs::exists(database_));  // nothing was opened
}

TEST_F(QuorvaneRegToolTest, ABrokenDatabaseFailsAndStaysAsItWas) {
  // The stream below does not create folders, so without this the damaged file would not exist and
  // the tool would meet a missing database instead.
  fs::create_directories(fs::path(database_).parent_path());
  std::ofstream(database_, std::ios::binary) << "this is not a database";
  RunResult result = Run({"set", "K", "N", "--dword", "1"});
  EXPECT_EQ(result.status, kExitFailed);
  EXPECT_NE(result.err.find("cannot open"), std::string::npos);
  EXPECT_EQ(ReadFile(database_), "this is not a database");
}

TEST_F(QuorvaneRegToolTest, ReadingAMissingDatabaseSaysSoAndCreatesNothing) {
  const Args cases[] = {{"get", "Software\\Quorvane", "SkinsPath"},
                        {"list", "Software"},
                        {"delete", "Software\\Quorvane", "SkinsPath"}};
  for (const auto& args : cases) {
    RunResult result = Run(args);
    EXPECT_EQ(result.status, kExitFailed) << ::testing::PrintToString(args);
    EXPECT_NE(result.err.find("no registry database"), std::string::npos) << result.err;
    // Even the folder must not appear. Only writing may create the database; get, list and delete
    // report that it is missing.
    EXPECT_FALSE(fs::exists(fs::path(database_).parent_path()));
  }
}

// A damaged database is never listed in part with success: the tool stops with SQLite's words.
TEST_F(QuorvaneRegToolTest, ADamagedDatabaseFailsWithTheReason) {
  {
    // The inner block ends the group, the key and the store, in that order, before the file is
    // altered as plain bytes below.
    RegistryStore store;
    ASSERT_TRUE(store.Open(database_));
    RegistryKey key;
    ASSERT_TRUE(store.CreateKey(RegistryRoot::LocalMachine, u"Big", key));
    const std::vector<uint8_t> data(100, 0x5A);
    RegistryGroup group(store);
    // 2000 values of 100 bytes come to over 200000 bytes, enough to spread over many database
    // pages. The names run from v10000 to v11999, so the one read at the end is the last written.
    for (int i = 0; i < 2000; ++i) {
      ASSERT_TRUE(key.WriteBinary(FromUtf8("v" + std::to_string(10000 + i)), data));
    }
  }
  std::string bytes = ReadFile(database_);
  // Makes sure the file spans more than 16 blocks of 4096 bytes; in a smaller one the overwritten
  // half might miss the pages that list and get have to read.
  ASSERT_GT(bytes.size(), 16u * 4096u);
  // The first half with the file header stays intact, so the damage shows up while reading and not
  // as a file that is no database at all.
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2), bytes.end(),
            static_cast<char>(0xA5));
  std::ofstream(database_, std::ios::binary | std::ios::trunc) << bytes;
  RunResult listed = Run({"list", "Big"});
  EXPECT_EQ(listed.status, kExitFailed);
  EXPECT_NE(listed.err.find("malformed"), std::string::npos) << listed.err;
  RunResult got = Run({"get", "Big", "v11999"});
  EXPECT_EQ(got.status, kExitFailed);
  EXPECT_NE(got.err.find("malformed"), std::string::npos) << got.err;
}

// Waits for the watch to print what it expects; the deadline only bounds a failing run.
bool WaitForOutput(const std::string& path, const std::string& expected) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (text == expected) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST_F(QuorvaneRegToolTest, WatchPrintsEachNewValueUntilInterrupted) {
  RegistryStore store;
  ASSERT_TRUE(store.Open(database_));
  RegistryKey key;
  ASSERT_TRUE(store.CreateKey(RegistryRoot::LocalMachine, u"System\\State\\Phone", key));
  ASSERT_TRUE(key.WriteNumber(u"Status", 1));

  ASSERT_TRUE(Start({"watch", "System\\State\\Phone", "Status"}));
  // Writing earlier could change the value before the watch has read it, and the first line would
  // then be 32 instead of 1.
  ASSERT_TRUE(WaitForOutput(OutPath(), "1\n"));  // the starting value, once the watch runs
  ASSERT_TRUE(key.WriteNumber(u"Status", 0x20));
  ASSERT_TRUE(WaitForOutput(OutPath(), "1\n32\n"));
  // A deletion prints no line of its own: the expected output goes straight from 32 to the 0
  // written next.
  ASSERT_TRUE(key.DeleteValue(u"Status"));
  ASSERT_TRUE(key.WriteNumber(u"Status", 0));
  ASSERT_TRUE(WaitForOutput(OutPath(), "1\n32\n0\n"));

  // The interrupt has to lead to a normal exit with status 0. A watch killed by the signal would
  // give -1 from Finish.
  ASSERT_EQ(kill(pid_, SIGINT), 0);
  RunResult result = Finish();
  EXPECT_EQ(result.status, kExitDone);
  EXPECT_EQ(result.out, "1\n32\n0\n");
}

}  // namespace
}  // namespace qv
