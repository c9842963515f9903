#include "audio/WaveOutput.h"

#include <cstdio>
#include <new>

#include "audio/PcmSamples.h"
#include "platform/Tick.h"

namespace qv {
namespace {

constexpr uint32_t kBaseSlotBytes = 1024;
constexpr uint32_t kLowRateLimit = 11025;
constexpr uint32_t kMidRateLimit = 22050;
constexpr uint32_t kMinimumSlotCount = 2;
constexpr int kOpenAttempts = 10;
constexpr uint32_t kBusyRetryMs = 100;
constexpr uint32_t kMsPerSecond = 1000;

}  // namespace

WaveOutput::WaveOutput(std::unique_ptr<AudioDevice> device) : device_(std::move(device)) {}

WaveOutput::~WaveOutput() {
  CloseDevice();
}

uint32_t WaveOutput::SlotSizeFor(uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample) {
  uint32_t size = sampleRate <= kLowRateLimit ? kBaseSlotBytes : 2 * kBaseSlotBytes;
  if (sampleRate > kMidRateLimit) {
    size *= 2;
  }
  if (channels > 1) {
    size *= 2;
  }
  if (bitsPerSample > kPcmBits8) {
    size *= 2;
  }
  if (bitsPerSample > kPcmBits16) {
    size *= 2;
  }
  return size;
}

uint32_t WaveOutput::SlotCountFor(int32_t ringMs, uint32_t avgBytesPerSec, uint32_t slotSize) {
  const uint64_t count =
      (static_cast<uint64_t>(ringMs) * avgBytesPerSec / slotSize) / kMsPerSecond + 1;
  return static_cast<uint32_t>(count < kMinimumSlotCount ? kMinimumSlotCount : count);
}

bool WaveOutput::Configure(int32_t ringMs) {
  ScopedLock guard(deviceLock_);
  if (deviceOpen_ || ringMs < kMinimumRingMs) {
    return false;
  }
  prebufferMs_ = ringMs;
  return true;
}

bool WaveOutput::OpenDevice(uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample) {
  ScopedLock guard(deviceLock_);
  if (!device_->IsPresent()) {
    CloseDevice();
    return false;
  }
  const PcmFormat wanted{channels, sampleRate, bitsPerSample};
  if (deviceOpen_ && format_ == wanted) {
    return true;
  }
  CloseDevice();
  if (channels == 0 || sampleRate == 0 || !IsPipelineWidth(bitsPerSample)) {
    return false;
  }
  slotSize_ = SlotSizeFor(channels, sampleRate, bitsPerSample);
  format_ = wanted;
  if (!OpenAtWidestWidth() && !FallBackToDefaultOutput()) {
    CloseDevice();
    return false;
  }
  deviceOpen_ = true;
  {
    ScopedLock ringGuard(ringLock_);
    framesWritten_ = 0;
  }
  device_->SetVolume(volume_);
  if (!BuildRing()) {
    CloseDevice();
    return false;
  }
  return true;
}

// A chosen output that is gone (unplugged, renamed) gives way to the system's default, so
// the music goes on; the choice itself is kept by whoever made it.
bool WaveOutput::FallBackToDefaultOutput() {
  const std::string chosen = device_->ChosenOutput();
  if (chosen.empty()) {
    return false;
  }
  std::fprintf(stderr, "Audio output \"%s\" cannot be opened; playing on the default output\n",
               chosen.c_str());
  device_->ChooseOutput({});
  return OpenAtWidestWidth();
}

// The stream's own width when the device plays it; otherwise 16 bits, to which the wider
// samples are dithered as they are queued.
bool WaveOutput::OpenAtWidestWidth() {
  deviceFormat_ = format_;
  DeviceOpenResult result = OpenWithRetries();
  if (result == DeviceOpenResult::TooWide && format_.bitsPerSample > kPcmBits16) {
    deviceFormat_.bitsPerSample = kPcmBits16;
    dither_ = TpdfDither();
    result = OpenWithRetries();
  }
  return result == DeviceOpenResult::Ok;
}

void WaveOutput::ChooseOutput(const std::string& name) {
  ScopedLock guard(deviceLock_);
  if (name != device_->ChosenOutput()) {
    device_->ChooseOutput(name);
    CloseDevice();  // the next open goes to the new output
  }
}

std::vector<std::string> WaveOutput::OutputNames() {
  ScopedLock guard(deviceLock_);
  return device_->OutputNames();
}

DeviceOpenResult WaveOutput::OpenWithRetries() {
  for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
    const DeviceOpenResult result = device_->Open(deviceFormat_, this);
    if (result != DeviceOpenResult::Busy) {
      return result;
    }
    if (attempt < kOpenAttempts) {
      SleepMs(kBusyRetryMs);
    }
  }
  return DeviceOpenResult::Busy;
}

bool WaveOutput::BuildRing() {
  const uint32_t count = SlotCountFor(prebufferMs_, format_.AvgBytesPerSec(), slotSize_);
  try {
    block_.assign(static_cast<size_t>(count) * slotSize_, 0);
    headers_.assign(count, WaveHeader{});
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    headers_[i].data = block_.data() + static_cast<size_t>(i) * slotSize_;
    headers_[i].bufferLength = slotSize_;
    headers_[i].owner = this;
  }
  ScopedLock ringGuard(ringLock_);
  slotQueued_.assign(count, false);
  writeIndex_ = 0;
  queuedCount_ = 0;
  freeSlot_.Set();
  return true;
}

void WaveOutput::FreeRing() {
  ScopedLock ringGuard(ringLock_);
  headers_.clear();
  headers_.shrink_to_fit();
  block_.clear();
  block_.shrink_to_fit();
  slotQueued_.clear();
  writeIndex_ = 0;
  queuedCount_ = 0;
  // Nobody may wait on a ring that is gone.
  freeSlot_.Set();
}

void WaveOutput::CloseDevice() {
  ScopedLock guard(deviceLock_);
  if (deviceOpen_) {
    Reset();
    // Not under the ring lock: closing waits for the device's notification thread, which
    // may be waiting for that lock.
    device_->Close();
    deviceOpen_ = false;
  }
  FreeRing();
  // Forgetting the format makes the next open reopen the device whatever its format.
  format_ = PcmFormat{};
  deviceFormat_ = PcmFormat{};
  slotSize_ = 0;
}

void WaveOutput::Reset() {
  ScopedLock guard(deviceLock_);
  if (!deviceOpen_) {
    return;
  }
  device_->Pause();
  // The device hands back every queued slot as done before Reset returns.
  device_->Reset();
  {
    ScopedLock ringGuard(ringLock_);
    slotQueued_.assign(slotQueued_.size(), false);
    queuedCount_ = 0;
    framesWritten_ = 0;
    writeIndex_ = 0;
    freeSlot_.Set();
  }
  device_->Pause();
}

void WaveOutput::SetPaused(bool paused) {
  ScopedLock guard(deviceLock_);
  if (!deviceOpen_) {
    return;
  }
  if (paused) {
    device_->Pause();
  } else {
    device_->Restart();
  }
}

WaveHeader* WaveOutput::NextFreeSlot() {
  freeSlot_.Wait();
  ScopedLock ringGuard(ringLock_);
  return headers_.empty() ? nullptr : &headers_[writeIndex_];
}

size_t WaveOutput::SlotIndex(const WaveHeader* header) const {
  return static_cast<size_t>(header - headers_.data());
}

void WaveOutput::MarkQueued(size_t index, uint32_t frames) {
  slotQueued_[index] = true;
  ++queuedCount_;
  if (queuedCount_ >= headers_.size()) {
    freeSlot_.Reset();
  }
  writeIndex_ = (writeIndex_ + 1) % static_cast<uint32_t>(headers_.size());
  framesWritten_ += frames;
}

void WaveOutput::UnmarkQueued(size_t index, uint32_t frames) {
  if (!slotQueued_[index]) {
    return;
  }
  slotQueued_[index] = false;
  --queuedCount_;
  writeIndex_ = static_cast<uint32_t>(index);
  framesWritten_ -= frames;
  freeSlot_.Set();
}

void WaveOutput::QueueSlot(WaveHeader* slot) {
  if (slot->bytesRecorded == 0) {
    // Nothing to play: the same slot is handed out again.
    ScopedLock ringGuard(ringLock_);
    freeSlot_.Set();
    return;
  }
  ScopedLock guard(deviceLock_);
  if (!deviceOpen_ || headers_.empty()) {
    return;
  }
  const size_t index = SlotIndex(slot);
  const uint32_t frames = slot->bytesRecorded / format_.BlockAlign();
  if (deviceFormat_.bitsPerSample != format_.bitsPerSample) {
    // The one place where samples lose width: the slot is played in the device's format.
    slot->bytesRecorded = dither_.ReduceInPlace(slot->data, frames * format_.BlockAlign());
  }
  // The books are kept before the device sees the slot, so that a completion arriving at
  // once always finds the slot counted.
  {
    ScopedLock ringGuard(ringLock_);
    MarkQueued(index, frames);
  }
  if (!device_->Write(slot)) {
    ScopedLock ringGuard(ringLock_);
    UnmarkQueued(index, frames);
  }
}

void WaveOutput::OnBufferDone(WaveHeader* header) {
  WaveOutput* owner = header->owner;
  ScopedLock ringGuard(owner->ringLock_);
  const size_t index = owner->SlotIndex(header);
  if (index >= owner->slotQueued_.size() || !owner->slotQueued_[index]) {
    return;  // returned by a reset already
  }
  owner->slotQueued_[index] = false;
  --owner->queuedCount_;
  owner->freeSlot_.Set();
}

uint64_t WaveOutput::PlayPosition() {
  ScopedLock guard(deviceLock_);
  return deviceOpen_ ? device_->PlayPosition() : 0;
}

uint64_t WaveOutput::FramesWritten() {
  ScopedLock ringGuard(ringLock_);
  return framesWritten_;
}

bool WaveOutput::AllQueued() {
  ScopedLock ringGuard(ringLock_);
  return !headers_.empty() && queuedCount_ == headers_.size();
}

void WaveOutput::SetVolume(uint32_t volume) {
  ScopedLock guard(deviceLock_);
  volume_ = volume;
  if (deviceOpen_) {
    device_->SetVolume(volume);
  }
}

}  // namespace qv
