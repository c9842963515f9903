#pragma once

// What both halves of the player screen (drawing and commands, input) read from the skin's
// elements, and the steps they share.

#include <cstdint>

#include "skin/SkinFile.h"

namespace qv::player_screen {

// Element values.
inline constexpr int kValueX = 0;
inline constexpr int kValueY = 1;
inline constexpr int kValueWidth = 2;
inline constexpr int kValueHeight = 3;
inline constexpr int kButtonCommand = 4;
inline constexpr int kSliderIndex = 5;
inline constexpr int kJogLeftCommand = 3;
inline constexpr int kJogRightCommand = 4;
inline constexpr int kJogCentreCommand = 5;

inline constexpr int kVolumeStep = 5;  // percent per press, key or hold tick
inline constexpr int kMsPerSecond = 1000;

// A value the element does not carry reads as 0.
inline int32_t ElementValue(const SkinElement& element, int index) {
  return index < static_cast<int>(element.values.size()) ? element.values[index] : 0;
}

}  // namespace qv::player_screen
