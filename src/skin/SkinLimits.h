#pragma once

#include <cstdint>

#include "skin/SkinFile.h"

namespace qv {

// Bounds a skin must keep to be loaded. No skin made for a screen comes near them; within them
// every picture fits in memory, every drawing loop ends quickly and all element geometry stays
// far from the limits of int, so sums such as x + width or cx - radius cannot overflow.
constexpr int kMaxSkinPictureSide = 4096;        // width or height of any picture
constexpr int32_t kMaxSkinCoordinate = 1 << 16;  // |position| of an element
constexpr int32_t kMaxSkinLength = 1 << 16;      // width, height or radius of an element
constexpr int32_t kMaxJogWheelDots = 360;        // dots drawn around a jog wheel
constexpr int32_t kMaxSkinFontHeight = 1024;     // |font height| of a text element or metric
constexpr int32_t kMaxScaledSkinLength = 4 * kMaxSkinPictureSide;  // a length metric once scaled

// True when the main picture is there with its pixels and every picture, count, size and
// coordinate of the body lies within the bounds above. A skin outside them is refused whole.
bool WithinSkinLimits(const SkinBody& body);

}  // namespace qv
