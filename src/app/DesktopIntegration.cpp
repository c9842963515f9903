/*
 * Ties the player's engine to the desktop's session and system buses. A timer calls Refresh four
 * times a second, which derives the inhibitor's hold from the engine state and updates the MPRIS
 * service if one was started.
 */
#include "app/DesktopIntegration.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/Application.h"
#include "audio/PlayerEngine.h"

namespace qv {
namespace {

constexpr int kLookMs = 250;
constexpr char kNoBusName[] = "quorvane-no-bus";

bool SessionBusExists() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && address[0] != '\0') {
    return true;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code error;
  // The error_code overload keeps a failed lookup from throwing; it simply counts as no bus.
  return runtime != nullptr && runtime[0] == '/' &&
         std::filesystem::exists(std::filesystem::path(runtime) / "bus", error);
}

// Starting counts as playing, so the inhibitor is already held while a song is being started.
bool Playing(PlayerState state) {
  return state == PlayerState::Playing || state == PlayerState::Starting;
}

}  // namespace

DesktopBuses UserBuses() {
  // A connection name that was never connected yields a disconnected QDBusConnection, which
  // callers can test with isConnected().
  return DesktopBuses{SessionBusExists() ? QDBusConnection::sessionBus()
                                         : QDBusConnection(QString::fromLatin1(kNoBusName)),
                      QDBusConnection::systemBus()};
}

DesktopBuses NoBuses() {
  return DesktopBuses{QDBusConnection(QString::fromLatin1(kNoBusName)),
                      QDBusConnection(QString::fromLatin1(kNoBusName))};
}

DesktopIntegration::DesktopIntegration(MprisService::Parts parts, DesktopBuses buses)
    : app_(parts.app),
      mpris_(MprisService::Start(parts, buses.session)),
      inhibitor_(buses.session, buses.system) {
  poll_.setInterval(kLookMs);
  QObject::connect(&poll_, &QTimer::timeout, [this] { Refresh(); });
  // Without a service or a connected bus polling would reach nobody, so the timer stays off.
  if (mpris_ || buses.session.isConnected() || buses.system.isConnected()) {
    poll_.start();
  }
  Refresh();
}

DesktopIntegration::~DesktopIntegration() {
  poll_.stop();
  inhibitor_.SetHeld(false);
}

void DesktopIntegration::Refresh() {
  inhibitor_.SetHeld(Playing(app_.Engine().GetState()));
  if (mpris_) {
    mpris_->Refresh();
  }
}

}  // namespace qv
