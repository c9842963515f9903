// A test fixture that points XDG_RUNTIME_DIR at a private temporary folder for each test and
// restores the variable afterwards; the single-instance socket and lock go there.

#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv::test {

inline constexpr char kRuntimeEnv[] = "XDG_RUNTIME_DIR";

class RuntimeDirFixture : public ::testing::Test {
 protected:
  // The folder is made from pattern, a mkdtemp template such as "/tmp/name-XXXXXX"; with
  // ownerOnly its mode is also set to 0700.
  explicit RuntimeDirFixture(std::string pattern, bool ownerOnly = false)
      : pattern_(std::move(pattern)), ownerOnly_(ownerOnly) {}

  void SetUp() override {
    const char* previous = std::getenv(kRuntimeEnv);
    if (previous != nullptr) {
      previous_ = previous;
    }
    std::vector<char> pattern(pattern_.begin(), pattern_.end());
    pattern.push_back('\0');
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern.data();
    if (ownerOnly_) {
      ASSERT_EQ(::chmod(folder_.c_str(), 0700), 0);
    }
    ::setenv(kRuntimeEnv, folder_.c_str(), 1);
  }

  void TearDown() override {
    ::unlink((folder_ + "/quorvane.socket").c_str());
    ::unlink((folder_ + "/quorvane.lock").c_str());
    ::rmdir(folder_.c_str());
    if (previous_) {
      ::setenv(kRuntimeEnv, previous_->c_str(), 1);
    } else {
      ::unsetenv(kRuntimeEnv);
    }
  }

  std::string folder_;
  std::optional<std::string> previous_;

 private:
  std::string pattern_;
  bool ownerOnly_;
};

}  // namespace qv::test
