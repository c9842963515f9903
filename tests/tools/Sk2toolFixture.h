/*
 * Writes a complete miniature skin source, a manifest and two SVG shapes, into a temporary folder,
 * so tests can load it, break it or build from it. Constructing a TinySource puts the three files
 * in place; a test may then overwrite them through Write or Replace before Load, or LoadSkinSource
 * called directly, reads the folder. The colour constants repeat tints written in the manifest
 * text, so a change to one side must be made on the other too.
 */
#pragma once

// A tiny skin source written into a temporary folder: one element of every kind on a 100x80
// grid (and an 80x100 one), plain coloured shapes whose colours survive 16-bit pixels exactly.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

#include "Sk2Source.h"

namespace qv::sk2::test {

// Colours on exact 5-bit levels, as 0xRRGGBB.
constexpr QRgb kBackground = 0x214263;
constexpr QRgb kOff = 0xFF0000;
constexpr QRgb kOffHeld = 0x00FF00;
constexpr QRgb kOn = 0x0000FF;
constexpr QRgb kOnHeld = 0xFFFF00;
// In a 5-bit channel level 8 widens to (8 << 3) | (8 >> 2) = 66 = 0x42, and level 16 to 132 =
// 0x84, so such values come back unchanged.
constexpr QRgb kTrack = 0x424242;
constexpr QRgb kFill = 0x00FFFF;
constexpr QRgb kRing = 0x848484;
constexpr QRgb kCentre = 0x00FF00;
constexpr QRgb kSide = 0x0000FF;

// The shape names no colour and fills its whole view box; the colour comes from the tint beside
// each use in the manifest.
inline const char kSquareSvg[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="10" height="10"/></svg>)";
// The circle touches all four edges of the view box and leaves the corners uncovered.
inline const char kDiscSvg[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><circle cx="5" cy="5" r="5"/></svg>)";

// Tests look up exact pieces of this text, spacing and line breaks included, so reformatting it or
// reordering keys can break them.
inline const char kTinyManifest[] = R"({
  "name": "Tiny",
  "background": {"svg": "square.svg", "tint": "#214263", "stretch": true},
  "palette": {"ring": "#848484"},
  "colors": {
    "listBackground": "#010203", "itemText": "#040506", "titleBar": "#070809",
    "titleText": "#0A0B0C", "highlight": "#0D0E0F", "highlightText": "#101112",
    "separator": "#131415", "scrollHandle": "#161718", "iconColumn": "#191A1B",
    "checkMark": "#1C1D1E", "scrollTrack": "#1F2021"
  },
  "metrics": {
    "designSize": [100, 80], "titleBarHeight": 10, "titleFontHeight": 8, "titleBold": 1,
    "rowHeight": 12, "itemFontHeight": 7, "itemBold": 0, "scrollBarWidth": 5
  },
  "icons": {
    "size": 8, "count": 3,
    "style": [{"svg": "$glyph", "tint": "#FF0000"}],
    "glyphs": {"0": "square.svg"},
    "fallback": "disc.svg"
  },
  "styles": {
    "plain": {
      "off": {"svg": "square.svg", "tint": "#FF0000"},
      "offHeld": {"svg": "square.svg", "tint": "#00FF00"},
      "on": {"svg": "square.svg", "tint": "#0000FF"},
      "onHeld": {"svg": "square.svg", "tint": "#FFFF00"}
    }
  },
  "elements": [
    {"id": "play", "kind": "button", "command": 6, "style": "plain"},
    {"id": "title", "kind": "text", "slot": 0, "font": 10, "color": "#FFFFFF"},
    {"id": "position", "kind": "slider", "index": 0, "knobSize": 8,
     "track": {"svg": "square.svg", "tint": "#424242"},
     "fill": {"svg": "square.svg", "tint": "#00FFFF"},
     "knob": {"svg": "disc.svg", "tint": "#FFFFFF"}},
    {"id": "wheel", "kind": "jogwheel", "commands": {"left": 4, "right": 5, "centre": 6},
     "drag": {"upper": "volume", "lower": "seek"},
     "dots": 8, "dotOrbit": 0.8, "dotSize": 0.2, "centreRadius": 0.3, "bandHalf": 0.2,
     "ring": {"svg": "disc.svg", "tint": "@ring"},
     "dot": {"svg": "disc.svg", "tint": "#FFFF00"},
     "centre": {"off": {"svg": "disc.svg", "tint": "#00FF00"}},
     "left": {"off": {"svg": "square.svg", "tint": "#0000FF"}},
     "right": {"off": {"svg": "square.svg", "tint": "#0000FF"}}},
    {"id": "art", "kind": "albumart"}
  ],
  "layouts": [
    {"name": "wide", "grid": [100, 80],
     "place": {"play": [5, 5, 20, 20], "title": [30, 5, 60, 12], "position": [10, 40, 50, 10],
               "wheel": [75, 60, 15], "art": [5, 55, 20, 20]}},
    {"name": "tall", "grid": [80, 100],
     "place": {"play": [5, 5, 20, 20], "title": [30, 5, 45, 12], "position": [10, 40, 50, 10],
               "wheel": [55, 80, 15], "art": [5, 75, 20, 20]}}
  ]
})";

// Each object owns its own folder, which is deleted with it: paths from Dir and Path are good only
// while the object lives.
class TinySource {
 public:
  TinySource() {
    Write("square.svg", kSquareSvg);
    Write("disc.svg", kDiscSvg);
    Write(kManifestName, kTinyManifest);
  }

  std::string Dir() const { return dir_.path().toStdString(); }
  std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }

  // A failed ASSERT leaves this function, not the test that called it. The macro needs a void
  // function, which is why the constructor calls here instead of opening files itself.
  void Write(const char* name, const std::string& text) {
    QFile file(dir_.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.data(), static_cast<qint64>(text.size()));
  }

  // Rewrites the manifest with one piece of text replaced; the piece must be there.
  void Replace(const std::string& from, const std::string& to) {
    // Starts from the pristine text, so a second call discards the first replacement rather than
    // adding to it.
    std::string text = kTinyManifest;
    // The first occurrence is the one replaced; a piece that appears several times needs enough
    // context to pick the right one.
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    Write(kManifestName, text);
  }

  // A failed load is recorded as a test failure, but the source is still returned, so callers
  // assert sizes before indexing into it.
  SkinSource Load() const {
    SkinSource source;
    std::string error;
    EXPECT_TRUE(LoadSkinSource(Dir(), source, error)) << error;
    return source;
  }

 private:
  QTemporaryDir dir_;
};

}  // namespace qv::sk2::test
