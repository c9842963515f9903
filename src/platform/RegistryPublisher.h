#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/RegistryStore.h"

namespace qv {

// One value of a group of writes.
struct RegistryValueWrite {
  std::u16string name;
  RegistryKind kind = RegistryKind::Number;
  std::vector<uint8_t> data;

  static RegistryValueWrite String(std::u16string_view name, std::u16string_view text);
  static RegistryValueWrite Number(std::u16string_view name, uint32_t number);
};

// Where the player's published values go. Every failure is silent, as the registry's are.
class RegistryPublisher {
 public:
  virtual ~RegistryPublisher() = default;

  // Writes the values, in order, as one group under the key. With createKey the key (and its
  // parents) is created when missing; without it a missing key skips the group.
  virtual void WriteValues(RegistryRoot root, std::u16string_view key, bool createKey,
                           std::vector<RegistryValueWrite> values) = 0;
  // Under an existing key: reads the number value and writes 1 when it read 0, else 0 (also
  // when it could not be read). A reader watching the value sees it change.
  virtual void FlipNumber(RegistryRoot root, std::u16string_view key, std::u16string_view name) = 0;
  // A change of several steps, done as one transaction on a store connection.
  virtual void Run(std::function<void(RegistryStore& store)> job) = 0;
};

// Applies every request at once on the caller's connection: for tools and tests, and for a
// player whose writes need not wait for anyone.
class ImmediateRegistryPublisher : public RegistryPublisher {
 public:
  explicit ImmediateRegistryPublisher(RegistryStore& store) : store_(store) {}

  void WriteValues(RegistryRoot root, std::u16string_view key, bool createKey,
                   std::vector<RegistryValueWrite> values) override;
  void FlipNumber(RegistryRoot root, std::u16string_view key, std::u16string_view name) override;
  void Run(std::function<void(RegistryStore& store)> job) override;

 private:
  RegistryStore& store_;
};

// Writes on a thread and a connection of its own, so that the caller (the user-interface
// thread) never waits for another program that holds the registry. Requests are kept in
// order until they are written; a newer value of the same name replaces an older one still
// waiting, so nothing piles up while the registry is held and the last value is never lost.
// Everything waiting is written in one transaction; a transaction the registry refuses is
// tried again until it succeeds.
class BackgroundRegistryPublisher : public RegistryPublisher {
 public:
  // The time one attempt waits for the registry before it is tried again.
  static constexpr std::chrono::milliseconds kAttemptBudget{250};

  explicit BackgroundRegistryPublisher(std::string databasePath);
  // Writes what is still waiting (waiting at most kCloseFlush for the registry), then ends.
  ~BackgroundRegistryPublisher() override;
  BackgroundRegistryPublisher(const BackgroundRegistryPublisher&) = delete;
  BackgroundRegistryPublisher& operator=(const BackgroundRegistryPublisher&) = delete;

  static constexpr std::chrono::milliseconds kCloseFlush{5000};

  void WriteValues(RegistryRoot root, std::u16string_view key, bool createKey,
                   std::vector<RegistryValueWrite> values) override;
  void FlipNumber(RegistryRoot root, std::u16string_view key, std::u16string_view name) override;
  void Run(std::function<void(RegistryStore& store)> job) override;

  // Waits until every request made so far is written (or dropped because the database cannot
  // be opened); false when the time ran out first.
  bool Flush(std::chrono::milliseconds timeout);
  // Requests not yet written.
  size_t Pending() const;

 private:
  struct Request;
  enum class Attempt { kBegun, kBusy, kUnusable };

  void Add(Request request);
  void Work();
  Attempt Begin();
  bool Apply(const std::vector<Request>& batch);

  std::string path_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable written_;
  std::vector<Request> pending_;
  uint64_t nextId_ = 1;
  bool stopping_ = false;
  std::unique_ptr<RegistryStore> store_;  // used on the thread only
  std::thread thread_;
};

}  // namespace qv
