// qlgtool: builds language files from their text source and shows what a language file holds.
//
//   qlgtool build SOURCE.txt -o OUT.qlg
//   qlgtool dump FILE.qlg
//
// The source has one entry a line, "index<TAB>text", in UTF-8; empty lines and lines starting
// with '#' are skipped. Indices run from 0 without gaps, in any order.

#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Text.h"
#include "skin/StringTable.h"

namespace qv {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 2;
constexpr int kExitFailed = 1;
constexpr char kCommentMark = '#';
constexpr char kFieldSeparator = '\t';

void PrintUsage() {
  std::fputs("usage: qlgtool build SOURCE.txt -o OUT.qlg\n       qlgtool dump FILE.qlg\n", stderr);
}

bool ParseIndex(std::string_view digits, std::size_t& index) {
  if (digits.empty() || digits.size() > 6) {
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

// One source line into its entry; false with a message on stderr when it is malformed.
bool ParseLine(std::string line, int lineNumber, std::map<std::size_t, std::u16string>& texts) {
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  if (line.empty() || line.front() == kCommentMark) {
    return true;
  }
  const std::size_t tab = line.find(kFieldSeparator);
  std::size_t index = 0;
  if (tab == std::string::npos || !ParseIndex(std::string_view(line).substr(0, tab), index)) {
    std::fprintf(stderr, "line %d: expected \"index<TAB>text\"\n", lineNumber);
    return false;
  }
  if (!texts.emplace(index, FromUtf8(std::string_view(line).substr(tab + 1))).second) {
    std::fprintf(stderr, "line %d: entry %zu appears twice\n", lineNumber, index);
    return false;
  }
  return true;
}

bool ReadSource(const std::string& path, std::vector<std::u16string>& entries) {
  std::ifstream source(path);
  if (!source) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  std::map<std::size_t, std::u16string> texts;
  std::string line;
  for (int lineNumber = 1; std::getline(source, line); ++lineNumber) {
    if (!ParseLine(line, lineNumber, texts)) {
      return false;
    }
  }
  // The file format has no indices: entries must follow each other from 0.
  entries.clear();
  for (const auto& [index, text] : texts) {
    if (index != entries.size()) {
      std::fprintf(stderr, "entry %zu is missing\n", entries.size());
      return false;
    }
    entries.push_back(text);
  }
  return true;
}

int Build(const std::string& sourcePath, const std::string& outPath) {
  std::vector<std::u16string> entries;
  if (!ReadSource(sourcePath, entries)) {
    return kExitFailed;
  }
  std::vector<uint8_t> bytes;
  if (!EncodeLanguageFile(entries, bytes)) {
    std::fprintf(stderr, "an entry is longer than %zu UTF-16 units\n", kMaxLanguageEntryUnits);
    return kExitFailed;
  }
  if (!WriteFileAtomically(FromUtf8(outPath), bytes)) {
    std::fprintf(stderr, "cannot write %s\n", outPath.c_str());
    return kExitFailed;
  }
  return kExitOk;
}

int Dump(const std::string& path) {
  std::vector<std::u16string> entries;
  if (!ReadLanguageEntries(FromUtf8(path), std::numeric_limits<std::size_t>::max(), entries)) {
    std::fprintf(stderr, "%s is not a valid language file\n", path.c_str());
    return kExitFailed;
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::printf("%zu%c%s\n", i, kFieldSeparator, ToUtf8(entries[i]).c_str());
  }
  return kExitOk;
}

int Run(const std::vector<std::string>& args) {
  if (args.size() == 4 && args[0] == "build" && args[2] == "-o") {
    return Build(args[1], args[3]);
  }
  if (args.size() == 2 && args[0] == "dump") {
    return Dump(args[1]);
  }
  PrintUsage();
  return kExitUsage;
}

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
  return qv::Run(std::vector<std::string>(argv + 1, argv + argc));
}
