#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "audio/Decoder.h"
#include "platform/Lock.h"

namespace qv {

// The engine's side of a decode step for decoder tests: buffers of one capacity, the
// submitted bytes recorded, stop and seek flags set by the test. The decoder lock must be
// held at TakePendingSeek and must not be at SubmitHeldBuffer.
class FakeDecodeHost : public DecodeHost {
 public:
  static constexpr uint8_t kUnwritten = 0xEE;

  explicit FakeDecodeHost(uint32_t capacity) : capacity_(capacity) {}

  bool StopRequested() const override { return stop; }

  Buffer& HeldBuffer() override {
    if (!holding_) {
      storage_.assign(capacity_, kUnwritten);
      held_ = Buffer{storage_.data(), capacity_, 0};
      holding_ = true;
    }
    return held_;
  }

  bool HoldsBuffer() const override { return holding_; }

  Lock& DecoderLock() override { return lock_; }

  bool SeekPending() const override { return seekPending; }

  bool TakePendingSeek() override {
    misplacedLockCalls += lock_.EntryCount() == 0;
    if (!seekPending) {
      return false;
    }
    seekPending = false;
    holding_ = false;
    ++seeksTaken;
    return true;
  }

  void ApplyPreamp(uint8_t* /*bytes*/, uint32_t count) override { preampBytes += count; }

  void SubmitHeldBuffer() override {
    misplacedLockCalls += lock_.EntryCount() != 0;
    submitted.emplace_back(held_.data, held_.data + held_.filled);
    holding_ = false;
    // A safety valve: a decoder that never ends is stopped, and the test sees Stopped.
    if (maxSubmits != 0 && submitted.size() >= maxSubmits) {
      stop = true;
    }
    if (onSubmit) {
      onSubmit();
    }
  }

  std::vector<uint8_t> AllSubmitted() const {
    std::vector<uint8_t> all;
    for (const auto& buffer : submitted) {
      all.insert(all.end(), buffer.begin(), buffer.end());
    }
    return all;
  }

  bool stop = false;
  bool seekPending = false;
  size_t maxSubmits = 0;
  int seeksTaken = 0;
  int misplacedLockCalls = 0;
  uint64_t preampBytes = 0;
  std::vector<std::vector<uint8_t>> submitted;
  std::function<void()> onSubmit;

 private:
  uint32_t capacity_;
  std::vector<uint8_t> storage_;
  Buffer held_;
  bool holding_ = false;
  Lock lock_;
};

}  // namespace qv
