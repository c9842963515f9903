#pragma once

#include <QImage>

#include <string>
#include <utility>
#include <vector>

#include "skin/SkinFile.h"

namespace qv::sk2 {

// The run-time state a rendered player picture shows.
struct RenderState {
  std::vector<int> flags;                             // element flags switched on
  std::vector<std::pair<int, double>> sliders;        // slider index, value 0..1
  std::vector<std::pair<int, std::u16string>> texts;  // text slot, text
};

// Loads the skin file with the player's own loader for the screen, applies the state,
// composes the sliders into the background and draws the whole player picture. False with a
// message naming the file when it cannot be loaded or the state names a flag, slider or slot
// that does not exist.
bool RenderSkinPicture(const std::string& path, ScreenSize screen, const RenderState& state,
                       QImage& picture, std::string& error);

}  // namespace qv::sk2
