#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "settings/FullScreenPage.h"

namespace Ui {
class GSensorPage;
}

namespace qv {

class PageHost;
struct Settings;

// "G-Sensor settings": turning the screen with the device, and the shake command with its
// sensitivity, trigger point, beep and command. Every change takes effect at once; "Cancel"
// puts back the values the page opened with, OK (or the title-bar OK, or the main window
// becoming active) keeps them. While the page is open no shake command runs and the screen
// does not turn: the live graph shows the shake level instead.
class GSensorPage : public FullScreenPage {
 public:
  GSensorPage(PageHost& host, Settings& settings);
  ~GSensorPage() override;

  // One shake level of the polling, 0..255, for the graph.
  void ShowSample(int sample);

  Ui::GSensorPage& Controls() const { return *ui_; }

 protected:
  std::u16string Title() const override;
  void Load() override;
  void Store() override {}
  void Discard() override;
  void MainWindowActivated() override { ChooseOk(); }
  void Closed() override;

 private:
  // The values the page changes, as they were when it opened.
  struct Saved {
    uint8_t shakeBeep = 0;
    uint8_t shakeEnabled = 0;
    uint8_t autoOrientation = 0;
    int32_t shakeSensitivity = 0;
    int32_t shakeTriggerPoint = 0;
    uint8_t shakeCommand = 0;
  };

  void Connect();
  void EnableShakeControls(bool enabled);
  void ShowTriggerLevel();
  void RunSensorTimer();

  PageHost& host_;
  Settings& settings_;
  std::unique_ptr<Ui::GSensorPage> ui_;
  Saved saved_;
  bool loading_ = false;
};

}  // namespace qv
