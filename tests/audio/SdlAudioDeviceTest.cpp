#include "audio/SdlAudioDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace qv {
namespace {

// Counts finished buffers.
class DoneCounter : public AudioDeviceListener {
 public:
  void OnBufferDone(WaveHeader* /*header*/) override {
    std::lock_guard<std::mutex> guard(mutex_);
    ++done_;
    changed_.notify_all();
  }

  bool WaitFor(int count) {
    std::unique_lock<std::mutex> guard(mutex_);
    return changed_.wait_for(guard, std::chrono::seconds(10), [&] { return done_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int done_ = 0;
};

// SDL's dummy driver, which plays nothing but runs the callback in time, takes every width
// the pipeline carries: 32-bit samples are played as they are, and other widths refused.
TEST(SdlAudioDeviceTest, PlaysEveryPipelineWidthAndRefusesOthers) {
  ASSERT_EQ(setenv("SDL_AUDIODRIVER", "dummy", 1), 0);
  SdlAudioDevice device;
  ASSERT_TRUE(device.IsPresent());
  for (const uint16_t bits : {uint16_t{8}, uint16_t{16}, uint16_t{32}}) {
    SCOPED_TRACE(bits);
    DoneCounter listener;
    const PcmFormat format{2, 44100, bits};
    ASSERT_EQ(device.Open(format, &listener), DeviceOpenResult::Ok);
    std::vector<uint8_t> samples(format.BlockAlign() * 441u, 0);
    WaveHeader header{samples.data(), static_cast<uint32_t>(samples.size()),
                      static_cast<uint32_t>(samples.size()), nullptr};
    ASSERT_TRUE(device.Write(&header));
    EXPECT_TRUE(listener.WaitFor(1));
    EXPECT_EQ(device.PlayPosition(), 441u);
    device.Close();
  }
  DoneCounter listener;
  EXPECT_EQ(device.Open(PcmFormat{2, 44100, 24}, &listener), DeviceOpenResult::Failed);
}

}  // namespace
}  // namespace qv
