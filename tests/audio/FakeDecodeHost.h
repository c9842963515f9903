#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "audio/Decoder.h"
#include "platform/Lock.h"

namespace qv {

// The engine's side of a decode step for decoder tests: buffers of one capacity, the
// submitted bytes recorded, stop and seek flags set by the test. The decoder lock must be
// held at TakePendingSeek (and at ApplyPreamp when checkLockAtPreamp is set) and must not
// be at SubmitHeldBuffer; every call that breaks this counts in misplacedLockCalls.
//
// Opt-in hooks: onSubmit runs after each submit, onSeekTaken after a pending seek is taken
// (where the engine has the decoder drop its running state, or empties the output ring).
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
    seekTakenAt = submitted.size();
    if (onSeekTaken) {
      onSeekTaken();
    }
    return true;
  }

  void ApplyPreamp(uint8_t* /*bytes*/, uint32_t count) override {
    if (checkLockAtPreamp) {
      misplacedLockCalls += lock_.EntryCount() == 0;
    }
    ++preampCalls;
    preampBytes += count;
  }

  void SubmitHeldBuffer() override {
    misplacedLockCalls += lock_.EntryCount() != 0;
    overfilledBuffers += held_.filled > held_.capacity;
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

  // Submitted bytes from buffer index `from` on, plus what the held buffer still carries
  // (the engine's drain submits it).
  std::vector<uint8_t> Delivered(size_t from = 0) const {
    std::vector<uint8_t> all;
    for (size_t i = from; i < submitted.size(); ++i) {
      all.insert(all.end(), submitted[i].begin(), submitted[i].end());
    }
    if (holding_) {
      all.insert(all.end(), held_.data, held_.data + held_.filled);
    }
    return all;
  }

  bool stop = false;
  bool seekPending = false;
  bool checkLockAtPreamp = false;
  size_t maxSubmits = 0;
  int seeksTaken = 0;
  size_t seekTakenAt = 0;  // submitted.size() when the last seek was taken
  int misplacedLockCalls = 0;
  int preampCalls = 0;
  uint64_t preampBytes = 0;
  int overfilledBuffers = 0;
  std::vector<std::vector<uint8_t>> submitted;
  std::function<void()> onSubmit;
  std::function<void()> onSeekTaken;

 private:
  uint32_t capacity_;
  std::vector<uint8_t> storage_;
  Buffer held_;
  bool holding_ = false;
  Lock lock_;
};

}  // namespace qv
