#include "app/ShippedCopies.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/FileBytes.h"
#include "platform/Text.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Size and modification time of a file, to see without reading it that it did not change.
struct FileStamp {
  uintmax_t size = 0;
  int64_t modified = 0;  // nanoseconds of the file clock
  bool operator==(const FileStamp&) const = default;
};

// What the program wrote into the user's folder under one name: the content's digest, the
// stamp of the shipped file it came from and the stamp of the copy right after writing.
struct CopyEntry {
  std::string digest;
  FileStamp shipped;
  FileStamp copy;
  bool operator==(const CopyEntry&) const = default;
};
using CopyRecord = std::map<std::string, CopyEntry>;

constexpr char kLineEnd = '\n';

bool StampOf(const fs::path& file, FileStamp& stamp) {
  std::error_code error;
  stamp.size = fs::file_size(file, error);
  if (error) {
    return false;
  }
  const fs::file_time_type time = fs::last_write_time(file, error);
  stamp.modified =
      std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
  return !error;
}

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

// One line per copy: digest, shipped size and time, copy size and time, each followed by a
// space, then the file name. Lines that do not read so are left out; their files then count
// as the user's.
CopyRecord ReadRecord(const fs::path& path) {
  CopyRecord record;
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(FromUtf8(path.string()), bytes)) {
    return record;
  }
  std::istringstream lines(std::string(bytes.begin(), bytes.end()));
  std::string line;
  while (std::getline(lines, line, kLineEnd)) {
    std::istringstream fields(line);
    CopyEntry entry;
    fields >> entry.digest >> entry.shipped.size >> entry.shipped.modified >> entry.copy.size >>
        entry.copy.modified;
    std::string name;
    if (fields && fields.get() == ' ' && std::getline(fields, name) && !name.empty()) {
      record[name] = entry;
    }
  }
  return record;
}

bool WriteRecord(const fs::path& path, const CopyRecord& record) {
  std::ostringstream text;
  for (const auto& [name, entry] : record) {
    text << entry.digest << ' ' << entry.shipped.size << ' ' << entry.shipped.modified << ' '
         << entry.copy.size << ' ' << entry.copy.modified << ' ' << name << kLineEnd;
  }
  const std::string bytes = text.str();
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  return WriteFileAtomically(FromUtf8(path.string()), std::span(data, bytes.size()));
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

// Both the shipped file and the copy are as they were when the program wrote the copy.
bool Untouched(const CopyRecord& record, const std::string& name, const FileStamp& shipped,
               const fs::path& target) {
  const auto entry = record.find(name);
  FileStamp copy;
  return entry != record.end() && entry->second.shipped == shipped && StampOf(target, copy) &&
         entry->second.copy == copy;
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
    const fs::path target = to / name;
    FileStamp shippedStamp;
    if (!StampOf(shipped, shippedStamp) || Untouched(record, name, shippedStamp, target)) {
      continue;  // nothing changed since the copy was made: nothing is read
    }
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(FromUtf8(shipped.string()), bytes)) {
      continue;  // unreadable: the user's copy, if any, stays as it is
    }
    const std::string shippedDigest = Digest(bytes);
    std::string targetDigest;
    const bool present = fs::exists(target, error);
    if (present && (!fs::is_regular_file(target, error) || !DigestOf(target, targetDigest))) {
      result.kept.push_back(FromUtf8(name));  // something the program cannot read is not its
      continue;
    }
    const auto recorded = record.find(name);
    const bool programsCopy = recorded != record.end() && recorded->second.digest == targetDigest;
    if (present && targetDigest != shippedDigest && !programsCopy) {
      result.kept.push_back(FromUtf8(name));
      continue;
    }
    if (targetDigest != shippedDigest && !WriteFileAtomically(FromUtf8(target.string()), bytes)) {
      result.ok = false;
      continue;
    }
    if (targetDigest != shippedDigest) {
      result.copied.push_back(FromUtf8(name));
    }
    CopyEntry entry{shippedDigest, shippedStamp, {}};
    StampOf(target, entry.copy);
    record[name] = entry;
  }
  if (record != before && !WriteRecord(recordPath, record)) {
    result.ok = false;
  }
  return result;
}

}  // namespace qv
