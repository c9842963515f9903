#pragma once

#include <memory>
#include <string>

#include "settings/FullScreenPage.h"

namespace Ui {
class KeyAssignmentsPage;
}

namespace qv {

class KeyMap;
class MapKeyDialog;
class PageHost;

// "Key assignments": the list of bindings with "Remove", "Edit" and "Add...". Every change goes
// into the key map at once (there is no undo), so both soft keys, the title-bar OK and the main
// window becoming active just close the page; keys.dat is written when the player ends.
class KeyAssignmentsPage : public FullScreenPage {
 public:
  KeyAssignmentsPage(PageHost& host, KeyMap& keys);
  ~KeyAssignmentsPage() override;

  void RemoveSelected();
  void EditSelected();
  void AddBinding();

  Ui::KeyAssignmentsPage& Controls() const { return *ui_; }
  // The "Map key" dialog, made when first needed.
  MapKeyDialog* MapKey() const { return mapKey_.get(); }

  // The row text of a binding: "(key text) — (command name)".
  static std::u16string RowText(int command, const std::u16string& keyText);

 protected:
  std::u16string Title() const override;
  void Load() override;
  void Store() override {}
  void MainWindowActivated() override { ChooseOk(); }

 private:
  void FillRows();
  void SelectRow(int row);
  void SelectionChanged();
  MapKeyDialog& OpenMapKey();
  void EditFinished(size_t index);
  void AddFinished();

  PageHost& host_;
  KeyMap& keys_;
  std::unique_ptr<Ui::KeyAssignmentsPage> ui_;
  std::unique_ptr<MapKeyDialog> mapKey_;
};

}  // namespace qv
