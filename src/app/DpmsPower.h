#pragma once

#include <memory>

namespace qv {

// Switches the monitor itself on and off. The desktop's display server does it where it
// offers display power management; elsewhere the player covers its own window instead.
class MonitorPower {
 public:
  virtual ~MonitorPower() = default;
  // False when the request could not be made; the caller then covers the window.
  virtual bool SetOn(bool on) = 0;
  virtual bool IsOn() = 0;
};

// The X server's DPMS extension on a connection of its own, or null when the program does not
// run on X11, the server has no DPMS, or the user has switched DPMS off (the player does not
// change that setting behind the user's back). The monitor comes back on at the next key or
// pointer input, as the handheld's display did.
std::unique_ptr<MonitorPower> OpenX11MonitorPower();

}  // namespace qv
