#pragma once

#include "settings/KeyMap.h"

namespace qv {

// Keys pressed within the chord period of each other form one chord (one key combination)
// that is handed over once; keys pressed after that are ignored until a key is released.
class KeyChordCollector {
 public:
  static constexpr uint32_t kChordPeriodMs = 20;

  enum class Press {
    kIgnored,    // no code, a code of 256 or more, or a chord was already handed over
    kCollect,    // marked: (re)start the chord timer
    kImmediate,  // the talk or end key: key down and key up at once with Immediate()
  };

  Press KeyDown(int virtualKey);
  // The chord timer ran out: the collected keys, now handed over.
  const KeyCombination& Deliver();
  // A key was released. True when a handed-over chord ends: run the key-up handling with
  // Released(). The collected keys are cleared either way.
  bool KeyUp();

  const KeyCombination& Immediate() const { return immediate_; }
  const KeyCombination& Released() const { return released_; }
  const KeyCombination& Pressed() const { return pressed_; }
  bool Delivered() const { return delivered_; }

 private:
  KeyCombination pressed_;
  KeyCombination immediate_;
  KeyCombination released_;
  bool delivered_ = false;
};

}  // namespace qv
