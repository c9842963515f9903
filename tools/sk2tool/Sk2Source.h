#pragma once

// The skin source: a manifest (skin.json) with the elements, the layouts per screen shape, the
// colour, metric and icon tables, and the SVG artwork it names. Everything is resolution
// independent; Sk2Compiler turns it into the pictures and values of one screen size.

#include <QRgb>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qv::sk2 {

constexpr char kManifestName[] = "skin.json";
constexpr int kSourceColorCount = 11;
constexpr int kSourceMetricCount = 7;
constexpr int kButtonStateCount = 4;  // off, off held, on, on held
constexpr int kHighestCommand = 16;
constexpr int kHighestTextSlot = 19;
constexpr int kHighestSliderIndex = 9;

// One drawing step of a picture: an SVG file drawn into the picture's box.
struct LayerSource {
  std::string svgPath;       // full path
  std::optional<QRgb> tint;  // every drawn pixel takes this colour; its coverage is kept
  double inset = 0;          // margin on each side, a fraction of the box's shorter side
  bool stretch = false;      // fill the box instead of keeping the artwork's proportions
};

// The layers of one picture, drawn in order. Empty: the element has no such picture.
using PictureSource = std::vector<LayerSource>;
// The four pictures of something that can be on or off and held or not.
using StatePictures = std::array<PictureSource, kButtonStateCount>;

enum class ElementKind : uint16_t {
  kButton = 0,
  kText = 1,
  kJogWheel = 2,
  kSlider = 3,
  kAlbumArt = 4,
};

struct TextSource {
  int slot = 0;
  double fontSize = 0;  // grid units
  uint32_t color = 0;   // 0x00BBGGRR
  int hAlign = 0;       // 0 left, 1 centre, 2 right
  int vAlign = 0;       // 0 top, 1 centre, 2 bottom
  bool bold = false;
};

struct JogWheelSource {
  int leftCommand = 0;
  int rightCommand = 0;
  int centreCommand = 0;
  int upperDrag = 0;  // 0 step through the playlist, 1 volume, 2 seek
  int lowerDrag = 0;
  int dotCount = 0;
  // Fractions of the outer radius.
  double dotOrbit = 0;
  double dotSize = 0;
  double centreRadius = 0;
  double bandHalf = 0;
  PictureSource ring;
  PictureSource ringHeld;
  PictureSource dot;
  StatePictures centre;
  StatePictures left;
  StatePictures right;
};

struct SliderSource {
  int index = 0;
  double knobSize = 0;  // grid units; 0 = no knob
  PictureSource track;  // drawn into the skin picture: the empty slider
  PictureSource fill;   // the filled bar
  PictureSource knob;
};

struct ElementSource {
  std::string id;
  ElementKind kind = ElementKind::kButton;
  int command = 0;       // button
  StatePictures states;  // button
  TextSource text;
  JogWheelSource wheel;
  SliderSource slider;
  PictureSource placeholder;  // album art: shown while no cover is composed
};

// Where a layout puts an element: x, y, width, height in grid units (a jog wheel: centre x,
// centre y, radius). Uniform placements keep their proportions on a stretched grid.
struct Placement {
  std::vector<double> geometry;
  bool uniform = false;
  std::optional<double> fontSize;
  std::optional<int> hAlign;
};

// A decoration drawn into the skin picture under the elements.
struct PanelSource {
  std::array<double, 4> rect{};  // grid units
  double radius = 0;             // corner radius, grid units
  std::optional<QRgb> fillTop;
  std::optional<QRgb> fillBottom;  // a vertical gradient when it differs from the top
  std::optional<QRgb> border;
  double borderWidth = 1;  // grid units
  PictureSource picture;
  bool uniform = false;
};

struct LayoutSource {
  std::string name;
  double gridWidth = 0;
  double gridHeight = 0;
  std::vector<PanelSource> panels;
  std::map<std::string, Placement> places;  // by element id
};

struct SkinSource {
  std::string directory;
  std::string name;
  PictureSource background;
  std::array<uint32_t, kSourceColorCount> colors{};  // 0x00BBGGRR
  double metricDesignWidth = 0;
  double metricDesignHeight = 0;
  std::array<int32_t, kSourceMetricCount> metrics{};
  double iconSize = 0;  // pixels at the metric design size
  std::vector<PictureSource> icons;
  std::vector<ElementSource> elements;
  std::vector<LayoutSource> layouts;
};

// Reads directory/skin.json and checks it: every kind, command, slot, geometry and colour is
// valid, every layout places every element inside its grid and every SVG file exists. False
// with a message naming the file and the problem otherwise.
bool LoadSkinSource(const std::string& directory, SkinSource& source, std::string& error);

}  // namespace qv::sk2
