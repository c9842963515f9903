// The setup library driven as an installer drives it: quorvane-setup on a temporary
// installation folder holding the library, a fake screen probe and packed skins.

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "setup/SetupFolder.h"

namespace qv::test {
namespace {

// Runs the installer host as a child process on a temporary installation folder and checks its
// exit status, its messages and the files left behind. A test first arranges the folder, usually
// with a script as the probe, then starts the host and waits for it to end. The probe's number
// decides which packed skin becomes default.sk2. A skin that cannot be unpacked or written is
// reported but still ends with status 0, while a probe that cannot start asks for the installation
// to be undone.
constexpr int kExitDone = 0;
constexpr int kExitUndo = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoLibrary = 3;

// The message goes on after this text, so the tests look for it as a prefix or a part.
constexpr char kNoFittingSkin[] = "Warning: Could not find a skin that fits your screen size.";
constexpr char kUncompressError[] = "Error: Error while uncompressing skin file.";
// Ends in a space because the path of the skin follows directly.
constexpr char kWriteError[] = "Error: Error while writing skin file ";

// GoogleTest builds a new fixture for each test, so every test has a folder of its own.
// SetupFolder puts no probe into it: a test that needs one must write it before Install.
class SkinSetupHostTest : public ::testing::Test {
 protected:
  RunResult Install(const HostRun& how = {}) {
    return RunHost("install", folder_.Root(), folder_.Scratch(), how);
  }

  SetupFolder folder_;
};

struct ScreenCase {
  uint32_t width;
  uint32_t height;
  const char* sizeClass;
  bool warns;
  friend void PrintTo(const ScreenCase& c, std::ostream* os) {
    *os << c.width << "x" << c.height << " -> " << c.sizeClass;
  }
};

// The parameter comes in through WithParamInterface because the fixture already derives from Test;
// TestWithParam would bring in a second Test base.
class SkinSetupScreenTest : public SkinSetupHostTest,
                            public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(SkinSetupScreenTest, UnpacksTheSkinOfTheScreenClassAndCleansUp) {
  const ScreenCase& screen = GetParam();
  folder_.WriteProbe(ProbePrinting(screen.width, screen.height));

  const RunResult run = Install();

  EXPECT_EQ(run.exitCode, kExitDone) << run;
  // The packed skins differ in the class name they repeat, so the content shows which one was
  // chosen.
  EXPECT_EQ(ReadFile(folder_.Unpacked()), PackedContent(screen.sizeClass));
  // After success all five packed skins are gone, the unused ones as well.
  EXPECT_EQ(folder_.SkinsListing(), std::vector<std::string>{"default.sk2"});
  EXPECT_FALSE(fs::exists(folder_.Probe()));
  EXPECT_TRUE(fs::exists(folder_.Root() / "libskinsetup.so"));
  if (screen.warns) {
    EXPECT_EQ(run.err.rfind(kNoFittingSkin, 0), 0u) << run.err;
    EXPECT_NE(run.err.find(QV_SETUP_SITE_URL), std::string::npos) << run.err;
  } else {
    EXPECT_EQ(run.err, "");
  }
}

// 480x272 and 1920x1080 match no class and get qvga with the warning, while 240x320 gets the same
// skin silently.
INSTANTIATE_TEST_SUITE_P(
    Screens, SkinSetupScreenTest,
    ::testing::Values(ScreenCase{480, 640, "vga", false}, ScreenCase{640, 480, "vga", false},
                      ScreenCase{320, 320, "square", false}, ScreenCase{480, 272, "qvga", true},
                      ScreenCase{240, 320, "qvga", false}, ScreenCase{400, 240, "wqvga", false},
                      ScreenCase{480, 800, "wvga", false}, ScreenCase{1920, 1080, "qvga", true}),
    [](const auto& test) {
      return std::to_string(test.param.width) + "x" + std::to_string(test.param.height);
    });

// A probe that fails or answers nonsense leaves a code that fits no screen: the small skin,
// with the warning.
class SkinSetupBadProbeTest : public SkinSetupHostTest,
                              public ::testing::WithParamInterface<const char*> {};

TEST_P(SkinSetupBadProbeTest, TakesTheSmallSkinWithTheWarning) {
  folder_.WriteProbe(ProbeScript(GetParam()));

  const RunResult run = Install();

  EXPECT_EQ(run.exitCode, kExitDone) << run;
  EXPECT_EQ(ReadFile(folder_.Unpacked()), PackedContent("qvga"));
  // Looks anywhere in the text, so lines ahead of the warning do no harm.
  EXPECT_NE(run.err.find(kNoFittingSkin), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(folder_.Probe()));
}

// 31457920 is 480 * 65536 + 640 and would select vga, so getting qvga proves that the exit status
// and the leading blank were taken into account. 99999999999 does not fit 32 bits.
INSTANTIATE_TEST_SUITE_P(Probes, SkinSetupBadProbeTest,
                         ::testing::Values("echo 'screenprobe: no display' >&2; exit 1",
                                           "echo 31457920; exit 3", "echo banana",
                                           "echo ' 31457920'", "echo 99999999999", "true"));

TEST_F(SkinSetupHostTest, SkinOfWholeReadChunksIsWrittenCompletely) {
  // 24576 bytes are exactly three blocks of 8192, so a reader using that block size meets the end
  // as an empty read and not as a short one.
  const std::string skin(3 * 8192, 'k');
  // Replaces the skin that the fixture packed, as opening for writing empties the file.
  WriteGzip(folder_.Packed("vga"), skin);
  folder_.WriteProbe(ProbePrinting(640, 480));

  const RunResult run = Install();

  EXPECT_EQ(run.exitCode, kExitDone) << run;
  EXPECT_EQ(ReadFile(folder_.Unpacked()), skin);
}

TEST_F(SkinSetupHostTest, MissingPackedSkinGivesTheErrorAndKeepsTheInstallation) {
  fs::remove(folder_.Packed("vga"));
  folder_.WriteProbe(ProbePrinting(480, 640));

  const RunResult run = Install();

  EXPECT_EQ(run.exitCode, kExitDone) << run;
  EXPECT_EQ(run.err.rfind(kUncompressError, 0), 0u) << run.err;
  EXPECT_NE(run.err.find(QV_SETUP_SITE_URL), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(folder_.Unpacked()));
  // Five classes less the removed one leave four: a failed setup does not clean up the packed
  // skins, though the probe is deleted all the same.
  EXPECT_EQ(folder_.SkinsListing().size(), kSizeClasses.size() - 1);  // the others stay
  EXPECT_FALSE(fs::exists(folder_.Probe()));
}

// Packed skins that are not whole gzip data: nothing is written, an earlier default.sk2 stays,
// and the packed skins stay for a later try.
struct DamagedCase {
  const char* name;
  // The raw bytes of the file, written as they are and not compressed.
  std::string packed;
  friend void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }
};

class SkinSetupDamagedTest : public SkinSetupHostTest,
                             public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(SkinSetupDamagedTest, ReportsTheErrorAndWritesNothing) {
  WriteText(folder_.Packed("square"), GetParam().packed, kShared);
  // An older skin is put in place to show that unpacking has to succeed before the target is
  // touched.
  WriteText(folder_.Unpacked(), "the skin from before", kShared);
  folder_.WriteProbe(ProbePrinting(320, 320));

  const RunResult run = Install();

  EXPECT_EQ(run.exitCode, kExitDone) << run;
  EXPECT_EQ(run.err.rfind(kUncompressError, 0), 0u) << run.err;
  EXPECT_EQ(ReadFile(folder_.Unpacked()), "the skin from before");
  std::vector<std::string> expected = folder_.AllPacked();
  expected.push_back("default.sk2");
  // SkinsListing returns sorted names, so the added one has to be sorted in for the vectors to
  // compare equal.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folder_.SkinsListing(), expected);
}

// Keeps the first half of a real gzip file, so the header is right but the data breaks off and the
// closing checksum and length are missing. It is called while the test cases are being built,
// outside any fixture, and therefore uses a folder of its own.
std::string TruncatedGzip() {
  TempFolder temp;
  WriteGzip(temp.Path("whole.gz"), PackedContent("square"));
  const std::string whole = ReadFile(temp.Path("whole.gz"));
  return whole.substr(0, whole.size() / 2);
}

// The last two need more than zlib's error result: gzread passes plain bytes through unchanged and
// reads an empty file as an ordinary end of data.
INSTANTIATE_TEST_SUITE_P(Files, SkinSetupDamagedTest,
                         ::testing::Values(DamagedCase{"Truncated", TruncatedGzip()},
                                           DamagedCase{"NotGzip", "SK2 plain bytes"},
                                           DamagedCase{"Empty", ""}),
                         [](const auto& test) { return test.param.name; });

// A full disk, simulated with a file-size limit far below the skin: the write fails, and no
// short default.sk2 and no temporary file stay behind.
TEST_F(SkinSetupHostTest, FullDiskLeavesNoShortSkinAndReportsIt) {
  struct sigaction ignore {};
  // An ignored signal stays ignored across exec, so the host inherits this through prlimit; by
  // default SIGXFSZ would end it before it could report anything.
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);  // write() then fails with EFBIG
  folder_.WriteProbe(ProbePrinting(480, 640));

  // The vga skin is 20007 bytes long, so the limit of 4096 is reached in the middle of writing.
  const RunResult run = Install({{"/usr/bin/prlimit", "--fsize=4096", "--"}});
  // Put back at once, before the checks, so that the test program has its former handling again.
  sigaction(SIGXFSZ, &previous, nullptr);

  EXPECT_EQ(run.exitCode, kExitDone) << run;
  EXPECT_EQ(run.err.rfind(kWriteError + folder_.Unpacked().string(), 0), 0u) << run.err;
  EXPECT_EQ(folder_.SkinsListing(), folder_.AllPacked());
}

TEST_F(SkinSetupHostTest, ReadOnlyFolderReportsTheWriteFailureAndChangesNothing) {
  folder_.WriteProbe(ProbePrinting(480, 640));
  // Root ignores permission bits, so a root run goes through nobody, who may not write to a folder
  // that has write permission for its owner alone. An empty wrapper means the test is not root,
  // and then taking the write bits away is enough.
  HostRun how = AsUnprivilegedUser();
  if (how.wrapper.empty()) {
    fs::permissions(folder_.Skins(),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    fs::permissions(folder_.Root(), fs::perms::owner_write, fs::perm_options::remove);
  }

  const RunResult run = Install(how);

  // Deleting entries needs write permission on their folder, so it is given back before the
  // temporary folder goes away. Where it was not removed, this changes nothing.
  fs::permissions(folder_.Root(), fs::perms::owner_write, fs::perm_options::add);
  fs::permissions(folder_.Skins(), fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(run.exitCode, kExitDone) << run;
  EXPECT_EQ(run.err.rfind(kWriteError, 0), 0u) << run.err;
  EXPECT_EQ(folder_.SkinsListing(), folder_.AllPacked());
}

// The probe takes the installation away while the setup runs: the packed skin is gone, which is
// the error for a skin that cannot be unpacked, and nothing is created in the folder's place.
TEST_F(SkinSetupHostTest, FolderThatVanishesDuringTheSetupGivesTheErrorAndWritesNothing) {
  // The script deletes itself and the library as well; both keep running, because Linux keeps a
  // removed file's data while it is open or mapped. The number still selects vga, so the setup
  // goes on to look for a skin that is gone.
  folder_.WriteProbe(ProbeScript("rm -rf '" + folder_.Root().string() + "'; echo 31457920"));

  const RunResult run = Install();

  EXPECT_EQ(run.exitCode, kExitDone) << run;
  EXPECT_EQ(run.err.rfind(kUncompressError, 0), 0u) << run.err;
  EXPECT_FALSE(fs::exists(folder_.Root()));
}

TEST_F(SkinSetupHostTest, FolderGivenWithATrailingSlashIsTheSameFolder) {
  folder_.WriteProbe(ProbePrinting(240, 400));

  // 240x400 has to lead to wqvga just as it would without the slashes.
  const RunResult run = RunHost("install", folder_.Root().string() + "//", folder_.Scratch());

  EXPECT_EQ(run.exitCode, kExitDone) << run;
  EXPECT_EQ(ReadFile(folder_.Unpacked()), PackedContent("wqvga"));
}

TEST_F(SkinSetupHostTest, ProbeThatCannotStartAsksToUndoTheInstallation) {
  const RunResult run = Install();  // the folder has no probe

  EXPECT_EQ(run.exitCode, kExitUndo) << run;
  EXPECT_NE(run.err.find("undo the installation"), std::string::npos) << run.err;
  EXPECT_EQ(folder_.SkinsListing(), folder_.AllPacked());
}

TEST_F(SkinSetupHostTest, ProbeThatIsNotAProgramAsksToUndoTheInstallation) {
  // The file exists but lacks the execute bit, so this differs from a missing probe while the
  // outcome is the same.
  WriteText(folder_.Probe(), "echo 31457920\n", fs::perms::owner_read | fs::perms::owner_write);

  EXPECT_EQ(Install().exitCode, kExitUndo);
  EXPECT_EQ(folder_.SkinsListing(), folder_.AllPacked());
}

// The second run finds no probe: the documented result, and the skin of the first run stays.
TEST_F(SkinSetupHostTest, SecondInstallOnTheSameFolderKeepsTheFirstSkin) {
  folder_.WriteProbe(ProbePrinting(320, 320));
  // This run has to succeed first, since it is what removes the probe and leaves default.sk2
  // behind.
  ASSERT_EQ(Install().exitCode, kExitDone);

  const RunResult second = Install();

  EXPECT_EQ(second.exitCode, kExitUndo) << second;
  EXPECT_EQ(ReadFile(folder_.Unpacked()), PackedContent("square"));
  EXPECT_EQ(folder_.SkinsListing(), std::vector<std::string>{"default.sk2"});
}

TEST_F(SkinSetupHostTest, UninstallCallsTheEntryPointsAndTouchesNoFile) {
  folder_.WriteProbe(ProbePrinting(320, 320));
  ASSERT_EQ(Install().exitCode, kExitDone);

  // The install before has already deleted the probe, so uninstalling must work without one.
  const RunResult run = RunHost("uninstall", folder_.Root(), folder_.Scratch());

  EXPECT_EQ(run.exitCode, kExitDone) << run;
  EXPECT_EQ(ReadFile(folder_.Unpacked()), PackedContent("square"));
}

TEST_F(SkinSetupHostTest, FolderWithoutTheLibraryIsReported) {
  // One folder does not exist and the other exists without the library; both end with the same
  // status and message.
  for (const fs::path& folder : {folder_.Root() / "vanished", folder_.Skins()}) {
    const RunResult run = RunHost("install", folder, folder_.Scratch());
    EXPECT_EQ(run.exitCode, kExitNoLibrary) << folder;
    EXPECT_NE(run.err.find("cannot load the setup library"), std::string::npos) << run.err;
  }
}

TEST_F(SkinSetupHostTest, LibraryWithoutTheEntryPointsIsReported) {
  // Removed first because copy_file by default throws when the target exists.
  fs::remove(folder_.Root() / "libskinsetup.so");
  fs::copy_file(QV_FOREIGN_LIBRARY_PATH, folder_.Root() / "libskinsetup.so");

  const RunResult run = Install();

  EXPECT_EQ(run.exitCode, kExitNoLibrary) << run;
  // The foreign library does load, so the failure comes from looking up the function, yet it
  // shares the status of a library that cannot be loaded.
  EXPECT_NE(run.err.find("has no entry point Install_Init"), std::string::npos) << run.err;
}

TEST_F(SkinSetupHostTest, UsageErrors) {
  // Started directly because RunHost passes exactly one command and one folder. The cases are no
  // arguments, a missing folder, an unknown command and one argument too many.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"install"}, {"repair", "/tmp"}, {"install", "a", "b"}}) {
    QvplayProcess process(QV_SETUP_HOST_PATH, args, folder_.Scratch());
    const RunResult run = process.Wait();
    EXPECT_EQ(run.exitCode, kExitUsage) << testing::PrintToString(args);
    EXPECT_NE(run.err.find("usage: quorvane-setup install FOLDER"), std::string::npos);
  }
}

}  // namespace
}  // namespace qv::test
