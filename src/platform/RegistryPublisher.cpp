/*
 * Carries registry writes to a RegistryStore, either at once on the caller's connection or through
 * a queue served by a worker thread. In the background case Add merges a new request with those
 * waiting in pending_, and Work copies the queue, applies the copy in one transaction and removes
 * those requests after the commit. Both ways share ApplyValues and ApplyFlip, so they write alike.
 * mutex_ guards the queue, the ids and stopping_, and is released while the database is used.
 */
#include "platform/RegistryPublisher.h"

#include <algorithm>
#include <utility>

#include "platform/Text.h"

namespace qv {
namespace {

constexpr size_t kNumberBytes = 4;
// The pause before a transaction the registry refused is tried again.
constexpr std::chrono::milliseconds kRetryPause{50};

std::u16string Folded(std::u16string_view text) {
  std::u16string folded(text);
  for (char16_t& unit : folded) {
    unit = FoldAsciiCase(unit);
  }
  return folded;
}

// The results of the single writes are not looked at, so a refused value does not keep the ones
// after it from being written.
void ApplyValues(RegistryStore& store, RegistryRoot root, std::u16string_view path, bool createKey,
                 const std::vector<RegistryValueWrite>& values) {
  RegistryKey key;
  const bool open = createKey ? store.CreateKey(root, path, key) : store.OpenKey(root, path, key);
  if (!open) {
    return;
  }
  RegistryGroup group(store);
  for (const RegistryValueWrite& value : values) {
    key.WriteValue(value.name, value.kind, value.data);
  }
}

void ApplyFlip(RegistryStore& store, RegistryRoot root, std::u16string_view path,
               std::u16string_view name) {
  RegistryKey key;
  if (!store.OpenKey(root, path, key)) {
    return;
  }
  uint32_t value = 0;
  const bool read = key.ReadNumber(name, value);
  // A value of 0 becomes 1; 1, 7, a missing value or one of another kind becomes 0.
  key.WriteNumber(name, read && value == 0 ? 1 : 0);
}

}  // namespace

RegistryValueWrite RegistryValueWrite::String(std::u16string_view name, std::u16string_view text) {
  return RegistryValueWrite{std::u16string(name), RegistryKind::String, StringValueBytes(text)};
}

RegistryValueWrite RegistryValueWrite::Number(std::u16string_view name, uint32_t number) {
  std::vector<uint8_t> bytes(kNumberBytes);
  for (size_t i = 0; i < kNumberBytes; ++i) {
    // Least significant byte first, the order ReadNumber expects: 0x01020304 is stored as 04 03 02
    // 01.
    bytes[i] = static_cast<uint8_t>(number >> (8 * i));
  }
  return RegistryValueWrite{std::u16string(name), RegistryKind::Number, std::move(bytes)};
}

// ImmediateRegistryPublisher

void ImmediateRegistryPublisher::WriteValues(RegistryRoot root, std::u16string_view key,
                                             bool createKey,
                                             std::vector<RegistryValueWrite> values) {
  ApplyValues(store_, root, key, createKey, values);
}

void ImmediateRegistryPublisher::FlipNumber(RegistryRoot root, std::u16string_view key,
                                            std::u16string_view name) {
  ApplyFlip(store_, root, key, name);
}

void ImmediateRegistryPublisher::Run(std::function<void(RegistryStore& store)> job) {
  RegistryGroup group(store_);
  job(store_);
}

// BackgroundRegistryPublisher

struct BackgroundRegistryPublisher::Request {
  enum class Kind { kValues, kFlip, kJob };

  Kind kind = Kind::kValues;
  // Given by Add under the mutex and unique per publisher; Work uses it to recognise which waiting
  // requests a committed batch contained.
  uint64_t id = 0;
  RegistryRoot root = RegistryRoot::LocalMachine;
  std::u16string key;
  // Serves comparison only; key keeps the caller's spelling, which a newly created key will show.
  std::u16string foldedKey;
  bool createKey = false;
  std::vector<RegistryValueWrite> values;
  std::u16string name;  // the flipped value
  std::function<void(RegistryStore& store)> job;

  // Normalising before folding makes differently written paths to one key compare equal, such as
  // \App\\State and app\state.
  static Request ForKey(Kind kind, RegistryRoot root, std::u16string_view key) {
    Request request;
    request.kind = kind;
    request.root = root;
    request.key = NormalizeKeyPath(key);
    request.foldedKey = Folded(request.key);
    return request;
  }
  bool SameKey(const Request& other) const {
    return root == other.root && foldedKey == other.foldedKey;
  }
  // Expects a name that is already folded; only the stored names are folded here.
  bool Writes(std::u16string_view foldedName) const {
    return std::any_of(values.begin(), values.end(), [foldedName](const RegistryValueWrite& v) {
      return Folded(v.name) == foldedName;
    });
  }
};

// The thread starts in the initialiser list and uses the other members at once. They are declared
// before thread_ in the class, so they are constructed by then.
BackgroundRegistryPublisher::BackgroundRegistryPublisher(std::string databasePath)
    : path_(std::move(databasePath)), thread_([this] { Work(); }) {}

// Flush gives the worker its time while it still retries. After stopping_ is set, the worker ends
// at an empty queue or at its next failed attempt, so the join does not wait for a registry that
// stays held.
BackgroundRegistryPublisher::~BackgroundRegistryPublisher() {
  Flush(kCloseFlush);
  {
    std::lock_guard<std::mutex> guard(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void BackgroundRegistryPublisher::WriteValues(RegistryRoot root, std::u16string_view key,
                                              bool createKey,
                                              std::vector<RegistryValueWrite> values) {
  Request request = Request::ForKey(Request::Kind::kValues, root, key);
  request.createKey = createKey;
  request.values = std::move(values);
  Add(std::move(request));
}

void BackgroundRegistryPublisher::FlipNumber(RegistryRoot root, std::u16string_view key,
                                             std::u16string_view name) {
  Request request = Request::ForKey(Request::Kind::kFlip, root, key);
  request.name = name;
  Add(std::move(request));
}

void BackgroundRegistryPublisher::Run(std::function<void(RegistryStore& store)> job) {
  Request request;
  request.kind = Request::Kind::kJob;
  request.job = std::move(job);
  Add(std::move(request));
}

// The search runs backwards, and base() turns its result into the position just after the last
// waiting job, or the start of the queue when there is none. Only requests from there on may be
// thinned out.
void BackgroundRegistryPublisher::Add(Request request) {
  std::lock_guard<std::mutex> guard(mutex_);
  request.id = nextId_++;
  // Requests are replaced only after the last job, so a job sees every write made before it.
  auto barrier = std::find_if(pending_.rbegin(), pending_.rend(), [](const Request& waiting) {
                   return waiting.kind == Request::Kind::kJob;
                 }).base();
  if (request.kind == Request::Kind::kValues) {
    // A value still waiting is written by the newer request instead, which also creates the
    // key when the older one would have.
    for (auto it = barrier; it != pending_.end();) {
      // If Title and State wait for a key and a new request writes Title, the old request keeps
      // State alone; once its last value is gone it is dropped.
      if (it->kind == Request::Kind::kValues && it->SameKey(request)) {
        const size_t before = it->values.size();
        std::erase_if(it->values, [&request](const RegistryValueWrite& value) {
          return request.Writes(Folded(value.name));
        });
        if (it->values.size() != before) {
          request.createKey = request.createKey || it->createKey;
        }
        if (it->values.empty()) {
          it = pending_.erase(it);
          continue;
        }
      }
      ++it;
    }
  } else if (request.kind == Request::Kind::kFlip) {
    // Two flips in one transaction would cancel out: one, after the latest writes, suffices.
    const std::u16string foldedName = Folded(request.name);
    pending_.erase(std::remove_if(barrier, pending_.end(),
                                  [&request, &foldedName](const Request& waiting) {
                                    return waiting.kind == Request::Kind::kFlip &&
                                           waiting.SameKey(request) &&
                                           Folded(waiting.name) == foldedName;
                                  }),
                   pending_.end());
  }
  pending_.push_back(std::move(request));
  wake_.notify_one();
}

// Requests added during the wait count too, since the condition is an empty queue and not a
// particular id.
bool BackgroundRegistryPublisher::Flush(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return written_.wait_for(lock, timeout, [this] { return pending_.empty(); });
}

size_t BackgroundRegistryPublisher::Pending() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return pending_.size();
}

void BackgroundRegistryPublisher::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Tested under the mutex, so a request added or a stop asked for before the wait began is not
    // missed.
    wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
    if (pending_.empty()) {
      return;  // stopping with nothing left
    }
    // Begin can block while another program holds the registry; with the mutex released, callers
    // can still add requests meanwhile.
    lock.unlock();
    const Attempt attempt = Begin();
    lock.lock();
    if (attempt == Attempt::kUnusable) {
      pending_.clear();  // nothing can be written; registry failures are silent
      written_.notify_all();
      continue;
    }
    if (attempt == Attempt::kBegun) {
      // Taken once the registry is ours, so the batch holds the newest values.
      const std::vector<Request> batch = pending_;
      // The batch is a copy and the originals stay in pending_, so a failed commit loses nothing
      // and Pending and Flush still count them.
      lock.unlock();
      const bool committed = Apply(batch);
      lock.lock();
      // If ids 4 and 5 were taken and request 6 replaced 5 meanwhile, the queue holds 4 and 6, and
      // only 6 is left for the next round.
      if (committed) {
        // Requests that a newer one replaced meanwhile are gone already; the newer ones stay.
        std::erase_if(pending_, [&batch](const Request& waiting) {
          return std::any_of(batch.begin(), batch.end(),
                             [&waiting](const Request& taken) { return taken.id == waiting.id; });
        });
        written_.notify_all();
        continue;
      }
    }
    if (stopping_) {
      return;  // the closing player waited long enough
    }
    // The predicate looks at stopping_ alone, so new requests do not cut the pause short, but
    // closing does.
    wake_.wait_for(lock, kRetryPause, [this] { return stopping_; });
  }
}

// Opens the database when needed and starts a transaction, waiting at most kAttemptBudget
// for another program that holds the registry.
BackgroundRegistryPublisher::Attempt BackgroundRegistryPublisher::Begin() {
  if (!store_) {
    auto store = std::make_unique<RegistryStore>();
    // Set before Open, because preparing the schema may already have to wait for a lock.
    store->SetBusyTimeout(kAttemptBudget);
    if (!store->Open(path_)) {
      return Attempt::kUnusable;
    }
    // Kept only once it is open, so after a failure the next request makes a fresh attempt.
    store_ = std::move(store);
  }
  return store_->BeginGroup() ? Attempt::kBegun : Attempt::kBusy;
}

// Writes the batch inside the begun transaction; true when it committed.
bool BackgroundRegistryPublisher::Apply(const std::vector<Request>& batch) {
  for (const Request& request : batch) {
    switch (request.kind) {
      case Request::Kind::kValues:
        ApplyValues(*store_, request.root, request.key, request.createKey, request.values);
        break;
      case Request::Kind::kFlip:
        ApplyFlip(*store_, request.root, request.key, request.name);
        break;
      case Request::Kind::kJob:
        // A job runs again when the commit fails and the batch is retried, so its effects outside
        // the store may be repeated.
        request.job(*store_);
        break;
    }
  }
  return store_->EndGroup();
}

}  // namespace qv
