// A private X server of a given screen size for one test. Xvfb picks a free display number
// itself and reports it (-displayfd), so that servers started side by side never meet.

#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace qv::test {

class VirtualScreen {
 public:
  // screen is Xvfb's WIDTHxHEIGHTxDEPTH.
  explicit VirtualScreen(const std::string& screen) {
    int fds[2];
    if (::pipe(fds) != 0) {
      return;
    }
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    std::vector<std::string> args = {
        "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& arg : args) {
      argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (pid_ > 0) {
      display_ = ReadDisplay(fds[0]);
    }
    ::close(fds[0]);
  }
  ~VirtualScreen() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;

  bool Ready() const { return !display_.empty(); }
  // The DISPLAY value, such as ":101".
  const std::string& Display() const { return display_; }

 private:
  static constexpr int kStartTimeoutMs = 30000;

  // The number Xvfb writes once it accepts connections; empty when it fails or is too slow.
  static std::string ReadDisplay(int fd) {
    std::string number;
    char c = 0;
    for (;;) {
      pollfd entry{fd, POLLIN, 0};
      if (::poll(&entry, 1, kStartTimeoutMs) <= 0 || ::read(fd, &c, 1) != 1) {
        return "";
      }
      if (c == '\n') {
        return number.empty() ? "" : ":" + number;
      }
      number.push_back(c);
    }
  }

  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace qv::test
