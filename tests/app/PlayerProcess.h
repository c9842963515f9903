// The built player run as a real process in a world of its own: an offscreen window, silent
// audio, this test's registry (whose folder values point at this test's files and skins), a
// private single-instance folder and private desktop folders. Processes are ended by their id.

#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/ChildProcess.h"
#include "app/MainWindowTestSupport.h"
#include "platform/RegistryStore.h"
#include "platform/Text.h"

extern char** environ;

namespace qv::test {

// The folders, registry and environment the built player runs in.
class PlayerWorld {
 public:
  PlayerWorld() {
    for (const char* name : {"files", "skins", "runtime", "config", "data", "cache", "music"}) {
      std::filesystem::create_directories(folder_.Path(name));
    }
    std::filesystem::permissions(folder_.Path("runtime"), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    const std::vector<uint8_t> skin = TestSkinBytes();
    std::ofstream(Path("skins") / "default-240-320.sk2", std::ios::binary)
        .write(reinterpret_cast<const char*>(skin.data()),
               static_cast<std::streamsize>(skin.size()));
    registryPath_ = Path("registry.db").string();
    EXPECT_TRUE(registry_.Open(registryPath_));
    RegistryKey folders;
    EXPECT_TRUE(registry_.CreateKey(RegistryRoot::LocalMachine, u"Software\\Quorvane", folders));
    EXPECT_TRUE(folders.WriteString(u"FilesPath", FromUtf8(Path("files").string() + "/")));
    EXPECT_TRUE(folders.WriteString(u"SkinsPath", FromUtf8(Path("skins").string() + "/")));
    set_ = {{"QT_QPA_PLATFORM", "offscreen"},
            {"QUORVANE_AUDIO", "null"},
            {"QUORVANE_REGISTRY", registryPath_},
            {"XDG_RUNTIME_DIR", Path("runtime").string()},
            {"XDG_CONFIG_HOME", Path("config").string()},
            {"XDG_DATA_HOME", Path("data").string()},
            {"XDG_CACHE_HOME", Path("cache").string()},
            // Nobody's system bus: the player never takes a real sleep lock in a test.
            {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + Path("no-system-bus").string()}};
    // No session bus unless a test brings its own: the player never meets the user's.
    unset_ = {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "XDG_ACTIVATION_TOKEN",
              "DESKTOP_STARTUP_ID"};
  }

  std::filesystem::path Path(const std::string& name) const { return folder_.Path(name); }
  RegistryStore& Registry() { return registry_; }
  const std::string& RegistryPath() const { return registryPath_; }

  void Set(const std::string& name, const std::string& value) {
    set_[name] = value;
    std::erase(unset_, name);
  }
  void Unset(const std::string& name) {
    set_.erase(name);
    unset_.push_back(name);
  }

  std::vector<std::string> Environment() const {
    std::vector<std::string> environment;
    for (const auto& [name, value] : set_) {
      environment.push_back(name + "=" + value);
    }
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      const std::string name = text.substr(0, text.find('='));
      if (set_.count(name) == 0 && std::find(unset_.begin(), unset_.end(), name) == unset_.end()) {
        environment.push_back(text);
      }
    }
    return environment;
  }

  // Starts the built player with args.
  bool Start(ChildRun& run, const std::vector<std::string>& args = {}, bool capture = false) {
    return run.Spawn(QUORVANE_PROGRAM, args, Environment(), capture);
  }

  bool ReadRunning(uint32_t& running) {
    RegistryKey key;
    return registry_.OpenKey(RegistryRoot::LocalMachine, u"System\\State\\Quorvane", key) &&
           key.ReadNumber(u"Running", running);
  }

  // Waits, bounded, until a player has published that it runs.
  bool WaitUntilRunning() {
    for (int round = 0; round < kProcessWaitRounds; ++round) {
      uint32_t running = 0;
      if (ReadRunning(running) && running == 1) {
        return true;
      }
      ::usleep(kProcessRoundMicroseconds);
    }
    return false;
  }

  // A silent 8 kHz mono WAV song of the given length in its own folder below music/.
  std::string Song(const std::string& folder, const std::string& name, int seconds) {
    const std::filesystem::path dir = Path("music") / folder;
    std::filesystem::create_directories(dir);
    constexpr size_t kBytesPerSecond = 16000;
    std::vector<uint8_t> samples(kBytesPerSecond * static_cast<size_t>(seconds), 0);
    RiffBuilder().FmtPcm(1, 8000, 16).Data(samples).WriteTo((dir / name).string());
    return (dir / name).string();
  }

 private:
  TempFolder folder_;
  std::string registryPath_;
  RegistryStore registry_;
  std::map<std::string, std::string> set_;
  std::vector<std::string> unset_;
};

}  // namespace qv::test
