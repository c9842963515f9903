// screenprobe: measures the primary screen and prints its size code, (width << 16) | height,
// as one decimal line for the setup library. Without a display it prints one line on
// standard error and fails. It reads no arguments and writes no files.

#include <QGuiApplication>
#include <QScreen>
#include <QString>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "setup/ScreenCode.h"

namespace qv {
namespace {

constexpr int kExitMeasured = 0;
constexpr int kExitNoDisplay = 1;
constexpr int kExitWriteFailed = 2;
constexpr char kNoDisplayLine[] =
    "screenprobe: no display to measure: no window system is reachable (DISPLAY or "
    "WAYLAND_DISPLAY)\n";

// Platforms that draw into memory have no screen of their own to measure.
constexpr std::string_view kScreenlessPlatforms[] = {"offscreen", "minimal", "minimalegl"};

[[noreturn]] void FailWithoutDisplay() {
  // write() and _exit() are safe from the message handler, which may run inside Qt's start.
  const ssize_t ignored = ::write(STDERR_FILENO, kNoDisplayLine, sizeof kNoDisplayLine - 1);
  static_cast<void>(ignored);
  ::_exit(kExitNoDisplay);
}

bool Set(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && value[0] != '\0';
}

// Qt's platform integration reports a window system it cannot reach as a fatal message,
// after a few warnings; the probe's whole output on failure is its one line instead.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString&) {
  if (type == QtFatalMsg) {
    FailWithoutDisplay();
  }
}

bool ScreenlessPlatform(const QString& name) {
  for (std::string_view screenless : kScreenlessPlatforms) {
    if (name == QLatin1String(screenless.data(), static_cast<qsizetype>(screenless.size()))) {
      return true;
    }
  }
  return false;
}

int Run(const char* programName) {
  if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY") && !Set("QT_QPA_PLATFORM")) {
    FailWithoutDisplay();
  }
  qInstallMessageHandler(QuietMessages);
  int argc = 1;
  char* argv[] = {const_cast<char*>(programName), nullptr};
  QGuiApplication application(argc, argv);
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr || ScreenlessPlatform(QGuiApplication::platformName())) {
    FailWithoutDisplay();
  }
  // The window system's size in device pixels, in the orientation the screen has now.
  const qreal ratio = screen->devicePixelRatio();
  const auto width = static_cast<uint32_t>(std::lround(screen->geometry().width() * ratio));
  const auto height = static_cast<uint32_t>(std::lround(screen->geometry().height() * ratio));
  if (std::printf("%u\n", EncodeScreenCode(width, height)) < 0 || std::fflush(stdout) != 0) {
    std::fputs("screenprobe: cannot write the screen size to standard output\n", stderr);
    return kExitWriteFailed;
  }
  return kExitMeasured;
}

}  // namespace
}  // namespace qv

int main(int, char** argv) {
  return qv::Run(argv[0]);
}
