#include "platform/RegistryWatch.h"

#include <utility>

namespace qv {

bool RegistryWatcher::AddWatch(RegistryRoot root, std::u16string_view path,
                               std::u16string_view name, Callback callback) {
  if (!callback) {
    return false;
  }
  Watch watch{root, std::u16string(path), std::u16string(name), std::move(callback), {}};
  watch.last = ReadWatched(watch);
  watches_.push_back(std::move(watch));
  return true;
}

void RegistryWatcher::RemoveAll() {
  watches_.clear();
}

void RegistryWatcher::Poll() {
  // The mark is read before the values, so a commit landing in between is seen again at the
  // next poll rather than missed.
  RegistryChangeMark mark;
  if (!store_.ReadChangeMark(mark) || mark_ == mark) {
    return;
  }
  mark_ = mark;
  DeliverChanges();
}

std::optional<uint32_t> RegistryWatcher::ReadWatched(const Watch& watch) {
  RegistryKey key;
  uint32_t value = 0;
  if (!store_.OpenKey(watch.root, watch.path, key) || !key.ReadNumber(watch.name, value)) {
    return std::nullopt;
  }
  return value;
}

void RegistryWatcher::DeliverChanges() {
  // By index and checking the size each time: a callback may add watches, which can move
  // the vector, or end them all, which stops the loop.
  for (size_t i = 0; i < watches_.size(); ++i) {
    const std::optional<uint32_t> value = ReadWatched(watches_[i]);
    const bool changed = value && value != watches_[i].last;
    watches_[i].last = value;
    if (!changed) {
      continue;
    }
    // A copy, since ending the watches from inside would destroy the callback running.
    const Callback callback = watches_[i].callback;
    callback(*value);
  }
}

}  // namespace qv
