// A session bus of the test's own: a dbus-daemon started by the test with a configuration
// that activates no services, ended by its process id when the test is done.

#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/ChildProcess.h"

extern char** environ;

namespace qv::test {

class PrivateBus {
 public:
  explicit PrivateBus(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const std::filesystem::path config = folder / "bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                             "Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>session</type>\n"
                             "  <listen>unix:path="
                          << (folder / "bus").string()
                          << "</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n";
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      environment.emplace_back(*entry);
    }
    if (!daemon_.Spawn("/usr/bin/dbus-daemon",
                       {"--config-file=" + config.string(), "--nofork", "--print-address"},
                       environment, /*capture=*/true)) {
      ADD_FAILURE() << "dbus-daemon did not start";
      return;
    }
    // The daemon prints its address once it listens.
    for (int round = 0; round < kProcessWaitRounds && address_.empty(); ++round) {
      daemon_.Wait(1);
      const std::string& out = daemon_.Out();
      const size_t end = out.find('\n');
      if (end != std::string::npos) {
        address_ = out.substr(0, end);
      }
      if (!daemon_.Running()) {
        break;
      }
    }
    EXPECT_FALSE(address_.empty()) << "dbus-daemon gave no address: " << daemon_.Err();
  }

  const std::string& Address() const { return address_; }
  // Ends the bus now, as a session whose bus goes away.
  void End() {
    daemon_.Signal(SIGTERM);
    daemon_.Wait();
  }

 private:
  ChildRun daemon_;
  std::string address_;
};

}  // namespace qv::test
