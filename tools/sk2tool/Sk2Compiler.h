#pragma once

// Compiles a skin source for screen sizes: picks the layout for each size, turns grid units
// into pixels, draws every picture at that size and writes single-size bodies or a multi-size
// container.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Sk2Pictures.h"
#include "Sk2Source.h"
#include "skin/SkinFile.h"

namespace qv::sk2 {

struct TargetSize {
  int width = 0;
  int height = 0;
};

// The layout whose grid proportions come nearest to the target's; the first of equals.
const LayoutSource& ChooseLayout(const SkinSource& source, TargetSize target);

// The body of one screen size. False with a message naming the layout, the element and the
// size when something does not fit (a part too small to draw, a knob past the skin's edge)
// or an SVG file cannot be read.
bool CompileSkinBody(const SkinSource& source, TargetSize target, PictureRenderer& renderer,
                     SkinBody& body, std::string& error);

// One size gives a version 2000 file, several a version 3000 container in the given order.
bool BuildSkinFile(const SkinSource& source, std::span<const TargetSize> targets,
                   std::vector<uint8_t>& bytes, std::string& error);

}  // namespace qv::sk2
