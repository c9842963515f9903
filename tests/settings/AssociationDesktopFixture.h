// Desktop folders of a test's own (XDG_CONFIG_HOME and XDG_DATA_HOME) and the desktop's own
// client, xdg-mime, asked about them.

#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/ChildProcess.h"
#include "audio/RiffBuilder.h"
#include "settings/DesktopAssociations.h"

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
    const std::vector<std::string> environment = {
        "PATH=/usr/bin:/bin",
        "HOME=" + folder_.Path("home").string(),
        "XDG_CONFIG_HOME=" + folders_.configHome,
        "XDG_DATA_HOME=" + folders_.dataHome,
        "XDG_CONFIG_DIRS=" + folder_.Path("no-system-config").string(),
        "XDG_DATA_DIRS=" + folder_.Path("no-system-data").string()};
    ChildRun run;
    if (!run.Spawn("/usr/bin/xdg-mime", {"query", "default", type}, environment, true) ||
        run.Wait() != 0) {
      return std::nullopt;
    }
    std::string text = run.Out();
    while (!text.empty() && text.back() == '\n') {
      text.pop_back();
    }
    return text;
  }

  TempFolder folder_;
  DesktopFolders folders_;
};

}  // namespace qv::test
