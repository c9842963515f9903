/*
 * Gathers pressed keys into one combination, hands it over once and then ignores further keys
 * until a release resets the collector.
 */
#include "app/KeyChords.h"

#include "app/KeyCodes.h"

namespace qv {

KeyChordCollector::Press KeyChordCollector::KeyDown(int virtualKey) {
  if (IsImmediateKey(virtualKey)) {
    immediate_.Clear();
    immediate_.Set(virtualKey);
    return Press::kImmediate;
  }
  if (virtualKey <= kVkNone || virtualKey >= KeyCombination::kKeyCount || delivered_) {
    return Press::kIgnored;
  }
  pressed_.Set(virtualKey);
  return Press::kCollect;
}

const KeyCombination& KeyChordCollector::Deliver() {
  delivered_ = true;
  return pressed_;
}

bool KeyChordCollector::KeyUp() {
  const bool ends = delivered_;
  // Copied before the clear, since Released() is read after this call returns.
  released_ = pressed_;
  delivered_ = false;
  pressed_.Clear();
  return ends;
}

}  // namespace qv
