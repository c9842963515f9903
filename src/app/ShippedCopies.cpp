#include "app/ShippedCopies.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <algorithm>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/FileBytes.h"
#include "platform/Text.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// File name -> hex digest of the content the program wrote there.
using CopyRecord = std::map<std::string, std::string>;

constexpr char kFieldSeparator = ' ';
constexpr char kLineEnd = '\n';

std::string Digest(const std::vector<uint8_t>& bytes) {
  const QByteArray data(reinterpret_cast<const char*>(bytes.data()),
                        static_cast<qsizetype>(bytes.size()));
  return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().toStdString();
}

bool DigestOf(const fs::path& file, std::string& digest) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(FromUtf8(file.string()), bytes)) {
    return false;
  }
  digest = Digest(bytes);
  return true;
}

// One line per copy: the digest, a space and the file name. Lines that do not read so are
// left out; their files then count as the user's.
CopyRecord ReadRecord(const fs::path& path) {
  CopyRecord record;
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(FromUtf8(path.string()), bytes)) {
    return record;
  }
  const std::string text(bytes.begin(), bytes.end());
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(kLineEnd, start);
    if (end == std::string::npos) {
      end = text.size();
    }
    const std::string line = text.substr(start, end - start);
    const size_t gap = line.find(kFieldSeparator);
    if (gap != std::string::npos && gap > 0 && gap + 1 < line.size()) {
      record[line.substr(gap + 1)] = line.substr(0, gap);
    }
    start = end + 1;
  }
  return record;
}

bool WriteRecord(const fs::path& path, const CopyRecord& record) {
  std::string text;
  for (const auto& [name, digest] : record) {
    text += digest + kFieldSeparator + name + kLineEnd;
  }
  const auto* data = reinterpret_cast<const uint8_t*>(text.data());
  return WriteFileAtomically(FromUtf8(path.string()), std::span(data, text.size()));
}

std::vector<fs::path> ShippedFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    // A name that cannot stand on a line of the record is not the program's to copy.
    if (entry.is_regular_file(error) && name.find(kLineEnd) == std::string::npos) {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

ShippedCopiesResult UpdateShippedCopies(const std::u16string& shippedFolder,
                                        const std::u16string& userFolder) {
  ShippedCopiesResult result;
  const fs::path to(ToUtf8(userFolder));
  std::error_code error;
  fs::create_directories(to, error);
  const fs::path recordPath = to / ToUtf8(kShippedRecordName);
  const CopyRecord before = ReadRecord(recordPath);
  CopyRecord record = before;

  for (const fs::path& shipped : ShippedFiles(fs::path(ToUtf8(shippedFolder)))) {
    const std::string name = shipped.filename().string();
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(FromUtf8(shipped.string()), bytes)) {
      continue;  // unreadable: the user's copy, if any, stays as it is
    }
    const std::string shippedDigest = Digest(bytes);
    const fs::path target = to / name;
    std::string targetDigest;
    const bool present = fs::exists(target, error);
    if (present && (!fs::is_regular_file(target, error) || !DigestOf(target, targetDigest))) {
      result.kept.push_back(FromUtf8(name));  // something the program cannot read is not its
      continue;
    }
    if (present && targetDigest == shippedDigest) {
      record[name] = shippedDigest;  // already the shipped content
      continue;
    }
    const auto recorded = record.find(name);
    const bool programsCopy = recorded != record.end() && recorded->second == targetDigest;
    if (present && !programsCopy) {
      result.kept.push_back(FromUtf8(name));
      continue;
    }
    if (WriteFileAtomically(FromUtf8(target.string()), bytes)) {
      record[name] = shippedDigest;
      result.copied.push_back(FromUtf8(name));
    } else {
      result.ok = false;
    }
  }
  if (record != before && !WriteRecord(recordPath, record)) {
    result.ok = false;
  }
  return result;
}

}  // namespace qv
