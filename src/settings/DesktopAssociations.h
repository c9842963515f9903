#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class MimeAppsList;

// The player's desktop entry, as the desktop knows it.
inline constexpr char kDesktopFileName[] = "org.quorvane.Quorvane.desktop";
// The type the MIME package teaches the desktop for skins.
inline constexpr char kSkinMimeType[] = "application/x-quorvane-skin";

// Where the desktop keeps the user's choices ($XDG_CONFIG_HOME, else ~/.config) and the
// user's applications and MIME data ($XDG_DATA_HOME, else ~/.local/share).
struct DesktopFolders {
  std::string configHome;
  std::string dataHome;
};
DesktopFolders UserDesktopFolders();

// The MIME types of files with this extension, canonical names, as the system's MIME database
// knows them: its audio types for songs, the skin type for sk2 (also where the database does
// not know skins yet). Empty for an extension the database does not know.
std::vector<std::string> DesktopMimeTypes(std::u16string_view extension);

// The desktop side of the file associations: the user's default application for each type in
// $XDG_CONFIG_HOME/mimeapps.list. Taking a type over remembers the default it had, in
// quorvane/mimeapps-backup.list below the same folder (the same format; an empty value is "no
// default"); giving it back restores that default, or removes the player's entry, but only
// while the player is still the default. Both files are written atomically, and every entry of
// mimeapps.list that is not the player's business stays byte for byte.
class DesktopAssociations {
 public:
  explicit DesktopAssociations(DesktopFolders folders);

  bool TakeOver(const std::vector<std::string>& mimeTypes);
  bool GiveBack(const std::vector<std::string>& mimeTypes);

  // For a player that is not installed (a build tree): its desktop entry in
  // $XDG_DATA_HOME/applications, starting programPath with the files, offering mimeTypes; and
  // the MIME package that teaches the desktop the skin files, with the user's MIME database
  // brought up to date when the package is new.
  bool WriteUserDesktopEntry(const std::u16string& programPath,
                             const std::vector<std::string>& mimeTypes);

  std::string MimeAppsPath() const;
  std::string BackupPath() const;
  std::string DesktopEntryPath() const;
  std::string MimePackagePath() const;

 private:
  using TypeChange =
      std::function<void(const std::string& type, MimeAppsList& list, MimeAppsList& backup)>;
  // Reads both files, changes each type and writes both back.
  bool Change(const std::vector<std::string>& mimeTypes, const TypeChange& change);

  DesktopFolders folders_;
};

// The player's desktop entry for a program outside the system's folders: the installed entry
// with Exec and TryExec naming programPath and MimeType listing mimeTypes.
std::string UserDesktopEntry(const std::u16string& programPath,
                             const std::vector<std::string>& mimeTypes);

}  // namespace qv
