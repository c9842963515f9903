// Language files (".qlg"): the string table's load, the selector's name reading and the
// entry reader; after any load every entry holds a text.

#include <cstdint>

#include "FuzzFiles.h"
#include "resources/BuiltInStrings.h"
#include "skin/StringTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const qv::fuzz::ScratchFile file("language.qlg");
  const std::u16string path = file.Hold(data, size);
  qv::StringTable table;
  table.LoadLanguageFile(path);
  for (int i = 0; i < qv::kUiStringCount; ++i) {
    // Entry 96 may be empty only where a file says so; none may be missing.
    qv::fuzz::Require(table.GetUiString(i).data() != nullptr);
  }
  std::u16string name;
  qv::ReadLanguageName(path, name);
  std::vector<std::u16string> entries;
  qv::ReadLanguageEntries(path, qv::kUiStringCount, entries);
  qv::fuzz::Require(entries.size() <= static_cast<size_t>(qv::kUiStringCount));
  return 0;
}
