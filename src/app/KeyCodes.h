#pragma once

#include <Qt>

#include <vector>

#include "settings/KeyMap.h"

namespace qv {

// The handheld's virtual-key codes, which key chords, keys.dat and the named keys use.
constexpr int kVkNone = 0;
constexpr int kVkBack = 8;
constexpr int kVkTab = 9;
constexpr int kVkClear = 12;
constexpr int kVkReturn = 13;
constexpr int kVkShift = 16;
constexpr int kVkControl = 17;
constexpr int kVkMenu = 18;  // Alt
constexpr int kVkPause = 19;
constexpr int kVkCapital = 20;
constexpr int kVkEscape = 27;
constexpr int kVkSpace = 32;
constexpr int kVkPrior = 33;  // Page Up
constexpr int kVkNext = 34;   // Page Down
constexpr int kVkEnd = 35;
constexpr int kVkHome = 36;
constexpr int kVkLeft = 37;
constexpr int kVkUp = 38;
constexpr int kVkRight = 39;
constexpr int kVkDown = 40;
constexpr int kVkSnapshot = 44;
constexpr int kVkInsert = 45;
constexpr int kVkDelete = 46;
constexpr int kVkHelp = 47;
constexpr int kVk0 = 48;
constexpr int kVk9 = 57;
constexpr int kVkA = 65;
constexpr int kVkZ = 90;
constexpr int kVkLeftWindows = 91;
constexpr int kVkApps = 93;
constexpr int kVkNumpad0 = 96;
constexpr int kVkMultiply = 106;
constexpr int kVkAdd = 107;
constexpr int kVkSeparator = 108;
constexpr int kVkSubtract = 109;
constexpr int kVkDecimal = 110;
constexpr int kVkDivide = 111;
constexpr int kVkF1 = 112;
constexpr int kVkF24 = 135;
constexpr int kVkNumLock = 144;
constexpr int kVkScroll = 145;
constexpr int kVkVolumeMute = 173;
constexpr int kVkMediaNextTrack = 176;
constexpr int kVkMediaPrevTrack = 177;
constexpr int kVkMediaStop = 178;
constexpr int kVkMediaPlayPause = 179;
constexpr int kVkOemSemicolon = 186;
constexpr int kVkOemPlus = 187;
constexpr int kVkOemComma = 188;
constexpr int kVkOemMinus = 189;
constexpr int kVkOemPeriod = 190;
constexpr int kVkOemSlash = 191;
constexpr int kVkOemBackquote = 192;
constexpr int kVkOemOpenBracket = 219;
constexpr int kVkOemBackslash = 220;
constexpr int kVkOemCloseBracket = 221;
constexpr int kVkOemQuote = 222;

// The phone's talk and end keys (F3, F4), which deliver no reliable key release, and the
// volume keys (F6, F7).
constexpr int kVkTalk = 114;
constexpr int kVkEndCall = 115;
constexpr int kVkVolumeUp = 117;
constexpr int kVkVolumeDown = 118;

// The phone's hardware keys and a media keyboard's volume keys are the handheld's volume keys
// (F6, F7); its call keys are the talk and end keys (F3, F4).
//
// The virtual-key code of a Qt key, or kVkNone for a key the handheld has no code for.
// keypad is set for keys of the numeric keypad (their digits get the numpad codes).
int VirtualKeyFromQt(int qtKey, bool keypad);

// The bindings a player starts with when it has no keys.dat: the media keys (play/pause,
// next, previous) and the volume keys, so that a media keyboard and a phone's volume buttons
// work out of the box.
std::vector<KeyBinding> DefaultKeyBindings();

// Keys whose press acts at once, without waiting for a chord or a release.
constexpr bool IsImmediateKey(int virtualKey) {
  return virtualKey == kVkTalk || virtualKey == kVkEndCall;
}

}  // namespace qv
