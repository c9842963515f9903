#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

namespace qv {

// Keeps the machine from suspending while music plays, the desktop's way: an inhibition of
// suspend only, so the screen still blanks and locks as the user set it. It asks the desktop
// portal (org.freedesktop.portal.Inhibit) on the session bus, and logind (a "sleep" block
// lock) on the system bus when there is no portal. Nothing here waits for a bus: requests are
// answered later, and a release asked for while a request is on its way follows its answer.
class SuspendInhibitor : public QObject {
 public:
  // Either connection may be unconnected; with neither there is nothing to hold.
  SuspendInhibitor(QDBusConnection session, QDBusConnection system);
  ~SuspendInhibitor() override;
  SuspendInhibitor(const SuspendInhibitor&) = delete;
  SuspendInhibitor& operator=(const SuspendInhibitor&) = delete;

  // Holds the inhibition (playing) or lets it go (stopped, paused, closing). Repeating the
  // same wish changes nothing.
  void SetHeld(bool held);
  // Whether an inhibition is in place now.
  bool Held() const { return !portalHandle_.isEmpty() || lock_.isValid(); }

 private:
  enum class Source { kPortal, kLogind, kNone };

  void Request();
  void AskPortal();
  void AskLogind();
  void Release();
  void Settle();

  QDBusConnection session_;
  QDBusConnection system_;
  Source next_ = Source::kPortal;  // where the next request goes
  bool wanted_ = false;
  bool requesting_ = false;
  QString portalHandle_;          // the portal's request object while held
  QDBusUnixFileDescriptor lock_;  // logind's lock while held
};

}  // namespace qv
