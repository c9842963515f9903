/*
 * Keeps the user-interface texts and reads and writes the language files that replace them. The
 * free functions share one path: VisitLanguageEntries checks the header and hands over entry after
 * entry, ReadLanguageEntries collects them, and both the table and ReadLanguageName build on that.
 * A load clears the table, reads into a separate list, then moves the texts in and fills the gaps
 * with built-in ones. Callers normally go through the single table behind GetUiString.
 */
#include "skin/StringTable.h"

#include <algorithm>
#include <fstream>
#include <limits>

#include "platform/Text.h"

namespace qv {
namespace {

// Reads the little-endian fields of a language file one by one.
class LanguageFileReader {
 public:
  explicit LanguageFileReader(const std::u16string& path)
      : stream_(ToUtf8(path), std::ios::binary) {}

  bool IsOpen() const { return stream_.is_open(); }

  bool ReadHeader(uint32_t& count) {
    char magic[kLanguageMagicSize];
    if (!stream_.read(magic, kLanguageMagicSize)) {
      return false;
    }
    // The count is read only after the magic has matched, so a foreign file never supplies one.
    return std::equal(magic, magic + kLanguageMagicSize, kLanguageMagic) && ReadU32(count);
  }

  bool ReadEntry(std::u16string& text) {
    uint16_t length = 0;
    // The length is checked before the string is sized by it.
    if (!ReadU16(length) || length > kMaxLanguageEntryUnits) {
      return false;
    }
    text.assign(length, u'\0');
    for (char16_t& unit : text) {
      uint16_t value = 0;
      if (!ReadU16(value)) {
        return false;
      }
      unit = static_cast<char16_t>(value);
    }
    return true;
  }

 private:
  bool ReadU16(uint16_t& value) {
    unsigned char bytes[2];
    if (!stream_.read(reinterpret_cast<char*>(bytes), sizeof bytes)) {
      return false;
    }
    // Putting the value together from bytes makes it independent of the machine's byte order:
    // 0x34, 0x12 gives 0x1234.
    value = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    return true;
  }

  bool ReadU32(uint32_t& value) {
    unsigned char bytes[4];
    if (!stream_.read(reinterpret_cast<char*>(bytes), sizeof bytes)) {
      return false;
    }
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    value = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
            (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return true;
  }

  std::ifstream stream_;
};

void AppendU16(std::vector<uint8_t>& bytes, uint16_t value) {
  bytes.push_back(static_cast<uint8_t>(value & 0xFF));
  bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void AppendU32(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    bytes.push_back(static_cast<uint8_t>((value >> shift) & 0xFF));
  }
}

}  // namespace

void StringTable::LoadBuiltIn() {
  for (int i = 0; i < kUiStringCount; ++i) {
    entries_[i] = std::u16string(BuiltInUiString(i));
  }
}

bool StringTable::LoadLanguageFile(const std::u16string& path) {
  // The old texts go first, so a failed load cannot leave a mix of two languages.
  Clear();
  std::vector<std::u16string> texts;
  // The limit keeps every index of texts inside entries_, so further entries in a longer file are
  // ignored. After a failure the texts read so far are simply dropped.
  if (!ReadLanguageEntries(path, kUiStringCount, texts)) {
    LoadBuiltIn();
    return false;
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    entries_[i] = std::move(texts[i]);
  }
  FillMissingWithBuiltIn();
  return true;
}

void StringTable::Clear() {
  for (auto& entry : entries_) {
    entry.reset();
  }
}

std::u16string_view StringTable::GetUiString(int index) const {
  if (index < 0 || index >= kUiStringCount || !entries_[index]) {
    return {};
  }
  return *entries_[index];
}

void StringTable::FillMissingWithBuiltIn() {
  for (int i = 0; i < kUiStringCount; ++i) {
    if (!entries_[i]) {
      entries_[i] = std::u16string(BuiltInUiString(i));
    }
  }
}

// The table is filled inside the initializer of a local static, so the first caller already finds
// the English texts, even during the start-up of other statics.
StringTable& UiStrings() {
  static StringTable table = [] {
    StringTable english;
    english.LoadBuiltIn();
    return english;
  }();
  return table;
}

std::u16string_view GetUiString(int index) {
  return UiStrings().GetUiString(index);
}

bool VisitLanguageEntries(const std::u16string& path, std::size_t maxEntries,
                          const std::function<void(std::u16string&&)>& visit) {
  LanguageFileReader reader(path);
  uint32_t count = 0;
  if (!reader.IsOpen() || !reader.ReadHeader(count)) {
    return false;
  }
  // The count is not trusted for sizing: a lying count simply runs into the end of the file.
  const std::size_t wanted = std::min<std::size_t>(count, maxEntries);
  // When a later entry is broken, visit has already received the ones before it; a caller that
  // must not use part of a file has to hold them back until the result is known.
  for (std::size_t i = 0; i < wanted; ++i) {
    std::u16string text;
    if (!reader.ReadEntry(text)) {
      return false;
    }
    visit(std::move(text));
  }
  return true;
}

bool ReadLanguageEntries(const std::u16string& path, std::size_t maxEntries,
                         std::vector<std::u16string>& entries) {
  entries.clear();
  return VisitLanguageEntries(
      path, maxEntries, [&entries](std::u16string&& text) { entries.push_back(std::move(text)); });
}

bool ReadLanguageName(const std::u16string& path, std::u16string& name) {
  std::vector<std::u16string> first;
  // A file with a count of 0 reads successfully but yields nothing, hence the separate check for
  // an empty list.
  if (!ReadLanguageEntries(path, 1, first) || first.empty()) {
    return false;
  }
  name = std::move(first.front());
  return true;
}

bool EncodeLanguageFile(std::span<const std::u16string> entries, std::vector<uint8_t>& bytes) {
  if (entries.size() > std::numeric_limits<uint32_t>::max()) {
    return false;
  }
  // The file is built aside and moved out at the end, so bytes stays unchanged when an entry is
  // refused.
  std::vector<uint8_t> out(kLanguageMagic, kLanguageMagic + kLanguageMagicSize);
  AppendU32(out, static_cast<uint32_t>(entries.size()));
  for (const std::u16string& text : entries) {
    if (text.size() > kMaxLanguageEntryUnits) {
      return false;
    }
    AppendU16(out, static_cast<uint16_t>(text.size()));
    for (char16_t unit : text) {
      AppendU16(out, static_cast<uint16_t>(unit));
    }
  }
  bytes = std::move(out);
  return true;
}

}  // namespace qv
