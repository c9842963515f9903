// sk2tool: the skin author's tool. Builds skin files from their source, shows what a skin file
// holds and draws the player picture a skin gives; see Sk2Command.h for the commands.

#include <QGuiApplication>

#include <cstdio>
#include <string>
#include <vector>

#include "Sk2Command.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  qv::sk2::Command command;
  std::string error;
  if (!qv::sk2::ParseCommand(args, command, error)) {
    std::fprintf(stderr, "sk2tool: %s\n%s", error.c_str(), qv::sk2::kUsage);
    return qv::sk2::kExitUsage;
  }
  // Drawing pictures and text needs a GUI application, never a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // Only the program name: the arguments are ours, not options for Qt.
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
  return qv::sk2::RunCommand(command, stdout, stderr);
}
