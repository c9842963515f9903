/*
 * Turns a wish to block suspend into asynchronous D-Bus calls. SetHeld records the wish and Settle
 * compares it with what is held, then requests or releases. One request at most is on its way,
 * marked by requesting_; its answer stores a portal handle or a logind descriptor and settles
 * again, so a wish changed meanwhile is caught up with. The choice of service in next_ moves only
 * forward, from portal to logind to none.
 */
#include "app/SuspendInhibitor.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <utility>

namespace qv {
namespace {

constexpr char kPortalService[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kPortalInhibit[] = "org.freedesktop.portal.Inhibit";
constexpr char kPortalRequest[] = "org.freedesktop.portal.Request";
// Inhibit flags: 4 is suspend; logout (1), user switch (2) and idle (8) stay allowed, so the
// screen saver and the lock screen come as usual.
constexpr uint32_t kInhibitSuspend = 4;
constexpr char kLogindService[] = "org.freedesktop.login1";
constexpr char kLogindPath[] = "/org/freedesktop/login1";
constexpr char kLogindManager[] = "org.freedesktop.login1.Manager";
constexpr char kReason[] = "Playing music";
constexpr char kWho[] = "Quorvane";

QString Latin1(const char* text) {
  return QString::fromLatin1(text);
}

}  // namespace

SuspendInhibitor::SuspendInhibitor(QDBusConnection session, QDBusConnection system)
    : session_(std::move(session)), system_(std::move(system)) {}

// Clears the wish before releasing. A pending watcher is a child of this object, so its answer can
// no longer call back once the object is gone.
SuspendInhibitor::~SuspendInhibitor() {
  wanted_ = false;
  Release();
}

void SuspendInhibitor::SetHeld(bool held) {
  wanted_ = held;
  Settle();
}

// Brings what is held in line with what is wanted, unless an answer is still awaited.
void SuspendInhibitor::Settle() {
  // The answer's callback settles again. For example, SetHeld(true) then SetHeld(false) before the
  // answer sends nothing more here; the answer stores the handle, and the Settle after it releases
  // it.
  if (requesting_) {
    return;
  }
  if (wanted_ && !Held()) {
    Request();
  } else if (!wanted_ && Held()) {
    Release();
  }
}

void SuspendInhibitor::Request() {
  // The two checks run in this order so that one call can fall through both: with neither bus
  // connected, next_ goes from kPortal to kLogind to kNone and nothing is sent.
  if (next_ == Source::kPortal && !session_.isConnected()) {
    next_ = Source::kLogind;
  }
  if (next_ == Source::kLogind && !system_.isConnected()) {
    next_ = Source::kNone;
  }
  if (next_ == Source::kPortal) {
    AskPortal();
  } else if (next_ == Source::kLogind) {
    AskLogind();
  }
}

void SuspendInhibitor::AskPortal() {
  QDBusMessage call =
      QDBusMessage::createMethodCall(Latin1(kPortalService), Latin1(kPortalPath),
                                     Latin1(kPortalInhibit), QStringLiteral("Inhibit"));
  // The argument types make up the D-Bus signature, so the flags must stay a 32-bit unsigned
  // value.
  call << QString() << kInhibitSuspend << QVariantMap{{QStringLiteral("reason"), Latin1(kReason)}};
  requesting_ = true;
  auto* watcher = new QDBusPendingCallWatcher(session_.asyncCall(call), this);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                   [this](QDBusPendingCallWatcher* done) {
                     const QDBusPendingReply<QDBusObjectPath> reply = *done;
                     done->deleteLater();
                     // Cleared before Settle, which would otherwise return at once and neither try
                     // logind nor release an unwanted handle.
                     requesting_ = false;
                     if (reply.isError()) {
                       next_ = Source::kLogind;  // no portal here: logind is asked instead
                     } else {
                       portalHandle_ = reply.value().path();
                     }
                     Settle();
                   });
}

void SuspendInhibitor::AskLogind() {
  QDBusMessage call =
      QDBusMessage::createMethodCall(Latin1(kLogindService), Latin1(kLogindPath),
                                     Latin1(kLogindManager), QStringLiteral("Inhibit"));
  call << QStringLiteral("sleep") << Latin1(kWho) << Latin1(kReason) << QStringLiteral("block");
  requesting_ = true;
  auto* watcher = new QDBusPendingCallWatcher(system_.asyncCall(call), this);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                   [this](QDBusPendingCallWatcher* done) {
                     const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *done;
                     done->deleteLater();
                     requesting_ = false;
                     if (reply.isError() || !reply.value().isValid()) {
                       next_ = Source::kNone;  // nobody to ask: the player plays on without
                       return;
                     }
                     // Keeping this descriptor open is what keeps the lock in force.
                     lock_ = reply.value();
                     Settle();
                   });
}

void SuspendInhibitor::Release() {
  if (!portalHandle_.isEmpty()) {
    const QDBusMessage close = QDBusMessage::createMethodCall(
        Latin1(kPortalService), portalHandle_, Latin1(kPortalRequest), QStringLiteral("Close"));
    // Sent without waiting for a reply; clearing the handle makes Held() false at once, so a new
    // request may follow directly.
    session_.send(close);
    portalHandle_.clear();
  }
  // logind ends the lock when its last descriptor is closed.
  lock_ = QDBusUnixFileDescriptor();
}

}  // namespace qv
