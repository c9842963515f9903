// The tool's commands: argument parsing, the dump text, the rendered player picture, and a
// whole run from source to file.

#include <QImage>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Sk2Command.h"
#include "Sk2Dump.h"
#include "Sk2Render.h"
#include "Sk2toolFixture.h"
#include "platform/AtomicFile.h"
#include "platform/Text.h"
#include "skin/SkinWriter.h"

namespace qv::sk2 {
namespace {

using namespace test;

// Makes a picture marked as present in the format skins use, with the stated size equal to the
// image's real size. The colour does not matter, because the dump prints sizes only.
SkinImage Blank(int width, int height) {
  QImage image(width, height, kSkinImageFormat);
  image.fill(Qt::black);
  return SkinImage{true, width, height, image};
}

// A hand-made body, so the dump is checked against the format rather than the compiler.
SkinBody SmallBody() {
  SkinBody body;
  body.mainImage = Blank(4, 3);
  SkinElement button;
  button.kind = kSkinButton;
  button.values = {1, 2, 3, 4, 6};
  // The second picture is default-constructed and so absent, which the dump writes as "-". The
  // text element below has an empty picture list instead, which it writes as "none".
  button.images = {Blank(2, 2), SkinImage{}};
  SkinElement text;
  text.kind = kSkinText;
  text.values = {0, 0, 4, 3, 5, 9, 255, 1, 1, 0};
  body.elements = {button, text};
  body.colors = {0x00112233, 0x00ABCDEF};
  // The negative value shows that metrics are printed as signed numbers, while colours are printed
  // as eight hex digits.
  body.metrics = {24, -1};
  body.iconSize = 16;
  body.icons = {Blank(16, 16), SkinImage{}};
  return body;
}

// Elements, colours and metrics each get a numbered line, in the order of their tables. The icon
// count is 2 although one of the two icons is absent.
const char kSmallBodyDump[] =
    "body 0 size 4x3\n"
    "body 0 element 0 Button values 1 2 3 4 6 pictures 2x2 -\n"
    "body 0 element 1 Text values 0 0 4 3 5 9 255 1 1 0 pictures none\n"
    "body 0 color 0 0x00112233\n"
    "body 0 color 1 0x00ABCDEF\n"
    "body 0 metric 0 24\n"
    "body 0 metric 1 -1\n"
    "body 0 icon size 16\n"
    "body 0 icon count 2\n";

// The body in file form, which opens with version word 2000. The same bytes serve as a whole
// single-size file and as the variants of a container.
std::vector<uint8_t> SmallFile() {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(WriteSkinBody(SmallBody(), bytes));
  return bytes;
}

TEST(Sk2toolDump, ListsEveryItemOfASingleSizeSkin) {
  std::string text, error;
  ASSERT_TRUE(DumpSkinFile(SmallFile(), text, error)) << error;
  EXPECT_EQ(text, std::string("version 2000\n") + kSmallBodyDump);
}

TEST(Sk2toolDump, ListsTheVariantsAndEachBodyOfAContainer) {
  const std::vector<uint8_t> body = SmallFile();
  // The same 4x3 body is entered under 4x3 and under 8x6. The expected text for body 1 therefore
  // still says "size 4x3": the variant lines come from the table, the body lines from the body
  // itself.
  const std::vector<SkinVariantBody> variants = {{4, 3, body}, {8, 6, body}};
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(WriteSkinContainer(variants, bytes));
  std::string text, error;
  ASSERT_TRUE(DumpSkinFile(bytes, text, error)) << error;
  std::string second = kSmallBodyDump;
  // Searching from the start again is enough to end the loop, since a replaced "body 1" no longer
  // matches.
  for (size_t at = second.find("body 0"); at != std::string::npos; at = second.find("body 0")) {
    second.replace(at, 6, "body 1");
  }
  const std::string length = std::to_string(body.size());
  EXPECT_EQ(text, "version 3000\nvariants 2\nvariant 0 4x3 length " + length +
                      "\nvariant 1 8x6 length " + length + "\n" + kSmallBodyDump + second);
}

// The six leading bytes are the version word 0x0BB8, or 3000, in little-endian order, and a 16-bit
// variant count of zero.
TEST(Sk2toolDump, AContainerWithoutVariantsShowsTheBodyThatFollows) {
  // The loader reads the body right after an empty table; the dump shows the same body.
  std::vector<uint8_t> bytes = {0xB8, 0x0B, 0, 0, 0, 0};
  const std::vector<uint8_t> body = SmallFile();
  bytes.insert(bytes.end(), body.begin(), body.end());
  std::string text, error;
  ASSERT_TRUE(DumpSkinFile(bytes, text, error)) << error;
  EXPECT_EQ(text, std::string("version 3000\nvariants 0\n") + kSmallBodyDump);
}

TEST(Sk2toolDump, RefusesFilesThatAreNotReadableSkins) {
  const std::vector<uint8_t> body = SmallFile();
  std::vector<uint8_t> container;
  ASSERT_TRUE(
      WriteSkinContainer(std::vector<SkinVariantBody>{{4, 3, body}, {8, 6, body}}, container));
  struct Case {
    std::vector<uint8_t> bytes;
    const char* message;
  };
  // Each case breaks a different stage. D0 07 starts a valid 2000 but lacks two of the version's
  // four bytes, and D2 04 reads as 1234. Dropping the container's last byte hurts only the final
  // variant, so the message names variant 1. Nine bytes are the six-byte header and three bytes of
  // the first eight-byte entry.
  const Case cases[] = {
      {{0xD0, 0x07}, "too short for a skin file"},
      {{0xD2, 0x04, 0, 0, 1, 2}, "not a skin file (version word 1234)"},
      {std::vector<uint8_t>(body.begin(), body.end() - 3), "body 0 is damaged"},
      {std::vector<uint8_t>(container.begin(), container.end() - 1),
       "variant 1 runs past the end of the file"},
      {std::vector<uint8_t>(container.begin(), container.begin() + 9),
       "the variant table is cut short"},
  };
  for (const Case& broken : cases) {
    std::string text, error;
    EXPECT_FALSE(DumpSkinFile(broken.bytes, text, error)) << broken.message;
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(error.rfind(broken.message, 0), 0u) << error;
  }
}

// The tiny skin built at 200x160 into a file.
class Sk2toolRender : public testing::Test {
 protected:
  // The renderer takes a path, so the skin has to be on disk before a test body runs. A failed
  // ASSERT in here makes GoogleTest skip that body.
  void SetUp() override {
    std::vector<uint8_t> bytes;
    std::string error;
    const TargetSize size{200, 160};
    ASSERT_TRUE(BuildSkinFile(tiny_.Load(), std::span(&size, 1), bytes, error)) << error;
    path_ = tiny_.Path("tiny.sk2");
    ASSERT_TRUE(WriteFileAtomically(FromUtf8(path_), bytes));
  }

  // Draws at the size the skin was built for, so picture coordinates equal the element coordinates
  // in the skin.
  QImage Render(const RenderState& state) {
    QImage picture;
    std::string error;
    EXPECT_TRUE(RenderSkinPicture(path_, ScreenSize{200, 160}, state, picture, error)) << error;
    return picture;
  }

  static QRgb At(const QImage& picture, int x, int y) { return picture.pixel(x, y) & 0xFFFFFF; }

  // Declared as a member because path_ points into its directory and the tests fetch further paths
  // from it.
  TinySource tiny_;
  std::string path_;
};

TEST_F(Sk2toolRender, DrawsThePlayerPictureOfTheResting) {
  const QImage picture = Render(RenderState{});
  ASSERT_EQ(picture.size(), QSize(200, 160));
  EXPECT_EQ(At(picture, 30, 30), kOff);
  EXPECT_EQ(At(picture, 30, 90), kTrack);   // slider at 0: nothing filled
  EXPECT_EQ(At(picture, 150, 135), kRing);  // below the centre, between the dots
  EXPECT_EQ(At(picture, 150, 120), kCentre);
  EXPECT_EQ(At(picture, 125, 120), kSide);  // the left part covers the dot beneath it
  // Lies inside the album art rectangle, which starts at 10, 110 and is 40 by 40. With no cover
  // given, the background stays visible there.
  EXPECT_EQ(At(picture, 20, 120), kBackground);
}

TEST_F(Sk2toolRender, ShowsFlagsSlidersAndTexts) {
  RenderState state;
  // The flag is the play button's own number, the last of its values, and switches its picture
  // from off to on.
  state.flags = {6};
  // Half of the bar from 20 to 120 ends at 70. The points checked below lie to the left of that,
  // to the right, and on the knob itself.
  state.sliders = {{0, 0.5}};
  state.texts = {{0, u"WWWW"}};
  const QImage picture = Render(state);
  EXPECT_EQ(At(picture, 30, 30), kOn);
  EXPECT_EQ(At(picture, 30, 90), kFill);      // filled half
  EXPECT_EQ(At(picture, 110, 90), kTrack);    // empty half
  EXPECT_EQ(At(picture, 70, 90), 0xFFFFFFu);  // the knob sits on the end of the fill
  int inked = 0;
  // The loops cover the title's rectangle exactly: it starts at 60, 10 and is 120 wide and 24
  // high.
  for (int y = 10; y < 34; ++y) {
    for (int x = 60; x < 180; ++x) {
      inked += At(picture, x, y) != kBackground ? 1 : 0;
    }
  }
  // A low bound instead of an exact count, because the shapes of the letters depend on the fonts
  // of the machine.
  EXPECT_GT(inked, 20);
  // Without a title the same area is untouched.
  const QImage empty = Render(RenderState{});
  for (int y = 10; y < 34; ++y) {
    for (int x = 60; x < 180; ++x) {
      ASSERT_EQ(At(empty, x, y), kBackground) << x << "," << y;
    }
  }
}

TEST_F(Sk2toolRender, RefusesMissingFilesAndStatesOutsideTheTables) {
  struct Case {
    std::string path;
    RenderState state;
    std::string message;
  };
  tiny_.Write("garbage.sk2", "not a skin at all");
  // RenderState is filled in the order flags, sliders, texts. The refused flag 40, slider index 10
  // and text slot 20 are each the first value past the permitted range. The first case checks the
  // start of the message as well, where the file's path stands.
  const std::vector<Case> cases = {
      {tiny_.Path("none.sk2"), {}, tiny_.Path("none.sk2") + ": cannot be opened"},
      {tiny_.Path("garbage.sk2"), {}, ": is not a usable skin file"},
      {path_, RenderState{{40}, {}, {}}, "flag 40 lies outside 0..39"},
      {path_, RenderState{{}, {{0, 1.5}}, {}}, "and a value from 0 to 1"},
      {path_, RenderState{{}, {{10, 0.5}}, {}}, "needs an index 0..9"},
      {path_, RenderState{{}, {}, {{20, u"x"}}}, "text slot 20 lies outside 0..19"},
  };
  for (const Case& broken : cases) {
    QImage picture;
    std::string error;
    EXPECT_FALSE(
        RenderSkinPicture(broken.path, ScreenSize{200, 160}, broken.state, picture, error));
    EXPECT_NE(error.find(broken.message), std::string::npos) << error;
  }
}

// The text becomes a test parameter on its own. The table has the largest accepted number, 65535,
// next to the first refused one, 65536.
struct SizeCase {
  const char* text;
  bool ok;
};

class Sk2toolSizeText : public testing::TestWithParam<SizeCase> {};

// Compares the verdict only, not the numbers read. The separator must be a small x with digits on
// both sides, and a leading blank or sign is refused like a second separator.
TEST_P(Sk2toolSizeText, AcceptsOnlyWidthByHeight) {
  TargetSize size;
  EXPECT_EQ(ParseSize(GetParam().text, size), GetParam().ok);
}

INSTANTIATE_TEST_SUITE_P(Texts, Sk2toolSizeText,
                         testing::Values(SizeCase{"240x320", true}, SizeCase{"65535x1", true},
                                         SizeCase{"240X320", false}, SizeCase{"x320", false},
                                         SizeCase{"240x", false}, SizeCase{"0x5", false},
                                         SizeCase{"65536x1", false}, SizeCase{"1x2x3", false},
                                         SizeCase{"-1x5", false}, SizeCase{" 240x320", false}));

TEST(Sk2toolCommand, ParsesEachCommandWithItsOptions) {
  Command command;
  std::string error;
  // One Command object goes through three parses in a row. The checks after each parse look only
  // at members that this command line sets.
  ASSERT_TRUE(ParseCommand(
      {"build", "src", "-o", "out.sk2", "--size", "240x320", "--size", "320x240"}, command, error))
      << error;
  EXPECT_EQ(command.action, Action::kBuild);
  EXPECT_EQ(command.input, "src");
  EXPECT_EQ(command.output, "out.sk2");
  ASSERT_EQ(command.sizes.size(), 2u);
  // The first number is the width, so the second size, 320x240, has width 320. This also shows
  // that repeated --size options are collected in order.
  EXPECT_EQ(command.sizes[1].width, 320);

  // Repeated --flag options add up, while --slider and --text split their value at an equals sign
  // into an index and its content.
  ASSERT_TRUE(ParseCommand({"render", "f.sk2", "--screen", "480x640", "-o", "o.png", "--flag", "6",
                            "--flag", "9", "--slider", "1=0.25", "--text", "0=A=B"},
                           command, error))
      << error;
  EXPECT_EQ(command.action, Action::kRender);
  EXPECT_EQ(command.screen.height, 640);
  EXPECT_EQ(command.state.flags, (std::vector<int>{6, 9}));
  ASSERT_EQ(command.state.sliders.size(), 1u);
  EXPECT_EQ(command.state.sliders[0].first, 1);
  EXPECT_DOUBLE_EQ(command.state.sliders[0].second, 0.25);
  ASSERT_EQ(command.state.texts.size(), 1u);
  EXPECT_EQ(command.state.texts[0].second, u"A=B");  // only the first '=' separates

  ASSERT_TRUE(ParseCommand({"dump", "f.sk2"}, command, error)) << error;
  EXPECT_EQ(command.action, Action::kDump);
}

// Arguments that ParseCommand refuses, with a part of the message that must name the problem.
struct UsageCase {
  std::vector<std::string> args;
  const char* message;
};

class Sk2toolUsage : public testing::TestWithParam<UsageCase> {};

TEST_P(Sk2toolUsage, SaysWhatIsWrong) {
  Command command;
  std::string error;
  EXPECT_FALSE(ParseCommand(GetParam().args, command, error));
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

// The cases with a bad --slider, --flag or --text value also give a file, a usable screen and an
// output, so nothing but that value can be at fault. Likewise 1x1 is a usable size, which leaves
// the foreign option --flag as the reason in that build case. An option at the very end reports
// its missing value, not the --size that is absent as well.
INSTANTIATE_TEST_SUITE_P(
    Arguments, Sk2toolUsage,
    testing::Values(UsageCase{{}, "missing command or file"},
                    UsageCase{{"frobnicate", "x"}, "unknown command frobnicate"},
                    UsageCase{{"build", "src", "-o", "x"}, "missing --size WxH"},
                    UsageCase{{"build", "src", "--size", "240x320"}, "missing -o OUTPUT"},
                    UsageCase{{"build", "src", "-o", "x", "--size", "240"}, "--size 240: expected"},
                    UsageCase{{"build", "src", "-o"}, "option -o needs a value"},
                    UsageCase{{"build", "src", "-o", "x", "--size", "1x1", "--flag", "6"},
                              "unknown option --flag"},
                    UsageCase{{"render", "f", "-o", "x"}, "missing --screen WxH"},
                    UsageCase{{"render", "f", "--screen", "0x5", "-o", "x"}, "--screen 0x5"},
                    UsageCase{{"render", "f", "--screen", "9x9", "-o", "x", "--slider", "0"},
                              "--slider 0: expected INDEX=FRACTION"},
                    UsageCase{{"render", "f", "--screen", "9x9", "-o", "x", "--flag", "six"},
                              "--flag six: expected a command id"},
                    UsageCase{{"render", "f", "--screen", "9x9", "-o", "x", "--text", "Title"},
                              "--text Title: expected SLOT=TEXT"},
                    UsageCase{{"dump", "a", "b"}, "dump takes only the skin file"}));

// Returns everything written to the stream since it was opened, not just the latest output.
// Rewinding also satisfies the C rule that a position change must lie between writing and reading.
// Reading on to the end leaves the position there, so a later command appends to the earlier
// output.
std::string ReadAll(std::FILE* file) {
  std::rewind(file);
  std::string text;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
    text.push_back(static_cast<char>(c));
  }
  return text;
}

TEST(Sk2toolCommand, RunsFromSourceToFileDumpAndPicture) {
  TinySource tiny;
  const std::string skin = tiny.Path("out/tiny.sk2");
  const std::string png = tiny.Path("tiny.png");
  // Temporary files stand in for stdout and stderr, so the test can read back what the commands
  // print.
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ASSERT_NE(err, nullptr);
  Command command;
  std::string error;

  ASSERT_TRUE(ParseCommand(
      {"build", tiny.Dir(), "-o", skin, "--size", "100x80", "--size", "80x100"}, command, error));
  // The message after << is evaluated only on failure, so err is not read or repositioned while
  // the commands succeed.
  EXPECT_EQ(RunCommand(command, out, err), kExitOk) << ReadAll(err);

  ASSERT_TRUE(ParseCommand({"dump", skin}, command, error));
  EXPECT_EQ(RunCommand(command, out, err), kExitOk) << ReadAll(err);
  const std::string dump = ReadAll(out);
  // The text must start at the very beginning of the stream. Since the build wrote to the same
  // stream before, this also demands that a successful build prints nothing to it.
  EXPECT_EQ(dump.rfind("version 3000\nvariants 2\nvariant 0 100x80 length ", 0), 0u) << dump;
  EXPECT_NE(dump.find("body 1 size 80x100\n"), std::string::npos);

  ASSERT_TRUE(ParseCommand({"render", skin, "--screen", "80x100", "-o", png, "--flag", "6"},
                           command, error));
  EXPECT_EQ(RunCommand(command, out, err), kExitOk) << ReadAll(err);
  // A missing or unreadable file gives a null image of size 0x0, so the size check below also
  // proves that the picture was written.
  const QImage picture(QString::fromStdString(png));
  EXPECT_EQ(picture.size(), QSize(80, 100));
  // In the tall layout this point belongs to the play button, whose colour shows that --flag 6
  // reached the renderer through the command line.
  EXPECT_EQ(picture.pixel(10, 10) & 0xFFFFFF, kOn);

  std::fclose(out);
  std::fclose(err);
}

TEST(Sk2toolCommand, AFailedRunNamesTheFileAndTheProblem) {
  TinySource tiny;
  // The changed word keeps the manifest well-formed but gives an element a kind that does not
  // exist, so the failure comes from the source's content.
  tiny.Replace(R"("kind": "albumart")", R"("kind": "cover")");
  std::FILE* err = std::tmpfile();
  ASSERT_NE(err, nullptr);
  Command command;
  std::string error;
  // Parsing still succeeds, because it looks only at the arguments. The source is first read when
  // the command runs.
  ASSERT_TRUE(ParseCommand({"build", tiny.Dir(), "-o", tiny.Path("x.sk2"), "--size", "100x80"},
                           command, error));
  EXPECT_EQ(RunCommand(command, stdout, err), kExitFailed);
  const std::string message = ReadAll(err);
  // The message opens with the tool's name and the path of the manifest, so the user learns which
  // file to correct.
  EXPECT_NE(message.find("sk2tool: " + tiny.Path(kManifestName)), std::string::npos) << message;
  EXPECT_NE(message.find("unknown kind 'cover'"), std::string::npos) << message;
  EXPECT_FALSE(QFile::exists(
      QString::fromStdString(tiny.Path("x.sk2"))));  // nothing half-built is left behind
  std::fclose(err);
}

}  // namespace
}  // namespace qv::sk2
