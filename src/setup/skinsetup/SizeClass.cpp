/*
 * Finds the packed skin class for a screen by exact lookup in a small table; sizes between two
 * entries match neither.
 */
#include "SizeClass.h"

namespace qv {
namespace {

struct SizeClassEntry {
  uint32_t longSide;
  uint32_t shortSide;
  std::string_view name;
};

constexpr SizeClassEntry kSizeClasses[] = {
    {640, 480, "vga"},   {800, 480, "wvga"},   {320, 240, "qvga"},
    {400, 240, "wqvga"}, {320, 320, "square"},
};

constexpr std::string_view kFallbackClass = "qvga";

}  // namespace

SizeClassChoice ChooseSizeClass(uint32_t width, uint32_t height) {
  for (const SizeClassEntry& entry : kSizeClasses) {
    // A 480x800 screen passes only the swapped test of the "wvga" entry.
    if ((width == entry.longSide && height == entry.shortSide) ||
        (width == entry.shortSide && height == entry.longSide)) {
      return {entry.name, true};
    }
  }
  return {kFallbackClass, false};
}

}  // namespace qv
