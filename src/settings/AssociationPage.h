#pragma once

#include <memory>
#include <string>
#include <vector>

#include "settings/DesktopAssociations.h"
#include "settings/FileAssociations.h"

class QComboBox;
class QDialog;
class QListWidget;
class QPushButton;
class QWidget;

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

// The "File associations" page: which file types the player opens (in the registry's classes
// root and, on the desktop, as the user's default application), and what opening a file does
// when the player is not running or already runs. A modal dialog with the Cancel and OK soft
// keys; its controls come from the AssociationPage form.
class AssociationPage {
 public:
  AssociationPage(AssociationPageParts parts, QWidget* parent);
  ~AssociationPage();
  AssociationPage(const AssociationPage&) = delete;
  AssociationPage& operator=(const AssociationPage&) = delete;

  // Shows the page until OK or Cancel; true after OK.
  bool Exec();
  // What "OK" does: stores the two open actions, then associates the rows ticked since the
  // page opened and gives back the rows unticked since then. Other rows are not touched.
  void Accept();
  // "Select all" and "Select none".
  void TickAll(bool ticked);

  const std::vector<AssociationRow>& Rows() const { return rows_; }
  QDialog& Dialog();
  QListWidget& Types();
  QComboBox& NotRunningAction();
  QComboBox& RunningAction();
  QPushButton& OkKey();
  QPushButton& CancelKey();

 private:
  void Open();
  bool Ticked(size_t row) const;

  AssociationPageParts parts_;
  std::unique_ptr<QDialog> dialog_;
  std::unique_ptr<Ui::AssociationPage> ui_;
  std::vector<AssociationRow> rows_;
  std::vector<bool> associatedAtOpen_;
};

}  // namespace qv
