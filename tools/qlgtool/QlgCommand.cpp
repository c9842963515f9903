/*
 * Builds a binary language file from an editable text with one numbered entry per line, and dumps
 * such a file back into the same text form. RunQlgtool chooses between Build and Dump by the
 * arguments. Build collects the lines in a map ordered by index, and encodes and writes only once
 * the whole source has proved sound. EscapeEntry and UnescapeEntry share one table, so that line
 * breaks and tabs inside an entry survive a format that uses both as separators.
 */
#include "QlgCommand.h"

#include <fstream>
#include <limits>
#include <map>

#include "platform/AtomicFile.h"
#include "platform/Text.h"
#include "platform/TextStrict.h"
#include "skin/StringTable.h"

namespace qv {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 2;
constexpr int kExitFailed = 1;
constexpr char kCommentMark = '#';
constexpr char kFieldSeparator = '\t';
constexpr char kEscape = '\\';
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Six digits end at 999999, so the sum in ParseIndex cannot overflow.
constexpr std::size_t kMaxIndexDigits = 6;

// Each escaped character and the letter that stands for it after the backslash.
constexpr struct {
  char16_t unit;
  char letter;
} kEscapes[] = {{u'\\', '\\'}, {u'\n', 'n'}, {u'\r', 'r'}, {u'\t', 't'}};

const char* kUsage = "usage: qlgtool build SOURCE.txt -o OUT.qlg\n       qlgtool dump FILE.qlg\n";

// Accepts plain digits, with no sign or space; leading zeros are fine, so "007" is 7. On failure
// the index may hold a partial value.
bool ParseIndex(std::string_view digits, std::size_t& index) {
  if (digits.empty() || digits.size() > kMaxIndexDigits) {
    return false;
  }
  index = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') {
      return false;
    }
    index = index * 10 + static_cast<std::size_t>(c - '0');
  }
  return true;
}

// One source line into its entry; false with a message when it is malformed.
bool ParseLine(std::string_view line, int lineNumber, std::map<std::size_t, std::u16string>& texts,
               std::ostream& err) {
  // The source is opened in binary mode, so a Windows line ending leaves its carriage return here.
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  if (line.empty() || line.front() == kCommentMark) {
    return true;
  }
  // The first tab separates; later ones belong to the text. A line that ends right after its tab
  // is a valid empty entry.
  const std::size_t tab = line.find(kFieldSeparator);
  std::size_t index = 0;
  if (tab == std::string_view::npos || !ParseIndex(line.substr(0, tab), index)) {
    err << "line " << lineNumber << ": expected \"index<TAB>text\"\n";
    return false;
  }
  // Unescaping bytes before the UTF-8 check is sound, as a backslash byte cannot occur inside a
  // multi-byte character.
  const std::optional<std::string> text = UnescapeEntry(line.substr(tab + 1));
  if (!text) {
    err << "line " << lineNumber << ": a backslash must be followed by \\, n, r or t\n";
    return false;
  }
  std::u16string units;
  if (!FromUtf8Strict(*text, units)) {
    err << "line " << lineNumber << ": not valid UTF-8\n";
    return false;
  }
  // emplace leaves an existing entry alone and reports false, which is how duplicates are found.
  if (!texts.emplace(index, std::move(units)).second) {
    err << "line " << lineNumber << ": entry " << index << " appears twice\n";
    return false;
  }
  return true;
}

bool ReadSource(const std::string& path, std::vector<std::u16string>& entries, std::ostream& err) {
  std::ifstream source(path, std::ios::binary);
  if (!source) {
    err << "cannot read " << path << "\n";
    return false;
  }
  // The map sorts by index, so source lines may come in any order.
  std::map<std::size_t, std::u16string> texts;
  std::string line;
  for (int lineNumber = 1; std::getline(source, line); ++lineNumber) {
    std::string_view text = line;
    // Editors that save "UTF-8 with BOM" put the mark before the first line.
    if (lineNumber == 1 && text.starts_with(kByteOrderMark)) {
      text.remove_prefix(kByteOrderMark.size());
    }
    if (!ParseLine(text, lineNumber, texts, err)) {
      return false;
    }
  }
  // The file format has no indices: entries must follow each other from 0.
  entries.clear();
  for (auto& [index, text] : texts) {
    // With indices 0, 1 and 3 the list holds two entries when 3 arrives, so entry 2 is reported
    // missing. A source without entries passes and gives an empty list.
    if (index != entries.size()) {
      err << "entry " << entries.size() << " is missing\n";
      return false;
    }
    entries.push_back(std::move(text));
  }
  return true;
}

int Build(const std::string& sourcePath, const std::string& outPath, std::ostream& err) {
  std::vector<std::u16string> entries;
  if (!ReadSource(sourcePath, entries, err)) {
    return kExitFailed;
  }
  std::vector<uint8_t> bytes;
  if (!EncodeLanguageFile(entries, bytes)) {
    err << "an entry is longer than " << kMaxLanguageEntryUnits << " UTF-16 units\n";
    return kExitFailed;
  }
  if (!WriteFileAtomically(FromUtf8(outPath), bytes)) {
    err << "cannot write " << outPath << "\n";
    return kExitFailed;
  }
  return kExitOk;
}

// The file is checked whole before anything is printed, and neither pass keeps more than one
// entry, whatever the count the file claims.
int Dump(const std::string& path, std::ostream& out, std::ostream& err) {
  const std::u16string file = FromUtf8(path);
  constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();
  // The first pass discards the texts and just learns whether the file is valid, so a damaged one
  // prints no partial dump.
  if (!VisitLanguageEntries(file, kAll, [](std::u16string&&) {})) {
    err << path << " is not a valid language file\n";
    return kExitFailed;
  }
  std::size_t index = 0;
  // Entries are numbered from 0 in file order, which is what ReadSource expects when the dump is
  // built again.
  VisitLanguageEntries(file, kAll, [&out, &index](std::u16string&& text) {
    out << index++ << kFieldSeparator << EscapeEntry(text) << '\n';
  });
  return kExitOk;
}

}  // namespace

// Works on UTF-16 units and converts at the end; a line break becomes a backslash and "n".
std::string EscapeEntry(std::u16string_view text) {
  std::u16string escaped;
  for (const char16_t unit : text) {
    bool replaced = false;
    for (const auto& escape : kEscapes) {
      if (unit == escape.unit) {
        escaped.push_back(kEscape);
        escaped.push_back(static_cast<char16_t>(escape.letter));
        replaced = true;
      }
    }
    if (!replaced) {
      escaped.push_back(unit);
    }
  }
  return ToUtf8(escaped);
}

// The reverse of EscapeEntry, on UTF-8 bytes. An unknown letter after a backslash gives no value
// instead of being passed through.
std::optional<std::string> UnescapeEntry(std::string_view text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != kEscape) {
      plain.push_back(text[i]);
      continue;
    }
    // Steps on to the letter after the backslash; a backslash at the very end has none and is an
    // error.
    if (++i == text.size()) {
      return std::nullopt;
    }
    bool known = false;
    for (const auto& escape : kEscapes) {
      if (text[i] == escape.letter) {
        // The units in the table are all ASCII, so narrowing to one byte loses nothing.
        plain.push_back(static_cast<char>(escape.unit));
        known = true;
      }
    }
    if (!known) {
      return std::nullopt;
    }
  }
  return plain;
}

// Expects the arguments without the program name, in exactly the order shown in kUsage; anything
// else prints the usage to err and returns 2.
int RunQlgtool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() == 4 && args[0] == "build" && args[2] == "-o") {
    return Build(args[1], args[3], err);
  }
  if (args.size() == 2 && args[0] == "dump") {
    return Dump(args[1], out, err);
  }
  err << kUsage;
  return kExitUsage;
}

}  // namespace qv
