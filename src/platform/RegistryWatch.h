#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RegistryStore.h"

namespace qv {

// Watches number values and reports each change to the thread that polls, which is the
// user-interface thread: Poll() runs from the main window's timer, so callbacks arrive
// there like window messages. Several changes between two polls report the latest value.
class RegistryWatcher {
 public:
  using Callback = std::function<void(uint32_t newValue)>;

  // The store must outlive the watcher.
  explicit RegistryWatcher(RegistryStore& store) : store_(store) {}

  // The value present now is the starting point, not a change. The key need not exist yet.
  // False for an empty callback.
  bool AddWatch(RegistryRoot root, std::u16string_view path, std::u16string_view name,
                Callback callback);
  // Safe from inside a callback: no further callback of the current poll runs.
  void RemoveAll();

  // Re-reads the watched values when the database changed since the last poll and calls
  // back once for each value that differs from the last one seen. A value that appears
  // counts as a change; a value that disappears (or stops being a number) calls nothing.
  void Poll();

 private:
  struct Watch {
    RegistryRoot root;
    std::u16string path;
    std::u16string name;
    Callback callback;
    std::optional<uint32_t> last;
  };

  std::optional<uint32_t> ReadWatched(const Watch& watch);
  void DeliverChanges();

  RegistryStore& store_;
  std::vector<Watch> watches_;
  std::optional<RegistryChangeMark> mark_;
};

}  // namespace qv
