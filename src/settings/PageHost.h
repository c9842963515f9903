#pragma once

#include <cstdint>
#include <string_view>

#include "app/ApplicationUi.h"

class QWidget;

namespace qv {

// What the settings pages ask of the main window. The main window implements it.
class PageHost {
 public:
  virtual ~PageHost() = default;

  // The window the pages cover and are modal over.
  virtual QWidget& PageParent() = 0;
  virtual void StartTimer(int id, uint32_t periodMs) = 0;
  virtual void StopTimer(int id) = 0;
  virtual void ShowMessageBox(std::u16string_view text, std::u16string_view caption,
                              MessageIcon icon) = 0;
  // As the exit command: the state is saved and the program ends.
  virtual void CloseMainWindow() = 0;
  // A page or dialog closed: the player screen is redrawn in full.
  virtual void RedrawPlayerScreen() = 0;
  // Settings the window took when it started (the lists' fonts, the soft-key labels) follow
  // the record again.
  virtual void ApplyChangedSettings() = 0;
  // The sleep timer's marks: the check of the main menu row "Sleep mode" and the skin's
  // element flag 12.
  virtual void ShowSleepTimerActive(bool active) = 0;
  // Keys the key-capture control receives enter the window's chord collection.
  virtual void KeyDown(int virtualKey) = 0;
  virtual void KeyUp(int virtualKey) = 0;
  // The sensor page: the shake level starts again from zero, and the display turns back to
  // the orientation it had at start-up.
  virtual void ResetShakeLevel() = 0;
  virtual void ReturnToInitialOrientation() = 0;
};

}  // namespace qv
