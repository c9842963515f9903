/*
 * Translates Qt key codes to the virtual-key codes used by the key bindings, and supplies the
 * first bindings. VirtualKeyFromQt computes letters, digits and function keys from their offset in
 * a contiguous range and looks the others up in small tables. The order of the lookups matters,
 * because some Qt keys stand in more than one table and the first hit wins.
 */
#include "app/KeyCodes.h"

#include <array>
#include <utility>

namespace qv {
namespace {

// Keys with a code of their own that no range below covers.
constexpr std::array<std::pair<int, int>, 43> kNamedKeys = {{
    {Qt::Key_Backspace, kVkBack},
    {Qt::Key_Tab, kVkTab},
    {Qt::Key_Backtab, kVkTab},
    {Qt::Key_Clear, kVkClear},
    {Qt::Key_Return, kVkReturn},
    {Qt::Key_Enter, kVkReturn},
    {Qt::Key_Shift, kVkShift},
    {Qt::Key_Control, kVkControl},
    {Qt::Key_Alt, kVkMenu},
    {Qt::Key_AltGr, kVkMenu},
    {Qt::Key_Pause, kVkPause},
    {Qt::Key_CapsLock, kVkCapital},
    {Qt::Key_Escape, kVkEscape},
    {Qt::Key_Space, kVkSpace},
    {Qt::Key_PageUp, kVkPrior},
    {Qt::Key_PageDown, kVkNext},
    {Qt::Key_End, kVkEnd},
    {Qt::Key_Home, kVkHome},
    {Qt::Key_Left, kVkLeft},
    {Qt::Key_Up, kVkUp},
    {Qt::Key_Right, kVkRight},
    {Qt::Key_Down, kVkDown},
    {Qt::Key_Print, kVkSnapshot},
    {Qt::Key_Insert, kVkInsert},
    {Qt::Key_Delete, kVkDelete},
    {Qt::Key_Help, kVkHelp},
    {Qt::Key_Meta, kVkLeftWindows},
    {Qt::Key_Menu, kVkApps},
    {Qt::Key_NumLock, kVkNumLock},
    {Qt::Key_ScrollLock, kVkScroll},
    {Qt::Key_Semicolon, kVkOemSemicolon},
    {Qt::Key_Colon, kVkOemSemicolon},
    {Qt::Key_Equal, kVkOemPlus},
    {Qt::Key_Comma, kVkOemComma},
    {Qt::Key_Less, kVkOemComma},
    {Qt::Key_Minus, kVkOemMinus},
    {Qt::Key_Underscore, kVkOemMinus},
    {Qt::Key_Period, kVkOemPeriod},
    {Qt::Key_Greater, kVkOemPeriod},
    {Qt::Key_Slash, kVkOemSlash},
    {Qt::Key_Question, kVkOemSlash},
    {Qt::Key_QuoteLeft, kVkOemBackquote},
    {Qt::Key_AsciiTilde, kVkOemBackquote},
}};

// More punctuation, shifted and unshifted forms giving the same key.
constexpr std::array<std::pair<int, int>, 7> kBracketKeys = {{
    {Qt::Key_BracketLeft, kVkOemOpenBracket},
    {Qt::Key_BraceLeft, kVkOemOpenBracket},
    {Qt::Key_Backslash, kVkOemBackslash},
    {Qt::Key_Bar, kVkOemBackslash},
    {Qt::Key_BracketRight, kVkOemCloseBracket},
    {Qt::Key_BraceRight, kVkOemCloseBracket},
    {Qt::Key_Apostrophe, kVkOemQuote},
}};

// Media, volume and telephony keys of multimedia keyboards and phones.
constexpr std::array<std::pair<int, int>, 12> kDeviceKeys = {{
    {Qt::Key_MediaPlay, kVkMediaPlayPause},
    {Qt::Key_MediaTogglePlayPause, kVkMediaPlayPause},
    {Qt::Key_MediaPause, kVkMediaPlayPause},
    {Qt::Key_MediaNext, kVkMediaNextTrack},
    {Qt::Key_MediaPrevious, kVkMediaPrevTrack},
    {Qt::Key_MediaStop, kVkMediaStop},
    {Qt::Key_VolumeMute, kVkVolumeMute},
    {Qt::Key_VolumeUp, kVkVolumeUp},
    {Qt::Key_VolumeDown, kVkVolumeDown},
    {Qt::Key_Call, kVkTalk},
    {Qt::Key_Hangup, kVkEndCall},
    {Qt::Key_ToggleCallHangup, kVkTalk},
}};

// Keypad operators.
constexpr std::array<std::pair<int, int>, 6> kKeypadKeys = {{
    {Qt::Key_Asterisk, kVkMultiply},
    {Qt::Key_Plus, kVkAdd},
    {Qt::Key_Minus, kVkSubtract},
    {Qt::Key_Period, kVkDecimal},
    {Qt::Key_Slash, kVkDivide},
    {Qt::Key_Comma, kVkSeparator},
}};

// Shifted digits on a US layout name the digit key they are typed with.
constexpr std::array<std::pair<int, int>, 10> kShiftedDigits = {{
    {Qt::Key_ParenRight, kVk0},
    {Qt::Key_Exclam, kVk0 + 1},
    {Qt::Key_At, kVk0 + 2},
    {Qt::Key_NumberSign, kVk0 + 3},
    {Qt::Key_Dollar, kVk0 + 4},
    {Qt::Key_Percent, kVk0 + 5},
    {Qt::Key_AsciiCircum, kVk0 + 6},
    {Qt::Key_Ampersand, kVk0 + 7},
    {Qt::Key_Asterisk, kVk0 + 8},
    {Qt::Key_ParenLeft, kVk0 + 9},
}};

// A linear search that gives the code of the first match. kVkNone doubles as "not found", so no
// table may map a key to it: the caller would go on to the next table.
template <size_t N>
int Lookup(const std::array<std::pair<int, int>, N>& table, int qtKey) {
  for (const auto& [key, code] : table) {
    if (key == qtKey) {
      return code;
    }
  }
  return kVkNone;
}

}  // namespace

int VirtualKeyFromQt(int qtKey, bool keypad) {
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
    // Qt::Key_C lies 2 after Qt::Key_A and gives 65 + 2 = 67.
    return kVkA + (qtKey - Qt::Key_A);
  }
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
    // Qt gives keypad digits the same key values as the top row, so the flag alone tells them
    // apart: 5 becomes 101 on the keypad and 53 elsewhere.
    return (keypad ? kVkNumpad0 : kVk0) + (qtKey - Qt::Key_0);
  }
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) {
    // Qt::Key_F3 gives 112 + 2 = 114, which is also kVkTalk, so F3 counts as an immediate key; F6
    // gives 117, the same as kVkVolumeUp.
    return kVkF1 + (qtKey - Qt::Key_F1);
  }
  // Asked before the named keys, which also hold minus, period, slash and comma: minus is 109 on
  // the keypad and 189 elsewhere. A keypad key without an entry here, such as Enter, falls through
  // to the tables below.
  if (keypad) {
    if (const int code = Lookup(kKeypadKeys, qtKey); code != kVkNone) {
      return code;
    }
  }
  if (const int code = Lookup(kNamedKeys, qtKey); code != kVkNone) {
    return code;
  }
  if (const int code = Lookup(kBracketKeys, qtKey); code != kVkNone) {
    return code;
  }
  if (const int code = Lookup(kDeviceKeys, qtKey); code != kVkNone) {
    return code;
  }
  // Last, so that the asterisk reaches this table only off the keypad, where it gives 48 + 8 = 56,
  // the code of the 8 key.
  return Lookup(kShiftedDigits, qtKey);
}

std::vector<KeyBinding> DefaultKeyBindings() {
  const std::pair<int, KeyCommand> defaults[] = {
      {kVkMediaPlayPause, kKeyPlayPause}, {kVkMediaNextTrack, kKeyNext},
      {kVkMediaPrevTrack, kKeyPrevious},  {kVkVolumeUp, kKeyVolumeUp},
      {kVkVolumeDown, kKeyVolumeDown},
  };
  std::vector<KeyBinding> bindings;
  for (const auto& [code, command] : defaults) {
    // Each binding is a combination of one key. The volume codes are those of F6 and F7, so these
    // keys change the volume too.
    bindings.push_back(KeyBinding{KeyCombination::Of({code}), command});
  }
  return bindings;
}

}  // namespace qv
