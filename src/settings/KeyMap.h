#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The keys held together, one flag per virtual-key code.
struct KeyCombination {
  static constexpr int kKeyCount = 256;
  std::array<uint8_t, kKeyCount> keys{};

  // The combination of the given codes; codes outside the key range are left out.
  static KeyCombination Of(std::initializer_list<int> codes);

  void Set(int code);
  bool Has(int code) const;
  bool Empty() const;
  void Clear() { keys.fill(0); }
  bool operator==(const KeyCombination&) const = default;
};

struct KeyBinding {
  KeyCombination keys;
  uint16_t command = 0;  // key command 0..12
};

// Key commands, the index into the command list.
enum KeyCommand : uint16_t {
  kKeyPlayPause = 0,
  kKeyPrevious = 1,
  kKeyNext = 2,
  kKeyMediaBrowser = 3,
  kKeySleepMode = 4,
  kKeyShuffle = 5,
  kKeyRepeat = 6,
  kKeyBacklight = 7,
  kKeyExit = 8,
  kKeyMinimize = 9,
  kKeyBacklightAgain = 10,
  kKeyVolumeDown = 11,
  kKeyVolumeUp = 12,
};
constexpr int kKeyCommandCount = 13;

// What PlayerCommandFor gives for a command id that maps to no action.
constexpr int kNoPlayerCommand = -1;

// The user's bindings of key combinations to commands, kept in keys.dat.
//
// A command id outside 0..12 read from keys.dat is kept as read, so that saving gives it back
// unchanged, but it maps to no action: IsKeyCommand is false, CommandName is empty and
// PlayerCommandFor is kNoPlayerCommand. Find still returns such a binding when it is the first
// one for a chord, so a later duplicate never acts in its place.
class KeyMap {
 public:
  // Reads keys.dat, replacing the bindings; a missing or unopenable file leaves the map empty
  // and gives false. Values past the end of a short file count as zero and key codes past it
  // are not set; a record that starts past the end holds no data and gives no binding, so a
  // count larger than the file never produces a flood of empty bindings.
  bool Load(const std::u16string& path);
  // Writes keys.dat atomically (codes in ascending order); false when the file cannot be
  // written or the map holds more bindings than its 16-bit count can say.
  bool Save(const std::u16string& path) const;

  // The first binding whose keys equal the chord, or null.
  const KeyBinding* Find(const KeyCombination& chord) const;

  // Editing, as the "Key assignments" page does it. Replace gives the binding at index the new
  // keys and command, unless another binding already holds those keys: then nothing changes
  // and that binding's index is returned. Assign gives the binding with the same keys the new
  // command, or appends one, and returns its index. Indexes outside the map do nothing.
  std::optional<size_t> Replace(size_t index, const KeyBinding& binding);
  size_t Assign(const KeyBinding& binding);
  void Remove(size_t index);

  // Key capture for the "Map key" dialog: while it runs, the next chord pressed goes to the
  // capture instead of the player, and the capture ends with it.
  void BeginCapture(std::function<void(const KeyCombination&)> captured);
  void EndCapture();
  bool Capturing() const { return static_cast<bool>(capture_); }
  // Hands a pressed chord to the running capture; false when none runs.
  bool OfferToCapture(const KeyCombination& chord);

  std::vector<KeyBinding>& Bindings() { return bindings_; }
  const std::vector<KeyBinding>& Bindings() const { return bindings_; }

  // "(D-Pad Up)" for a named key, "(16,65)" otherwise, "(No key assigned)" when empty.
  static std::u16string KeyText(const KeyCombination& keys);
  // The fixed English name of a key command; empty outside 0..12.
  static std::u16string_view CommandName(int command);
  // The player command a key command shows pressed while held (Play/pause -> 6, ...).
  // kNoPlayerCommand outside 0..12.
  static int PlayerCommandFor(int command);
  // True for the command ids 0..12, the ones that act.
  static bool IsKeyCommand(int command);

 private:
  std::vector<KeyBinding> bindings_;
  std::function<void(const KeyCombination&)> capture_;
};

}  // namespace qv
