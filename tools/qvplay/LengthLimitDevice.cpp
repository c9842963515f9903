/*
 * Cuts the audio passed to a wrapped device at a total time and tells when the passed part has
 * been played. Write counts frames at the rate of the open format, and Close turns them into
 * milliseconds. The next open thus continues the same total even at another rate.
 */
#include "LengthLimitDevice.h"

#include <algorithm>
#include <cmath>

namespace qv {
namespace {

constexpr double kMsPerSecond = 1000.0;

}  // namespace

LengthLimitDevice::LengthLimitDevice(std::unique_ptr<AudioDevice> device, int32_t lengthMs)
    : device_(std::move(device)), lengthMs_(lengthMs) {}

DeviceOpenResult LengthLimitDevice::Open(const PcmFormat& format, AudioDeviceListener* listener) {
  const DeviceOpenResult result = device_->Open(format, listener);
  if (result == DeviceOpenResult::Ok) {
    rate_ = format.sampleRate;
    blockAlign_ = format.BlockAlign();
    openFrames_ = 0;
    resetFrames_ = 0;
  }
  return result;
}

void LengthLimitDevice::Close() {
  device_->Close();
  if (rate_ != 0) {
    passedMs_ = passedMs_ + static_cast<double>(openFrames_) * kMsPerSecond / rate_;
  }
  rate_ = 0;
  openFrames_ = 0;
  resetFrames_ = 0;
}

// The frames of the length still to pass on at the open rate, rounded to the nearest frame.
uint64_t LengthLimitDevice::FramesLeft() const {
  const double leftMs = std::max(lengthMs_ - passedMs_, 0.0);
  const auto total = static_cast<uint64_t>(std::llround(leftMs * rate_ / kMsPerSecond));
  return total > openFrames_ ? total - openFrames_ : 0;
}

bool LengthLimitDevice::Write(WaveHeader* header) {
  const uint16_t blockAlign = blockAlign_;
  if (header != nullptr && blockAlign != 0) {
    const uint64_t frames = header->bytesRecorded / blockAlign;
    const uint64_t passed = std::min(frames, FramesLeft());
    // With 4-byte frames and 600 frames left, a buffer of 4096 bytes holds 1024 frames and shrinks
    // to 2400 bytes.
    header->bytesRecorded = static_cast<uint32_t>(passed * blockAlign);
    openFrames_ += passed;
  }
  return device_->Write(header);
}

void LengthLimitDevice::Reset() {
  device_->Reset();
  resetFrames_ = openFrames_.load();
}

bool LengthLimitDevice::Finished() {
  // Frames passed on before the last reset are left out of the comparison.
  return rate_ != 0 && FramesLeft() == 0 && device_->PlayPosition() >= openFrames_ - resetFrames_;
}

}  // namespace qv
