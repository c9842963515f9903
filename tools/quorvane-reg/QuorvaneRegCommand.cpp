/*
 * Turns the arguments of quorvane-reg into a RegCommand and carries out list, get, set and delete
 * on an open registry store. Parsing runs from the options before the command word, through the
 * command table, to the operands and the data of set; the caller's command changes only when
 * parsing succeeds. Each of the four operations clears the store's error first, so after a failure
 * an empty LastError means a missing key or value, and a filled one means the store itself failed.
 * Watch and help are parsed here but left to the caller to run.
 */
#include "QuorvaneRegCommand.h"

#include <charconv>
#include <limits>

#include "platform/Text.h"

namespace qv {
namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kHexBase = 16;
constexpr int kDecimalBase = 10;
constexpr size_t kNumberBytes = 4;
constexpr const char* kHexDigits = "0123456789abcdef";

struct CommandShape {
  const char* word;
  RegAction action;
  size_t minArgs;  // after the command word, before --string or --dword
  size_t maxArgs;
};

// Help has no row because only --help or -h selects it. The minimum counts are also preconditions:
// get and set dereference the name without a test since two arguments are required here.
constexpr CommandShape kCommands[] = {
    {"list", RegAction::List, 1, 1},   {"get", RegAction::Get, 2, 2},
    {"set", RegAction::Set, 2, 2},     {"delete", RegAction::Delete, 1, 2},
    {"watch", RegAction::Watch, 2, 2},
};

const CommandShape* FindCommand(std::string_view word) {
  for (const auto& shape : kCommands) {
    if (word == shape.word) {
      return &shape;
    }
  }
  return nullptr;
}

bool ParseRoot(std::string_view text, RegistryRoot& root) {
  if (text == "lm") {
    root = RegistryRoot::LocalMachine;
  } else if (text == "cr") {
    root = RegistryRoot::ClassesRoot;
  } else {
    return false;
  }
  return true;
}

// Reads the data option of `set` from args[at] and args[at + 1].
bool ParseSetData(const std::vector<std::string>& args, size_t at, RegCommand& command,
                  std::string& error) {
  // Demanding exactly two more arguments covers both a missing value and extra words at the end,
  // and makes the two accesses below valid.
  if (args.size() != at + 2) {
    error = "set needs KEY NAME followed by --string TEXT or --dword N";
    return false;
  }
  const std::string& option = args[at];
  const std::string& data = args[at + 1];
  // The text is taken by position, so even a text that starts with dashes is stored as it stands.
  if (option == "--string") {
    command.text = FromUtf8(data);
    return true;
  }
  uint32_t number = 0;
  if (option == "--dword" && ParseDword(data, number)) {
    command.number = number;
    return true;
  }
  error = option == "--dword" ? "not a double word: " + data : "unknown option: " + option;
  return false;
}

// The positional arguments of a command, then the data of `set`.
bool ParseOperands(const std::vector<std::string>& args, size_t at, const CommandShape& shape,
                   RegCommand& command, std::string& error) {
  size_t count = 0;
  // For set the count stops at the first argument with two dashes. In "set KEY --dword 5" it ends
  // at 1, which gives the missing arguments error instead of a value named "--dword".
  while (at + count < args.size() && count < shape.maxArgs &&
         !(shape.action == RegAction::Set && args[at + count].starts_with("--"))) {
    ++count;
  }
  if (count < shape.minArgs) {
    error = std::string(shape.word) + ": missing arguments";
    return false;
  }
  command.key = FromUtf8(args[at]);
  // An empty argument still counts as a name, the one of the default value; the name stays unset
  // only when no argument was given.
  if (count > 1) {
    command.name = FromUtf8(args[at + 1]);
  }
  if (shape.action == RegAction::Set) {
    return ParseSetData(args, at + count, command, error);
  }
  // The count stops at maxArgs, so whatever is left over is one argument too many. For set the
  // same check is made in ParseSetData.
  if (at + count != args.size()) {
    error = "unexpected argument: " + args[at + count];
    return false;
  }
  return true;
}

// Two lowercase digits a byte, high half first: the bytes 0A FF give "0aff", and no bytes give an
// empty text.
std::string HexText(std::span<const uint8_t> data) {
  std::string text;
  for (const uint8_t byte : data) {
    text.push_back(kHexDigits[byte >> 4]);
    text.push_back(kHexDigits[byte & 0x0F]);
  }
  return text;
}

// Must hold before NumberFromBytes is called, which reads four bytes without looking at the size.
bool IsWellFormedNumber(RegistryKind kind, std::span<const uint8_t> data) {
  return kind == RegistryKind::Number && data.size() == kNumberBytes;
}

// Lowest byte first: 01 02 00 00 gives 1 + 512 = 513. Each byte is widened before the shift, as a
// shift by 24 in a signed int could overflow.
uint32_t NumberFromBytes(std::span<const uint8_t> data) {
  return uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 |
         uint32_t{data[3]} << 24;
}

std::string PathText(const RegCommand& command) {
  return ToUtf8(NormalizeKeyPath(command.key));
}

// A failure of the database itself, reported with SQLite's words; false when there was none.
bool ReportStoreError(const RegistryStore& store, std::ostream& err) {
  if (store.LastError().empty()) {
    return false;
  }
  err << "quorvane-reg: " << store.LastError() << "\n";
  return true;
}

int List(const RegCommand& command, RegistryStore& store, std::ostream& out, std::ostream& err) {
  store.ClearError();
  RegistryKey key;
  if (!store.OpenKey(command.root, command.key, key)) {
    if (!ReportStoreError(store, err)) {
      err << "quorvane-reg: no key " << PathText(command) << "\n";
    }
    return kExitFailed;
  }
  std::u16string name;
  RegistryKind kind{};
  std::vector<uint8_t> data;
  for (uint32_t index = 0; key.EnumValue(index, name, kind, data); ++index) {
    out << ToUtf8(name) << '=' << KindAndValueText(kind, data) << '\n';
  }
  // The enumeration also ends on a failure; what was printed is then only a part.
  if (ReportStoreError(store, err)) {
    return kExitFailed;
  }
  // An empty path gets no prefix, so subkeys of the root do not start with a backslash. Under the
  // key Software, the subkey Quorvane is shown with "Software\" in front.
  const std::string prefix = PathText(command).empty() ? "" : PathText(command) + "\\";
  for (uint32_t index = 0; key.EnumSubkey(index, name); ++index) {
    out << prefix << ToUtf8(name) << "\\\n";
  }
  return ReportStoreError(store, err) ? kExitFailed : kExitDone;
}

int Get(const RegCommand& command, RegistryStore& store, std::ostream& out, std::ostream& err) {
  store.ClearError();
  RegistryKey key;
  RegistryKind kind{};
  std::vector<uint8_t> data;
  // The value is read only once the key is open; either step failing ends in the same message.
  if (!store.OpenKey(command.root, command.key, key) || !key.ReadValue(*command.name, kind, data)) {
    if (!ReportStoreError(store, err)) {
      err << "quorvane-reg: no value " << ToUtf8(*command.name) << " under " << PathText(command)
          << "\n";
    }
    return kExitFailed;
  }
  out << ValueText(kind, data) << '\n';
  return kExitDone;
}

int Set(const RegCommand& command, RegistryStore& store, std::ostream& err) {
  store.ClearError();
  RegistryKey key;
  const bool written =
      store.CreateKey(command.root, command.key, key) &&
      (command.number ? key.WriteNumber(*command.name, *command.number)
                      : key.WriteString(*command.name, command.text.value_or(u"")));
  if (!written) {
    err << "quorvane-reg: cannot write " << ToUtf8(*command.name) << " under " << PathText(command);
    err << (store.LastError().empty() ? "" : ": " + store.LastError()) << "\n";
    return kExitFailed;
  }
  return kExitDone;
}

int Delete(const RegCommand& command, RegistryStore& store, std::ostream& err) {
  store.ClearError();
  // What counts is whether a name was given, not whether it is empty: "delete KEY" removes the key
  // with its subkeys, while an empty NAME removes only the default value.
  if (!command.name) {
    if (store.DeleteKey(command.root, command.key)) {
      return kExitDone;
    }
    if (!ReportStoreError(store, err)) {
      err << "quorvane-reg: cannot delete key " << PathText(command) << "\n";
    }
    return kExitFailed;
  }
  RegistryKey key;
  if (store.OpenKey(command.root, command.key, key) && key.DeleteValue(*command.name)) {
    return kExitDone;
  }
  if (!ReportStoreError(store, err)) {
    err << "quorvane-reg: no value " << ToUtf8(*command.name) << " under " << PathText(command)
        << "\n";
  }
  return kExitFailed;
}

}  // namespace

bool ParseDword(std::string_view text, uint32_t& value) {
  int base = kDecimalBase;
  // from_chars does not accept the 0x prefix itself, even in base 16. A bare "0x" leaves nothing
  // to parse and fails below.
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = kHexBase;
  }
  // from_chars into an unsigned type takes no sign and no spaces.
  uint64_t parsed = 0;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, parsed, base);
  // Parsing into 64 bits lets 4294967296 be read and then refused by the range test; numbers too
  // long even for that set ec. The end test refuses trailing characters, as in "12ab".
  if (result.ec != std::errc() || result.ptr != end ||
      parsed > std::numeric_limits<uint32_t>::max()) {
    return false;
  }
  value = static_cast<uint32_t>(parsed);
  return true;
}

bool ParseRegCommand(const std::vector<std::string>& args, RegCommand& command,
                     std::string& error) {
  RegCommand parsed;
  size_t at = 0;
  // Options are accepted only before the command word; the first argument without a dash ends the
  // loop.
  for (; at < args.size() && args[at].starts_with("-"); ++at) {
    if (args[at] == "--help" || args[at] == "-h") {
      // Help drops any root read so far and leaves the remaining arguments unchecked.
      command = RegCommand{};
      return true;
    }
    if (args[at] != "--root" || at + 1 >= args.size() || !ParseRoot(args[at + 1], parsed.root)) {
      error = args[at] == "--root" ? "--root takes lm or cr" : "unknown option: " + args[at];
      return false;
    }
    // Steps over the value of --root; the loop's own step then reaches the next argument.
    ++at;
  }
  if (at >= args.size()) {
    error = "no command given";
    return false;
  }
  const CommandShape* shape = FindCommand(args[at]);
  if (shape == nullptr) {
    error = "unknown command: " + args[at];
    return false;
  }
  parsed.action = shape->action;
  if (!ParseOperands(args, at + 1, *shape, parsed, error)) {
    return false;
  }
  command = std::move(parsed);
  return true;
}

std::string ValueText(RegistryKind kind, std::span<const uint8_t> data) {
  if (kind == RegistryKind::String) {
    return ToUtf8(StringFromValueBytes(data));
  }
  // A number whose data is not four bytes long falls through to hex, so its bytes remain visible.
  if (IsWellFormedNumber(kind, data)) {
    return std::to_string(NumberFromBytes(data));
  }
  return HexText(data);
}

std::string KindAndValueText(RegistryKind kind, std::span<const uint8_t> data) {
  switch (kind) {
    case RegistryKind::String:
      return "string:" + ValueText(kind, data);
    case RegistryKind::Number:
      return "dword:" + ValueText(kind, data);
    case RegistryKind::Binary:
      return "binary:" + HexText(data);
  }
  // Reached by stored kinds outside the named ones, which are shown by their numeric value.
  return "kind" + std::to_string(static_cast<uint32_t>(kind)) + ":" + HexText(data);
}

int RunRegCommand(const RegCommand& command, RegistryStore& store, std::ostream& out,
                  std::ostream& err) {
  switch (command.action) {
    case RegAction::List:
      return List(command, store, out, err);
    case RegAction::Get:
      return Get(command, store, out, err);
    case RegAction::Set:
      return Set(command, store, err);
    case RegAction::Delete:
      return Delete(command, store, err);
    case RegAction::Help:
    case RegAction::Watch:
      break;
  }
  err << "quorvane-reg: this command is not run here\n";
  return kExitFailed;
}

const char* RegUsage() {
  return "usage: quorvane-reg [--root lm|cr] COMMAND\n"
         "  list KEY                         values as name=kind:value, then subkeys\n"
         "  get KEY NAME                     prints the value; exit 1 when missing\n"
         "  set KEY NAME --string TEXT       writes a string value, creating the key\n"
         "  set KEY NAME --dword N           writes a number (decimal or 0x hex)\n"
         "  delete KEY [NAME]                deletes the value, or the key with its subkeys\n"
         "  watch KEY NAME                   prints each new value of a number until stopped\n"
         "KEY is backslash-separated, for example 'Software\\Quorvane'; the empty NAME \"\"\n"
         "is the key's default value. The database is $QUORVANE_REGISTRY, or else\n"
         "$XDG_CONFIG_HOME/quorvane/registry.db; only set and watch create it. Exit status:\n"
         "0 done, 1 missing or failed (a damaged database included), 2 usage error.\n";
}

}  // namespace qv
