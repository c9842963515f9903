// Shared by the end-to-end tests: runs the qvplay program as a child process with its output
// captured in files, reads files and little-endian numbers, and compares sample sequences.

#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace qv::test {

// The exit statuses of qvplay.
inline constexpr int kExitPlayed = 0;
inline constexpr int kExitNotAccepted = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitFailed = 3;
// With RunOptions::signalAsExitCode, a run ended by signal N reports this plus N.
inline constexpr int kExitSignalBase = 128;

inline constexpr uint16_t kPcmTag = 1;

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline uint32_t Le(const std::string& bytes, size_t at, size_t width) {
  uint32_t value = 0;
  for (size_t i = 0; i < width; ++i) {
    value |= uint32_t{static_cast<uint8_t>(bytes[at + i])} << (8 * i);
  }
  return value;
}

// Little-endian 16-bit samples.
inline std::vector<int16_t> Samples16(const std::string& bytes) {
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(Le(bytes, 2 * i, 2));
  }
  return samples;
}

// The audio of the WAV file that the sink wrote: 16- or 32-bit PCM, or nothing.
// 16-bit samples in samples; a 32-bit sink file (a source wider than 16 bits) in samples32.
struct Pcm {
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t bits = 0;
  std::vector<int16_t> samples;
  std::vector<int32_t> samples32;

  size_t Frames() const {
    return channels == 0 ? 0 : (bits == 32 ? samples32.size() : samples.size()) / channels;
  }
};

// Little-endian 32-bit samples.
inline std::vector<int32_t> Samples32(const std::string& bytes) {
  std::vector<int32_t> samples(bytes.size() / 4);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int32_t>(Le(bytes, 4 * i, 4));
  }
  return samples;
}

inline std::optional<Pcm> ReadSinkWav(const std::filesystem::path& path) {
  constexpr size_t kRiffHeaderBytes = 12;
  constexpr size_t kChunkHeaderBytes = 8;
  constexpr size_t kPcmFmtBytes = 16;
  constexpr uint32_t kSinkBits = 16;
  constexpr uint32_t kWideSinkBits = 32;
  const std::string bytes = ReadFile(path);
  if (bytes.size() < kRiffHeaderBytes || bytes.compare(0, 4, "RIFF") != 0) {
    return std::nullopt;
  }
  Pcm pcm;
  bool isPcm = false;
  for (size_t at = kRiffHeaderBytes; at + kChunkHeaderBytes <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const size_t size = Le(bytes, at + 4, 4);
    const size_t body = at + kChunkHeaderBytes;
    if (id == "fmt " && size >= kPcmFmtBytes && body + size <= bytes.size()) {
      pcm.bits = static_cast<uint16_t>(Le(bytes, body + 14, 2));
      isPcm = Le(bytes, body, 2) == kPcmTag && (pcm.bits == kSinkBits || pcm.bits == kWideSinkBits);
      pcm.channels = static_cast<uint16_t>(Le(bytes, body + 2, 2));
      pcm.rate = Le(bytes, body + 4, 4);
    } else if (id == "data" && isPcm) {
      const std::string data = bytes.substr(body, std::min(size, bytes.size() - body));
      if (pcm.bits == kWideSinkBits) {
        pcm.samples32 = Samples32(data);
      } else {
        pcm.samples = Samples16(data);
      }
      return pcm;
    }
    at = body + size + (size & 1);
  }
  return std::nullopt;
}

// The key=value lines of --info or --tags.
inline std::map<std::string, std::string> KeyValues(const std::string& text) {
  std::map<std::string, std::string> values;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const size_t equals = line.find('=');
    if (equals != std::string::npos) {
      values[line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  return values;
}

// A test name made of the file name: letters and digits, the rest as underscores.
inline std::string SafeName(std::string name) {
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
      '_');
  return name;
}

struct Difference {
  size_t count = 0;  // samples compared
  int32_t maxAbs = 0;
  double snrDb = std::numeric_limits<double>::infinity();
};

// The largest difference and the signal to noise ratio of the first count samples.
template <typename Sample>
Difference Compare(const std::vector<Sample>& played, const std::vector<Sample>& reference,
                   size_t count) {
  Difference difference;
  difference.count = count;
  double signal = 0;
  double noise = 0;
  for (size_t i = 0; i < count; ++i) {
    const int32_t error = static_cast<int32_t>(played[i]) - static_cast<int32_t>(reference[i]);
    difference.maxAbs = std::max(difference.maxAbs, std::abs(error));
    const auto wanted = static_cast<double>(reference[i]);
    signal += wanted * wanted;
    noise += static_cast<double>(error) * error;
  }
  if (noise > 0) {
    difference.snrDb = 10 * std::log10(signal / noise);
  }
  return difference;
}

// The same over the common length of the two.
template <typename Sample>
Difference Compare(const std::vector<Sample>& played, const std::vector<Sample>& reference) {
  return Compare(played, reference, std::min(played.size(), reference.size()));
}

struct RunResult {
  bool timedOut = false;
  int signal = 0;     // the signal that ended the run, 0 when it exited
  int exitCode = -1;  // with signalAsExitCode, 128 + N when ended by signal N
  std::string out;
  std::string err;
};

inline std::ostream& operator<<(std::ostream& os, const RunResult& run) {
  return os << "exit " << run.exitCode << ", signal " << run.signal
            << (run.timedOut ? ", killed after the guard time" : "") << ", stderr: " << run.err;
}

struct RunOptions {
  // Wait() kills the process once this much time has passed; none waits without limit.
  std::optional<std::chrono::milliseconds> guardTimeout;
  // A run ended by signal N reports the exit code 128 + N, as a shell does.
  bool signalAsExitCode = false;
};

// A running program with its standard output and error going to files in dir; killed if still
// running when the object goes away.
class QvplayProcess {
 public:
  QvplayProcess(const std::string& program, const std::vector<std::string>& args,
                const std::filesystem::path& dir, RunOptions options = {})
      : outPath_(dir / "stdout.txt"), errPath_(dir / "stderr.txt"), options_(options) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv) {
      pointers.push_back(arg.data());
    }
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, pointers.data(), environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  ~QvplayProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  QvplayProcess(const QvplayProcess&) = delete;
  QvplayProcess& operator=(const QvplayProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  void Signal(int number) const { kill(pid_, number); }

  // Waits for the end, killing the process once the guard time (if any) has passed.
  RunResult Wait() {
    using Clock = std::chrono::steady_clock;
    constexpr auto kWaitPoll = std::chrono::milliseconds(5);
    RunResult result;
    int status = 0;
    bool ended = false;
    if (pid_ > 0 && !options_.guardTimeout) {
      ended = waitpid(pid_, &status, 0) == pid_;
    } else if (pid_ > 0) {
      const Clock::time_point deadline = Clock::now() + *options_.guardTimeout;
      pid_t waited = 0;
      while ((waited = waitpid(pid_, &status, WNOHANG)) == 0) {
        if (Clock::now() >= deadline) {
          kill(pid_, SIGKILL);
          waitpid(pid_, &status, 0);
          result.timedOut = true;
          break;
        }
        std::this_thread::sleep_for(kWaitPoll);
      }
      ended = waited == pid_;
    }
    pid_ = -1;
    if (ended && WIFEXITED(status)) {
      result.exitCode = WEXITSTATUS(status);
    } else if (ended && WIFSIGNALED(status)) {
      result.signal = WTERMSIG(status);
      if (options_.signalAsExitCode) {
        result.exitCode = kExitSignalBase + result.signal;
      }
    }
    result.out = ReadFile(outPath_);
    result.err = ReadFile(errPath_);
    return result;
  }

 private:
  std::filesystem::path outPath_;
  std::filesystem::path errPath_;
  RunOptions options_;
  pid_t pid_ = -1;
};

// A test with a private temporary folder dir_ (made from prefix, removed afterwards) in which
// Run() starts the program and waits for its end.
class QvplayTest : public testing::Test {
 protected:
  QvplayTest(std::string program, std::string prefix, RunOptions options)
      : program_(std::move(program)), prefix_(std::move(prefix)), options_(options) {}

  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix_ + "-XXXXXX")).string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  RunResult Run(const std::vector<std::string>& args) {
    QvplayProcess process = Start(args);
    EXPECT_TRUE(process.Started());
    return process.Wait();
  }

  // A process to drive by hand, with the output files in dir_.
  QvplayProcess Start(const std::vector<std::string>& args) const {
    return QvplayProcess(program_, args, dir_, options_);
  }

  std::filesystem::path dir_;

 private:
  std::string program_;
  std::string prefix_;
  RunOptions options_;
};

}  // namespace qv::test
