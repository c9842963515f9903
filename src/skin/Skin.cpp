#include "skin/Skin.h"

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
  if (index >= 0 && index < kSliderCount) {
    sliderValues_[index] = value;
  }
}

double Skin::SliderValue(int index) const {
  return index >= 0 && index < kSliderCount ? sliderValues_[index] : 0.0;
}

}  // namespace qv
