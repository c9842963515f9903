/*
 * Loads decoder plug-ins from the shared libraries of a folder and gives the rest of the player
 * indexed access to them. A library becomes a plug-in only after its function table passes the
 * checks; it is then initialised, asked for its capabilities and appended to the list, so its
 * index follows load order. Later queries test the stored capability bits before a plug-in
 * function is called. PluginDecoder walks the indices to find a plug-in that opens a file, while
 * equalizer settings and tag requests are passed on from here. Table pointers handed out stay
 * usable only until Unload.
 */
#include "audio/PluginHost.h"

#include <algorithm>

#include "platform/FileFind.h"
#include "platform/ProgramPath.h"

namespace qv {
namespace {

constexpr char16_t kLibraryPattern[] = u"*.so";
constexpr char16_t kPluginFolderName[] = u"plugins/";

template <typename... Functions>
bool AllSet(Functions... functions) {
  return ((functions != nullptr) && ...);
}

void CopyText(const char16_t (&from)[QV_TRACK_TEXT_UNITS], char16_t (&to)[QV_TRACK_TEXT_UNITS]) {
  std::copy(std::begin(from), std::end(from), std::begin(to));
  // A plug-in that filled every unit left no terminator; the caller gets one anyway.
  to[QV_TRACK_TEXT_UNITS - 1] = 0;
}

// The optional table of open files is taken only with its version right and every
// function set.
bool IsAcceptable(const DecoderStreamTable* table) {
  return table != nullptr && table->version == QV_STREAM_TABLE_VERSION &&
         AllSet(table->OpenStream, table->SeekStream, table->StartStream, table->DecodeStream,
                table->RewindStream, table->CloseStream);
}

}  // namespace

bool IsAcceptablePluginTable(const DecoderPluginTable* table) {
  // The version is compared before any other member is read, because a table of another version
  // may be laid out differently.
  if (table == nullptr || table->version != QV_PLUGIN_TABLE_VERSION) {
    return false;
  }
  const DecoderPluginTable& t = *table;
  // The reserved entries must be set as well; one null pointer rejects the whole table.
  return AllSet(t.Init, t.Shutdown, t.GetCapabilities, t.Reserved1, t.SetEqualizer, t.Reserved2,
                t.GetExtensionCount, t.GetExtension, t.Reserved3, t.OpenFile, t.SeekMs,
                t.StartDecoding, t.DecodeInto, t.Rewind, t.CloseFile, t.Reserved4, t.ReadTags,
                t.Reserved5, t.Reserved6, t.Reserved7) &&
         t.interfaceVersion == QV_PLUGIN_INTERFACE_VERSION;
}

void ForEachPluginExtension(
    const DecoderPluginTable& table,
    const std::function<void(std::u16string extension, std::u16string description)>& visit) {
  // The plug-in's count is capped, and a zero or negative count visits nothing.
  const int32_t count = std::min(table.GetExtensionCount(), kMaxPluginExtensions);
  for (int32_t i = 0; i < count; ++i) {
    // Fresh zeroed buffers in each round keep an entry the plug-in leaves unwritten from showing
    // the previous one's text.
    char16_t extension[QV_PLUGIN_TEXT_UNITS] = {};
    char16_t description[QV_PLUGIN_TEXT_UNITS] = {};
    table.GetExtension(i, extension, description);
    extension[QV_PLUGIN_TEXT_UNITS - 1] = 0;
    description[QV_PLUGIN_TEXT_UNITS - 1] = 0;
    visit(extension, description);
  }
}

// The limit excludes the terminator: with maxUnits 4, "flac" is kept and a five-unit extension is
// dropped, not shortened. Duplicates stay.
std::vector<std::u16string> PluginExtensions(const DecoderPluginTable& table, size_t maxUnits) {
  std::vector<std::u16string> extensions;
  ForEachPluginExtension(table, [&](std::u16string extension, std::u16string) {
    if (!extension.empty() && extension.size() <= maxUnits) {
      extensions.push_back(std::move(extension));
    }
  });
  return extensions;
}

void CopyPluginTags(const TrackInfo& from, TrackInfo& to) {
  CopyText(from.title, to.title);
  CopyText(from.artist, to.artist);
  CopyText(from.album, to.album);
  CopyText(from.comment, to.comment);
  CopyText(from.genre, to.genre);
  to.year = from.year;
  to.track = from.track;
}

PluginHost::~PluginHost() {
  Unload();
}

void PluginHost::Load(std::u16string_view folder) {
  const std::u16string base(folder);
  // The folder must end with '/', since names are simply appended: "plugins" without it would give
  // the pattern "plugins*.so".
  for (const FoundFile& entry : FindFiles(base + kLibraryPattern)) {
    if (!entry.isDirectory) {
      LoadLibrary(base + entry.name);
    }
  }
}

void PluginHost::LoadProgramPlugins() {
  const std::u16string programFolder = ProgramFolder();
  // Without the program's own folder a relative "plugins/" would name the working folder,
  // and libraries are never loaded from anywhere else.
  if (!programFolder.empty()) {
    Load(programFolder + kPluginFolderName);
  }
}

void PluginHost::LoadLibrary(const std::u16string& path) {
  LoadedPlugin plugin;
  if (!plugin.library.Load(path)) {
    return;
  }
  auto getDecoder =
      reinterpret_cast<GetDecoderFunction>(plugin.library.Symbol(QV_PLUGIN_EXPORT_NAME));
  if (getDecoder == nullptr) {
    return;  // the library is released with the record
  }
  plugin.table = getDecoder();
  if (!IsAcceptablePluginTable(plugin.table)) {
    return;
  }
  auto getStreams =
      reinterpret_cast<GetStreamDecoderFunction>(plugin.library.Symbol(QV_STREAM_EXPORT_NAME));
  if (getStreams != nullptr && IsAcceptable(getStreams())) {
    plugin.streams = getStreams();
  }
  // Init runs only for an accepted table, so a refused library needs no Shutdown. The capabilities
  // are read once here, after Init, and Has answers from this copy.
  plugin.table->Init();
  plugin.capabilities = plugin.table->GetCapabilities();
  plugins_.push_back(std::move(plugin));
}

void PluginHost::Unload() {
  for (LoadedPlugin& plugin : plugins_) {
    // Shutdown is code inside the library, so it has to run before the library is released.
    plugin.table->Shutdown();
    plugin.table = nullptr;
    plugin.library.Release();
  }
  plugins_.clear();
}

const DecoderPluginTable* PluginHost::Table(int index) const {
  if (index < 0 || index >= Count()) {
    return nullptr;
  }
  return plugins_[static_cast<size_t>(index)].table;
}

const DecoderStreamTable* PluginHost::StreamTable(int index) const {
  if (index < 0 || index >= Count()) {
    return nullptr;
  }
  return plugins_[static_cast<size_t>(index)].streams;
}

// An index outside the list has no capabilities, so Has is false for the -1 that PluginDecoder
// holds while no plug-in serves.
uint32_t PluginHost::Capabilities(int index) const {
  if (index < 0 || index >= Count()) {
    return 0;
  }
  return plugins_[static_cast<size_t>(index)].capabilities;
}

bool PluginHost::Has(int index, uint32_t capability) const {
  // With several bits in capability, one match is enough: 6 against capabilities of 2 gives true.
  return (Capabilities(index) & capability) != 0;
}

void PluginHost::SetEqualizer(const EqualizerSettings& settings) const {
  for (const LoadedPlugin& plugin : plugins_) {
    if ((plugin.capabilities & QV_PLUGIN_APPLIES_EQUALIZER) != 0) {
      // Each plug-in gets its own copy, so none sees what another may have written.
      EqualizerSettings copy = settings;
      plugin.table->SetEqualizer(copy.data());
    }
  }
}

bool PluginHost::ReadTags(const std::u16string& path, TrackInfo& info) const {
  for (const LoadedPlugin& plugin : plugins_) {
    if ((plugin.capabilities & QV_PLUGIN_READS_TAGS) == 0) {
      continue;
    }
    // Each plug-in fills its own zeroed record, so what a failing one wrote is discarded and info
    // changes only on success. The first success ends the search.
    TrackInfo read{};
    if (plugin.table->ReadTags(path.c_str(), &read) == 0) {
      continue;
    }
    CopyPluginTags(read, info);
    return true;
  }
  return false;
}

}  // namespace qv
