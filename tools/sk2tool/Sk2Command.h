#pragma once

// The command line of sk2tool, parsed into one request, and the running of that request.

#include <cstdio>
#include <string>
#include <vector>

#include "Sk2Compiler.h"
#include "Sk2Render.h"

namespace qv::sk2 {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

extern const char kUsage[];

enum class Action { kBuild, kDump, kRender };

struct Command {
  Action action = Action::kDump;
  std::string input;   // source folder (build) or skin file (dump, render)
  std::string output;  // skin file (build) or PNG picture (render)
  std::vector<TargetSize> sizes;
  ScreenSize screen;
  RenderState state;
};

// "WxH" with both sides from 1 to 65535.
bool ParseSize(const std::string& text, TargetSize& size);

// False with a message saying what is wrong when the arguments (without the program name)
// do not form a command.
bool ParseCommand(const std::vector<std::string>& args, Command& command, std::string& error);

// Runs a parsed command: results on out, messages on err. Returns kExitOk or kExitFailed.
int RunCommand(const Command& command, std::FILE* out, std::FILE* err);

}  // namespace qv::sk2
