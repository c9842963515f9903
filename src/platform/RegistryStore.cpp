/*
 * Keeps a registry-like tree of keys and typed values in an SQLite database. RegistryStore opens
 * the file, checks or creates its schema and hands out RegistryKey objects, which hold just a
 * store pointer and a row id and run their queries through the store's connection. Query wraps one
 * statement, WriteScope one all-or-nothing change, and BeginGroup and EndGroup join several
 * changes into one transaction. Failures come back as false, with the text kept in the store's
 * RegistryFault. A key must not be used after its store is gone.
 */
#include "platform/RegistryStore.h"

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <utility>

#include "platform/Text.h"

namespace qv {
namespace {

// The low byte of an extended result code is its primary code: 267 (SQLITE_CORRUPT_VTAB) gives 11,
// which is SQLITE_CORRUPT.
bool IsDamage(int code) {
  const int primary = code & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

}  // namespace

// A connection with the place its failures are kept.
struct RegistryConnection {
  sqlite3* handle = nullptr;
  RegistryFault* fault = nullptr;

  // sqlite3_errmsg describes the latest call on the handle, so this must run before any other call
  // on the connection.
  void Note(int code) const {
    if (fault != nullptr && handle != nullptr) {
      fault->Note(code, sqlite3_errmsg(handle), IsDamage(code));
    }
  }
  // For damage that SQLite itself does not see, such as a row whose content makes no sense here.
  void NoteDamage(const std::string& what) const {
    if (fault != nullptr) {
      fault->Note(SQLITE_CORRUPT, what, true);
    }
  }
};

namespace {

using Db = RegistryConnection;

// Long enough to outlast another program's write group. The player's user-interface thread
// sets a shorter one and leaves its writes to a publisher thread.
constexpr int kBusyTimeoutMs = 2000;
// Marks the file as this registry's ("QvRg"), so another program's database is never used;
// kSchemaSql writes the same number.
constexpr int64_t kApplicationId = 0x51765267;
// Must equal the user_version that kSchemaSql sets; PrepareSchema refuses a file with any other
// version unless it is blank.
constexpr int64_t kSchemaVersion = 1;
// The roots are rows of the key table, so that every key has a parent row.
constexpr int64_t kLocalMachineId = 1;
// Both root ids must match the rows that kSchemaSql inserts, since paths are resolved starting
// from them.
constexpr int64_t kClassesRootId = 2;
constexpr char16_t kSeparator = u'\\';
constexpr size_t kNumberBytes = 4;
constexpr size_t kUnitBytes = 2;
// Room for the strings of one password entry; if they do not fit, getpwuid_r fails and HomeFolder
// gives an empty path.
constexpr size_t kPasswdBufferBytes = 4096;

// name keeps the spelling, while folded carries uniqueness and lookup, so one parent cannot hold
// both "App" and "APP". AUTOINCREMENT keeps the id of a deleted key from being used again, so an
// old RegistryKey cannot come to point at a different key. Nothing in the schema ties values to
// their key, which is why DeleteSubtree removes both.
constexpr const char* kSchemaSql = R"sql(
CREATE TABLE registry_keys (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER,
  name TEXT NOT NULL,
  folded TEXT NOT NULL,
  UNIQUE (parent, folded));
CREATE TABLE registry_values (
  key INTEGER NOT NULL,
  name TEXT NOT NULL,
  folded TEXT NOT NULL,
  kind INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY (key, folded)) WITHOUT ROWID;
INSERT INTO registry_keys (id, parent, name, folded) VALUES
  (1, NULL, 'local machine', 'local machine'),
  (2, NULL, 'classes root', 'classes root');
PRAGMA application_id = 1366708839;
PRAGMA user_version = 1;
)sql";

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// One prepared statement. A failed prepare or bind makes every step fail, so callers check
// once at the end. Finalizing at the end of each call keeps no read transaction open,
// which would hide other programs' commits from this connection.
class Query {
 public:
  // With a null handle or a failed prepare statement_ stays empty, and each later Row or Run then
  // returns false.
  Query(Db db, const char* sql) : db_(db) {
    if (db.handle == nullptr) {
      return;
    }
    sqlite3_stmt* raw = nullptr;
    const int result = sqlite3_prepare_v2(db.handle, sql, -1, &raw, nullptr);
    if (result == SQLITE_OK) {
      statement_.reset(raw);
    } else {
      db.Note(result);
    }
  }

  // Parameters count from 1, as in ?1; returning the query lets binds be chained up to Row or Run.
  Query& Bind(int index, int64_t value) {
    Check(statement_ ? sqlite3_bind_int64(statement_.get(), index, value) : SQLITE_MISUSE);
    return *this;
  }

  Query& Bind(int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, which callers need because they pass
    // temporaries that are gone before the step.
    Check(statement_ ? sqlite3_bind_text64(statement_.get(), index, text.data(), text.size(),
                                           SQLITE_TRANSIENT, SQLITE_UTF8)
                     : SQLITE_MISUSE);
    return *this;
  }

  // An empty blob is bound as a zero-length blob: a null pointer would bind SQL NULL.
  Query& Bind(int index, std::span<const uint8_t> data) {
    if (!statement_) {
      Check(SQLITE_MISUSE);
    } else if (data.empty()) {
      Check(sqlite3_bind_zeroblob(statement_.get(), index, 0));
    } else {
      Check(
          sqlite3_bind_blob64(statement_.get(), index, data.data(), data.size(), SQLITE_TRANSIENT));
    }
    return *this;
  }

  // False at the end of the rows as on a failure; only a failure is noted on the connection.
  bool Row() { return Step() == SQLITE_ROW; }
  // For statements that return no rows; one that yields a row counts as a failure here.
  bool Run() { return Step() == SQLITE_DONE; }

  // The column readers may be called only after Row returned true, while the statement stands on
  // that row.
  int64_t Int(int column) const { return sqlite3_column_int64(statement_.get(), column); }

  std::string Text(int column) const {
    const auto* text = sqlite3_column_text(statement_.get(), column);
    // Asked for after sqlite3_column_text, because that call may convert the value and so change
    // its length.
    const int size = sqlite3_column_bytes(statement_.get(), column);
    return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text), size);
  }

  std::vector<uint8_t> Blob(int column) const {
    const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(statement_.get(), column));
    const int size = sqlite3_column_bytes(statement_.get(), column);
    // SQLite returns a null pointer for a zero-length blob, which becomes an empty vector.
    return data == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(data, data + size);
  }

 private:
  bool Usable() const { return statement_ != nullptr && bound_; }
  void Check(int result) {
    // Only the first failed bind is noted; the later ones of the same chain would merely hide its
    // cause.
    if (result != SQLITE_OK && bound_) {
      bound_ = false;
      db_.Note(result);
    }
  }
  int Step() {
    if (!Usable()) {
      // Not noted again: the failed prepare or bind has already been recorded, and a closed store
      // has no handle to ask.
      return SQLITE_MISUSE;
    }
    const int result = sqlite3_step(statement_.get());
    if (result != SQLITE_ROW && result != SQLITE_DONE) {
      db_.Note(result);
    }
    return result;
  }

  Db db_;
  std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement_;
  bool bound_ = true;
};

// Runs all the statements in sql, stopping at the first that fails; what ran before it stays
// unless an enclosing transaction is undone.
bool Exec(Db db, const char* sql) {
  if (db.handle == nullptr) {
    return false;
  }
  const int result = sqlite3_exec(db.handle, sql, nullptr, nullptr, nullptr);
  if (result != SQLITE_OK) {
    db.Note(result);
  }
  return result == SQLITE_OK;
}

// Makes a change of several statements all or nothing: its own transaction, or a savepoint
// inside the caller's group. Undone unless committed.
class WriteScope {
 public:
  // inGroup must be true exactly when a transaction is already open on the connection, as SQLite
  // does not allow a BEGIN inside another.
  WriteScope(Db db, bool inGroup) : db_(db), inGroup_(inGroup) {
    // IMMEDIATE takes the write lock up front, where the busy timeout applies; a deferred
    // transaction that upgrades later can fail at once with SQLITE_BUSY.
    active_ = Exec(db_, inGroup_ ? "SAVEPOINT registry_write" : "BEGIN IMMEDIATE");
  }
  ~WriteScope() {
    if (active_) {
      Undo();
    }
  }
  WriteScope(const WriteScope&) = delete;
  WriteScope& operator=(const WriteScope&) = delete;

  bool Active() const { return active_; }

  // Inside a group the release merely merges the changes into the outer transaction; they become
  // lasting with that transaction's COMMIT.
  bool Commit() {
    if (!active_) {
      return false;
    }
    if (Exec(db_, inGroup_ ? "RELEASE registry_write" : "COMMIT")) {
      active_ = false;
      return true;
    }
    return false;  // the destructor undoes it
  }

 private:
  void Undo() {
    if (inGroup_) {
      // ROLLBACK TO undoes the changes but leaves the savepoint open, so the RELEASE after it is
      // needed to remove it.
      Exec(db_, "ROLLBACK TO registry_write");
      Exec(db_, "RELEASE registry_write");
    } else {
      Exec(db_, "ROLLBACK");
    }
    active_ = false;
  }

  Db db_;
  bool inGroup_;
  bool active_ = false;
};

int64_t RootId(RegistryRoot root) {
  return root == RegistryRoot::ClassesRoot ? kClassesRootId : kLocalMachineId;
}

bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// A name must survive the trip through UTF-8 unchanged: no terminator inside it and no
// unpaired surrogate, which would turn into U+FFFD and merge with other names.
bool IsValidName(std::u16string_view name, size_t maxUnits) {
  if (name.size() > maxUnits) {
    return false;
  }
  for (size_t i = 0; i < name.size(); ++i) {
    // A low surrogate met here has no partner, because the second half of a proper pair is skipped
    // below.
    if (name[i] == u'\0' || IsLowSurrogate(name[i])) {
      return false;
    }
    if (IsHighSurrogate(name[i])) {
      if (i + 1 >= name.size() || !IsLowSurrogate(name[i + 1])) {
        return false;
      }
      ++i;
    }
  }
  return true;
}

// An empty name passes, so a key can hold one value without a name.
bool IsValidValueName(std::u16string_view name) {
  return IsValidName(name, kRegistryMaxValueNameUnits);
}

std::vector<std::u16string_view> SplitSegments(std::u16string_view path) {
  std::vector<std::u16string_view> segments;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(kSeparator, start);
    if (end == std::u16string_view::npos) {
      // Replacing npos by the size lets the last segment be cut like the others and moves start
      // past the end, which stops the loop.
      end = path.size();
    }
    if (end > start) {
      segments.push_back(path.substr(start, end - start));
    }
    start = end + 1;
  }
  return segments;
}

// False when a segment is not a usable key name.
bool SplitKeyPath(std::u16string_view path, std::vector<std::u16string_view>& segments) {
  segments = SplitSegments(path);
  for (const auto segment : segments) {
    if (!IsValidName(segment, kRegistryMaxKeyNameUnits)) {
      return false;
    }
  }
  // A path without segments passes as well; ResolvePath takes it as the start key itself.
  return true;
}

// The rows are written and looked up with this same form, so the folding cannot change without
// making existing rows unreachable.
std::string FoldedUtf8(std::u16string_view name) {
  std::u16string folded(name);
  for (auto& unit : folded) {
    unit = FoldAsciiCase(unit);
  }
  return ToUtf8(folded);
}

bool KeyExists(Db db, int64_t id) {
  Query query(db, "SELECT 1 FROM registry_keys WHERE id = ?1");
  return query.Bind(1, id).Row();
}

// parent is passed by value and id is set on success alone, so callers can give the same variable
// for both and walk down a path with it.
bool FindSubkey(Db db, int64_t parent, std::u16string_view name, int64_t& id) {
  Query query(db, "SELECT id FROM registry_keys WHERE parent = ?1 AND folded = ?2");
  if (!query.Bind(1, parent).Bind(2, FoldedUtf8(name)).Row()) {
    return false;
  }
  id = query.Int(0);
  return true;
}

bool InsertSubkey(Db db, int64_t parent, std::u16string_view name, int64_t& id) {
  Query query(db, "INSERT INTO registry_keys (parent, name, folded) VALUES (?1, ?2, ?3)");
  if (!query.Bind(1, parent).Bind(2, ToUtf8(name)).Bind(3, FoldedUtf8(name)).Run()) {
    return false;
  }
  // Belongs to the connection's latest insert, so it is read before any other statement can run.
  id = sqlite3_last_insert_rowid(db.handle);
  return true;
}

// Walks the segments from startId; false when one is missing.
bool ResolvePath(Db db, int64_t startId, std::u16string_view path, int64_t& id) {
  std::vector<std::u16string_view> segments;
  if (!SplitKeyPath(path, segments)) {
    return false;
  }
  int64_t current = startId;
  for (const auto segment : segments) {
    // Each turn makes the key just found the parent for the next segment; id stays untouched
    // unless the whole path resolves.
    if (!FindSubkey(db, current, segment, current)) {
      return false;
    }
  }
  // With no segments nothing above proved that the start key still exists.
  if (segments.empty() && !KeyExists(db, current)) {
    return false;
  }
  id = current;
  return true;
}

bool IsKnownKind(int64_t kind) {
  return kind == static_cast<int64_t>(RegistryKind::String) ||
         kind == static_cast<int64_t>(RegistryKind::Binary) ||
         kind == static_cast<int64_t>(RegistryKind::Number);
}

// This program writes only the kinds it knows; any other row is damage, not a value.
bool KindFromColumn(Db db, int64_t column, RegistryKind& kind) {
  if (!IsKnownKind(column)) {
    db.NoteDamage("a value of unknown kind " + std::to_string(column));
    return false;
  }
  kind = static_cast<RegistryKind>(column);
  return true;
}

// kind and data change only on success; found takes the kind first, so that a damaged row leaves
// the caller's variables alone.
bool SelectValue(Db db, int64_t key, std::u16string_view name, RegistryKind& kind,
                 std::vector<uint8_t>& data) {
  if (!IsValidValueName(name)) {
    return false;
  }
  Query query(db, "SELECT kind, data FROM registry_values WHERE key = ?1 AND folded = ?2");
  if (!query.Bind(1, key).Bind(2, FoldedUtf8(name)).Row()) {
    return false;
  }
  RegistryKind found{};
  if (!KindFromColumn(db, query.Int(0), found)) {
    return false;
  }
  kind = found;
  data = query.Blob(1);
  return true;
}

// A number needs exactly 4 bytes and a string an even count, 0 included; a string need not end
// with a terminator.
bool HasValidSize(RegistryKind kind, size_t bytes) {
  switch (kind) {
    case RegistryKind::Number:
      return bytes == kNumberBytes;
    case RegistryKind::String:
      return bytes % kUnitBytes == 0;
    default:
      return true;
  }
}

// Deletes the rows of a key and everything below it; the caller holds a write scope.
bool DeleteSubtree(Db db, int64_t id) {
  // The values go first, because the subtree is computed from the key rows that the second
  // statement deletes. If key 5 has child 8 and 8 has child 12, both statements work on 5, 8 and
  // 12.
  Query values(db,
               "WITH RECURSIVE subtree(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM "
               "registry_keys k JOIN subtree s ON k.parent = s.id) "
               "DELETE FROM registry_values WHERE key IN subtree");
  if (!values.Bind(1, id).Run()) {
    return false;
  }
  Query keys(db,
             "WITH RECURSIVE subtree(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM "
             "registry_keys k JOIN subtree s ON k.parent = s.id) "
             "DELETE FROM registry_keys WHERE id IN subtree");
  return keys.Bind(1, id).Run();
}

// The object count tells an empty database from one that has tables but never set its two header
// numbers.
bool ReadSchemaState(Db db, int64_t& applicationId, int64_t& version, int64_t& objects) {
  Query application(db, "PRAGMA application_id");
  Query user(db, "PRAGMA user_version");
  Query count(db, "SELECT count(*) FROM sqlite_master");
  if (!application.Row() || !user.Row() || !count.Row()) {
    return false;
  }
  applicationId = application.Int(0);
  version = user.Int(0);
  objects = count.Int(0);
  return true;
}

bool IsOurs(int64_t applicationId, int64_t version) {
  return applicationId == kApplicationId && version == kSchemaVersion;
}

// A file just created by sqlite3_open_v2 looks like this; a database with tables of its own fails
// on objects.
bool IsBlank(int64_t applicationId, int64_t version, int64_t objects) {
  return applicationId == 0 && version == 0 && objects == 0;
}

// In write-ahead-log mode, normal synchronisation syncs at checkpoints only; the database
// survives a crash, and a power loss can at most forget the latest commits.
bool UseWriteAheadLog(Db db) {
  Query query(db, "PRAGMA journal_mode = WAL");
  return query.Row() && query.Text(0) == "wal" && Exec(db, "PRAGMA synchronous = NORMAL");
}

bool CreateSchema(Db db) {
  WriteScope scope(db, false);
  int64_t applicationId = 0, version = 0, objects = 0;
  // Read again under the write lock, as two programs may both have found the file blank before
  // either could create the tables.
  if (!scope.Active() || !ReadSchemaState(db, applicationId, version, objects)) {
    return false;
  }
  if (IsOurs(applicationId, version)) {
    // Leaving without Commit rolls back a transaction that has changed nothing.
    return true;  // another program created it since we looked
  }
  return IsBlank(applicationId, version, objects) && Exec(db, kSchemaSql) && scope.Commit();
}

// Reading the header first means a file that is not ours is refused before anything,
// even the journal mode, is written to it.
bool PrepareSchema(Db db) {
  int64_t applicationId = 0, version = 0, objects = 0;
  if (!ReadSchemaState(db, applicationId, version, objects)) {
    return false;
  }
  const bool blank = IsBlank(applicationId, version, objects);
  if (!blank && !IsOurs(applicationId, version)) {
    return false;
  }
  // The journal mode is set first because SQLite cannot switch to write-ahead logging inside the
  // transaction that CreateSchema opens.
  return UseWriteAheadLog(db) && (!blank || CreateSchema(db));
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string HomeFolder() {
  std::string home = Environment("HOME");
  if (!home.empty()) {
    return home;
  }
  std::vector<char> buffer(kPasswdBufferBytes);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry gives result 0 with found null, so both are tested. The strings lie in
  // buffer, and the returned std::string copies the folder before it goes.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return {};
}

}  // namespace

std::u16string NormalizeKeyPath(std::u16string_view path) {
  std::u16string normalized;
  for (const auto segment : SplitSegments(path)) {
    if (!normalized.empty()) {
      normalized.push_back(kSeparator);
    }
    normalized.append(segment);
  }
  return normalized;
}

// Writes each unit low byte first and ends with a zero unit, so "AB" becomes 41 00 42 00 00 00.
std::vector<uint8_t> StringValueBytes(std::u16string_view text) {
  std::vector<uint8_t> bytes;
  bytes.reserve((text.size() + 1) * kUnitBytes);
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

std::u16string StringFromValueBytes(std::span<const uint8_t> data) {
  std::u16string text;
  // Comparing i + 1 with the size leaves out an odd last byte and does not underflow for empty
  // data.
  for (size_t i = 0; i + 1 < data.size(); i += kUnitBytes) {
    const auto unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (unit == u'\0') {
      break;
    }
    text.push_back(unit);
  }
  return text;
}

RegistryConnection RegistryStore::Connection() const {
  return RegistryConnection{Handle(), &fault_};
}

void RegistryFault::Note(int code, const std::string& message, bool damage) {
  lastError = message.empty() ? sqlite3_errstr(code) : message;
  // damaged stays set until the store is closed, so the handler is called once for a damaged file,
  // while lastError follows each later failure. The call happens in the middle of the failing
  // operation.
  if (damage && !damaged) {
    damaged = true;
    if (onDamage) {
      onDamage(lastError);
    }
  }
}

// RegistryKey

RegistryKey::RegistryKey(RegistryKey&& other) noexcept
    : store_(std::exchange(other.store_, nullptr)), id_(std::exchange(other.id_, 0)) {}

// The source is left closed, so its later calls return false instead of working on the key that
// moved.
RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
  if (this != &other) {
    store_ = std::exchange(other.store_, nullptr);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

// There is nothing to release: a key is a pointer and an id, and the database does not know about
// open keys.
void RegistryKey::Close() {
  store_ = nullptr;
  id_ = 0;
}

// On failure key ends up closed, whatever it held before.
bool RegistryKey::OpenSubkey(std::u16string_view path, RegistryKey& key) const {
  if (store_ == nullptr) {
    key.Close();
    return false;
  }
  return store_->OpenFrom(id_, path, key);
}

bool RegistryKey::CreateSubkey(std::u16string_view path, RegistryKey& key) const {
  if (store_ == nullptr) {
    key.Close();
    return false;
  }
  return store_->CreateFrom(id_, path, key);
}

bool RegistryKey::ReadValue(std::u16string_view name, RegistryKind& kind,
                            std::vector<uint8_t>& data) const {
  return store_ != nullptr && SelectValue(store_->Connection(), id_, name, kind, data);
}

// byteCapacity is compared with the stored size, terminator included: "AB" takes 6 bytes and is
// refused at a capacity of 5. text changes only on success.
bool RegistryKey::ReadString(std::u16string_view name, size_t byteCapacity,
                             std::u16string& text) const {
  RegistryKind kind{};
  std::vector<uint8_t> data;
  if (!ReadValue(name, kind, data) || kind != RegistryKind::String || data.size() > byteCapacity ||
      !HasValidSize(kind, data.size())) {
    return false;
  }
  text = StringFromValueBytes(data);
  return true;
}

bool RegistryKey::ReadNumber(std::u16string_view name, uint32_t& number) const {
  RegistryKind kind{};
  std::vector<uint8_t> data;
  if (!ReadValue(name, kind, data) || kind != RegistryKind::Number ||
      !HasValidSize(kind, data.size())) {
    return false;
  }
  // Each byte is widened before its shift, so a top byte of 0x80 or more does not overflow a
  // signed int. The bytes 2C 01 00 00 give 300.
  number = uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 |
           uint32_t{data[3]} << 24;
  return true;
}

bool RegistryKey::WriteValue(std::u16string_view name, RegistryKind kind,
                             std::span<const uint8_t> data) {
  if (store_ == nullptr || !IsValidValueName(name) || !IsKnownKind(static_cast<int64_t>(kind)) ||
      !HasValidSize(kind, data.size())) {
    return false;
  }
  // One statement, so it is atomic on its own; the EXISTS guard keeps a key deleted by
  // another program from collecting orphan values through a stale handle.
  const Db db = store_->Connection();
  // On a conflict only kind and data are replaced, so a value keeps the spelling of the name it
  // was first written under.
  Query query(db,
              "INSERT INTO registry_values (key, name, folded, kind, data) "
              "SELECT ?1, ?2, ?3, ?4, ?5 WHERE EXISTS (SELECT 1 FROM registry_keys WHERE id = ?1) "
              "ON CONFLICT (key, folded) DO UPDATE SET kind = excluded.kind, data = excluded.data");
  query.Bind(1, id_).Bind(2, ToUtf8(name)).Bind(3, FoldedUtf8(name));
  query.Bind(4, static_cast<int64_t>(kind)).Bind(5, data);
  // When the key is gone the statement still runs to its end but inserts no row, so the change
  // count has to be checked too.
  return query.Run() && sqlite3_changes(db.handle) == 1;
}

bool RegistryKey::WriteString(std::u16string_view name, std::u16string_view text) {
  return WriteValue(name, RegistryKind::String, StringValueBytes(text));
}

bool RegistryKey::WriteNumber(std::u16string_view name, uint32_t number) {
  const uint8_t bytes[kNumberBytes] = {
      static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
      static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 24)};
  return WriteValue(name, RegistryKind::Number, bytes);
}

bool RegistryKey::WriteBinary(std::u16string_view name, std::span<const uint8_t> data) {
  return WriteValue(name, RegistryKind::Binary, data);
}

bool RegistryKey::DeleteValue(std::u16string_view name) {
  if (store_ == nullptr || !IsValidValueName(name)) {
    return false;
  }
  const Db db = store_->Connection();
  Query query(db, "DELETE FROM registry_values WHERE key = ?1 AND folded = ?2");
  // Deleting a value that is not there succeeds in SQL with 0 changes, which is reported as false.
  return query.Bind(1, id_).Bind(2, FoldedUtf8(name)).Run() && sqlite3_changes(db.handle) == 1;
}

// index is a position in the current order by folded name, and each call runs a new query.
// Deleting a value moves the later ones down by one, so a loop that deletes what it finds must ask
// for the same index again.
bool RegistryKey::EnumValue(uint32_t index, std::u16string& name, RegistryKind& kind,
                            std::vector<uint8_t>& data) const {
  if (store_ == nullptr) {
    return false;
  }
  const Db db = store_->Connection();
  Query query(db,
              "SELECT name, kind, data FROM registry_values WHERE key = ?1 "
              "ORDER BY folded LIMIT 1 OFFSET ?2");
  RegistryKind found{};
  if (!query.Bind(1, id_).Bind(2, int64_t{index}).Row() ||
      !KindFromColumn(db, query.Int(1), found)) {
    return false;
  }
  name = FromUtf8(query.Text(0));
  kind = found;
  data = query.Blob(2);
  return true;
}

// Lists direct children only, with the same shifting positions as EnumValue.
bool RegistryKey::EnumSubkey(uint32_t index, std::u16string& name) const {
  if (store_ == nullptr) {
    return false;
  }
  Query query(store_->Connection(),
              "SELECT name FROM registry_keys WHERE parent = ?1 ORDER BY folded LIMIT 1 OFFSET ?2");
  if (!query.Bind(1, id_).Bind(2, int64_t{index}).Row()) {
    return false;
  }
  name = FromUtf8(query.Text(0));
  return true;
}

// RegistryStore

void RegistryStore::DatabaseCloser::operator()(sqlite3* db) const {
  // Unlike sqlite3_close, this form accepts a connection with unfinished statements and frees it
  // when the last of them is finalized.
  sqlite3_close_v2(db);
}

RegistryStore::RegistryStore() : busyTimeoutMs_(kBusyTimeoutMs) {}
RegistryStore::~RegistryStore() = default;

// The explicit variable wins, then an absolute XDG_CONFIG_HOME, then .config in the home folder;
// without any of them the path is empty, which Open refuses.
std::string RegistryStore::DefaultDatabasePath() {
  const std::string explicitPath = Environment("QUORVANE_REGISTRY");
  if (!explicitPath.empty()) {
    return explicitPath;
  }
  // A relative XDG_CONFIG_HOME is invalid and ignored, as the base-directory rules say.
  std::string config = Environment("XDG_CONFIG_HOME");
  if (config.empty() || config.front() != '/') {
    const std::string home = HomeFolder();
    if (home.empty()) {
      return {};
    }
    config = home + "/.config";
  }
  return config + "/quorvane/registry.db";
}

// Closes the present database first and sets db_ as the last step, so after a failure the store is
// closed and lastError holds the reason.
bool RegistryStore::Open(const std::string& path, RegistryOpenMode mode) {
  Close();
  if (path.empty()) {
    fault_.lastError = "no registry database path";
    return false;
  }
  const bool create = mode == RegistryOpenMode::kCreate;
  std::error_code error;
  // Checked ahead of opening to give a message that names the path.
  if (!create && !std::filesystem::exists(std::filesystem::path(path), error)) {
    fault_.lastError = "no registry database at " + path;
    return false;
  }
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (create && !folder.empty()) {
    std::filesystem::create_directories(folder, error);
    if (error) {
      fault_.lastError = "cannot create " + folder.string() + ": " + error.message();
      return false;
    }
  }
  sqlite3* raw = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
  const int result = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  // SQLite usually gives a handle even when opening fails, and it must be closed too, so it is
  // owned before the result is looked at.
  std::unique_ptr<sqlite3, DatabaseCloser> db(raw);
  if (result != SQLITE_OK) {
    fault_.lastError = raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(result);
    return false;
  }
  // Needed before PrepareSchema, whose reads and writes may meet another program's lock.
  sqlite3_busy_timeout(db.get(), busyTimeoutMs_);
  if (!PrepareSchema(Db{db.get(), &fault_})) {
    // A file refused for its header numbers caused no SQLite error, so the reason is filled in
    // here; a real failure keeps its own text.
    if (fault_.lastError.empty()) {
      fault_.lastError = "not a Quorvane registry database";
    }
    return false;
  }
  db_ = std::move(db);
  return true;
}

void RegistryStore::SetBusyTimeout(std::chrono::milliseconds timeout) {
  // A negative time becomes 0, which means no waiting. The value is kept for later calls of Open
  // and applied at once to a database already open.
  busyTimeoutMs_ = static_cast<int>(std::clamp<int64_t>(timeout.count(), 0, INT32_MAX));
  if (db_) {
    sqlite3_busy_timeout(db_.get(), busyTimeoutMs_);
  }
}

// Asks the connection for the level in force; -1 stands for a store that is closed or cannot
// answer.
int RegistryStore::SynchronousLevel() const {
  Query query(Connection(), "PRAGMA synchronous");
  return query.Row() ? static_cast<int>(query.Int(0)) : -1;
}

void RegistryStore::Close() {
  db_.reset();  // an unfinished group is rolled back
  groupDepth_ = 0;
  fault_.lastError.clear();
  // Allows damage in the next file to be reported again; the handler itself stays set.
  fault_.damaged = false;
}

void RegistryStore::SetDamageHandler(std::function<void(const std::string&)> handler) {
  fault_.onDamage = std::move(handler);
}

bool RegistryStore::OpenFrom(int64_t startId, std::u16string_view path, RegistryKey& key) {
  int64_t id = 0;
  if (!ResolvePath(Connection(), startId, path, id)) {
    key.Close();
    return false;
  }
  key = RegistryKey(this, id);
  return true;
}

bool RegistryStore::CreateFrom(int64_t startId, std::u16string_view path, RegistryKey& key) {
  // startId is a copy, so this is harmless even when key is the very object the path starts from.
  key.Close();
  std::vector<std::u16string_view> segments;
  if (!SplitKeyPath(path, segments)) {
    return false;
  }
  const Db db = Connection();
  WriteScope scope(db, InGroup());
  // Tested once the write lock is held, so no other program can delete the start key before the
  // new keys are placed under it.
  if (!scope.Active() || !KeyExists(db, startId)) {
    return false;
  }
  int64_t current = startId;
  for (const auto segment : segments) {
    // With App present, creating App\State\Last finds App and inserts the other two; a failure at
    // Last also undoes State, because the scope was not committed.
    if (!FindSubkey(db, current, segment, current) &&
        !InsertSubkey(db, current, segment, current)) {
      return false;
    }
  }
  if (!scope.Commit()) {
    return false;
  }
  key = RegistryKey(this, current);
  return true;
}

bool RegistryStore::OpenKey(RegistryRoot root, std::u16string_view path, RegistryKey& key) {
  return OpenFrom(RootId(root), path, key);
}

bool RegistryStore::CreateKey(RegistryRoot root, std::u16string_view path, RegistryKey& key) {
  return CreateFrom(RootId(root), path, key);
}

bool RegistryStore::DeleteKey(RegistryRoot root, std::u16string_view path) {
  // A path with no segments would resolve to the root, and the whole tree would be deleted along
  // with the root row that paths start from.
  if (SplitSegments(path).empty()) {
    return false;
  }
  const Db db = Connection();
  WriteScope scope(db, InGroup());
  int64_t id = 0;
  // The order matters: the id is resolved under the write lock, and if any step fails the scope
  // undoes the deletions.
  return scope.Active() && ResolvePath(db, RootId(root), path, id) && DeleteSubtree(db, id) &&
         scope.Commit();
}

bool RegistryStore::BeginGroup() {
  if (!db_) {
    return false;
  }
  // Only the outermost group opens a transaction; inner ones just raise the depth, and a failed
  // BEGIN leaves it at 0. A true result must be paired with one EndGroup.
  if (groupDepth_ == 0 && !Exec(Connection(), "BEGIN IMMEDIATE")) {
    return false;
  }
  ++groupDepth_;
  return true;
}

bool RegistryStore::EndGroup() {
  if (groupDepth_ == 0) {
    return false;
  }
  // For an inner group true means only that the depth went down; whether the changes are kept is
  // decided by the outermost EndGroup.
  if (--groupDepth_ > 0) {
    return true;
  }
  if (Exec(Connection(), "COMMIT")) {
    return true;
  }
  // A COMMIT that fails, for example as busy, can leave the transaction open. Without the rollback
  // the next BEGIN would fail while groupDepth_ already says 0.
  Exec(Connection(), "ROLLBACK");
  return false;
}

// A mark is meant for comparison with an earlier one from the same open connection, because both
// counters belong to the connection and mean nothing across two of them.
bool RegistryStore::ReadChangeMark(RegistryChangeMark& mark) const {
  Query query(Connection(), "PRAGMA data_version");
  if (!query.Row()) {
    return false;
  }
  // data_version moves only for other connections' commits; this connection's own writes
  // show in its change total.
  mark.dataVersion = query.Int(0);
  mark.ownChanges = sqlite3_total_changes64(db_.get());
  return true;
}

}  // namespace qv
