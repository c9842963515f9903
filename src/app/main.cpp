// quorvane: the skinnable music player.

#include <QApplication>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <memory>

#include "app/CommandLine.h"
#include "app/PlayerProgram.h"
#include "app/SingleInstance.h"

namespace qv {
namespace {

constexpr int kExitCode = 0;

// SIGINT and SIGTERM close the main window as the exit command does, so the playlist and the
// settings are saved. They are blocked in every thread and read from a descriptor in the
// event loop. Returns the descriptor, or -1 when that cannot be set up (the signals then keep
// their default action).
int OpenStopSignals() {
  sigset_t stopSet;
  sigemptyset(&stopSet);
  sigaddset(&stopSet, SIGINT);
  sigaddset(&stopSet, SIGTERM);
  if (pthread_sigmask(SIG_BLOCK, &stopSet, nullptr) != 0) {
    return -1;
  }
  const int fd = signalfd(-1, &stopSet, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd < 0) {
    pthread_sigmask(SIG_UNBLOCK, &stopSet, nullptr);
  }
  return fd;
}

// Takes the single-instance channel. When another player took it in the meantime, the
// request goes to that one and this start ends.
bool TakeInstanceChannel(InstanceServer& server, const std::u16string& commandLine,
                         bool& forwarded) {
  forwarded = false;
  const ListenResult result = server.Listen();
  if (result == ListenResult::AnotherInstanceListens) {
    InstanceClient client;
    forwarded = RunEntryDecision(commandLine, client) == EntryOutcome::Exit;
    return false;
  }
  return result == ListenResult::Listening;
}

int Run(int argc, char** argv) {
  // Before any thread exists, so that every thread inherits the blocked signals.
  ScopedFd stopSignals(OpenStopSignals());
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);

  const std::u16string commandLine = JoinCommandLine(argc, argv);
  InstanceClient client;
  const EntryOutcome outcome = RunEntryDecision(commandLine, client);
  if (outcome == EntryOutcome::Exit) {
    return kExitCode;
  }
  InstanceServer server;
  bool forwarded = false;
  const bool listening = TakeInstanceChannel(server, commandLine, forwarded);
  if (forwarded) {
    return kExitCode;
  }

  ProgramOptions options;
  options.commandLine = commandLine;
  PlayerProgram program(std::move(options));
  MainWindow& window = program.Window();
  window.SetClosedHandler([] { QCoreApplication::exit(kExitCode); });

  // The channel and the stop signals are served from here on, so that a start-up message
  // (a damaged playlist or skin) neither keeps a later start waiting nor ignores SIGTERM.
  DeferredInstanceReceiver receiver;
  std::unique_ptr<QSocketNotifier> instanceNotifier;
  if (listening) {
    server.SetReceiver(&receiver);
    instanceNotifier = std::make_unique<QSocketNotifier>(server.Fd(), QSocketNotifier::Read);
    QObject::connect(instanceNotifier.get(), &QSocketNotifier::activated, &window,
                     [&server] { server.ProcessPending(); });
    server.ProcessPending();  // requests that came while the player was being built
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

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
  return qv::Run(argc, argv);
}
