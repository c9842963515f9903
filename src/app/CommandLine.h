#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The Application keeps the command line in a buffer of 260 units, terminator included.
inline constexpr size_t kMaxCommandLineUnits = 259;

// A path handed to the running player: at most 259 units plus the terminator.
inline constexpr size_t kMaxHandOverPathUnits = 259;

// "-cmd" plus one unit X asks the running player for the command 0x9C00 + X.
inline constexpr std::u16string_view kCommandOptionPrefix = u"-cmd";
inline constexpr size_t kCommandOptionUnits = 5;
inline constexpr uint32_t kCommandLetterBase = 0x9C00;
inline constexpr std::u16string_view kMinimizedOption = u"-minimized";

// The main window's remote-control family; identifiers without a meaning do nothing.
inline constexpr uint32_t kCommandFamilyFirst = 40000;
inline constexpr uint32_t kCommandPlayPause = 40001;
inline constexpr uint32_t kCommandPreviousSong = 40002;
inline constexpr uint32_t kCommandNextSong = 40003;
inline constexpr uint32_t kCommandVolumeDown = 40004;
inline constexpr uint32_t kCommandVolumeUp = 40005;
inline constexpr uint32_t kCommandToggleDisplay = 40006;
inline constexpr uint32_t kCommandFamilyLast = 40009;

constexpr bool IsPlayerCommandFamily(uint32_t id) {
  return id >= kCommandFamilyFirst && id <= kCommandFamilyLast;
}

// Joins program arguments into one command line the way the handheld's shell passed it:
// "-cmdX" and "-minimized" stay as they are, every other argument is a path, made absolute
// against currentFolder (symbolic links are left alone, existence is not checked) and put
// between double quotes; arguments are separated by single spaces.
//
// An argument is added whole or not at all, so a path is never cut into another path. It is
// left out, and listed in *refused when given, when it is empty, contains a double quote
// (the quoted form could not carry it), is relative while currentFolder is empty, or would
// make the line longer than kMaxCommandLineUnits.
std::u16string JoinCommandLine(const std::vector<std::string>& args, std::string_view currentFolder,
                               std::vector<std::string>* refused = nullptr);

// The same for main's arguments: argv[0] is the program and skipped; relative paths are
// taken from the process's current folder.
std::u16string JoinCommandLine(int argc, const char* const* argv,
                               std::vector<std::string>* refused = nullptr);

// What the program's arguments ask for.
enum class ProgramAction { Start, ShowHelp, ShowVersion, UsageError };

struct ProgramArguments {
  ProgramAction action = ProgramAction::Start;
  std::string usageError;  // UsageError: one line without its newline
  // The player's own command line: the options and the first file that can be carried, as
  // JoinCommandLine makes it.
  std::u16string commandLine;
  // The other files, absolute, in the order given; the player appends them to its playlist.
  std::vector<std::u16string> moreFiles;
  // File arguments left out because they cannot be carried whole (see JoinCommandLine).
  std::vector<std::string> refused;
};

// Sorts the program's arguments (without the program itself) into options and files.
// "-cmdX", "-minimized", "--help" (or "-h") and "--version" are options; "--" makes every
// later argument a file; any other argument that begins with '-' is a usage error and never a
// path. --help and --version win over everything else.
ProgramArguments ParseProgramArguments(const std::vector<std::string>& args,
                                       std::string_view currentFolder);
// The same for main's arguments, relative paths taken from the process's current folder.
ProgramArguments ParseProgramArguments(int argc, const char* const* argv);

// The text --help prints and the line --version prints, each ending with a newline.
std::string UsageText();
std::string VersionText();

enum class StartDecision {
  SendCommand,             // forward commandId to the running player, then exit
  SendMinimizedPlayPause,  // "-minimized" while running: play/pause, then exit
  RaiseAndHandOver,        // raise the running player, hand it handOverPath, then exit
  RaiseOnly,               // raise the running player, then exit
  StartNormally,
  StartMinimized,
};

struct StartPlan {
  StartDecision decision = StartDecision::StartNormally;
  uint32_t commandId = 0;       // SendCommand and SendMinimizedPlayPause
  std::u16string handOverPath;  // RaiseAndHandOver: the text between the first two quotes
};

// The entry's start-up decision from the command line and whether a player already runs.
// A quoted path longer than kMaxHandOverPathUnits cannot travel in the hand-over record, so
// the running player is then only raised.
StartPlan Decide(std::u16string_view commandLine, bool runningInstanceFound);

}  // namespace qv
