#pragma once

#include <string_view>

namespace qv {

// Numbers of the user-interface texts used by the application core and by several screens.
constexpr int kUiStringCount = 112;
constexpr int kStrOk = 15;
constexpr int kStrCancel = 16;
constexpr int kStrOptions = 17;
constexpr int kStrPlaylistBroken = 33;
constexpr int kStrError = 37;
constexpr int kStrMessage = 38;
constexpr int kStrAddPreset = 87;
constexpr int kStrEmptyPlaylist = 104;
constexpr int kStrUnknownArtist = 105;

// The built-in English text of a string number; empty outside 0 to kUiStringCount - 1.
std::u16string_view BuiltInUiString(int index);

}  // namespace qv
