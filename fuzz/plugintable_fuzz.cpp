// The plug-in tables the host reads: the versions and which function pointers are set decide
// whether a table is taken (exactly when both versions are right and every slot is set); the
// extension list and the tags a plug-in hands over are taken whatever they hold (no
// terminators, wild counts).

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "FuzzFiles.h"
#include "audio/PluginHost.h"

namespace {

// What the fake plug-in answers, taken from the input.
const uint8_t* g_data = nullptr;
size_t g_size = 0;

int32_t Count() {
  int32_t count = 0;
  std::memcpy(&count, g_data, std::min(sizeof count, g_size));
  return count;
}

void Extension(int32_t index, char16_t* extension, char16_t* description) {
  // Each extension is a window of the input, as many units as it holds, no terminator added.
  const size_t offset = static_cast<size_t>(index) % (g_size + 1);
  const size_t units = std::min<size_t>((g_size - offset) / 2, QV_PLUGIN_TEXT_UNITS);
  std::memcpy(extension, g_data + offset, units * 2);
  std::memcpy(description, g_data + offset, units * 2);
}

// Stand-ins for the slots; the host only looks at whether they are set.
void NoOp() {}
uint32_t NoCapabilities() {
  return 0;
}
void NoEqualizer(const int32_t*) {}
int32_t NoOpen(const char16_t*, PluginStreamInfo*) {
  return 0;
}
int32_t NoSeek(int32_t) {
  return -1;
}
int32_t NoStart() {
  return 0;
}
int32_t NoDecode(PluginBuffer*) {
  return -1;
}
int32_t NoTags(const char16_t*, TrackInfo*) {
  return 0;
}

constexpr int kSlotCount = 20;
constexpr uint32_t kAllSlots = (1u << kSlotCount) - 1;

// Sets slot number `bit` when the mask says so.
template <typename Function>
void SetIf(Function& slot, Function value, uint32_t mask, int bit) {
  slot = (mask >> bit & 1u) != 0 ? value : nullptr;
}

// The table the input describes: both version words, then a mask of the set slots.
DecoderPluginTable TableOf(const uint8_t* data, size_t size, uint32_t& mask) {
  uint32_t words[3] = {};
  std::memcpy(words, data, std::min(size, sizeof words));
  DecoderPluginTable table{};
  table.version = words[0];
  table.interfaceVersion = words[1];
  mask = words[2] & kAllSlots;
  int bit = 0;
  SetIf(table.Init, NoOp, mask, bit++);
  SetIf(table.Shutdown, NoOp, mask, bit++);
  SetIf(table.GetCapabilities, NoCapabilities, mask, bit++);
  SetIf(table.Reserved1, NoOp, mask, bit++);
  SetIf(table.SetEqualizer, NoEqualizer, mask, bit++);
  SetIf(table.Reserved2, NoOp, mask, bit++);
  SetIf(table.GetExtensionCount, Count, mask, bit++);
  SetIf(table.GetExtension, Extension, mask, bit++);
  SetIf(table.Reserved3, NoOp, mask, bit++);
  SetIf(table.OpenFile, NoOpen, mask, bit++);
  SetIf(table.SeekMs, NoSeek, mask, bit++);
  SetIf(table.StartDecoding, NoStart, mask, bit++);
  SetIf(table.DecodeInto, NoDecode, mask, bit++);
  SetIf(table.Rewind, NoOp, mask, bit++);
  SetIf(table.CloseFile, NoOp, mask, bit++);
  SetIf(table.Reserved4, NoOp, mask, bit++);
  SetIf(table.ReadTags, NoTags, mask, bit++);
  SetIf(table.Reserved5, NoOp, mask, bit++);
  SetIf(table.Reserved6, NoOp, mask, bit++);
  SetIf(table.Reserved7, NoOp, mask, bit++);
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_data = data;
  g_size = size;
  uint32_t mask = 0;
  DecoderPluginTable table = TableOf(data, size, mask);
  const bool acceptable = table.version == QV_PLUGIN_TABLE_VERSION &&
                          table.interfaceVersion == QV_PLUGIN_INTERFACE_VERSION &&
                          mask == kAllSlots;
  qv::fuzz::Require(qv::IsAcceptablePluginTable(&table) == acceptable);
  qv::fuzz::Require(!qv::IsAcceptablePluginTable(nullptr));

  table.GetExtensionCount = Count;
  table.GetExtension = Extension;
  for (const std::u16string& extension : qv::PluginExtensions(table, 5)) {
    qv::fuzz::Require(!extension.empty() && extension.size() <= 5);
  }

  TrackInfo read{};
  std::memcpy(&read, data, std::min(size, sizeof read));
  TrackInfo kept{};
  qv::CopyPluginTags(read, kept);
  qv::fuzz::Require(kept.title[QV_TRACK_TEXT_UNITS - 1] == 0 &&
                    kept.genre[QV_TRACK_TEXT_UNITS - 1] == 0);
  return 0;
}
