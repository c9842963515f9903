/*
 * Walks the skin's elements in order and has the drawing compose the sliders that carry an index,
 * either those of one index or the whole set.
 */
#include "skin/SliderComposition.h"

#include <optional>

namespace qv {
namespace {

constexpr size_t kSliderIndexValue = 5;

// Needs at least six values. Without an index the result is empty, which compares unequal to any
// int, even -1.
std::optional<int> SliderIndexOf(const SkinElement& element) {
  if (element.kind != kSkinSlider || element.values.size() <= kSliderIndexValue) {
    return std::nullopt;
  }
  return element.values[kSliderIndexValue];
}

}  // namespace

void ComposeSlidersWithIndex(SkinDrawing& drawing, const SkinData& skin, int index) {
  for (int i = 0; i < skin.ElementCount(); ++i) {
    if (SliderIndexOf(skin.Element(i)) == index) {
      drawing.ComposeSlider(i);
    }
  }
}

void ComposeAllSliders(SkinDrawing& drawing, const SkinData& skin) {
  for (int i = 0; i < skin.ElementCount(); ++i) {
    if (SliderIndexOf(skin.Element(i)).has_value()) {
      drawing.ComposeSlider(i);
    }
  }
}

Skin::SliderObserver MakeSliderComposer(SkinDrawing& drawing, const SkinData& skin) {
  return [&drawing, &skin](int index) { ComposeSlidersWithIndex(drawing, skin, index); };
}

}  // namespace qv
