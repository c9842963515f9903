/*
 * Makes the player the handler of file extensions in the registry's classes root, and undoes it
 * again. Associate saves the extension's current default value as a backup on the extension key,
 * puts the player's class name there, writes that class's icon and open command, and copies the
 * ShellEx subtree of the class the backup names. Dissociate and CleanLegacyAssociations go through
 * RestoreBackup before they delete class keys. AssociationClassName gives Associate, IsAssociated
 * and Dissociate the same class key for an extension.
 */
#include "settings/FileAssociations.h"

#include <algorithm>

#include "platform/RegistryStore.h"
#include "platform/Text.h"

namespace qv {
namespace {

constexpr RegistryRoot kClasses = RegistryRoot::ClassesRoot;
constexpr std::u16string_view kDefault = u"";
constexpr std::u16string_view kBackupValue = u"Quorvane backup";
constexpr std::u16string_view kShellEx = u"\\ShellEx";
constexpr size_t kMaxExtensionUnits = 5;
// What the copy of a previous handler's ShellEx subtree takes over.
constexpr size_t kMaxCopiedNameUnits = 199;
constexpr size_t kMaxCopiedDataBytes = 300;
constexpr int kMaxCopiedDepth = 32;  // a deeper subtree is copied no further

constexpr std::u16string_view kLegacySongClass = u"QuorvaneFile";
constexpr std::u16string_view kLegacySkinClass = u"QuorvaneSkinFile";

// Folds a to z alone and leaves other units as they are, so the class name built from an extension
// does not depend on the system's locale: "mp3" becomes "MP3".
std::u16string Upper(std::u16string_view text) {
  std::u16string upper(text);
  for (char16_t& unit : upper) {
    if (unit >= u'a' && unit <= u'z') {
      unit = static_cast<char16_t>(unit - u'a' + u'A');
    }
  }
  return upper;
}

std::u16string ExtensionKey(std::u16string_view extension) {
  return u"." + std::u16string(extension);
}

bool SameNoCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

// An extension that can be a key name and a slot of the player's extension table.
bool UsableExtension(std::u16string_view extension) {
  // Path separators would turn the extension into a nested key path, and the dot is added by
  // ExtensionKey. "flac" passes; "a.b" and a six-unit extension do not.
  return !extension.empty() && extension.size() <= kMaxExtensionUnits &&
         extension.find_first_of(u"\\/.") == std::u16string_view::npos;
}

bool ReadDefault(const RegistryKey& key, std::u16string& text) {
  return key.ReadString(kDefault, kAssociationValueBytes, text);
}

// Copies the values (until the first that does not fit) and, depth first, the subkeys.
void CopySubtree(const RegistryKey& from, RegistryKey& to, int depth) {
  std::u16string name;
  RegistryKind kind{};
  std::vector<uint8_t> data;
  for (uint32_t i = 0; from.EnumValue(i, name, kind, data); ++i) {
    // Ends the copying of values at this key; its subkeys are still copied below.
    if (name.size() > kMaxCopiedNameUnits || data.size() > kMaxCopiedDataBytes) {
      break;
    }
    to.WriteValue(name, kind, data);
  }
  // The first call has depth 0, so keys up to 32 levels below ShellEx are created with their
  // values, and the subkeys of the 32nd level are left out.
  if (depth >= kMaxCopiedDepth) {
    return;
  }
  for (uint32_t i = 0; from.EnumSubkey(i, name); ++i) {
    RegistryKey source;
    RegistryKey target;
    if (from.OpenSubkey(name, source) && to.CreateSubkey(name, target)) {
      CopySubtree(source, target, depth + 1);
    }
  }
}

}  // namespace

std::vector<AssociationRow> AssociationRows(const std::vector<PluginExtension>& plugins) {
  std::vector<AssociationRow> rows = {
      {u"Skin files (*.sk2)", u"sk2", kSkinFileIcon},
      {u"MPEG Layer-3 files (*.mp3)", u"mp3", kSongFileIcon},
      {u"Ogg Vorbis files (*.ogg)", u"ogg", kSongFileIcon},
      {u"Wave Audio files (*.wav)", u"wav", kSongFileIcon},
  };
  for (const PluginExtension& plugin : plugins) {
    // The search covers the rows added so far, so the first plug-in to declare an extension wins
    // over later ones, and a plug-in's "MP3" is dropped because "mp3" is built in.
    const bool listed = std::any_of(rows.begin(), rows.end(), [&plugin](const AssociationRow& row) {
      return SameNoCase(row.extension, plugin.extension);
    });
    // A second row for the same key would fight the first over it.
    if (UsableExtension(plugin.extension) && !listed) {
      rows.push_back({plugin.description, plugin.extension, kSongFileIcon});
    }
  }
  return rows;
}

// With an extension in the middle the name differs from both legacy classes: "sk2" gives
// QuorvaneSK2File, not QuorvaneSkinFile.
std::u16string AssociationClassName(std::u16string_view extension) {
  return u"Quorvane" + Upper(extension) + u"File";
}

FileAssociations::FileAssociations(RegistryStore& registry, std::u16string programPath)
    : registry_(registry), programPath_(std::move(programPath)) {}

bool FileAssociations::IsAssociated(std::u16string_view extension) {
  RegistryKey key;
  std::u16string handler;
  return registry_.OpenKey(kClasses, ExtensionKey(extension), key) && ReadDefault(key, handler) &&
         SameNoCase(handler, AssociationClassName(extension));
}

void FileAssociations::Associate(std::u16string_view extension, int icon) {
  const std::u16string className = AssociationClassName(extension);
  std::u16string previous;
  {
    RegistryKey key;
    if (registry_.CreateKey(kClasses, ExtensionKey(extension), key)) {
      RegistryKind kind{};
      std::vector<uint8_t> data;
      // The old handler has to be saved before WriteString below replaces it. An empty value, or
      // one over 100 bytes (50 UTF-16 units), is not saved.
      if (key.ReadValue(kDefault, kind, data) && !data.empty() &&
          data.size() <= kAssociationValueBytes) {
        key.WriteValue(kBackupValue, RegistryKind::String, data);
      }
      key.WriteString(kDefault, className);
      // Read back from the backup value; without one, previous stays empty and no ShellEx subtree
      // is copied.
      key.ReadString(kBackupValue, kAssociationValueBytes, previous);
    }
  }
  RegistryKey classKey;
  if (registry_.CreateKey(kClasses, className, classKey)) {
    classKey.WriteString(kDefault, Upper(extension) + u" file");
  }
  RegistryKey iconKey;
  if (registry_.CreateKey(kClasses, className + u"\\DefaultIcon", iconKey)) {
    iconKey.WriteString(kDefault, programPath_ + u"," + FromUtf8(std::to_string(icon)));
  }
  RegistryKey command;
  if (registry_.CreateKey(kClasses, className + u"\\Shell\\Open\\Command", command)) {
    // The quotes keep paths with spaces in one piece; the shell puts the opened file in place of
    // %1.
    command.WriteString(kDefault, u"\"" + programPath_ + u"\" \"%1\"");
  }
  if (!previous.empty()) {
    CopyShellEx(previous, className);
  }
}

void FileAssociations::CopyShellEx(std::u16string_view fromClass, std::u16string_view toClass) {
  RegistryKey source;
  // Opened before the target is created, so a class without a ShellEx key does not leave an empty
  // one under the player's class.
  if (!registry_.OpenKey(kClasses, std::u16string(fromClass) + std::u16string(kShellEx), source)) {
    return;
  }
  RegistryKey target;
  if (registry_.CreateKey(kClasses, std::u16string(toClass) + std::u16string(kShellEx), target)) {
    CopySubtree(source, target, 0);
  }
}

void FileAssociations::RestoreBackup(std::u16string_view extension) {
  RegistryKey key;
  if (!registry_.OpenKey(kClasses, ExtensionKey(extension), key)) {
    return;
  }
  std::u16string backup;
  if (key.ReadString(kBackupValue, kAssociationValueBytes, backup)) {
    key.WriteString(kDefault, backup);
    key.DeleteValue(kBackupValue);
  } else {
    // Without a backup there was no handler to return to; the extension key itself and its other
    // values stay.
    key.DeleteValue(kDefault);
  }
}

void FileAssociations::Dissociate(std::u16string_view extension) {
  // The extension stops naming the player's class before that class key is deleted, so it is not
  // left pointing at a missing key in between.
  RestoreBackup(extension);
  registry_.DeleteKey(kClasses, AssociationClassName(extension));
}

void FileAssociations::CleanLegacyAssociations() {
  const struct {
    std::u16string_view extension;
    std::u16string_view legacyClass;
  } legacy[] = {{u"mp3", kLegacySongClass}, {u"ogg", kLegacySongClass}, {u"sk2", kLegacySkinClass}};
  for (const auto& entry : legacy) {
    RegistryKey key;
    std::u16string handler;
    // An extension that another program has taken over since then no longer names the legacy class
    // and is left alone.
    if (registry_.OpenKey(kClasses, ExtensionKey(entry.extension), key) &&
        ReadDefault(key, handler) && SameNoCase(handler, entry.legacyClass)) {
      // RestoreBackup opens the same key itself, so this handle is closed first.
      key.Close();
      RestoreBackup(entry.extension);
    }
  }
  // Deleted after the loop because .mp3 and .ogg share one class, and whether or not an extension
  // still named it.
  registry_.DeleteKey(kClasses, kLegacySkinClass);
  registry_.DeleteKey(kClasses, kLegacySongClass);
}

}  // namespace qv
