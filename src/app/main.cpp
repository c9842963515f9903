// quorvane: the skinnable music player.

#include <QApplication>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "app/CommandLine.h"
#include "app/DisplayCheck.h"
#include "app/PlayerProgram.h"
#include "app/SingleInstance.h"
#include "app/WindowActivation.h"

namespace qv {
namespace {

constexpr int kExitCode = 0;
constexpr int kNoPlayerExitCode = 1;
constexpr int kUsageExitCode = 2;
// Connections whose message is still coming in are looked at again after this.
constexpr int kPendingConnectionsMs = 10;

constexpr char kRefusedArgument[] =
    "quorvane: left out '%s': a path must not contain a double quote and must fit %zu "
    "characters\n";
constexpr char kNoAnswer[] =
    "quorvane: another Quorvane of this user is starting or closing and does not answer; "
    "try again\n";
constexpr char kNoDisplay[] =
    "quorvane: no player is running, and without a display (DISPLAY or WAYLAND_DISPLAY) none "
    "can be started\n";

// SIGINT, SIGTERM and SIGHUP close the main window as the exit command does, so the playlist
// and the settings are saved. They are blocked in every thread and read from a descriptor in
// the event loop. Returns the descriptor, or -1 when that cannot be set up (the signals then
// keep their default action).
int OpenStopSignals() {
  sigset_t stopSet;
  sigemptyset(&stopSet);
  sigaddset(&stopSet, SIGINT);
  sigaddset(&stopSet, SIGTERM);
  sigaddset(&stopSet, SIGHUP);
  if (pthread_sigmask(SIG_BLOCK, &stopSet, nullptr) != 0) {
    return -1;
  }
  const int fd = signalfd(-1, &stopSet, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd < 0) {
    pthread_sigmask(SIG_UNBLOCK, &stopSet, nullptr);
  }
  return fd;
}

// What only the command line decides: help, version and usage errors end here, before any
// contact with a running player or the window system. -1 when the start goes on.
int AnswerWithoutStarting(const ProgramArguments& arguments) {
  switch (arguments.action) {
    case ProgramAction::ShowHelp:
      std::fputs(UsageText().c_str(), stdout);
      return kExitCode;
    case ProgramAction::ShowVersion:
      std::fputs(VersionText().c_str(), stdout);
      return kExitCode;
    case ProgramAction::UsageError:
      std::fprintf(stderr, "%s\n", arguments.usageError.c_str());
      return kUsageExitCode;
    case ProgramAction::Start:
      break;
  }
  for (const std::string& refused : arguments.refused) {
    std::fprintf(stderr, kRefusedArgument, refused.c_str(), kMaxHandOverPathUnits);
  }
  return -1;
}

int RunPlayer(int argc, char** argv, const ProgramArguments& arguments, EntryOutcome outcome,
              InstanceServer& server) {
  // Before any thread exists, so that every thread inherits the blocked signals.
  ScopedFd stopSignals(OpenStopSignals());
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  // Desktops that match windows to their menu entries find the entry, and its icon, by this.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.quorvane.Quorvane"));

  ProgramOptions options;
  options.commandLine = arguments.commandLine;
  options.moreFiles = arguments.moreFiles;
  PlayerProgram program(std::move(options));
  MainWindow& window = program.Window();
  std::unique_ptr<QSocketNotifier> instanceNotifier;
  QTimer pendingConnections;
  pendingConnections.setSingleShot(true);
  pendingConnections.setInterval(kPendingConnectionsMs);
  // A closing player takes no more requests; a later start waits for its end instead.
  window.SetClosedHandler([&server, &instanceNotifier, &pendingConnections] {
    if (instanceNotifier) {
      instanceNotifier->setEnabled(false);
    }
    pendingConnections.stop();
    server.StopListening();
    QCoreApplication::exit(kExitCode);
  });

  // The channel and the stop signals are served from here on, so that a start-up message
  // (a damaged playlist or skin) neither keeps a later start waiting nor ignores SIGTERM.
  // Requests that come during the start are answered at once and carried out once the
  // window is ready.
  DeferredInstanceReceiver receiver;
  if (server.Fd() >= 0) {
    server.SetReceiver(&receiver);
    const auto serve = [&server, &pendingConnections] {
      server.ProcessPending();
      if (server.HasOpenConnections()) {
        pendingConnections.start();
      }
    };
    instanceNotifier = std::make_unique<QSocketNotifier>(server.Fd(), QSocketNotifier::Read);
    QObject::connect(instanceNotifier.get(), &QSocketNotifier::activated, &window, serve);
    QObject::connect(&pendingConnections, &QTimer::timeout, &window, serve);
    serve();  // requests that came while the player was being built
  }
  std::unique_ptr<QSocketNotifier> signalNotifier;
  if (stopSignals.Valid()) {
    signalNotifier = std::make_unique<QSocketNotifier>(stopSignals.Get(), QSocketNotifier::Read);
    QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, &window,
                     [&stopSignals, &window] {
                       signalfd_siginfo info{};
                       while (read(stopSignals.Get(), &info, sizeof info) == sizeof info) {
                       }
                       window.RequestClose();
                     });
  }
  if (!program.Start(outcome == EntryOutcome::StartMinimized)) {
    server.SetReceiver(nullptr);
    return kExitCode;
  }
  receiver.Forward(window);
  if (window.CloseRequested()) {
    // Stopped during the start: closed as the exit command closes it, state saved.
    window.CloseMainWindow();
    server.SetReceiver(nullptr);
    program.Finish();
    return kExitCode;
  }
  const int code = QApplication::exec();
  server.SetReceiver(nullptr);
  program.Finish();
  return code;
}

int Run(int argc, char** argv) {
  const ProgramArguments arguments = ParseProgramArguments(argc, argv);
  if (const int code = AnswerWithoutStarting(arguments); code >= 0) {
    return code;
  }
  // Remote commands and files go to a running player before any window system is touched,
  // so they work from a terminal, over ssh or from a hot-key daemon without a display.
  EntryRequest request;
  request.commandLine = arguments.commandLine;
  request.moreFiles = arguments.moreFiles;
  request.activationToken = ActivationTokenFromEnvironment();
  InstanceServer server;
  InstanceClient client;
  const EntryOutcome outcome = SettleInstance(request, server, client);
  if (outcome == EntryOutcome::Exit) {
    return kExitCode;
  }
  if (outcome == EntryOutcome::NoAnswer) {
    std::fputs(kNoAnswer, stderr);
    return kNoPlayerExitCode;
  }
  if (!DisplayAvailable()) {
    std::fputs(kNoDisplay, stderr);
    return kNoPlayerExitCode;
  }
  return RunPlayer(argc, argv, arguments, outcome, server);
}

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
  return qv::Run(argc, argv);
}
