#include "settings/KeyMap.h"

#include <cstddef>
#include <fstream>
#include <limits>

#include "platform/AtomicFile.h"
#include "platform/Text.h"

namespace qv {

namespace {

constexpr int kBitsPerByte = 8;
constexpr uint8_t kKeyHeld = 1;

// A key with a name of its own: the combination its codes form is shown by that name.
constexpr int kMaxNamedKeyCodes = 2;
constexpr int kNoCode = -1;

struct NamedKey {
  std::u16string_view name;
  int codes[kMaxNamedKeyCodes];  // kNoCode fills an unused place
};

// Virtual-key codes of the named keys.
constexpr int kVkReturn = 0x0D;
constexpr int kVkShift = 0x10;
constexpr int kVkControl = 0x11;
constexpr int kVkLeft = 0x25;
constexpr int kVkUp = 0x26;
constexpr int kVkRight = 0x27;
constexpr int kVkDown = 0x28;
constexpr int kVkBack = 0x5C;
constexpr int kVkF3 = 0x72;  // Call
constexpr int kVkF4 = 0x73;  // Hang Up
constexpr int kVkF6 = 0x75;  // Volume up, also part of Back
constexpr int kVkF7 = 0x76;  // Volume down
constexpr int kVkDPadMark = 0x84;
constexpr int kVkActionMark = 0x86;
constexpr int kVkHome = 0xED;  // Today Screen
// The keys of media keyboards and headsets, which a desktop has besides the handheld's.
constexpr int kVkVolumeMute = 0xAD;
constexpr int kVkMediaNext = 0xB0;
constexpr int kVkMediaPrevious = 0xB1;
constexpr int kVkMediaStop = 0xB2;
constexpr int kVkMediaPlayPause = 0xB3;

constexpr NamedKey kNamedKeys[] = {
    {u"D-Pad Up", {kVkUp, kVkDPadMark}},
    {u"D-Pad Left", {kVkLeft, kVkDPadMark}},
    {u"D-Pad Right", {kVkRight, kVkDPadMark}},
    {u"D-Pad Down", {kVkDown, kVkDPadMark}},
    {u"Action", {kVkActionMark, kVkReturn}},
    {u"Back", {kVkBack, kVkF6}},
    {u"Enter", {kVkReturn, kNoCode}},
    {u"Volume up", {kVkF6, kNoCode}},
    {u"Volume down", {kVkF7, kNoCode}},
    {u"Call", {kVkF3, kNoCode}},
    {u"Hang Up", {kVkF4, kNoCode}},
    {u"Today Screen", {kVkHome, kNoCode}},
    {u"Shift", {kVkShift, kNoCode}},
    {u"Control", {kVkControl, kNoCode}},
    {u"Play/Pause", {kVkMediaPlayPause, kNoCode}},
    {u"Next track", {kVkMediaNext, kNoCode}},
    {u"Previous track", {kVkMediaPrevious, kNoCode}},
    {u"Stop", {kVkMediaStop, kNoCode}},
    {u"Mute", {kVkVolumeMute, kNoCode}},
};

struct CommandInfo {
  std::u16string_view name;
  int shownPressed;  // the player-screen button drawn pressed while the keys are held
};

// Indexed by key command id. The list holds "Toggle backlight" twice on purpose.
constexpr CommandInfo kCommands[kKeyCommandCount] = {
    {u"Play/pause", 6},     {u"Previous/Rewind", 4},   {u"Next/Forward", 5},
    {u"Media browser", 3},  {u"Sleep mode", 12},       {u"Toggle shuffle", 9},
    {u"Toggle repeat", 10}, {u"Toggle backlight", 16}, {u"Exit", 7},
    {u"Minimize", 14},      {u"Toggle backlight", 16}, {u"Volume down", 1},
    {u"Volume up", 0},
};

constexpr std::u16string_view kNoKeyText = u"(No key assigned)";

// Reads keys.dat field by field. A value that runs past the end of the file keeps the bytes
// that were there and counts the missing ones as zero, as a short file is not an error.
class KeysFileReader {
 public:
  explicit KeysFileReader(const std::u16string& path) : in_(ToUtf8(path), std::ios::binary) {}

  bool Opened() const { return in_.is_open(); }
  bool AtEnd() { return in_.peek() == std::ifstream::traits_type::eof(); }

  uint16_t ReadU16() {
    uint16_t value = 0;
    for (int byteIndex = 0; byteIndex < 2; ++byteIndex) {
      int byte = 0;
      if (!ReadByte(byte)) {
        break;
      }
      value = static_cast<uint16_t>(value | (byte << (kBitsPerByte * byteIndex)));
    }
    return value;
  }

  bool ReadByte(int& byte) {
    const int value = in_.get();
    if (value == std::ifstream::traits_type::eof()) {
      return false;
    }
    byte = value;
    return true;
  }

 private:
  std::ifstream in_;
};

KeyBinding ReadBinding(KeysFileReader& reader) {
  KeyBinding binding;
  binding.command = reader.ReadU16();
  const uint16_t keyCount = reader.ReadU16();
  for (uint16_t i = 0; i < keyCount; ++i) {
    int code = 0;
    if (!reader.ReadByte(code)) {
      break;  // codes that are not in the file are not invented
    }
    binding.keys.Set(code);
  }
  return binding;
}

void AppendU16(std::vector<uint8_t>& bytes, uint16_t value) {
  bytes.push_back(static_cast<uint8_t>(value & 0xFF));
  bytes.push_back(static_cast<uint8_t>(value >> kBitsPerByte));
}

void AppendBinding(std::vector<uint8_t>& bytes, const KeyBinding& binding) {
  std::vector<uint8_t> codes;
  for (int code = 0; code < KeyCombination::kKeyCount; ++code) {
    if (binding.keys.Has(code)) {
      codes.push_back(static_cast<uint8_t>(code));
    }
  }
  AppendU16(bytes, binding.command);
  AppendU16(bytes, static_cast<uint16_t>(codes.size()));
  bytes.insert(bytes.end(), codes.begin(), codes.end());
}

}  // namespace

KeyCombination KeyCombination::Of(std::initializer_list<int> codes) {
  KeyCombination combination;
  for (int code : codes) {
    combination.Set(code);
  }
  return combination;
}

void KeyCombination::Set(int code) {
  if (code >= 0 && code < kKeyCount) {
    keys[static_cast<size_t>(code)] = kKeyHeld;
  }
}

bool KeyCombination::Has(int code) const {
  return code >= 0 && code < kKeyCount && keys[static_cast<size_t>(code)] != 0;
}

bool KeyCombination::Empty() const {
  for (uint8_t flag : keys) {
    if (flag != 0) {
      return false;
    }
  }
  return true;
}

bool KeyMap::Load(const std::u16string& path) {
  bindings_.clear();
  KeysFileReader reader(path);
  if (!reader.Opened()) {
    return false;
  }
  const uint16_t count = reader.ReadU16();
  // The count is not trusted for memory: records are only made while the file has data.
  for (uint16_t i = 0; i < count && !reader.AtEnd(); ++i) {
    bindings_.push_back(ReadBinding(reader));
  }
  return true;
}

bool KeyMap::Save(const std::u16string& path) const {
  if (bindings_.size() > std::numeric_limits<uint16_t>::max()) {
    return false;  // the count field cannot hold it; the old file stays as it was
  }
  std::vector<uint8_t> bytes;
  AppendU16(bytes, static_cast<uint16_t>(bindings_.size()));
  for (const KeyBinding& binding : bindings_) {
    AppendBinding(bytes, binding);
  }
  return WriteFileAtomically(path, bytes);
}

const KeyBinding* KeyMap::Find(const KeyCombination& chord) const {
  for (const KeyBinding& binding : bindings_) {
    if (binding.keys == chord) {
      return &binding;
    }
  }
  return nullptr;
}

std::optional<size_t> KeyMap::Replace(size_t index, const KeyBinding& binding) {
  if (index >= bindings_.size()) {
    return std::nullopt;
  }
  for (size_t other = 0; other < bindings_.size(); ++other) {
    if (other != index && bindings_[other].keys == binding.keys) {
      return other;
    }
  }
  bindings_[index] = binding;
  return std::nullopt;
}

size_t KeyMap::Assign(const KeyBinding& binding) {
  for (size_t index = 0; index < bindings_.size(); ++index) {
    if (bindings_[index].keys == binding.keys) {
      bindings_[index].command = binding.command;
      return index;
    }
  }
  bindings_.push_back(binding);
  return bindings_.size() - 1;
}

void KeyMap::Remove(size_t index) {
  if (index < bindings_.size()) {
    bindings_.erase(bindings_.begin() + static_cast<std::ptrdiff_t>(index));
  }
}

void KeyMap::BeginCapture(std::function<void(const KeyCombination&)> captured) {
  capture_ = std::move(captured);
}

void KeyMap::EndCapture() {
  capture_ = nullptr;
}

bool KeyMap::OfferToCapture(const KeyCombination& chord) {
  if (!capture_) {
    return false;
  }
  const std::function<void(const KeyCombination&)> captured = std::move(capture_);
  capture_ = nullptr;
  captured(chord);
  return true;
}

std::u16string KeyMap::KeyText(const KeyCombination& keys) {
  if (keys.Empty()) {
    return std::u16string(kNoKeyText);
  }
  for (const NamedKey& named : kNamedKeys) {
    // kNoCode is outside the key range and sets nothing.
    if (KeyCombination::Of({named.codes[0], named.codes[1]}) == keys) {
      return u"(" + std::u16string(named.name) + u")";
    }
  }
  std::u16string text = u"(";
  for (int code = 0; code < KeyCombination::kKeyCount; ++code) {
    if (keys.Has(code)) {
      text += FromUtf8(std::to_string(code));
      text += u',';
    }
  }
  text.back() = u')';  // the last comma closes the list
  return text;
}

bool KeyMap::IsKeyCommand(int command) {
  return command >= 0 && command < kKeyCommandCount;
}

std::u16string_view KeyMap::CommandName(int command) {
  if (!IsKeyCommand(command)) {
    return {};
  }
  return kCommands[command].name;
}

int KeyMap::PlayerCommandFor(int command) {
  if (!IsKeyCommand(command)) {
    return kNoPlayerCommand;
  }
  return kCommands[command].shownPressed;
}

}  // namespace qv
