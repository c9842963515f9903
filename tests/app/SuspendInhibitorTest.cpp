// The suspend inhibitor against a desktop portal and a logind of the test's own, served on a
// private bus by a second connection of this process; alone, and as the player holds it.
#include "app/SuspendInhibitor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QThread>
#include <QVariantMap>

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/DesktopIntegration.h"
#include "app/MainWindowTestSupport.h"
#include "app/PrivateBus.h"
#include "audio/RiffBuilder.h"

namespace qv {
namespace {

constexpr char kRequestPath[] = "/org/freedesktop/portal/desktop/request/1_1/quorvane";

// Answers the portal's Inhibit with a request object and notes its Close; answers logind's
// Inhibit with the writing end of a pipe whose reading end shows when every copy is closed.
class FakeServices : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    calls.push_back((message.interface() + QLatin1Char('.') + message.member()).toStdString());
    if (message.member() == QLatin1String("Inhibit") &&
        message.interface() == QLatin1String("org.freedesktop.portal.Inhibit")) {
      flags = message.arguments().value(1).toUInt();
      connection.send(message.createReply(
          QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(kRequestPath)))));
      return true;
    }
    if (message.member() == QLatin1String("Inhibit")) {
      what = message.arguments().value(0).toString().toStdString();
      mode = message.arguments().value(3).toString().toStdString();
      int ends[2];
      if (::pipe(ends) != 0) {
        return false;
      }
      ++locks;
      if (readEnd >= 0) {
        ::close(readEnd);
      }
      readEnd = ends[0];
      connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))));
      ::close(ends[1]);  // the reply holds its own copy
      return true;
    }
    if (message.member() == QLatin1String("Close")) {
      closedPath = message.path().toStdString();
      connection.send(message.createReply());
      return true;
    }
    return false;
  }

  // The lock handed out has no copy left: its reading end sees the end of the pipe.
  bool LockReleased() const {
    pollfd entry{readEnd, POLLIN, 0};
    char byte = 0;
    return readEnd >= 0 && ::poll(&entry, 1, 0) > 0 && ::read(readEnd, &byte, 1) == 0;
  }

  std::vector<std::string> calls;
  uint32_t flags = 0;
  std::string what;
  std::string mode;
  std::string closedPath;
  int readEnd = -1;
  int locks = 0;  // logind's locks handed out
};

class SuspendInhibitorTest : public testing::Test {
 protected:
  SuspendInhibitorTest() : bus_(folder_.Path("bus")) {
    const QString address = QString::fromStdString(bus_.Address());
    player_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(address, QStringLiteral("inhibitor-player")));
    services_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(address, QStringLiteral("inhibitor-services")));
  }
  ~SuspendInhibitorTest() override {
    if (fake_.readEnd >= 0) {
      ::close(fake_.readEnd);
    }
    player_.reset();
    services_.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("inhibitor-player"));
    QDBusConnection::disconnectFromBus(QStringLiteral("inhibitor-services"));
  }

  // Serves a service on the test's bus.
  void Offer(const char* name, const char* path) {
    ASSERT_TRUE(services_->registerService(QString::fromLatin1(name)));
    ASSERT_TRUE(services_->registerVirtualObject(QString::fromLatin1(path), &fake_,
                                                 QDBusConnection::SubPath));
  }

  // Runs the event loop, bounded, until the condition holds.
  static bool Until(const std::function<bool()>& condition, int rounds = 1000) {
    for (int round = 0; round < rounds; ++round) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      if (condition()) {
        return true;
      }
      QThread::msleep(5);  // answers come in from the bus's own thread
    }
    return false;
  }

  static QDBusConnection NoBus() { return QDBusConnection(QStringLiteral("inhibitor-no-bus")); }

  TempFolder folder_;
  test::PrivateBus bus_;
  std::unique_ptr<QDBusConnection> player_;
  std::unique_ptr<QDBusConnection> services_;
  FakeServices fake_;
};

TEST_F(SuspendInhibitorTest, PortalInhibitsSuspendOnlyWhilePlaying) {
  Offer("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop");
  SuspendInhibitor inhibitor(*player_, NoBus());
  inhibitor.SetHeld(true);
  inhibitor.SetHeld(true);  // playing on: nothing more is asked
  ASSERT_TRUE(Until([&] { return inhibitor.Held(); }));
  EXPECT_EQ(fake_.calls, std::vector<std::string>{"org.freedesktop.portal.Inhibit.Inhibit"});
  EXPECT_EQ(fake_.flags, 4u);  // suspend only: the screen still blanks and locks

  inhibitor.SetHeld(false);
  EXPECT_FALSE(inhibitor.Held());
  ASSERT_TRUE(Until([&] { return !fake_.closedPath.empty(); }));
  EXPECT_EQ(fake_.closedPath, kRequestPath);
}

TEST_F(SuspendInhibitorTest, PauseWhileTheRequestIsOnItsWayReleasesItOnArrival) {
  Offer("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop");
  SuspendInhibitor inhibitor(*player_, NoBus());
  inhibitor.SetHeld(true);
  inhibitor.SetHeld(false);
  ASSERT_TRUE(Until([&] { return !fake_.closedPath.empty(); }));
  EXPECT_FALSE(inhibitor.Held());
}

TEST_F(SuspendInhibitorTest, WithoutAPortalLogindHoldsASleepLockUntilPlayingStops) {
  Offer("org.freedesktop.login1", "/org/freedesktop/login1");
  // The test's bus plays both the session bus (no portal there) and the system bus.
  SuspendInhibitor inhibitor(*player_, *player_);
  inhibitor.SetHeld(true);
  ASSERT_TRUE(Until([&] { return inhibitor.Held(); }));
  EXPECT_EQ(fake_.what, "sleep");
  EXPECT_EQ(fake_.mode, "block");
  EXPECT_FALSE(fake_.LockReleased());
  inhibitor.SetHeld(false);
  EXPECT_TRUE(Until([&] { return fake_.LockReleased(); }));
}

TEST_F(SuspendInhibitorTest, WithNobodyToAskThePlayerPlaysOn) {
  SuspendInhibitor inhibitor(*player_, *player_);
  inhibitor.SetHeld(true);
  // Both requests fail on the test's bus; nothing is held and nothing is asked again.
  Until([] { return false; }, 30);
  EXPECT_FALSE(inhibitor.Held());
  SuspendInhibitor alone(NoBus(), NoBus());
  alone.SetHeld(true);
  EXPECT_FALSE(alone.Held());
}

// The player itself: the lock follows its playing through play, pause, stop and its end.
class PlayerInhibitorTest : public test::WindowFixture {
 protected:
  PlayerInhibitorTest() : bus_(folder_.Path("bus")) {
    const QString address = QString::fromStdString(bus_.Address());
    services_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(address, QStringLiteral("player-inhibitor-services")));
    EXPECT_TRUE(services_->registerService(QStringLiteral("org.freedesktop.login1")));
    EXPECT_TRUE(services_->registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &fake_,
                                                 QDBusConnection::SubPath));
    // No session bus, so no portal: logind on the test's bus as the system bus.
    desktopBuses_ = [address] {
      return DesktopBuses{
          QDBusConnection(QStringLiteral("player-inhibitor-no-bus")),
          QDBusConnection::connectToBus(address, QStringLiteral("player-inhibitor-player"))};
    };
  }
  ~PlayerInhibitorTest() override {
    player_.reset();
    if (fake_.readEnd >= 0) {
      ::close(fake_.readEnd);
    }
    services_.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("player-inhibitor-player"));
    QDBusConnection::disconnectFromBus(QStringLiteral("player-inhibitor-services"));
  }

  // Runs the player's events, bounded, until the condition holds.
  static bool Until(const std::function<bool()>& condition) {
    for (int round = 0; round < 1000; ++round) {
      DrainEvents();
      if (condition()) {
        return true;
      }
      QThread::msleep(5);
    }
    return false;
  }

  // The lock handed out last is held (it was handed out and not closed yet).
  bool Holding(int locks) { return fake_.locks == locks && !fake_.LockReleased(); }

  test::PrivateBus bus_;
  std::unique_ptr<QDBusConnection> services_;
  FakeServices fake_;
};

TEST_F(PlayerInhibitorTest, TheLockIsHeldExactlyWhileMusicPlaysAndGoesWithThePlayer) {
  WriteSkin();
  ASSERT_TRUE(MakeAndStart());
  List().AppendFile(Song("long.wav", 30));
  App().SelectSong(0, false);
  DrainEvents();
  EXPECT_EQ(fake_.locks, 0);  // nothing plays yet

  ASSERT_TRUE(PlayAndWait());
  ASSERT_TRUE(Until([&] { return Holding(1); }));
  ASSERT_TRUE(App().PausePlayback());
  EXPECT_TRUE(Until([&] { return fake_.LockReleased(); }));

  ASSERT_TRUE(PlayAndWait());
  ASSERT_TRUE(Until([&] { return Holding(2); }));
  App().StopPlayback();
  EXPECT_TRUE(Until([&] { return fake_.LockReleased(); }));

  ASSERT_TRUE(PlayAndWait());
  ASSERT_TRUE(Until([&] { return Holding(3); }));
  player_.reset();  // the player ends while music plays
  EXPECT_TRUE(Until([&] { return fake_.LockReleased(); }));
  EXPECT_EQ(fake_.locks, 3);
}

}  // namespace
}  // namespace qv
