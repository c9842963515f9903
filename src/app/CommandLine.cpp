/*
 * Turns the program's arguments into one UTF-16 command line and decides from such a line how the
 * program starts. ParseProgramArguments classifies the arguments first; only when a plain start
 * remains does SortFiles resolve the files and build the line through JoinCommandLine, which takes
 * or refuses each argument whole. Decide works on the finished line alone: it compares the whole
 * line with the option forms and, when a player already runs, looks for a quoted path after that.
 * Nothing is kept between calls; the argc/argv overloads also read the process's working folder.
 */
#include "app/CommandLine.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <optional>

#include "app/ProgramVersion.h"
#include "platform/Text.h"

namespace qv {
namespace {

constexpr char16_t kQuote = u'"';
constexpr char16_t kSeparator = u' ';
constexpr char16_t kPathSeparator = u'/';
constexpr std::u16string_view kCurrentFolderPrefix = u"./";
constexpr std::string_view kHelpOption = "--help";
constexpr std::string_view kShortHelpOption = "-h";
constexpr std::string_view kVersionOption = "--version";
constexpr std::string_view kEndOfOptions = "--";
constexpr char kOptionMark = '-';

constexpr char kUsage[] =
    "Usage: quorvane [-minimized] [-cmdX] [FILE...]\n"
    "Plays music files in a skinnable window. While a player runs, a later start hands it\n"
    "its files or its command and ends.\n"
    "\n"
    "  FILE...     songs to open: the first as the open action of the settings says, the\n"
    "              others appended to the playlist in order; a .sk2 file is installed as a skin\n"
    "  -cmdX       a command for the running player (starts one when none runs):\n"
    "              A play/pause, B previous song, C next song, D volume down,\n"
    "              E volume up, F display off/on\n"
    "  -minimized  start minimized; toggles play/pause when a player already runs\n"
    "  --          every later argument is a file, even one that begins with '-'\n"
    "  -h, --help  show this help and end\n"
    "  --version   show the version and end\n"
    "\n"
    "Exit status: 0 done, 1 no player runs and none can be started, 2 usage error.\n";

// The length must match exactly, so "-cmd" and "-cmdAB" both fail. The fifth unit is not checked:
// "-cmdZ" passes as well.
bool IsCommandOption(std::u16string_view text) {
  return text.size() == kCommandOptionUnits && text.starts_with(kCommandOptionPrefix);
}

bool IsPassThroughOption(std::u16string_view text) {
  return IsCommandOption(text) || text == kMinimizedOption;
}

// "./a.mp3" and "././a.mp3" name the same file as "a.mp3"; ".." is kept, since folding it
// away would change the meaning behind a symbolic link.
std::u16string_view WithoutCurrentFolderPrefix(std::u16string_view path) {
  while (path.starts_with(kCurrentFolderPrefix)) {
    path.remove_prefix(kCurrentFolderPrefix.size());
    // Extra slashes go too: ".//a.mp3" would otherwise leave "/a.mp3", and joining that to
    // "/music/" would double the slash.
    while (path.starts_with(kPathSeparator)) {
      path.remove_prefix(1);
    }
  }
  return path;
}

std::optional<std::u16string> AbsolutePath(std::u16string_view path,
                                           std::u16string_view currentFolder) {
  if (path.starts_with(kPathSeparator)) {
    return std::u16string(path);
  }
  if (currentFolder.empty()) {
    return std::nullopt;
  }
  std::u16string absolute(currentFolder);
  // The root folder already ends in a slash; adding another would turn "a.mp3" into "//a.mp3".
  if (absolute.back() != kPathSeparator) {
    absolute.push_back(kPathSeparator);
  }
  const std::u16string_view rest = WithoutCurrentFolderPrefix(path);
  // A lone "." names the folder itself, so with "/music" the result is "/music/" and not
  // "/music/.".
  absolute.append(rest == u"." ? std::u16string_view() : rest);
  return absolute;
}

// The argument as it goes into the command line, or nothing when it cannot be carried.
std::optional<std::u16string> CommandLinePiece(std::string_view arg,
                                               std::u16string_view currentFolder) {
  const std::u16string text = FromUtf8(arg);
  // Options are tested before the path rules; otherwise "-cmdA" would come out as a quoted file
  // such as "/music/-cmdA" and Decide would not recognise it.
  if (IsPassThroughOption(text)) {
    return text;
  }
  if (text.empty() || text.find(kQuote) != std::u16string::npos) {
    return std::nullopt;
  }
  const std::optional<std::u16string> path = AbsolutePath(text, currentFolder);
  if (!path) {
    return std::nullopt;
  }
  return std::u16string(1, kQuote) + *path + kQuote;
}

// Gives an empty string when getcwd fails, for instance because the folder was deleted.
// AbsolutePath then refuses relative paths, while absolute ones still work.
std::string CurrentFolder() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

bool IsOptionLike(std::string_view arg) {
  return !arg.empty() && arg.front() == kOptionMark;
}

// Uses the same test as CommandLinePiece, so whatever is accepted as an option here also enters
// the command line unquoted.
bool IsPlayerOption(std::string_view arg) {
  return IsPassThroughOption(FromUtf8(arg));
}

// The arguments that make the player's own command line: its options and the first file
// that can be carried. Every later file goes to moreFiles.
void SortFiles(const std::vector<std::string>& options, const std::vector<std::string>& files,
               std::string_view currentFolder, ProgramArguments& out) {
  std::vector<std::string> lineArgs = options;
  size_t next = 0;
  // The first file that fits the command line together with the options.
  for (; next < files.size(); ++next) {
    std::vector<std::string> tried = lineArgs;
    tried.push_back(files[next]);
    std::vector<std::string> refused;
    // A trial run: the joined text is dropped and only the refusals count. A file that does not
    // fit is reported and the next one gets its chance, so one bad name does not keep a later good
    // file from being opened.
    JoinCommandLine(tried, currentFolder, &refused);
    if (refused.empty()) {
      lineArgs = std::move(tried);
      ++next;
      break;
    }
    out.refused.push_back(files[next]);
  }
  out.commandLine = JoinCommandLine(lineArgs, currentFolder, nullptr);
  const std::u16string folder = FromUtf8(currentFolder);
  for (; next < files.size(); ++next) {
    const std::optional<std::u16string> piece = CommandLinePiece(files[next], folder);
    // A later file travels in a hand-over record of its own.
    if (!piece || piece->size() - 2 > kMaxHandOverPathUnits) {
      out.refused.push_back(files[next]);
      continue;
    }
    // moreFiles holds bare paths, so the quotes come off. A quoted piece of 261 units carries a
    // path of 259, the longest that passes the check above.
    out.moreFiles.push_back(piece->substr(1, piece->size() - 2));
  }
}

StartPlan Plan(StartDecision decision) {
  StartPlan plan;
  plan.decision = decision;
  return plan;
}

size_t CountQuotes(std::u16string_view text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), kQuote));
}

// The option forms match only when they are the entire line. "-minimized" followed by a quoted
// path therefore hands the path over instead of toggling play/pause, and two options together
// merely raise the running player.
StartPlan DecideForRunningInstance(std::u16string_view commandLine) {
  if (IsCommandOption(commandLine)) {
    StartPlan plan = Plan(StartDecision::SendCommand);
    // The letter's code is added to the base: "-cmdA" gives 0x9C00 + 0x41 = 40001, which is
    // kCommandPlayPause, and "-cmdF" gives 40006, kCommandToggleDisplay.
    plan.commandId = kCommandLetterBase + commandLine[kCommandOptionUnits - 1];
    return plan;
  }
  if (commandLine == kMinimizedOption) {
    StartPlan plan = Plan(StartDecision::SendMinimizedPlayPause);
    plan.commandId = kCommandPlayPause;
    return plan;
  }
  // Fewer than two quotes means there is no complete quoted path to hand over; an empty line, from
  // a start without arguments, ends here as well.
  if (CountQuotes(commandLine) < 2) {
    return Plan(StartDecision::RaiseOnly);
  }
  std::u16string path = QuotedText(commandLine);
  if (path.size() > kMaxHandOverPathUnits) {
    return Plan(StartDecision::RaiseOnly);
  }
  StartPlan plan = Plan(StartDecision::RaiseAndHandOver);
  plan.handOverPath = std::move(path);
  return plan;
}

}  // namespace

std::u16string JoinCommandLine(const std::vector<std::string>& args, std::string_view currentFolder,
                               std::vector<std::string>* refused) {
  const std::u16string folder = FromUtf8(currentFolder);
  std::u16string line;
  for (const std::string& arg : args) {
    const std::optional<std::u16string> piece = CommandLinePiece(arg, folder);
    const size_t separatorUnits = line.empty() ? 0 : 1;
    // The separator counts towards the limit: after 100 units a piece of 158 still fits (100 + 1 +
    // 158 = 259), one of 159 does not. A refusal does not end the loop, so a shorter argument
    // further on can still be added.
    if (!piece || line.size() + separatorUnits + piece->size() > kMaxCommandLineUnits) {
      if (refused != nullptr) {
        refused->push_back(arg);
      }
      continue;
    }
    if (separatorUnits != 0) {
      line.push_back(kSeparator);
    }
    line.append(*piece);
  }
  return line;
}

std::u16string JoinCommandLine(int argc, const char* const* argv,
                               std::vector<std::string>* refused) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    args.emplace_back(argv[i]);
  }
  return JoinCommandLine(args, CurrentFolder(), refused);
}

ProgramArguments ParseProgramArguments(const std::vector<std::string>& args,
                                       std::string_view currentFolder) {
  ProgramArguments out;
  std::vector<std::string> options;
  std::vector<std::string> files;
  bool onlyFiles = false;
  for (const std::string& arg : args) {
    if (onlyFiles || !IsOptionLike(arg)) {
      files.push_back(arg);
    } else if (arg == kEndOfOptions) {
      onlyFiles = true;
    } else if (arg == kHelpOption || arg == kShortHelpOption) {
      // A fresh result is returned at once, so an earlier usage error or --version leaves no trace
      // in it.
      ProgramArguments help;
      help.action = ProgramAction::ShowHelp;
      return help;
    } else if (arg == kVersionOption) {
      // Scanning goes on because a later --help must still win. Clearing the error lets --version
      // override an unknown option that came before it.
      out.action = ProgramAction::ShowVersion;
      out.usageError.clear();
    } else if (IsPlayerOption(arg)) {
      options.push_back(arg);
    } else if (out.action == ProgramAction::Start) {
      out.action = ProgramAction::UsageError;
      out.usageError = "quorvane: unknown option '" + arg + "' (see quorvane --help)";
    }
  }
  if (out.action == ProgramAction::Start) {
    SortFiles(options, files, currentFolder, out);
  }
  return out;
}

ProgramArguments ParseProgramArguments(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    args.emplace_back(argv[i]);
  }
  return ParseProgramArguments(args, CurrentFolder());
}

std::string UsageText() {
  return kUsage;
}

std::string VersionText() {
  return ToUtf8(kProductName) + " " + ToUtf8(kProgramVersion) + "\n";
}

StartPlan Decide(std::u16string_view commandLine, bool runningInstanceFound) {
  if (runningInstanceFound) {
    return DecideForRunningInstance(commandLine);
  }
  // Without a running player only "-minimized" changes the start; a quoted path is opened
  // by the start-up sequence from the command line itself.
  return Plan(commandLine == kMinimizedOption ? StartDecision::StartMinimized
                                              : StartDecision::StartNormally);
}

}  // namespace qv
