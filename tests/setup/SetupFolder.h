// Shared by the setup tests: a temporary installation folder as the installer leaves it
// before the setup library runs (the library, a probe, the packed skins), and runs of the
// installer host on it with a controlled environment.

#pragma once

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "audio/RiffBuilder.h"
#include "e2e/QvplayRun.h"

namespace qv::test {

namespace fs = std::filesystem;

inline const std::vector<std::string> kSizeClasses = {"qvga", "wqvga", "vga", "wvga", "square"};
inline constexpr uid_t kUnprivilegedId = 65534;  // nobody
// Everyone may read and enter or run; only the owner may change.
inline constexpr fs::perms kShared = fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec;

// Sets or clears environment variables for the life of the object, as a child inherits them.
class ScopedEnvironment {
 public:
  void Set(const std::string& name, const std::optional<std::string>& value) {
    if (saved_.count(name) == 0) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

inline void WriteText(const fs::path& path, const std::string& text, fs::perms mode) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  fs::permissions(path, mode);
}

inline void WriteGzip(const fs::path& path, const std::string& content) {
  gzFile file = gzopen(path.c_str(), "wb9");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(gzwrite(file, content.data(), static_cast<unsigned>(content.size())),
            static_cast<int>(content.size()));
  ASSERT_EQ(gzclose(file), Z_OK);
}

// The skin that the packed skin of a size class holds in these tests: its class name, long
// enough to span several of the library's read chunks.
inline std::string PackedContent(const std::string& sizeClass) {
  std::string content;
  while (content.size() < 20000) {
    content += "skin for " + sizeClass + ";";
  }
  return content;
}

// A probe that prints text and ends with status; "exec" keeps a hanging one a single process,
// so that killing it leaves nothing behind.
inline std::string ProbeScript(const std::string& body) {
  return "#!/bin/sh\n" + body + "\n";
}

inline std::string ProbePrinting(uint32_t width, uint32_t height) {
  return ProbeScript("echo " + std::to_string((width << 16) | height));
}

class SetupFolder {
 public:
  SetupFolder() : root_(temp_.Path("Quorvane")) {
    fs::create_directories(Skins());
    fs::copy_file(QV_SETUP_LIBRARY_PATH, root_ / "libskinsetup.so");
    for (const std::string& sizeClass : kSizeClasses) {
      WriteGzip(Packed(sizeClass), PackedContent(sizeClass));
    }
    // An unprivileged run must reach the folder; only its owner may change it.
    for (const fs::path& folder : {root_.parent_path(), root_, Skins()}) {
      fs::permissions(folder, kShared);
    }
  }

  const fs::path& Root() const { return root_; }
  fs::path Skins() const { return root_ / "skins"; }
  fs::path Probe() const { return root_ / "screenprobe"; }
  fs::path Packed(const std::string& sizeClass) const {
    return Skins() / ("default-" + sizeClass + ".gz");
  }
  fs::path Unpacked() const { return Skins() / "default.sk2"; }
  fs::path Scratch() const { return temp_.Path(""); }

  void WriteProbe(const std::string& script) const { WriteText(Probe(), script, kShared); }

  // The names in the skins folder, sorted.
  std::vector<std::string> SkinsListing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Skins())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::vector<std::string> AllPacked() const {
    std::vector<std::string> names;
    for (const std::string& sizeClass : kSizeClasses) {
      names.push_back("default-" + sizeClass + ".gz");
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  TempFolder temp_;
  fs::path root_;
};

struct HostRun {
  // Prefixes put before the host, such as a resource limit or another user.
  std::vector<std::string> wrapper;
};

// Runs "quorvane-setup command folder" without a display, so that messages go to standard
// error.
inline RunResult RunHost(const std::string& command, const fs::path& folder,
                         const fs::path& scratch, const HostRun& how = {}) {
  ScopedEnvironment environment;
  environment.Set("DISPLAY", std::nullopt);
  environment.Set("WAYLAND_DISPLAY", std::nullopt);
  environment.Set("QT_QPA_PLATFORM", "offscreen");
  std::vector<std::string> args = how.wrapper;
  args.insert(args.end(), {QV_SETUP_HOST_PATH, command, folder.string()});
  const std::string program = args.front();
  args.erase(args.begin());
  QvplayProcess process(program, args, scratch);
  return process.Wait();
}

// Runs the host as an unprivileged user: as root through setpriv as nobody, else as is.
inline HostRun AsUnprivilegedUser() {
  if (::geteuid() != 0) {
    return {};
  }
  const std::string id = std::to_string(kUnprivilegedId);
  return {{"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"}};
}

}  // namespace qv::test
