#pragma once

#include <cstdint>
#include <string_view>

namespace qv {

// The packed default skins come in five size classes, named in their file names
// (skins/default-CLASS.gz).
struct SizeClassChoice {
  std::string_view name;
  // False when the screen matched no class and "qvga" was taken instead.
  bool fits = false;
};

// The size class of a screen of width x height pixels, in either orientation.
SizeClassChoice ChooseSizeClass(uint32_t width, uint32_t height);

}  // namespace qv
