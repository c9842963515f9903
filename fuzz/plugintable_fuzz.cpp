// The plug-in tables the host reads: which function pointers are set and the versions decide
// whether a table is taken; the extension list and the tags a plug-in hands over are taken
// whatever they hold (no terminators, wild counts).

#include <cstdint>
#include <cstring>
#include <vector>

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

void Nothing() {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_data = data;
  g_size = size;
  DecoderPluginTable table{};
  const size_t tableBytes = std::min(size, sizeof table);
  // The versions and the pointer slots come from the input: each slot is set or left null.
  std::memcpy(&table.version, data, std::min(tableBytes, sizeof table.version));
  void* pointers[sizeof table / sizeof(void*)] = {};
  std::memcpy(pointers, &table, sizeof table);
  qv::IsAcceptablePluginTable(&table);
  qv::IsAcceptablePluginTable(nullptr);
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
  (void)Nothing;
  return 0;
}
