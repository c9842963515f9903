#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qv {

// The skin's run-time state that the rest of the program writes and the drawing reads: the
// on/off flag per player command, the slider values and the text slots. It survives a change
// of skin file.
class Skin {
 public:
  static constexpr int kFlagCount = 40;
  static constexpr int kSliderCount = 10;
  static constexpr int kTextSlotCount = 20;
  static constexpr size_t kTextSlotUnits = 100;  // terminator included

  // Copies text into a slot, cut to 99 units; a slot outside the table is ignored.
  void SetTextSlot(int slot, std::u16string_view text);
  std::u16string GetTextSlot(int slot) const;

  void SetElementFlag(int commandId, bool on);
  bool ElementFlag(int commandId) const;

  // Told the index of a slider value just stored, so that the sliders showing it can be
  // composed into the skin's background. The skin state itself draws nothing.
  using SliderObserver = std::function<void(int index)>;

  // Stores a value for every slider showing that index, held to 0 to 1 (a value that is not a
  // number counts as 0), then tells the observer. An index outside the table is ignored.
  void SetSliderValue(int index, double value);
  double SliderValue(int index) const;
  // Replaces the observer; an empty one removes it.
  void SetSliderObserver(SliderObserver observer);

 private:
  std::array<uint8_t, kFlagCount> elementFlags_{};
  std::array<double, kSliderCount> sliderValues_{};
  std::array<std::u16string, kTextSlotCount> textSlots_{};
  SliderObserver sliderObserver_;
};

// Indexes of the text slots, element flags and sliders the application core sets.
constexpr int kTextSlotTitle = 0;
constexpr int kTextSlotArtist = 1;
constexpr int kTextSlotVolume = 2;
constexpr int kFlagPrevious = 4;  // at the start of the list
constexpr int kFlagNext = 5;      // at the end of the list
constexpr int kFlagPlaying = 6;
constexpr int kFlagShuffle = 9;
constexpr int kFlagRepeat = 10;
constexpr int kFlagSleepTimer = 12;  // the sleep timer counts down
constexpr int kSliderPosition = 0;
constexpr int kSliderVolume = 1;

}  // namespace qv
