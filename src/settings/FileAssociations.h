#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

class RegistryStore;

// Icon numbers of the program's icon groups: skins, and every other type.
inline constexpr int kSkinFileIcon = 103;
inline constexpr int kSongFileIcon = 102;

// Bytes read from an extension's default value and from its backup.
inline constexpr size_t kAssociationValueBytes = 100;

// One row of the file associations page.
struct AssociationRow {
  std::u16string text;       // "Skin files (*.sk2)", or the plug-in's description
  std::u16string extension;  // without the dot: "sk2", "mp3", ...
  int icon = kSongFileIcon;
};

// An extension a decoder plug-in declares, with its description.
struct PluginExtension {
  std::u16string extension;
  std::u16string description;
};

// The page's rows in order: skins, MP3, Ogg Vorbis and WAV, then every plug-in extension in
// the plug-ins' order. An extension that does not fit the player's table of extensions (more
// than five characters, or empty) gets no row, as the player would not open such files.
std::vector<AssociationRow> AssociationRows(const std::vector<PluginExtension>& plugins);

// "Quorvane" + the extension in upper case + "File", for example QuorvaneMP3File.
std::u16string AssociationClassName(std::u16string_view extension);

// The registry side of the associations: keys and values under the classes root.
// Every registry failure is silent; a step that fails does not stop the next one.
class FileAssociations {
 public:
  // programPath: the player's program file, named by the open command and the icon.
  FileAssociations(RegistryStore& registry, std::u16string programPath);

  // The extension key's default value names this player's class for it (A to Z folded).
  bool IsAssociated(std::u16string_view extension);
  // Makes the player the extension's handler, keeping the previous handler's class as
  // "Quorvane backup" and copying its ShellEx subtree.
  void Associate(std::u16string_view extension, int icon);
  // Gives the extension back to the handler in "Quorvane backup" (or to none) and removes
  // the player's class key.
  void Dissociate(std::u16string_view extension);
  // The first start's clean-up of the older layout: .mp3 and .ogg naming "QuorvaneFile" and
  // .sk2 naming "QuorvaneSkinFile" get their backup back; both class keys go.
  void CleanLegacyAssociations();

 private:
  void RestoreBackup(std::u16string_view extension);
  void CopyShellEx(std::u16string_view fromClass, std::u16string_view toClass);

  RegistryStore& registry_;
  std::u16string programPath_;
};

}  // namespace qv
