// The setup library's messages as message boxes on a real X display, a virtual one of the
// test's own; each box is read and closed by a timer while it waits for the user.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include "DisplayCheck.h"
#include "SetupMessages.h"
#include "setup/SetupFolder.h"
#include "setup/VirtualScreen.h"

namespace qv::test {
namespace {

// Shows the setup library's warning and error boxes on a virtual X screen and checks their
// caption, text, icon and owner window. A box blocks its caller, so each box test first creates a
// BoxCloser, whose timer fires inside the box's own event loop, records the box and presses OK.
// Further tests change the display variables and check what DisplayReachable answers. The main
// function prepares the screen and the environment before Qt starts.
constexpr int kPollMs = 20;

struct SeenBox {
  QString caption;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // Stays 0 when the box has no transient parent.
  WId owner = 0;
};

// Watches for the modal box, notes what it shows and presses its OK button.
class BoxCloser {
 public:
  // The handler captures this, so the object has to stay where it was built; its QTimer member
  // rules out copying and moving.
  BoxCloser() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      // The cast gives null both when no modal widget is up yet and when it is not a message box;
      // the timer then tries again 20 ms later.
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) {
        return;
      }
      // Everything is noted before the click, because the click ends the box and its owner may
      // then destroy it.
      seen_ = SeenBox{box->windowTitle(), box->text(), box->icon(), 0};
      if (box->windowHandle() != nullptr && box->windowHandle()->transientParent() != nullptr) {
        seen_->owner = box->windowHandle()->transientParent()->winId();
      }
      box->button(QMessageBox::Ok)->click();
      // One closer serves one box; a second box would stay open.
      timer_.stop();
    });
    timer_.start(kPollMs);
  }
  const std::optional<SeenBox>& Seen() const { return seen_; }

 private:
  QTimer timer_;
  std::optional<SeenBox> seen_;
};

TEST(SetupMessageBoxTest, WarningIsABoxWithItsCaptionAndIcon) {
  const std::unique_ptr<SetupMessages> messages = MakeSetupMessages(0);
  BoxCloser closer;

  // Returns once the box is closed, so a closer created after this call would come too late.
  messages->Warning(u"Could not find a skin that fits your screen size.\nSecond line.");

  ASSERT_TRUE(closer.Seen().has_value());
  EXPECT_EQ(closer.Seen()->caption, "Warning");
  EXPECT_EQ(closer.Seen()->icon, QMessageBox::Warning);
  EXPECT_EQ(closer.Seen()->text, "Could not find a skin that fits your screen size.\nSecond line.");
}

TEST(SetupMessageBoxTest, ErrorIsABoxOverTheInstallersWindow) {
  QWidget installer;
  installer.show();
  // Asking for winId makes Qt create the native window if there is none yet, so the id is valid to
  // hand over.
  const WId parent = installer.winId();
  const std::unique_ptr<SetupMessages> messages = MakeSetupMessages(parent);
  BoxCloser closer;

  messages->Error(u"Error while uncompressing skin file.");

  ASSERT_TRUE(closer.Seen().has_value());
  EXPECT_EQ(closer.Seen()->caption, "Error");
  EXPECT_EQ(closer.Seen()->icon, QMessageBox::Critical);
  EXPECT_EQ(closer.Seen()->owner, parent);
}

struct ReachCase {
  const char* name;
  const char* display;  // nullptr keeps the virtual display, "" clears DISPLAY
  std::optional<std::string> platform;
  bool reachable;
  // WAYLAND_DISPLAY; none clears it.
  std::optional<std::string> wayland = std::nullopt;
  friend void PrintTo(const ReachCase& c, std::ostream* os) { *os << c.name; }
};

class DisplayReachableTest : public ::testing::TestWithParam<ReachCase> {};

TEST_P(DisplayReachableTest, FollowsThePlatformQtWouldUse) {
  ScopedEnvironment environment;
  if (const char* display = GetParam().display; display != nullptr) {
    // An empty string is turned into no value, so that DISPLAY is removed and not set to empty
    // text.
    environment.Set("DISPLAY",
                    display[0] != '\0' ? std::optional<std::string>(display) : std::nullopt);
  }
  environment.Set("WAYLAND_DISPLAY", GetParam().wayland);
  environment.Set("QT_QPA_PLATFORM", GetParam().platform);

  EXPECT_EQ(DisplayReachable(), GetParam().reachable);
}

// The virtual X server runs throughout, yet offscreen and wayland give false: a named platform is
// judged by itself, with no fallback to X.
INSTANTIATE_TEST_SUITE_P(Environments, DisplayReachableTest,
                         ::testing::Values(ReachCase{"ThisServer", nullptr, std::nullopt, true},
                                           ReachCase{"ThisServerThroughXcb", nullptr, "xcb", true},
                                           ReachCase{"MemoryPlatform", nullptr, "offscreen", false},
                                           ReachCase{"NoServerNamed", "", std::nullopt, false},
                                           ReachCase{"UnreachableServer", ":4097", std::nullopt,
                                                     false},
                                           ReachCase{"WaylandWithoutCompositor", nullptr, "wayland",
                                                     false, "qv-no-such-compositor"}),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace qv::test

int main(int argc, char** argv) {
  // Declared before the application, so the server is stopped after Qt has closed its connection.
  qv::test::VirtualScreen screen("640x480x24");
  if (!screen.Ready()) {
    std::fputs("setup_box_tests: Xvfb did not start\n", stderr);
    return 1;
  }
  ::setenv("DISPLAY", screen.Display().c_str(), 1);
  ::unsetenv("WAYLAND_DISPLAY");
  ::unsetenv("QT_QPA_PLATFORM");
  // QApplication connects to the display in its constructor, so the variables must be set by now.
  // It also takes its own options out of argc and argv before GoogleTest reads the rest.
  QApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
