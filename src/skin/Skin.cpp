#include "skin/Skin.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qv {

void Skin::SetTextSlot(int slot, std::u16string_view text) {
  if (slot < 0 || slot >= kTextSlotCount) {
    return;
  }
  // A slot holds 99 units and its terminator; titles of up to 254 characters are cut.
  textSlots_[slot] = std::u16string(text.substr(0, kTextSlotUnits - 1));
}

std::u16string Skin::GetTextSlot(int slot) const {
  return slot >= 0 && slot < kTextSlotCount ? textSlots_[slot] : std::u16string();
}

void Skin::SetElementFlag(int commandId, bool on) {
  if (commandId >= 0 && commandId < kFlagCount) {
    elementFlags_[commandId] = on ? 1 : 0;
  }
}

bool Skin::ElementFlag(int commandId) const {
  return commandId >= 0 && commandId < kFlagCount && elementFlags_[commandId] != 0;
}

void Skin::SetSliderValue(int index, double value) {
  if (index < 0 || index >= kSliderCount) {
    return;
  }
  // A position past an estimated length would put the knob outside the strip the slider
  // restores, leaving a stale knob in the background.
  sliderValues_[index] = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
  if (sliderObserver_) {
    sliderObserver_(index);
  }
}

double Skin::SliderValue(int index) const {
  return index >= 0 && index < kSliderCount ? sliderValues_[index] : 0.0;
}

void Skin::SetSliderObserver(SliderObserver observer) {
  sliderObserver_ = std::move(observer);
}

}  // namespace qv
