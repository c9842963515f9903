// quorvane-reg: lists, reads, writes, deletes and watches registry values from the command
// line, on the same database as the player, for users, scripts and tests.

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "QuorvaneRegCommand.h"
#include "platform/RegistryStore.h"
#include "platform/RegistryWatch.h"
#include "platform/Text.h"
#include "platform/Tick.h"

namespace qv {
namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr uint32_t kWatchPollMs = 100;

volatile std::sig_atomic_t g_stop = 0;

extern "C" void OnStopSignal(int) {
  g_stop = 1;
}

void InstallStopSignals() {
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void PrintNumber(uint32_t value) {
  std::cout << value << std::endl;  // flushed at once for whoever reads the pipe
}

// The current value is printed after the watch took it as its starting point, so a change
// made after that line appears is never missed.
int Watch(const RegCommand& command, RegistryStore& store) {
  InstallStopSignals();
  RegistryWatcher watcher(store);
  watcher.AddWatch(command.root, command.key, *command.name, PrintNumber);
  RegistryKey key;
  uint32_t current = 0;
  if (store.OpenKey(command.root, command.key, key) && key.ReadNumber(*command.name, current)) {
    PrintNumber(current);
  }
  key.Close();
  while (g_stop == 0) {
    watcher.Poll();
    SleepMs(kWatchPollMs);
  }
  return kExitDone;
}

int Main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  RegCommand command;
  std::string error;
  if (!ParseRegCommand(args, command, error)) {
    std::cerr << "quorvane-reg: " << error << "\n" << RegUsage();
    return kExitUsage;
  }
  if (command.action == RegAction::Help) {
    std::cout << RegUsage();
    return kExitDone;
  }
  const std::string path = RegistryStore::DefaultDatabasePath();
  RegistryStore store;
  // Reading and deleting never create the database or its folder; writing and watching do.
  const bool creates = command.action == RegAction::Set || command.action == RegAction::Watch;
  std::error_code missing;
  if (!creates && !std::filesystem::exists(path, missing)) {
    std::cerr << "quorvane-reg: there is no registry database at " << path << "\n";
    return kExitFailed;
  }
  if (!store.Open(path, creates ? RegistryOpenMode::kCreate : RegistryOpenMode::kExistingOnly)) {
    std::cerr << "quorvane-reg: cannot open the registry database " << path << ": "
              << store.LastError() << "\n";
    return kExitFailed;
  }
  if (command.action == RegAction::Watch) {
    return Watch(command, store);
  }
  return RunRegCommand(command, store, std::cout, std::cerr);
}

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
  return qv::Main(argc, argv);
}
