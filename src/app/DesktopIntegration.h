#pragma once

#include <QDBusConnection>
#include <QTimer>

#include <memory>

#include "app/MprisService.h"
#include "app/SuspendInhibitor.h"

namespace qv {

class Application;

// The connections the desktop services use; unconnected ones where there is no such bus.
struct DesktopBuses {
  QDBusConnection session;
  QDBusConnection system;
};

// The user's buses. The session bus is used only when DBUS_SESSION_BUS_ADDRESS names one or
// $XDG_RUNTIME_DIR/bus exists, so that no bus is ever launched for the player; the system bus
// where the machine has one.
DesktopBuses UserBuses();
// Two unconnected connections: the player then runs without desktop services.
DesktopBuses NoBuses();

// The player's presence on the desktop bus: the media controls, and the suspend inhibitor
// held exactly while music plays. Both follow the player by looking at it a few times a
// second. Without a bus the player runs as before.
class DesktopIntegration {
 public:
  DesktopIntegration(MprisService::Parts parts, DesktopBuses buses);
  ~DesktopIntegration();
  DesktopIntegration(const DesktopIntegration&) = delete;
  DesktopIntegration& operator=(const DesktopIntegration&) = delete;

  // Brings the media controls and the inhibitor up to date now.
  void Refresh();
  MprisService* Mpris() { return mpris_.get(); }
  const SuspendInhibitor& Inhibitor() const { return inhibitor_; }

 private:
  Application& app_;
  std::unique_ptr<MprisService> mpris_;
  SuspendInhibitor inhibitor_;
  QTimer poll_;
};

}  // namespace qv
