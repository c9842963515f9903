// Desktop folders of a test's own (XDG_CONFIG_HOME and XDG_DATA_HOME) and the desktop's own
// client, xdg-mime, asked about them.

#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "audio/RiffBuilder.h"
#include "settings/DesktopAssociations.h"

extern char** environ;

namespace qv::test {

inline std::string ReadFileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DesktopFoldersFixture : public testing::Test {
 protected:
  DesktopFoldersFixture() {
    std::filesystem::create_directories(folder_.Path("config"));
    std::filesystem::create_directories(folder_.Path("data") / "applications");
    folders_ = DesktopFolders{folder_.Path("config").string(), folder_.Path("data").string()};
  }

  std::filesystem::path MimeApps() const { return folder_.Path("config") / "mimeapps.list"; }

  // Another application the user has, so that xdg-mime can name it as a default.
  void InstallApplication(const std::string& desktopFile) {
    std::ofstream(folder_.Path("data") / "applications" / desktopFile)
        << "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %F\n";
  }

  // `xdg-mime query default TYPE` in these folders alone; nothing when it fails.
  std::optional<std::string> QueryDefault(const std::string& type) {
    std::vector<std::string> environment = {
        "PATH=/usr/bin:/bin",
        "HOME=" + folder_.Path("home").string(),
        "XDG_CONFIG_HOME=" + folders_.configHome,
        "XDG_DATA_HOME=" + folders_.dataHome,
        "XDG_CONFIG_DIRS=" + folder_.Path("no-system-config").string(),
        "XDG_DATA_DIRS=" + folder_.Path("no-system-data").string()};
    std::vector<char*> envp;
    for (std::string& entry : environment) {
      envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) {
      return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = "/usr/bin/xdg-mime";
    std::string query = "query";
    std::string what = "default";
    std::string mime = type;
    char* argv[] = {program.data(), query.data(), what.data(), mime.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char chunk[256];
    pollfd entry{out[0], POLLIN, 0};
    while (spawned == 0 && ::poll(&entry, 1, 20000) > 0) {
      const ssize_t n = ::read(out[0], chunk, sizeof chunk);
      if (n <= 0) {
        break;
      }
      text.append(chunk, static_cast<size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      return std::nullopt;
    }
    while (!text.empty() && text.back() == '\n') {
      text.pop_back();
    }
    return text;
  }

  TempFolder folder_;
  DesktopFolders folders_;
};

}  // namespace qv::test
