// The screen probe on virtual X screens of known sizes, and without any display.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "setup/SetupFolder.h"
#include "setup/VirtualScreen.h"

namespace qv::test {
namespace {

// Runs the real screen probe as a child process and checks its exit status and output. With an
// Xvfb screen it must print one decimal number, the width in the upper 16 bits and the height in
// the lower; without a usable display it must fail with a single line of error text. The child
// inherits its environment, so both tests set the variables before they start it.
struct ScreenCase {
  const char* screen;  // Xvfb's WIDTHxHEIGHTxDEPTH
  const char* printed;
  friend void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.screen; }
};

class ScreenProbeXvfbTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenProbeXvfbTest, PrintsTheSizeCodeOfTheScreen) {
  // Declared before the process, so it is destroyed after it and the server outlives its client.
  VirtualScreen screen(GetParam().screen);
  ASSERT_TRUE(screen.Ready());
  TempFolder scratch;
  ScopedEnvironment environment;
  environment.Set("DISPLAY", screen.Display());
  // A platform set in the caller's environment, such as offscreen, would keep Qt away from the
  // virtual screen.
  environment.Set("QT_QPA_PLATFORM", std::nullopt);
  environment.Set("WAYLAND_DISPLAY", std::nullopt);
  QvplayProcess process(QV_SCREEN_PROBE_PATH, {}, scratch.Path(""));

  const RunResult run = process.Wait();

  EXPECT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(run.out, std::string(GetParam().printed) + "\n");
}

// 240x320 gives 240 * 65536 + 320 = 15728960. Turning 480x800 to 800x480 changes the code, because
// the width stays in the upper half; the colour depth has no part in it.
INSTANTIATE_TEST_SUITE_P(Screens, ScreenProbeXvfbTest,
                         ::testing::Values(ScreenCase{"240x320x24", "15728960"},
                                           ScreenCase{"480x800x24", "31458080"},
                                           ScreenCase{"800x480x16", "52429280"}),
                         [](const auto& test) {
                           std::string name = test.param.screen;
                           std::replace(name.begin(), name.end(), 'x', '_');
                           return name;
                         });

// No window system to reach: one line on standard error, nothing on standard output, and a
// failing status.
struct NoDisplayCase {
  const char* name;
  std::optional<std::string> display;
  std::optional<std::string> platform;
  friend void PrintTo(const NoDisplayCase& c, std::ostream* os) { *os << c.name; }
};

class ScreenProbeNoDisplayTest : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(ScreenProbeNoDisplayTest, SaysSoInOneLineAndFails) {
  TempFolder scratch;
  ScopedEnvironment environment;
  environment.Set("DISPLAY", GetParam().display);
  environment.Set("WAYLAND_DISPLAY", std::nullopt);
  environment.Set("QT_QPA_PLATFORM", GetParam().platform);
  QvplayProcess process(QV_SCREEN_PROBE_PATH, {}, scratch.Path(""));

  const RunResult run = process.Wait();

  EXPECT_NE(run.exitCode, 0) << run;
  // Qt aborts a program whose platform plugin cannot start, so a signal here would mean that the
  // probe left the check to Qt.
  EXPECT_EQ(run.signal, 0) << run;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  // Searching backwards from position 0 can match at the very start and nowhere else, which makes
  // this a prefix test; the rest of the line is free.
  EXPECT_EQ(run.err.rfind("screenprobe: no display", 0), 0u) << run.err;
}

// With offscreen Qt itself would start without trouble, so the probe has to refuse that platform
// on its own account.
INSTANTIATE_TEST_SUITE_P(
    Environments, ScreenProbeNoDisplayTest,
    ::testing::Values(NoDisplayCase{"NothingSet", std::nullopt, std::nullopt},
                      NoDisplayCase{"UnreachableServer", ":4097", std::nullopt},
                      NoDisplayCase{"MemoryPlatform", std::nullopt, "offscreen"},
                      NoDisplayCase{"UnreachableXcb", ":4097", "xcb"}),
    [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace qv::test
