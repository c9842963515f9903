#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "resources/BuiltInStrings.h"

namespace qv {

// A language file (".qlg") is "QLNG", a uint32 entry count, then per entry a uint16 length in
// UTF-16 units (below kMaxLanguageEntryUnits) and that many units, all little-endian.
constexpr std::size_t kLanguageMagicSize = 4;
constexpr char kLanguageMagic[kLanguageMagicSize + 1] = "QLNG";
constexpr std::size_t kMaxLanguageEntryUnits = 259;

// All translatable user-interface texts, looked up by number. The table starts empty; after
// any load every entry holds a text.
class StringTable {
 public:
  StringTable() = default;

  // Every entry becomes its built-in English text.
  void LoadBuiltIn();
  // Replaces the entries with those of a language file; entries the file does not carry stay
  // English. False when the file is missing or broken, and the whole table is English then.
  bool LoadLanguageFile(const std::u16string& path);
  // Every entry becomes none, as before the first load.
  void Clear();

  // The entry's text, valid until the next load; empty outside the table or before any load.
  std::u16string_view GetUiString(int index) const;

 private:
  void FillMissingWithBuiltIn();

  std::array<std::optional<std::u16string>, kUiStringCount> entries_;
};

// The single table of the program; it holds the English texts until a language is loaded.
StringTable& UiStrings();
std::u16string_view GetUiString(int index);

// Reads at most maxEntries entries of a language file into entries. False when the file cannot
// be opened, the magic is wrong, or the file ends inside the header or a read entry, or an
// entry is too long; entries may then hold part of the file.
bool ReadLanguageEntries(const std::u16string& path, std::size_t maxEntries,
                         std::vector<std::u16string>& entries);

// The same without keeping the entries: each one read is handed to visit, in order, so that a
// file of millions of entries takes no more memory than one of them.
bool VisitLanguageEntries(const std::u16string& path, std::size_t maxEntries,
                          const std::function<void(std::u16string&&)>& visit);

// The language's own name (its entry 0) without loading the file. False when the file is
// broken or has no entries; name is then unchanged.
bool ReadLanguageName(const std::u16string& path, std::u16string& name);

// The bytes of a language file holding entries in order. False when an entry is too long or
// there are more entries than the count field can hold.
bool EncodeLanguageFile(std::span<const std::u16string> entries, std::vector<uint8_t>& bytes);

}  // namespace qv
