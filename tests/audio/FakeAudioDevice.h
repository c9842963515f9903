#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioDevice.h"

namespace qv::test {

// An output device the test steers. In manual mode nothing plays until the test calls
// PlayNext; in automatic mode a worker plays every queued buffer at once while the device
// runs. Every played byte is kept so that tests can compare what was heard.
class FakeAudioDevice : public AudioDevice {
 public:
  enum class Mode { Manual, Automatic };

  explicit FakeAudioDevice(Mode mode = Mode::Automatic) : mode_(mode) {}
  ~FakeAudioDevice() override { Close(); }

  // Configuration, before the device is used.
  bool present = true;
  std::vector<DeviceOpenResult> openAnswers;  // answers to Open in turn; then Ok
  std::vector<std::string> outputs;           // the outputs it offers by name
  std::vector<std::string> vanishedOutputs;   // chosen outputs whose Open fails
  uint16_t widestBits = 32;                   // wider samples are refused as TooWide

  bool IsPresent() override { return present; }

  std::vector<std::string> OutputNames() override { return outputs; }
  void ChooseOutput(const std::string& name) override {
    std::lock_guard<std::mutex> guard(mutex_);
    chosen_ = name;
  }
  std::string ChosenOutput() const override {
    std::lock_guard<std::mutex> guard(mutex_);
    return chosen_;
  }

  DeviceOpenResult Open(const PcmFormat& format, AudioDeviceListener* listener) override {
    std::unique_lock<std::mutex> guard(mutex_);
    ++openCalls_;
    openedOutputs_.push_back(chosen_);
    for (const std::string& vanished : vanishedOutputs) {
      if (chosen_ == vanished) {
        return DeviceOpenResult::Failed;
      }
    }
    if (format.bitsPerSample > widestBits) {
      return DeviceOpenResult::TooWide;
    }
    if (!openAnswers.empty()) {
      const DeviceOpenResult answer = openAnswers.front();
      openAnswers.erase(openAnswers.begin());
      if (answer != DeviceOpenResult::Ok) {
        return answer;
      }
    }
    format_ = format;
    listener_ = listener;
    open_ = true;
    running_ = true;
    position_ = 0;
    if (mode_ == Mode::Automatic) {
      quit_ = false;
      worker_ = std::thread([this] { PlayLoop(); });
    }
    changed_.notify_all();
    return DeviceOpenResult::Ok;
  }

  void Close() override {
    std::thread worker;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (!open_) {
        return;
      }
      open_ = false;
      quit_ = true;
      queue_.clear();
      worker = std::move(worker_);
      ++closeCalls_;
    }
    changed_.notify_all();
    if (worker.joinable()) {
      worker.join();
    }
  }

  bool Write(WaveHeader* header) override {
    std::lock_guard<std::mutex> guard(mutex_);
    queue_.push_back(header);
    received_.insert(received_.end(), header->data, header->data + header->bytesRecorded);
    changed_.notify_all();
    return true;
  }

  void Pause() override {
    std::lock_guard<std::mutex> guard(mutex_);
    running_ = false;
    changed_.notify_all();
  }

  void Restart() override {
    std::lock_guard<std::mutex> guard(mutex_);
    running_ = true;
    ++restarts_;
    changed_.notify_all();
  }

  void Reset() override {
    std::lock_guard<std::mutex> guard(mutex_);
    while (!queue_.empty()) {
      WaveHeader* header = queue_.front();
      queue_.pop_front();
      listener_->OnBufferDone(header);
    }
    position_ = 0;
    ++resets_;
    changed_.notify_all();
  }

  uint64_t PlayPosition() override {
    std::lock_guard<std::mutex> guard(mutex_);
    return position_;
  }

  void SetVolume(uint32_t volume) override {
    std::lock_guard<std::mutex> guard(mutex_);
    volume_ = volume;
  }

  std::string Describe() const override { return "fake output"; }

  // Manual mode: plays the oldest queued buffer if the device runs; false when it cannot.
  bool PlayNext() {
    std::lock_guard<std::mutex> guard(mutex_);
    return PlayOneLocked();
  }

  // Waits until pred (called under the device's mutex) holds; false after the guard time.
  bool WaitUntil(const std::function<bool()>& pred,
                 std::chrono::milliseconds guardTime = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> guard(mutex_);
    return changed_.wait_for(guard, guardTime, pred);
  }

  // Observations; read them under the mutex through Snapshot, or inside WaitUntil.
  struct Snapshot {
    bool open, running;
    int openCalls, closeCalls, restarts, resets;
    size_t queued;
    uint64_t position;
    uint32_t volume;
    PcmFormat format;
    std::vector<uint8_t> played, received;
    std::vector<std::string> openedOutputs;  // the chosen output at every Open, "" the default
  };
  Snapshot Observe() {
    std::lock_guard<std::mutex> guard(mutex_);
    return Snapshot{open_,   running_,      openCalls_,    closeCalls_, restarts_,
                    resets_, queue_.size(), position_,     volume_,     format_,
                    played_, received_,     openedOutputs_};
  }
  // Direct views for predicates inside WaitUntil (the mutex is held there).
  size_t QueuedLocked() const { return queue_.size(); }
  bool RunningLocked() const { return running_; }
  bool OpenLocked() const { return open_; }
  size_t PlayedBytesLocked() const { return played_.size(); }
  size_t ReceivedBytesLocked() const { return received_.size(); }

  // Sends a buffer-done notification for a header the device no longer holds, as a late
  // notification from the system would.
  void NotifyStray(WaveHeader* header) { listener_->OnBufferDone(header); }

 private:
  bool PlayOneLocked() {
    if (!open_ || !running_ || queue_.empty()) {
      return false;
    }
    WaveHeader* header = queue_.front();
    queue_.pop_front();
    played_.insert(played_.end(), header->data, header->data + header->bytesRecorded);
    position_ += header->bytesRecorded / format_.BlockAlign();
    listener_->OnBufferDone(header);
    changed_.notify_all();
    return true;
  }

  void PlayLoop() {
    std::unique_lock<std::mutex> guard(mutex_);
    while (!quit_) {
      if (!PlayOneLocked()) {
        changed_.wait(guard);
      }
    }
  }

  Mode mode_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::thread worker_;
  bool quit_ = false;
  bool open_ = false;
  bool running_ = false;
  int openCalls_ = 0;
  std::string chosen_;
  std::vector<std::string> openedOutputs_;
  int closeCalls_ = 0;
  int restarts_ = 0;
  int resets_ = 0;
  uint64_t position_ = 0;
  uint32_t volume_ = 0;
  PcmFormat format_;
  AudioDeviceListener* listener_ = nullptr;
  std::deque<WaveHeader*> queue_;
  std::vector<uint8_t> played_;
  std::vector<uint8_t> received_;
};

}  // namespace qv::test
