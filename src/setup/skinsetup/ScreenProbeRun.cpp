#include "ScreenProbeRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <limits>
#include <string_view>

extern char** environ;

namespace qv {
namespace {

using Clock = std::chrono::steady_clock;

// A well-formed answer is one short line; anything longer is not a size code.
constexpr size_t kMaxOutputBytes = 32;
constexpr int kWaitStepMs = 5;

class Pipe {
 public:
  Pipe() { ok_ = ::pipe2(fds_, O_CLOEXEC) == 0; }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  bool Ok() const { return ok_; }
  int Read() const { return fds_[0]; }
  int Write() const { return fds_[1]; }
  void CloseRead() { Close(fds_[0]); }
  void CloseWrite() { Close(fds_[1]); }

 private:
  static void Close(int& fd) {
    if (fd >= 0) {
      ::close(fd);
      fd = -1;
    }
  }
  int fds_[2] = {-1, -1};
  bool ok_ = false;
};

class SpawnActions {
 public:
  SpawnActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
  ~SpawnActions() {
    if (ok_) {
      posix_spawn_file_actions_destroy(&actions_);
    }
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;

  // Standard input from /dev/null, standard output into the pipe; standard error is shared,
  // so that the probe's own complaint reaches the person installing.
  bool Redirect(int outputFd) {
    ok_ =
        ok_ &&
        posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
        posix_spawn_file_actions_adddup2(&actions_, outputFd, STDOUT_FILENO) == 0;
    return ok_;
  }
  const posix_spawn_file_actions_t* Get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Collects what the probe prints until it closes its output or the deadline passes.
// False on the deadline.
bool ReadUntilClosed(int fd, Clock::time_point deadline, std::string& output) {
  char buffer[256];
  for (;;) {
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, MillisecondsLeft(deadline));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      return false;
    }
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return true;
    }
    if (output.size() <= kMaxOutputBytes) {
      output.append(buffer, static_cast<size_t>(n));
    }
  }
}

// The exit status of the child, waiting until the deadline; false when it still runs.
bool WaitForExit(pid_t child, Clock::time_point deadline, int& status) {
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) {
      return true;
    }
    if (done < 0 && errno != EINTR) {
      // A host that ignores SIGCHLD has the child reaped for it: the status is lost, and the
      // printed line alone decides, as the probe prints one only when it measured.
      status = 0;
      return true;
    }
    if (MillisecondsLeft(deadline) == 0) {
      return false;
    }
    ::usleep(kWaitStepMs * 1000);
  }
}

// One decimal number in 32 bits, optionally ended by a line break.
uint32_t ParseCode(std::string_view text) {
  if (!text.empty() && text.back() == '\n') {
    text.remove_suffix(1);
  }
  uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end ||
      value > std::numeric_limits<uint32_t>::max()) {
    return 0;
  }
  return static_cast<uint32_t>(value);
}

}  // namespace

ScreenProbeResult RunScreenProbe(const std::string& path, std::chrono::milliseconds timeout) {
  ScreenProbeResult result;
  Pipe output;
  SpawnActions actions;
  if (!output.Ok() || !actions.Redirect(output.Write())) {
    return result;
  }
  std::string program = path;
  char* argv[] = {program.data(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, program.c_str(), actions.Get(), nullptr, argv, environ) != 0) {
    return result;
  }
  result.started = true;
  output.CloseWrite();

  const Clock::time_point deadline = Clock::now() + timeout;
  std::string text;
  int status = 0;
  const bool ended =
      ReadUntilClosed(output.Read(), deadline, text) && WaitForExit(child, deadline, status);
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return result;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    result.code = ParseCode(text);
  }
  return result;
}

}  // namespace qv
