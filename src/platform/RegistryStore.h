#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace qv {

// The registry is an SQLite database shared by the player, quorvane-reg and anything else
// that wants to read the published values. Key paths are backslash-separated below one of
// two roots; key and value names compare without regard to the case of A to Z and keep the
// spelling they were created with. Every failure is a false or empty result, never output;
// a failure of the database itself (as opposed to a missing key or value) is also kept as
// the store's LastError, so that "no more rows" is never confused with a damaged file.

enum class RegistryRoot { LocalMachine, ClassesRoot };

// The handheld's type codes, so that a value copied by kind and bytes keeps its meaning.
enum class RegistryKind : uint32_t { String = 1, Binary = 3, Number = 4 };

// Longest key name (one path segment) and value name, in UTF-16 units.
inline constexpr size_t kRegistryMaxKeyNameUnits = 255;
inline constexpr size_t kRegistryMaxValueNameUnits = 16383;

// "\Software\Quorvane\", "Software\\Quorvane" and "Software\Quorvane" are one key: empty
// segments are not names. Gives the segments joined by single backslashes.
std::u16string NormalizeKeyPath(std::u16string_view path);

// The bytes of a string value: UTF-16 little-endian with a terminator, (length + 1) x 2.
std::vector<uint8_t> StringValueBytes(std::u16string_view text);

// The text of string value bytes, up to the first terminator; an odd last byte is ignored.
std::u16string StringFromValueBytes(std::span<const uint8_t> data);

// Moves whenever this connection writes or another connection commits.
struct RegistryChangeMark {
  int64_t dataVersion = -1;
  int64_t ownChanges = -1;
  bool operator==(const RegistryChangeMark&) const = default;
};

class RegistryStore;
struct RegistryConnection;

// What went wrong on a connection: the last SQLite failure, and whether the file proved
// damaged (malformed pages, not a database, rows this program never writes).
struct RegistryFault {
  std::string lastError;
  bool damaged = false;
  std::function<void(const std::string&)> onDamage;

  // Keeps message (or SQLite's text for code when it is empty); the first damage calls
  // onDamage once.
  void Note(int code, const std::string& message, bool damage);
};

enum class RegistryOpenMode {
  kCreate,        // the database and its folder are created when missing
  kExistingOnly,  // a missing database is a failure and nothing is created
};

// An open key. Closing it is ending the object (or Close()); the store must outlive it.
// A key deleted while open refuses writes and reads nothing.
class RegistryKey {
 public:
  RegistryKey() = default;
  RegistryKey(RegistryKey&& other) noexcept;
  RegistryKey& operator=(RegistryKey&& other) noexcept;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey() = default;

  bool IsOpen() const { return store_ != nullptr; }
  void Close();

  // Relative to this key, with the same rules as RegistryStore::OpenKey and CreateKey.
  bool OpenSubkey(std::u16string_view path, RegistryKey& key) const;
  bool CreateSubkey(std::u16string_view path, RegistryKey& key) const;

  // The empty name is the key's default value. Reads fail when the value is missing or of
  // another kind, and leave the output as it was.
  // ReadString also fails when the stored bytes (terminator included) exceed byteCapacity.
  bool ReadString(std::u16string_view name, size_t byteCapacity, std::u16string& text) const;
  bool ReadNumber(std::u16string_view name, uint32_t& number) const;
  bool ReadValue(std::u16string_view name, RegistryKind& kind, std::vector<uint8_t>& data) const;

  // Create or replace. Number values hold exactly 4 bytes and string values an even count.
  bool WriteString(std::u16string_view name, std::u16string_view text);
  bool WriteNumber(std::u16string_view name, uint32_t number);
  bool WriteBinary(std::u16string_view name, std::span<const uint8_t> data);
  bool WriteValue(std::u16string_view name, RegistryKind kind, std::span<const uint8_t> data);
  bool DeleteValue(std::u16string_view name);

  // By index in name order (A to Z folded, then code point order); false past the last.
  bool EnumValue(uint32_t index, std::u16string& name, RegistryKind& kind,
                 std::vector<uint8_t>& data) const;
  bool EnumSubkey(uint32_t index, std::u16string& name) const;

 private:
  friend class RegistryStore;
  RegistryKey(RegistryStore* store, int64_t id) : store_(store), id_(id) {}

  RegistryStore* store_ = nullptr;
  int64_t id_ = 0;
};

// One connection to the registry database. Use it from one thread. Writes outside a group
// commit at once, so other programs see them immediately; a group makes several writes one
// transaction that others see only when the group ends.
class RegistryStore {
 public:
  RegistryStore();
  ~RegistryStore();
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  // $QUORVANE_REGISTRY, else $XDG_CONFIG_HOME/quorvane/registry.db with XDG_CONFIG_HOME
  // defaulting to ~/.config. Empty when no home folder can be found.
  static std::string DefaultDatabasePath();

  // Opens the database, creating it and its folder unless mode says otherwise. A file that is
  // not this registry's database (not SQLite, or another program's) is refused and left
  // untouched. On failure LastError says why.
  // The connection is in write-ahead-log mode with normal synchronisation: a commit is not
  // synced to disk at once (the published values change every second), while the database
  // stays consistent through a crash.
  bool Open(const std::string& path, RegistryOpenMode mode = RegistryOpenMode::kCreate);
  void Close();

  // How long a write waits for another program that holds the registry (2 s unless set);
  // applies to this connection, from now or from the next Open.
  void SetBusyTimeout(std::chrono::milliseconds timeout);
  // The connection's synchronisation level (0 off, 1 normal, 2 full, 3 extra); -1 when closed.
  int SynchronousLevel() const;
  bool IsOpen() const { return db_ != nullptr; }

  // The last failure of the database itself, kept until ClearError or Close; empty when none.
  // A key or value that is simply not there leaves it empty.
  const std::string& LastError() const { return fault_.lastError; }
  void ClearError() { fault_.lastError.clear(); }
  // Once the database proved damaged every operation fails, as on a closed store, until it
  // is opened again; handler (set before Open) is told once, with SQLite's message.
  bool Damaged() const { return fault_.damaged; }
  void SetDamageHandler(std::function<void(const std::string&)> handler);

  // Fails when a segment is missing; nothing is created. The empty path is the root.
  // A key that cannot be opened or created leaves the output key closed.
  bool OpenKey(RegistryRoot root, std::u16string_view path, RegistryKey& key);
  // Opens the key, creating it and any missing parents.
  bool CreateKey(RegistryRoot root, std::u16string_view path, RegistryKey& key);
  // Removes the key with every subkey and value below it. A root cannot be deleted.
  bool DeleteKey(RegistryRoot root, std::u16string_view path);

  // Groups nest; only the outermost pair begins and commits. EndGroup is false when the
  // commit failed, in which case the group's writes are undone.
  bool BeginGroup();
  bool EndGroup();
  bool InGroup() const { return groupDepth_ > 0; }

  bool ReadChangeMark(RegistryChangeMark& mark) const;

 private:
  friend class RegistryKey;
  struct DatabaseCloser {
    void operator()(sqlite3* db) const;
  };

  // A damaged database is used no more: every statement on it fails at once.
  sqlite3* Handle() const { return fault_.damaged ? nullptr : db_.get(); }
  RegistryConnection Connection() const;
  bool OpenFrom(int64_t startId, std::u16string_view path, RegistryKey& key);
  bool CreateFrom(int64_t startId, std::u16string_view path, RegistryKey& key);

  std::unique_ptr<sqlite3, DatabaseCloser> db_;
  int groupDepth_ = 0;
  mutable RegistryFault fault_;
  int busyTimeoutMs_;
};

// Ends the group it began when it goes out of scope.
class RegistryGroup {
 public:
  explicit RegistryGroup(RegistryStore& store) : store_(store), began_(store.BeginGroup()) {}
  ~RegistryGroup() {
    if (began_) {
      store_.EndGroup();
    }
  }
  RegistryGroup(const RegistryGroup&) = delete;
  RegistryGroup& operator=(const RegistryGroup&) = delete;

  bool Began() const { return began_; }

 private:
  RegistryStore& store_;
  bool began_;
};

}  // namespace qv
