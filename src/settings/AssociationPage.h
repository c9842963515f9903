#pragma once

#include <memory>
#include <string>
#include <vector>

#include "settings/DesktopAssociations.h"
#include "settings/FileAssociations.h"
#include "settings/FullScreenPage.h"

namespace Ui {
class AssociationPage;
}

namespace qv {

class RegistryPublisher;
class RegistryStore;
struct Settings;

// What the file associations page works with. The references must outlive the page.
struct AssociationPageParts {
  Settings& settings;
  RegistryStore& registry;       // read when the page opens
  RegistryPublisher& publisher;  // takes the registry changes of "OK" as one job
  std::u16string programPath;    // the player's program file
  std::vector<PluginExtension> plugins;
  DesktopFolders folders;
  // A player outside the system's folders (a build tree) brings its own desktop entry.
  bool writeUserDesktopEntry = false;
};

// "File associations": which file types the player opens (in the registry's classes root and,
// on the desktop, as the user's default application), and what opening a file does when the
// player is not running or already runs.
class AssociationPage : public FullScreenPage {
 public:
  AssociationPage(QWidget& mainWindow, AssociationPageParts parts);
  ~AssociationPage() override;

  Ui::AssociationPage& Controls() const { return *ui_; }
  const std::vector<AssociationRow>& Rows() const { return rows_; }
  // "Select all" and "Select none".
  void TickAll(bool ticked);

 protected:
  std::u16string Title() const override;
  // Writes the texts and the open actions, and ticks the rows whose type is associated now.
  void Load() override;
  // Stores the two open actions, then associates the rows ticked since the page opened and
  // gives back the rows unticked since then. Other rows are not touched.
  void Store() override;

 private:
  bool Ticked(size_t row) const;

  AssociationPageParts parts_;
  std::unique_ptr<Ui::AssociationPage> ui_;
  std::vector<AssociationRow> rows_;
  std::vector<bool> associatedAtOpen_;
};

}  // namespace qv
