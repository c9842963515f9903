// The start-up forwarding between two real processes: a forked child plays the running player,
// the test process plays the later start that runs the entry decision.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/CommandLine.h"
#include "app/RuntimeDirFixture.h"
#include "app/SingleInstance.h"
#include "platform/Text.h"

namespace qv {
namespace {

constexpr int kChildGuardMs = 10000;   // the child gives up after this, only against hangs
constexpr int kParentGuardMs = 20000;  // the parent's wait for one pipe event, only against hangs
constexpr int kChildPollMs = 50;

// Exit statuses of the child player.
constexpr int kChildDone = 0;
constexpr int kChildListenFailed = 11;
constexpr int kChildTimedOut = 12;
constexpr int kChildPipeFailed = 13;

constexpr char kReadyByte = 'R';

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

int64_t NowMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The child's receiver: every message becomes one line in the pipe to the parent.
class PipeReceiver : public InstanceReceiver {
 public:
  explicit PipeReceiver(int fd) : fd_(fd) {}

  void OnCommand(uint32_t id) override { Put("command " + std::to_string(id)); }
  void OnHandOver(std::u16string path) override { Put("hand-over " + ToUtf8(path)); }
  void OnRaise(std::string token) override { Put(token.empty() ? "raise" : "raise " + token); }
  void OnAppendFiles(std::vector<std::u16string> paths) override {
    for (const std::u16string& path : paths) {
      Put("append " + ToUtf8(path));
    }
  }

  size_t Count() const { return count_; }
  bool PipeBroken() const { return broken_; }

 private:
  void Put(const std::string& line) {
    ++count_;
    if (!WriteAll(fd_, line + "\n")) {
      broken_ = true;
    }
  }

  int fd_;
  size_t count_ = 0;
  bool broken_ = false;
};

// The running player in the child process. Returns the exit status; never touches gtest.
int RunChildPlayer(int readyFd, int linesFd, size_t expectedMessages) {
  InstanceServer server;
  if (server.Listen() != ListenResult::Listening) {
    return kChildListenFailed;
  }
  PipeReceiver receiver(linesFd);
  server.SetReceiver(&receiver);
  if (!WriteAll(readyFd, std::string_view(&kReadyByte, 1))) {
    return kChildPipeFailed;
  }
  ::close(readyFd);

  const int64_t deadline = NowMs() + kChildGuardMs;
  while (receiver.Count() < expectedMessages) {
    if (NowMs() >= deadline) {
      return kChildTimedOut;
    }
    pollfd entry{server.Fd(), POLLIN, 0};
    if (::poll(&entry, 1, kChildPollMs) > 0 || server.HasOpenConnections()) {
      server.ProcessPending();
    }
  }
  return receiver.PipeBroken() ? kChildPipeFailed : kChildDone;
}

// Reads from a pipe without ever blocking longer than the guard.
class PipeReader {
 public:
  explicit PipeReader(int fd) : fd_(fd) {}

  // One line without its newline, or nothing when the pipe ends or the guard passes.
  std::optional<std::string> Line() {
    for (;;) {
      const size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      if (!Fill()) {
        return std::nullopt;
      }
    }
  }

  // The next byte, or nothing when the pipe ends or the guard passes.
  std::optional<char> Byte() {
    if (buffer_.empty() && !Fill()) {
      return std::nullopt;
    }
    const char c = buffer_.front();
    buffer_.erase(0, 1);
    return c;
  }

  // Whatever arrived but was not taken as a line yet, plus what is waiting right now.
  std::string Leftover() {
    pollfd entry{fd_, POLLIN, 0};
    char chunk[256];
    while (::poll(&entry, 1, 0) > 0) {
      const ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n <= 0) {
        break;
      }
      buffer_.append(chunk, static_cast<size_t>(n));
    }
    return buffer_;
  }

 private:
  bool Fill() {
    pollfd entry{fd_, POLLIN, 0};
    int ready;
    do {
      ready = ::poll(&entry, 1, kParentGuardMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) {
      return false;
    }
    char chunk[256];
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n <= 0) {
      return false;
    }
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
  }

  int fd_;
  std::string buffer_;
};

// Owns the forked child: a test that stops early kills and reaps it.
class ChildProcess {
 public:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }

  // The wait status once the child ended, waiting at most the guard; kills it after that.
  std::optional<int> Wait() {
    const int64_t deadline = NowMs() + kParentGuardMs;
    while (pid_ > 0) {
      int status = 0;
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        return status;
      }
      if (done < 0 || NowMs() >= deadline) {
        break;
      }
      ::poll(nullptr, 0, 10);
    }
    return std::nullopt;
  }

 private:
  pid_t pid_;
};

class SingleInstanceProcessTest : public test::RuntimeDirFixture {
 protected:
  SingleInstanceProcessTest() : RuntimeDirFixture("/tmp/qv-process-XXXXXX", /*ownerOnly=*/true) {}
};

struct ForwardCase {
  std::u16string_view line;
  EntryOutcome outcome;
  std::vector<std::string> lines;  // what the running player is told, in order
};

std::string DescribeStatus(int status) {
  if (WIFEXITED(status)) {
    return "exit " + std::to_string(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) {
    return "signal " + std::to_string(WTERMSIG(status));
  }
  return "status " + std::to_string(status);
}

TEST_F(SingleInstanceProcessTest, CommandAndMinimizedFormsReachAPlayerInAnotherProcess) {
  const ForwardCase cases[] = {
      {u"-cmdC", EntryOutcome::Exit, {"command 40003"}},
      {u"-minimized", EntryOutcome::Exit, {"command 40001"}},
      {u"\"/music/a b.mp3\"", EntryOutcome::Exit, {"raise", "hand-over /music/a b.mp3"}},
      // 'Z' is outside the player's family and still travels as the plain number 0x9C5A.
      {u"-cmdZ", EntryOutcome::Exit, {"command " + std::to_string(0x9C5A)}},
  };
  size_t expectedMessages = 0;
  for (const ForwardCase& c : cases) {
    expectedMessages += c.lines.size();
  }

  int readyPipe[2];
  int linesPipe[2];
  ASSERT_EQ(::pipe2(readyPipe, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(linesPipe, O_CLOEXEC), 0);
  ScopedFd readyRead(readyPipe[0]);
  ScopedFd readyWrite(readyPipe[1]);
  ScopedFd linesRead(linesPipe[0]);
  ScopedFd linesWrite(linesPipe[1]);

  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0) << "fork failed";
  if (pid == 0) {
    readyRead.Reset();
    linesRead.Reset();
    ::_exit(RunChildPlayer(readyWrite.Get(), linesWrite.Get(), expectedMessages));
  }
  ChildProcess child(pid);
  // Only the child writes; an ended child then shows as the end of the pipe.
  readyWrite.Reset();
  linesWrite.Reset();

  PipeReader ready(readyRead.Get());
  const std::optional<char> readyByte = ready.Byte();
  if (!readyByte) {
    const std::optional<int> status = child.Wait();
    FAIL() << "the child player never got ready: "
           << (status ? DescribeStatus(*status) : std::string("still running"));
  }
  ASSERT_EQ(*readyByte, kReadyByte);

  PipeReader lines(linesRead.Get());
  for (const ForwardCase& c : cases) {
    SCOPED_TRACE(ToUtf8(c.line));
    InstanceClient client;
    EXPECT_EQ(RunEntryDecision(c.line, client), c.outcome);
    std::vector<std::string> received;
    while (received.size() < c.lines.size()) {
      std::optional<std::string> line = lines.Line();
      if (!line) {
        break;
      }
      received.push_back(std::move(*line));
    }
    ASSERT_EQ(received, c.lines);
  }

  const std::optional<int> status = child.Wait();
  ASSERT_TRUE(status) << "the child player did not end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == kChildDone) << DescribeStatus(*status);
  // Nothing beyond the expected messages reached the player.
  EXPECT_EQ(lines.Leftover(), "");

  // The player has ended: the same forms now start a player of their own.
  EXPECT_FALSE(InstanceClient::IsRunning());
  const struct {
    std::u16string_view line;
    EntryOutcome outcome;
  } alone[] = {
      {u"-cmdC", EntryOutcome::StartNormally},
      {u"-minimized", EntryOutcome::StartMinimized},
  };
  for (const auto& c : alone) {
    InstanceClient client;
    EXPECT_EQ(RunEntryDecision(c.line, client), c.outcome) << ToUtf8(c.line);
  }
}

}  // namespace
}  // namespace qv
