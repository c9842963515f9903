#pragma once

#include <QDialog>

#include <functional>
#include <memory>

#include "settings/KeyMap.h"

namespace Ui {
class MapKeyDialog;
}

namespace qv {

class PageHost;

// "Map key": makes one binding. Tapping the capture control starts a capture (tapping it again
// cancels it); the next chord pressed becomes the binding's keys. The command comes from the
// drop-down. "OK" is offered once there are keys. The dialog ends cancelled when the page
// under it becomes active again (or with Escape), and no capture outlives it.
class MapKeyDialog : public QDialog {
 public:
  MapKeyDialog(QWidget& page, PageHost& host, KeyMap& keys);
  ~MapKeyDialog() override;

  // Shows the dialog without blocking. keys is the combination being edited, or null when a
  // binding is added; finished runs with true when it was left with OK.
  void Open(const KeyCombination* keys, int command, std::function<void(bool accepted)> finished);
  bool IsOpen() const { return open_; }

  // The capture control was tapped: starts or cancels a capture.
  void ToggleCapture();
  void ChooseOk();

  const KeyCombination& PendingKeys() const { return pendingKeys_; }
  int PendingCommand() const { return pendingCommand_; }
  bool HasPendingKey() const { return hasPendingKey_; }
  Ui::MapKeyDialog& Controls() const { return *ui_; }

 protected:
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Captured(const KeyCombination& chord);
  void ShowCapturing(bool capturing);

  QWidget& page_;
  KeyMap& keys_;
  std::unique_ptr<Ui::MapKeyDialog> ui_;
  std::function<void(bool)> finished_;
  KeyCombination pendingKeys_;
  int pendingCommand_ = 0;
  bool hasPendingKey_ = false;
  bool accepted_ = false;
  bool open_ = false;
};

}  // namespace qv
