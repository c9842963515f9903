// Reading skin sources: what a valid manifest gives, and a clear message for each kind of
// mistake an author makes.

#include <gtest/gtest.h>

#include <string>

#include "Sk2Compiler.h"
#include "Sk2Source.h"
#include "Sk2toolFixture.h"

namespace qv::sk2 {
namespace {

using test::TinySource;

// Indices follow the order of the entries in kTinyManifest: element 0 is "play", element 3 is
// "wheel". Adding an element there in front of others shifts them.
TEST(Sk2toolSource, ReadsEveryPartOfTheManifest) {
  TinySource tiny;
  const SkinSource source = tiny.Load();
  EXPECT_EQ(source.name, "Tiny");
  // Asserted rather than expected, because the lines below index into the list and must not run on
  // a short one.
  ASSERT_EQ(source.elements.size(), 5u);
  EXPECT_EQ(source.elements[0].kind, ElementKind::kButton);
  EXPECT_EQ(source.elements[0].command, 6);
  EXPECT_EQ(source.elements[1].kind, ElementKind::kText);
  EXPECT_EQ(source.elements[1].text.vAlign, 1);  // centred unless said otherwise
  EXPECT_EQ(source.elements[2].kind, ElementKind::kSlider);
  EXPECT_EQ(source.elements[3].kind, ElementKind::kJogWheel);
  // The manifest says "volume" for the upper half and "seek" for the lower one; they are stored as
  // 1 and 2.
  EXPECT_EQ(source.elements[3].wheel.upperDrag, 1);
  EXPECT_EQ(source.elements[3].wheel.lowerDrag, 2);
  EXPECT_EQ(source.elements[4].kind, ElementKind::kAlbumArt);
  // "#RRGGBB" is stored the player's way round, 0x00BBGGRR.
  EXPECT_EQ(source.colors[0], 0x00030201u);
  // The last of the eleven table colours, scrollTrack, is "#1F2021": blue 0x21 ends up on top and
  // red 0x1F in the lowest byte.
  EXPECT_EQ(source.colors[10], 0x0021201Fu);
  // This is rowHeight. The count starts at titleBarHeight, as designSize is not part of the table.
  EXPECT_EQ(source.metrics[3], 12);
  // The list has the manifest's "count" of entries, although just one glyph is given.
  ASSERT_EQ(source.icons.size(), 3u);
  // Icon 0 has its own glyph; the others fall back to the disc.
  EXPECT_NE(source.icons[0].front().svgPath.find("square.svg"), std::string::npos);
  EXPECT_NE(source.icons[2].front().svgPath.find("disc.svg"), std::string::npos);
  ASSERT_EQ(source.layouts.size(), 2u);
  EXPECT_EQ(source.layouts[1].name, "tall");
  // The palette colour of the ring becomes its tint.
  ASSERT_TRUE(source.elements[3].wheel.ring.front().tint.has_value());
  // The mask drops the top byte, so the check covers the colour alone. With three equal channels
  // it says nothing about their order.
  EXPECT_EQ(*source.elements[3].wheel.ring.front().tint & 0xFFFFFF, 0x848484u);
}

TEST(Sk2toolSource, MissingStatePicturesRepeatTheRestingOnes) {
  TinySource tiny;
  const SkinSource source = tiny.Load();
  // The wheel's parts give only "off": every state draws it.
  const StatePictures& centre = source.elements[3].wheel.centre;
  // The loop includes the resting state itself, so it also proves that "off" holds exactly one
  // picture.
  for (const PictureSource& state : centre) {
    ASSERT_EQ(state.size(), 1u);
    EXPECT_EQ(state.front().tint, centre[0].front().tint);
  }
  // The button's style gives all four, each its own.
  const StatePictures& play = source.elements[0].states;
  // All four tints in the style differ, so two equal ones here would mean that a given picture had
  // been replaced by the fallback.
  EXPECT_NE(play[1].front().tint, play[0].front().tint);
  EXPECT_NE(play[3].front().tint, play[2].front().tint);
}

TEST(Sk2toolSource, MissingManifestNamesTheFile) {
  // A bare folder is used because TinySource writes a manifest as soon as it is constructed.
  QTemporaryDir empty;
  SkinSource source;
  std::string error;
  EXPECT_FALSE(LoadSkinSource(empty.path().toStdString(), source, error));
  EXPECT_NE(error.find("skin.json: cannot be read"), std::string::npos) << error;
}

// One edit to the manifest and the message it must cause. The name becomes the test's name, "from"
// must occur word for word in kTinyManifest, and "message" need only be part of the error.
struct BrokenCase {
  const char* name;
  const char* from;
  const char* to;
  const char* message;
};

// Takes one BrokenCase per run, so each mistake is reported as a test of its own.
class Sk2toolBrokenSource : public testing::TestWithParam<BrokenCase> {};

TEST_P(Sk2toolBrokenSource, FailsWithAMessageNamingTheProblem) {
  const BrokenCase& broken = GetParam();
  TinySource tiny;
  // The SVG files stay as they are; the edit to the manifest is the sole difference from a source
  // that loads.
  tiny.Replace(broken.from, broken.to);
  SkinSource source;
  // A marker value: were the source filled in before the failure is noticed, the name would read
  // "Tiny" or be empty.
  source.name = "untouched";
  std::string error;
  EXPECT_FALSE(LoadSkinSource(tiny.Dir(), source, error));
  // The full path is required, not just the file name, so an author working with several skins
  // knows which manifest to open.
  EXPECT_NE(error.find(tiny.Path(kManifestName)), std::string::npos) << error;
  EXPECT_NE(error.find(broken.message), std::string::npos) << error;
  EXPECT_EQ(source.name, "untouched");  // a failed read leaves the caller's source alone
}

// Each "from" has enough context to select one place: the art rectangle [5, 55, 20, 20] belongs to
// the wide layout and [5, 75, 20, 20] to the tall one. Range cases step past a limit: art at 85
// with width 20 ends at 105 on a grid 100 wide, a wheel at 90 with radius 15 reaches 105 too, and
// command 17 is one above the highest. KnobWithoutPicture spans a line break, so its indentation
// must match the manifest's.
INSTANTIATE_TEST_SUITE_P(
    Cases, Sk2toolBrokenSource,
    testing::Values(
        BrokenCase{"NotJson", R"("name": "Tiny",)", R"("name": "Tiny",,)", "not valid JSON"},
        BrokenCase{"UnknownKind", R"("kind": "albumart")", R"("kind": "picture")",
                   "element 'art': unknown kind 'picture'"},
        BrokenCase{"UnknownKey", R"("id": "art", )", R"("id": "art", "colour": 1, )",
                   "unknown key 'colour'"},
        BrokenCase{"RectOutsideGrid", R"("art": [5, 55, 20, 20]}},)",
                   R"("art": [85, 55, 20, 20]}},)", "'art': lies outside the 100x80 grid"},
        BrokenCase{"RectWithoutArea", R"("art": [5, 55, 20, 20]}},)", R"("art": [5, 55, 0, 20]}},)",
                   "width and height must be above 0"},
        BrokenCase{"RectWithThreeNumbers", R"("art": [5, 55, 20, 20]}},)",
                   R"("art": [5, 55, 20]}},)", "expected a list of 4 numbers"},
        BrokenCase{"WheelPastTheEdge", R"("wheel": [75, 60, 15])", R"("wheel": [90, 60, 15])",
                   "'wheel': lies outside"},
        BrokenCase{"ElementNotPlaced", R"(, "art": [5, 75, 20, 20]}})", "}}",
                   "layout 'tall': does not place element 'art'"},
        BrokenCase{"PlaceOfNoElement", R"("art": [5, 55, 20, 20]}},)",
                   R"("art": [5, 55, 20, 20], "cover": [1, 1, 2, 2]}},)",
                   "'cover': no element has this id"},
        BrokenCase{"MissingSvg", R"("knob": {"svg": "disc.svg")", R"("knob": {"svg": "knob.svg")",
                   "missing SVG file"},
        BrokenCase{"MissingIconGlyph", R"("glyphs": {"0": "square.svg"})",
                   R"("glyphs": {"0": "folder.svg"})", "icons: icon 0: missing SVG file"},
        BrokenCase{"CommandOutOfRange", R"("command": 6)", R"("command": 17)",
                   "\"command\" must be a whole number from 0 to 16"},
        BrokenCase{"TextSlotOutOfRange", R"("slot": 0)", R"("slot": 20)",
                   "\"slot\" must be a whole number from 0 to 19"},
        BrokenCase{"BadColour", R"("color": "#FFFFFF")", R"("color": "white")",
                   "a colour must be written \"#rrggbb\""},
        BrokenCase{"UnknownPaletteColour", R"("tint": "@ring")", R"("tint": "@rim")",
                   "the palette has no colour 'rim'"},
        BrokenCase{"MissingTableColour", R"("checkMark": "#1C1D1E", )", "",
                   "colors: missing \"checkMark\""},
        BrokenCase{"UnknownStyle", R"("style": "plain")", R"("style": "fancy")",
                   "unknown style 'fancy'"},
        BrokenCase{"GlyphWithoutGlyph", R"("off": {"svg": "square.svg", "tint": "#FF0000"})",
                   R"("off": {"svg": "$glyph"})", "no glyph is given"},
        BrokenCase{"FontTooLarge", R"("font": 10)", R"("font": 5000)",
                   "\"font\" must lie above 0 and at most 1000"},
        BrokenCase{"UnknownMetric", R"("itemBold": 0,)", R"("itemBold": 0, "rowGap": 2,)",
                   "metrics: unknown key 'rowGap'"},
        BrokenCase{"FractionTooLarge", R"("centreRadius": 0.3)", R"("centreRadius": 1.5)",
                   "\"centreRadius\" must lie between 0 and 1"},
        BrokenCase{"UnknownDragFunction", R"("lower": "seek")", R"("lower": "scratch")",
                   "\"upper\" and \"lower\" must each be"},
        BrokenCase{"KnobWithoutPicture",
                   R"(,
     "knob": {"svg": "disc.svg", "tint": "#FFFFFF"})",
                   "", "\"knobSize\" is given but there is no \"knob\""},
        BrokenCase{"UnknownTopLevelKey", R"("layouts": [)", R"("unused": 1, "layouts": [)",
                   "unknown key 'unused'"},
        BrokenCase{"DuplicateId", R"("id": "art")", R"("id": "play")",
                   "element 'play': the id is used twice"}),
    [](const testing::TestParamInfo<BrokenCase>& tested) { return tested.param.name; });

TEST(Sk2toolSource, UnreadableSvgFailsTheBuildNamingTheFile) {
  TinySource tiny;
  // Replaces the good disc that the constructor wrote; the name stays, so the check for missing
  // files still passes.
  tiny.Write("disc.svg", "this is not a picture");
  const SkinSource source = tiny.Load();  // the file exists, so the manifest is fine
  const TargetSize size{100, 80};
  std::vector<uint8_t> bytes;
  std::string error;
  // The SVG is first parsed when the skin is built. The span wraps the single size as a list of
  // one.
  EXPECT_FALSE(BuildSkinFile(source, std::span(&size, 1), bytes, error));
  EXPECT_NE(error.find(tiny.Path("disc.svg") + ": not a readable SVG file"), std::string::npos)
      << error;
}

TEST(Sk2toolSource, SharedLayoutsComeFromAnotherManifest) {
  // Must stay alive until the borrower has loaded, because the borrower's manifest points into
  // this folder.
  TinySource tiny;
  TinySource borrower;
  const std::string layouts = R"("layouts": [)";
  std::string text = test::kTinyManifest;
  // Everything from this key onwards is cut off, so the test depends on "layouts" being the
  // manifest's last key.
  const size_t at = text.find(layouts);
  ASSERT_NE(at, std::string::npos);
  // The manifest ends with its layouts: they give way to a reference to the other skin's.
  text = text.substr(0, at) + R"("layoutsFrom": ")" + tiny.Path(kManifestName) + "\"}";
  // Qt paths use forward slashes, so the path can stand in the JSON string without escaping. The
  // borrower keeps its own SVG files and takes just the layouts from the other folder.
  borrower.Write(kManifestName, text);
  const SkinSource source = borrower.Load();
  ASSERT_EQ(source.layouts.size(), 2u);
  EXPECT_EQ(source.layouts[0].name, "wide");
  // The wheel's centre is at 75 in the wide layout and at 55 in the tall one, so this also shows
  // that the right placement came across.
  EXPECT_EQ(source.layouts[0].places.at("wheel").geometry[0], 75);
}

struct LayoutChoice {
  int width;
  int height;
  const char* layout;
};

class Sk2toolLayoutChoice : public testing::TestWithParam<LayoutChoice> {};

// Only the proportions of the target matter here; apart from 100x80 none of the sizes equals a
// layout's grid.
TEST_P(Sk2toolLayoutChoice, PicksTheNearestProportions) {
  TinySource tiny;
  const SkinSource source = tiny.Load();
  const LayoutChoice& choice = GetParam();
  EXPECT_EQ(ChooseLayout(source, TargetSize{choice.width, choice.height}).name, choice.layout);
}

// The grids have width to height ratios of 100 / 80 = 1.25 and 80 / 100 = 0.8. 800x480 is 1.67 and
// lies nearer to the first; 240x320 is 0.75 and 480x800 is 0.6, both nearer to the second.
INSTANTIATE_TEST_SUITE_P(Sizes, Sk2toolLayoutChoice,
                         testing::Values(LayoutChoice{100, 80, "wide"},
                                         LayoutChoice{800, 480, "wide"},
                                         LayoutChoice{240, 320, "tall"},
                                         LayoutChoice{480, 800, "tall"}));

}  // namespace
}  // namespace qv::sk2
