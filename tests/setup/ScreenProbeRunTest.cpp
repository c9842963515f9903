// How the setup library starts the screen probe and reads its answer.

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "ScreenProbeRun.h"
#include "SizeClass.h"
#include "setup/SetupFolder.h"

namespace qv::test {
namespace {

using std::chrono::milliseconds;

// Runs small shell scripts in place of the screen probe and checks the result RunScreenProbe gives
// back: whether the program started, and the screen code it answered, with 0 standing for no
// usable answer. Scripts that end on their own get ten seconds, those that hang or flood get 300
// milliseconds. The last test feeds width and height pairs to ChooseSizeClass, which names the
// skin class and tells whether it truly fits.
constexpr milliseconds kShortTimeout{300};

struct AnswerCase {
  const char* name;
  const char* script;
  uint32_t code;
  friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.script; }
};

class ScreenProbeAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ScreenProbeAnswerTest, ReadsOnlyAWholeCodeFromAProbeThatSucceeded) {
  TempFolder temp;
  WriteText(temp.Path("probe"), ProbeScript(GetParam().script), kShared);

  const ScreenProbeResult result = RunScreenProbe(temp.Path("probe"), milliseconds{10000});

  // Started speaks of the launch alone, so it holds even for the probes that fail or kill
  // themselves.
  EXPECT_TRUE(result.started);
  EXPECT_EQ(result.code, GetParam().code);
}

// The code must fit 32 bits: 4294967295 is accepted, 4294967296 gives 0 instead of wrapping round.
// A valid number also counts for nothing if the status is not 0 or a second line follows.
INSTANTIATE_TEST_SUITE_P(
    Answers, ScreenProbeAnswerTest,
    ::testing::Values(AnswerCase{"Line", "echo 15728960", 15728960},
                      AnswerCase{"WithoutLineBreak", "printf 31458080", 31458080},
                      AnswerCase{"Largest", "echo 4294967295", 4294967295u},
                      AnswerCase{"TooLarge", "echo 4294967296", 0},
                      AnswerCase{"Negative", "echo -1", 0},
                      AnswerCase{"FailedStatus", "echo 15728960; exit 1", 0},
                      AnswerCase{"Hexadecimal", "echo 0x00F00140", 0},
                      AnswerCase{"TwoLines", "echo 15728960; echo 15728960", 0},
                      AnswerCase{"Nothing", "true", 0}, AnswerCase{"Killed", "kill -9 $$", 0}),
    [](const auto& test) { return test.param.name; });

TEST(ScreenProbeRunTest, ProbeThatHangsIsKilledAndAnswersNothing) {
  TempFolder temp;
  // The shell notes its pid before exec, and exec keeps that pid, so the file names the sleeping
  // process itself.
  WriteText(temp.Path("probe"),
            ProbeScript("echo $$ > '" + temp.Path("pid").string() + "'; exec sleep 60"), kShared);

  const ScreenProbeResult result = RunScreenProbe(temp.Path("probe"), kShortTimeout);

  EXPECT_TRUE(result.started);
  EXPECT_EQ(result.code, 0u);
  const pid_t pid = std::stoi(ReadFile(temp.Path("pid")));
  // A killed child that nobody waited for would still be found here as a zombie; ESRCH shows that
  // it was waited for too.
  EXPECT_EQ(::kill(pid, 0), -1);  // ended and reaped
  EXPECT_EQ(errno, ESRCH);
}

TEST(ScreenProbeRunTest, ProbeThatPrintsWithoutEndCannotHoldTheInstaller) {
  TempFolder temp;
  WriteText(temp.Path("probe"), ProbeScript("exec yes 15728960"), kShared);

  // Output keeps coming here, so a time limit that began afresh with each read would not expire.
  const ScreenProbeResult result = RunScreenProbe(temp.Path("probe"), kShortTimeout);

  EXPECT_TRUE(result.started);
  EXPECT_EQ(result.code, 0u);
}

TEST(ScreenProbeRunTest, MissingOrNotRunnableProbeIsNotStarted) {
  TempFolder temp;
  WriteText(temp.Path("plain"), ProbeScript("echo 15728960"), fs::perms::owner_read);

  // Three ways to fail: no such file, a file without execute permission, which stops even root,
  // and a folder.
  for (const fs::path& path : {temp.Path("missing"), temp.Path("plain"), temp.Path("")}) {
    EXPECT_FALSE(RunScreenProbe(path, kShortTimeout).started) << path;
  }
}

struct ClassCase {
  uint32_t width;
  uint32_t height;
  std::string_view name;
  bool fits;
};

TEST(SizeClassTest, EachScreenSizeInEitherOrientation) {
  // The order of the sides does not matter, but both must match: 480 occurs in vga and wvga, yet
  // 480x480 fits neither. Sizes without a class fall back to qvga with fits false.
  const ClassCase cases[] = {
      {640, 480, "vga", true},   {480, 640, "vga", true},   {800, 480, "wvga", true},
      {480, 800, "wvga", true},  {240, 320, "qvga", true},  {320, 240, "qvga", true},
      {240, 400, "wqvga", true}, {400, 240, "wqvga", true}, {320, 320, "square", true},
      {480, 272, "qvga", false}, {480, 480, "qvga", false}, {0, 259, "qvga", false},
      {0, 0, "qvga", false},     {640, 640, "qvga", false}, {65535, 65535, "qvga", false},
  };
  for (const ClassCase& c : cases) {
    const SizeClassChoice choice = ChooseSizeClass(c.width, c.height);
    EXPECT_EQ(choice.name, c.name) << c.width << "x" << c.height;
    EXPECT_EQ(choice.fits, c.fits) << c.width << "x" << c.height;
  }
}

}  // namespace
}  // namespace qv::test
