#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/EngineTypes.h"
#include "platform/DynamicLibrary.h"
#include "quorvane/decoder_plugin.h"

namespace qv {

// True when a plug-in's table is one the host may use: both versions right and every function
// pointer, the reserved ones included, set.
bool IsAcceptablePluginTable(const DecoderPluginTable* table);

// Extensions asked of a plug-in beyond this many are not asked for; no decoder has that many.
constexpr int32_t kMaxPluginExtensions = 256;

// Hands each extension a plug-in's table declares, with its description, to visit in the
// plug-in's order: at most kMaxPluginExtensions whatever count it claims, each text cut at the
// buffer's end if the plug-in left no terminator.
void ForEachPluginExtension(
    const DecoderPluginTable& table,
    const std::function<void(std::u16string extension, std::u16string description)>& visit);

// The extensions a plug-in's table gives, in its order, each cut at the buffer's end if the
// plug-in left no terminator. Empty ones and those longer than maxUnits are left out rather
// than cut into another extension.
std::vector<std::u16string> PluginExtensions(const DecoderPluginTable& table, size_t maxUnits);

// Copies the tags a plug-in filled in; a text the plug-in filled to the last unit still gets
// a terminator.
void CopyPluginTags(const TrackInfo& from, TrackInfo& to);

// The decoder plug-ins found at start-up: one record per accepted library, in the order the
// folder listing returned them. The index into that list is the plug-in index.
class PluginHost {
 public:
  PluginHost() = default;
  // Shuts every plug-in down and releases its library, the first loaded first.
  ~PluginHost();
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  // Loads every acceptable "*.so" of folder (ending with '/'), appending to the list. A
  // missing folder or a library that is refused is skipped without a report.
  void Load(std::u16string_view folder);

  // Loads from the "plugins/" folder next to the program, and from nowhere else.
  void LoadProgramPlugins();

  // Shuts every plug-in down and releases its library, the first loaded first.
  void Unload();

  int Count() const { return static_cast<int>(plugins_.size()); }
  // The table of plug-in index, or null outside 0 to Count() - 1.
  const DecoderPluginTable* Table(int index) const;
  // The table of the plug-in's open files with a handle each, or null when plug-in index has
  // none (or is outside 0 to Count() - 1).
  const DecoderStreamTable* StreamTable(int index) const;
  // The capability flags of plug-in index, 0 outside 0 to Count() - 1.
  uint32_t Capabilities(int index) const;
  bool Has(int index, uint32_t capability) const;

  // Hands the settings to every plug-in that applies the equalizer itself.
  void SetEqualizer(const EqualizerSettings& settings) const;

  // Asks the tag-reading plug-ins in order; the first that succeeds fills info (the five
  // texts, year and track). False, with info untouched, when none does.
  bool ReadTags(const std::u16string& path, TrackInfo& info) const;

 private:
  struct LoadedPlugin {
    DynamicLibrary library;
    const DecoderPluginTable* table = nullptr;
    const DecoderStreamTable* streams = nullptr;
    uint32_t capabilities = 0;
  };

  void LoadLibrary(const std::u16string& path);

  std::vector<LoadedPlugin> plugins_;
};

}  // namespace qv
