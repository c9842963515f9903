#pragma once

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class SleepModeDialog;
}

namespace qv {

class PageHost;
class SleepTimer;

// "Sleep mode": a small dialog over the main window that sets the minutes until the sleep
// action and switches the countdown on or off. The countdown pauses while the dialog is open:
// opening it stops the minute timer, and whenever the dialog yields to the main window (it
// closes, or the main window becomes active) the countdown resumes when it is active.
class SleepModeDialog : public QDialog {
 public:
  // resume restarts the minute timer when the countdown is active.
  SleepModeDialog(PageHost& host, SleepTimer& timer, std::function<void()> resume);
  ~SleepModeDialog() override;

  // Shows the dialog without blocking; closed runs after it has closed.
  void Open(std::function<void()> closed = {});
  bool IsOpen() const { return open_; }
  // The dialog's "OK": arms or disarms the countdown as "Active" says, then closes.
  void ChooseOk();

  Ui::SleepModeDialog& Controls() const { return *ui_; }

 protected:
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowMinutes(int minutes);

  PageHost& host_;
  SleepTimer& timer_;
  std::function<void()> resume_;
  std::function<void()> closed_;
  std::unique_ptr<Ui::SleepModeDialog> ui_;
  bool open_ = false;
};

}  // namespace qv
