#include "settings/DesktopAssociations.h"

#include <QMimeDatabase>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/FileBytes.h"
#include "platform/Text.h"
#include "settings/DesktopFiles.h"
#include "settings/MimeAppsList.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr char kMimeAppsName[] = "mimeapps.list";
constexpr char kBackupName[] = "quorvane/mimeapps-backup.list";
constexpr char kMimePackageName[] = "quorvane-mime.xml";
constexpr char kUpdateMimeDatabase[] = "update-mime-database";
constexpr int kMimeUpdateMs = 10000;
constexpr std::u16string_view kSkinExtension = u"sk2";
constexpr std::string_view kAudioPrefix = "audio/";
constexpr size_t kMaxListBytes = 1 << 20;  // far beyond any real mimeapps.list

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// An XDG base folder: the variable when it holds an absolute path, else below the home folder.
std::string BaseFolder(const char* variable, const char* belowHome) {
  const std::string value = Environment(variable);
  if (!value.empty() && value.front() == '/') {
    return value;
  }
  return Environment("HOME") + belowHome;
}

// The text of a file; empty for a missing one; nothing for one that exists but cannot be read
// (it is then left alone rather than replaced).
std::optional<std::string> ReadText(const std::string& path) {
  // Through a link to a file not made yet, too.
  std::error_code error;
  if (fs::status(path, error).type() == fs::file_type::not_found) {
    return std::string();
  }
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(FromUtf8(path), bytes, kMaxListBytes + 1) || bytes.size() > kMaxListBytes) {
    return std::nullopt;
  }
  return std::string(bytes.begin(), bytes.end());
}

bool WriteText(const std::string& path, const std::string& text) {
  std::error_code error;
  fs::create_directories(fs::path(path).parent_path(), error);
  return WriteFileAtomically(FromUtf8(path),
                             std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string OurEntryValue() {
  return std::string(kDesktopFileName) + ";";
}

// A value of a desktop entry: backslashes and line breaks escaped.
std::string EscapeValue(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '\\') {
      escaped += "\\\\";
    } else if (c == '\n') {
      escaped += "\\n";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// The program as the first word of an Exec line: quoted, with the characters that are special
// inside quotes escaped, and a percent sign doubled; then escaped as any value.
std::string ExecProgram(std::string_view path) {
  std::string quoted = "\"";
  for (const char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') {
      quoted += '\\';
    }
    if (c == '%') {
      quoted += '%';
    }
    quoted += c;
  }
  quoted += '"';
  return EscapeValue(quoted);
}

// Replaces the value of every line of the entry that starts with key=.
std::string WithValue(const std::string& entry, std::string_view key, const std::string& value) {
  std::string result;
  size_t start = 0;
  while (start < entry.size()) {
    size_t end = entry.find('\n', start);
    end = end == std::string::npos ? entry.size() : end + 1;
    const std::string_view line(entry.data() + start, end - start);
    if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == '=') {
      result += std::string(key) + "=" + value + "\n";
    } else {
      result += line;
    }
    start = end;
  }
  return result;
}

}  // namespace

DesktopFolders UserDesktopFolders() {
  return DesktopFolders{BaseFolder("XDG_CONFIG_HOME", "/.config"),
                        BaseFolder("XDG_DATA_HOME", "/.local/share")};
}

std::vector<std::string> DesktopMimeTypes(std::u16string_view extension) {
  const bool skin =
      extension.size() == kSkinExtension.size() && CompareNoCase(extension, kSkinExtension) == 0;
  const QMimeDatabase database;
  const QString pattern =
      QStringLiteral("x.") + QString::fromStdU16String(std::u16string(extension));
  std::vector<std::string> types;
  for (const QMimeType& type : database.mimeTypesForFileName(pattern)) {
    const std::string name = type.name().toStdString();
    if (skin ? name == kSkinMimeType : std::string_view(name).starts_with(kAudioPrefix)) {
      types.push_back(name);
    }
  }
  if (skin && types.empty()) {
    types.emplace_back(kSkinMimeType);  // the package that teaches it may not be installed yet
  }
  return types;
}

std::string UserDesktopEntry(const std::u16string& programPath,
                             const std::vector<std::string>& mimeTypes) {
  const std::string program = ToUtf8(programPath);
  std::string types;
  for (const std::string& type : mimeTypes) {
    types += type + ";";
  }
  std::string entry = kInstalledDesktopEntry;
  entry = WithValue(entry, "Exec", ExecProgram(program) + " %F");
  entry = WithValue(entry, "TryExec", EscapeValue(program));
  return WithValue(entry, "MimeType", types);
}

DesktopAssociations::DesktopAssociations(DesktopFolders folders) : folders_(std::move(folders)) {}

std::string DesktopAssociations::MimeAppsPath() const {
  return folders_.configHome + "/" + kMimeAppsName;
}

std::string DesktopAssociations::BackupPath() const {
  return folders_.configHome + "/" + kBackupName;
}

std::string DesktopAssociations::DesktopEntryPath() const {
  return folders_.dataHome + "/applications/" + kDesktopFileName;
}

std::string DesktopAssociations::MimePackagePath() const {
  return folders_.dataHome + "/mime/packages/" + kMimePackageName;
}

bool DesktopAssociations::TakeOver(const std::vector<std::string>& mimeTypes) {
  return Change(mimeTypes, [](const std::string& type, MimeAppsList& list, MimeAppsList& backup) {
    if (list.DefaultApplication(type) != kDesktopFileName) {
      backup.SetDefault(type, list.Default(type).value_or(""));
    } else if (!backup.Default(type)) {
      backup.SetDefault(type, "");  // the player was the default already; nothing to give back
    }
    list.SetDefault(type, OurEntryValue());
  });
}

bool DesktopAssociations::GiveBack(const std::vector<std::string>& mimeTypes) {
  return Change(mimeTypes, [](const std::string& type, MimeAppsList& list, MimeAppsList& backup) {
    // A default the user chose since then stays as it is.
    if (list.DefaultApplication(type) == kDesktopFileName) {
      const std::string previous = backup.Default(type).value_or("");
      if (previous.empty()) {
        list.RemoveDefault(type);
      } else {
        list.SetDefault(type, previous);
      }
    }
    backup.RemoveDefault(type);
  });
}

bool DesktopAssociations::Change(const std::vector<std::string>& mimeTypes,
                                 const TypeChange& change) {
  if (mimeTypes.empty()) {
    return true;
  }
  const std::optional<std::string> listText = ReadText(MimeAppsPath());
  const std::optional<std::string> backupText = ReadText(BackupPath());
  if (!listText || !backupText) {
    return false;
  }
  MimeAppsList list(*listText);
  MimeAppsList backup(*backupText);
  for (const std::string& type : mimeTypes) {
    change(type, list, backup);
  }
  // The backup first: a list that names the player never lacks the way back.
  return WriteText(BackupPath(), backup.Text()) && WriteText(MimeAppsPath(), list.Text());
}

bool DesktopAssociations::WriteUserDesktopEntry(const std::u16string& programPath,
                                                const std::vector<std::string>& mimeTypes) {
  const std::string entry = UserDesktopEntry(programPath, mimeTypes);
  if (ReadText(DesktopEntryPath()) != entry && !WriteText(DesktopEntryPath(), entry)) {
    return false;
  }
  if (ReadText(MimePackagePath()) == std::string(kSkinMimePackage)) {
    return true;
  }
  if (!WriteText(MimePackagePath(), kSkinMimePackage)) {
    return false;
  }
  // Rebuilds the user's own MIME database only (a small one); without the tool the package
  // waits for the next rebuild.
  QProcess update;
  update.start(QString::fromLatin1(kUpdateMimeDatabase),
               {QString::fromStdString(folders_.dataHome + "/mime")});
  if (update.waitForStarted() && !update.waitForFinished(kMimeUpdateMs)) {
    update.kill();
    update.waitForFinished();
  }
  return true;
}

}  // namespace qv
