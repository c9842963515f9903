/*
 * Checks how an audio device is built from a text selection, given directly or through an
 * environment variable. A table of selections drives one parameterized test, which expects either
 * a device with a given description and speed or a null result with a one-line error. The
 * environment tests set the variable through a scoped guard before calling the factory, so the
 * value they leave behind is the one they found.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <optional>
#include <string>

#include "audio/AudioDevice.h"
#include "audio/FileSinkDevice.h"

namespace qv {
namespace {

constexpr const char* kVariable = "QUORVANE_AUDIO";

// One table row. With a description set, an empty speed still asserts something: the device must
// not be a FileSinkDevice.
struct SelectionCase {
  const char* selection;
  const char* description;      // nullptr: the selection is refused
  std::optional<double> speed;  // the sink's speed, for the null and WAV outputs
};

class DeviceFactoryTest : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(DeviceFactoryTest, BuildsTheNamedDeviceOrExplains) {
  const SelectionCase& c = GetParam();
  SCOPED_TRACE(c.selection);
  std::string error;
  const std::unique_ptr<AudioDevice> device = CreateAudioDevice(c.selection, error);
  if (c.description == nullptr) {
    EXPECT_EQ(device, nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
    return;
  }
  // Fatal on purpose, since the lines below dereference the device.
  ASSERT_NE(device, nullptr) << error;
  EXPECT_EQ(device->Describe(), c.description);
  const auto* sink = dynamic_cast<const FileSinkDevice*>(device.get());
  EXPECT_EQ(sink != nullptr, c.speed.has_value());
  // The check above doesn't stop the test on a mismatch, so both sides are tested again before
  // either is dereferenced.
  if (sink != nullptr && c.speed) {
    EXPECT_DOUBLE_EQ(sink->Speed(), *c.speed);
  }
}

// Only the last ",speed=" splits off an option: "wav:x,speed=1.wav,speed=4" gives the path
// "x,speed=1.wav" and speed 4. Other commas stay in the path, as in "/tmp/a,b.wav". Speeds are
// plain decimals, so 0 and .5 pass while a sign, an exponent, "inf" or a lone dot is refused.
// Names are case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    Selections, DeviceFactoryTest,
    ::testing::Values(SelectionCase{"", "SDL audio", std::nullopt},
                      SelectionCase{"sdl", "SDL audio", std::nullopt},
                      SelectionCase{"null", "null output", 1.0},
                      SelectionCase{"null,speed=0", "null output", 0.0},
                      SelectionCase{"null,speed=2.5", "null output", 2.5},
                      SelectionCase{"null,speed=.5", "null output", 0.5},
                      SelectionCase{"wav:out.wav", "WAV file out.wav", 1.0},
                      SelectionCase{"wav:/tmp/a,b.wav,speed=3", "WAV file /tmp/a,b.wav", 3.0},
                      SelectionCase{"wav:x,speed=1.wav,speed=4", "WAV file x,speed=1.wav", 4.0},
                      SelectionCase{"wav:", nullptr, std::nullopt},
                      SelectionCase{"wav:,speed=2", nullptr, std::nullopt},
                      SelectionCase{"sdl,speed=2", nullptr, std::nullopt},
                      SelectionCase{",speed=1", nullptr, std::nullopt},
                      SelectionCase{"null,speed=", nullptr, std::nullopt},
                      SelectionCase{"null,speed=-1", nullptr, std::nullopt},
                      SelectionCase{"null,speed=1e3", nullptr, std::nullopt},
                      SelectionCase{"null,speed=inf", nullptr, std::nullopt},
                      SelectionCase{"null,speed=.", nullptr, std::nullopt},
                      SelectionCase{"null,speed=1.2.3", nullptr, std::nullopt},
                      SelectionCase{"wav:x.wav,speed=1,5", nullptr, std::nullopt},
                      SelectionCase{"pulse", nullptr, std::nullopt},
                      SelectionCase{"NULL", nullptr, std::nullopt},
                      SelectionCase{"null,fast", nullptr, std::nullopt}));

// Sets the variable for one test and puts the previous value back.
class ScopedVariable {
 public:
  explicit ScopedVariable(const char* value) {
    // The text is copied because the pointer from getenv may not survive the setenv or unsetenv
    // below.
    if (const char* old = getenv(kVariable)) {
      previous_ = old;
    }
    if (value != nullptr) {
      setenv(kVariable, value, 1);
    } else {
      unsetenv(kVariable);
    }
  }
  ~ScopedVariable() {
    if (previous_) {
      setenv(kVariable, previous_->c_str(), 1);
    } else {
      unsetenv(kVariable);
    }
  }

 private:
  // Empty means the variable was unset, which the destructor restores differently from a variable
  // set to an empty string.
  std::optional<std::string> previous_;
};

TEST(DeviceFromEnvironmentTest, UnsetSelectsSdl) {
  ScopedVariable variable(nullptr);
  EXPECT_EQ(CreateAudioDeviceFromEnvironment()->Describe(), "SDL audio");
}

TEST(DeviceFromEnvironmentTest, ValueSelectsTheSink) {
  ScopedVariable variable("wav:take.wav,speed=0");
  EXPECT_EQ(CreateAudioDeviceFromEnvironment()->Describe(), "WAV file take.wav");
}

TEST(DeviceFromEnvironmentTest, InvalidValueFallsBackToSdlAndSaysSoOnce) {
  ScopedVariable variable("speakers");
  ::testing::internal::CaptureStderr();
  // Two calls with the same bad value, so that a repeated message would show up in the captured
  // text.
  const std::string first = CreateAudioDeviceFromEnvironment()->Describe();
  const std::string second = CreateAudioDeviceFromEnvironment()->Describe();
  const std::string messages = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(first, "SDL audio");
  EXPECT_EQ(second, "SDL audio");
  EXPECT_NE(messages.find("speakers"), std::string::npos) << messages;
  // First and last match coincide unless the name was printed more than once.
  EXPECT_EQ(messages.find(kVariable), messages.rfind(kVariable)) << "reported once: " << messages;
}

}  // namespace
}  // namespace qv
