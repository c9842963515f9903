#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace qv {

struct ScreenProbeResult {
  // False when the probe could not be started at all (missing, not executable).
  bool started = false;
  // The size code the probe printed; 0, which matches no screen, when it failed, printed
  // anything but one decimal 32-bit number, or did not end in time.
  uint32_t code = 0;
};

// Starts the probe program at path without arguments, reads the line it prints and waits for
// it at most timeout. A probe still running then is killed, and its code is 0.
ScreenProbeResult RunScreenProbe(const std::string& path, std::chrono::milliseconds timeout);

}  // namespace qv
