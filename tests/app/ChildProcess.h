// A program run by a test as a process of its own, ended by its process id.

#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv::test {

inline constexpr int kProcessWaitRounds = 4000;  // 5 ms each: only against hangs
inline constexpr useconds_t kProcessRoundMicroseconds = 5000;

// One spawned program. Its standard output and error are kept when asked for; a process still
// running when the object goes is killed and reaped.
class ChildRun {
 public:
  ChildRun() = default;
  ChildRun(const ChildRun&) = delete;
  ChildRun& operator=(const ChildRun&) = delete;
  ChildRun(ChildRun&& other) noexcept
      : pid_(std::exchange(other.pid_, 0)),
        out_(std::exchange(other.out_, -1)),
        err_(std::exchange(other.err_, -1)),
        outText_(std::move(other.outText_)),
        errText_(std::move(other.errText_)) {}
  ~ChildRun() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    CloseFd(out_);
    CloseFd(err_);
  }

  bool Spawn(const std::string& program, const std::vector<std::string>& args,
             std::vector<std::string> environment, bool capture) {
    std::vector<std::string> argvText = {program};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argvText) {
      argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment) {
      envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    if (capture) {
      if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
        return false;
      }
      posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
      posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    }
    const int result =
        posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (capture) {
      ::close(outPipe[1]);
      ::close(errPipe[1]);
      out_ = outPipe[0];
      err_ = errPipe[0];
    }
    if (result != 0) {
      pid_ = 0;
    }
    return result == 0;
  }

  pid_t Pid() const { return pid_; }
  bool Running() const { return pid_ > 0; }

  // The exit status once the process ended by itself, -1 when a signal ended it, nothing when
  // it still runs after the bounded wait.
  std::optional<int> Wait(int rounds = kProcessWaitRounds) {
    for (int round = 0; round < rounds && pid_ > 0; ++round) {
      Drain();
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        Drain();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      ::usleep(kProcessRoundMicroseconds);
    }
    return std::nullopt;
  }

  // Whether the process has ended, without waiting; its status is then lost.
  bool Ended() {
    int status = 0;
    if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = 0;
    }
    return pid_ == 0;
  }

  bool Signal(int signal) const { return pid_ > 0 && ::kill(pid_, signal) == 0; }

  const std::string& Out() const { return outText_; }
  const std::string& Err() const { return errText_; }

 private:
  static void CloseFd(int& fd) {
    if (fd >= 0) {
      ::close(fd);
      fd = -1;
    }
  }
  static void ReadAvailable(int fd, std::string& text) {
    if (fd < 0) {
      return;
    }
    pollfd entry{fd, POLLIN, 0};
    char chunk[512];
    while (::poll(&entry, 1, 0) > 0) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n <= 0) {
        break;
      }
      text.append(chunk, static_cast<size_t>(n));
    }
  }
  void Drain() {
    ReadAvailable(out_, outText_);
    ReadAvailable(err_, errText_);
  }

  pid_t pid_ = 0;
  int out_ = -1;
  int err_ = -1;
  std::string outText_;
  std::string errText_;
};

}  // namespace qv::test
