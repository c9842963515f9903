/*
 * Turns the arguments of sk2tool into a Command and then carries it out. ParseCommand settles the
 * action first, because OptionReader consults it to decide which options exist, and checks for
 * missing ones only after the last has been read. RunCommand hands the Command to one Run
 * function, which has its whole result in memory before it writes. Parsing failures come back as
 * false with a text in error; failures of a run are printed to err and become the exit status.
 */
#include "Sk2Command.h"

#include <QString>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

#include "Sk2Dump.h"
#include "Sk2Source.h"
#include "platform/AtomicFile.h"
#include "platform/FileBytes.h"
#include "platform/Text.h"

namespace qv::sk2 {

const char kUsage[] =
    "usage: sk2tool build SOURCE_DIR -o OUT.sk2 --size WxH [--size WxH ...]\n"
    "       sk2tool dump FILE.sk2\n"
    "       sk2tool render FILE.sk2 --screen WxH -o OUT.png [--flag ID ...]\n"
    "                      [--slider INDEX=FRACTION ...] [--text SLOT=TEXT ...]\n";

namespace {

constexpr char kSizeSeparator = 'x';
constexpr char kValueSeparator = '=';

// std::from_chars skips no spaces and takes no plus sign, and comparing stop with end refuses
// trailing characters, so "+240" and "240px" both fail. A number outside the limits has already
// been stored when the check fails: 70000 against a highest of 65535 leaves 70000 in value, so
// callers use value only after true.
bool ParseWhole(std::string_view text, int lowest, int highest, int& value) {
  const char* end = text.data() + text.size();
  const auto [stop, problem] = std::from_chars(text.data(), end, value);
  return problem == std::errc() && stop == end && !text.empty() && value >= lowest &&
         value <= highest;
}

// The texts "inf" and "nan" convert without an error, which is why the result must also be finite.
// Other numbers pass whatever their size, 1.5 and -1 included.
bool ParseFraction(const std::string& text, double& value) {
  bool ok = false;
  value = QString::fromStdString(text).toDouble(&ok);
  return ok && std::isfinite(value);
}

// Splits "KEY=VALUE"; the value may itself hold '='.
bool SplitPair(const std::string& text, std::string& key, std::string& value) {
  // The first separator splits, so "0=a=b" gives the key "0" and the value "a=b". In "=a" the key
  // is empty, which ParseWhole then refuses.
  const size_t separator = text.find(kValueSeparator);
  if (separator == std::string::npos) {
    return false;
  }
  key = text.substr(0, separator);
  value = text.substr(separator + 1);
  return true;
}

// Reads the options after the input file; each option takes exactly one value.
class OptionReader {
 public:
  OptionReader(const std::vector<std::string>& args, Command& command, std::string& error)
      : args_(args), command_(command), error_(error) {}

  bool Read(size_t first);

 private:
  bool Fail(const std::string& problem) {
    error_ = problem;
    return false;
  }
  bool Option(const std::string& name, const std::string& value);
  bool Size(const std::string& value);
  bool Screen(const std::string& value);
  bool Flag(const std::string& value);
  bool Slider(const std::string& value);
  bool Text(const std::string& value);

  const std::vector<std::string>& args_;
  Command& command_;
  std::string& error_;
};

// Walks the arguments in pairs. For build SRC -o A.sk2 --size it takes the pair at 2 and 3, then
// fails at 4 because there is no argument 5. A value is taken as it stands, even when it looks
// like an option.
bool OptionReader::Read(size_t first) {
  for (size_t i = first; i < args_.size(); i += 2) {
    if (i + 1 >= args_.size()) {
      return Fail("option " + args_[i] + " needs a value");
    }
    if (!Option(args_[i], args_[i + 1])) {
      return false;
    }
  }
  return true;
}

// ParseCommand returns before reading options for dump, so an action other than build means render
// here. An option of the other command ends in the unknown option message. A repeated -o replaces
// the earlier path, whereas sizes, flags, sliders and texts add up.
bool OptionReader::Option(const std::string& name, const std::string& value) {
  const bool build = command_.action == Action::kBuild;
  if (name == "-o") {
    command_.output = value;
    return true;
  }
  if (build && name == "--size") {
    return Size(value);
  }
  if (!build && name == "--screen") {
    return Screen(value);
  }
  if (!build && name == "--flag") {
    return Flag(value);
  }
  if (!build && name == "--slider") {
    return Slider(value);
  }
  if (!build && name == "--text") {
    return Text(value);
  }
  return Fail("unknown option " + name);
}

bool OptionReader::Size(const std::string& value) {
  TargetSize size;
  if (!ParseSize(value, size)) {
    return Fail("--size " + value + ": expected WIDTHxHEIGHT, such as 240x320");
  }
  command_.sizes.push_back(size);
  return true;
}

bool OptionReader::Screen(const std::string& value) {
  TargetSize size;
  if (!ParseSize(value, size)) {
    return Fail("--screen " + value + ": expected WIDTHxHEIGHT, such as 240x320");
  }
  command_.screen = ScreenSize{size.width, size.height};
  return true;
}

bool OptionReader::Flag(const std::string& value) {
  int flag = 0;
  if (!ParseWhole(value, 0, std::numeric_limits<int>::max(), flag)) {
    return Fail("--flag " + value + ": expected a command id");
  }
  command_.state.flags.push_back(flag);
  return true;
}

bool OptionReader::Slider(const std::string& value) {
  std::string index, fraction;
  int slider = 0;
  double position = 0;
  if (!SplitPair(value, index, fraction) ||
      !ParseWhole(index, 0, std::numeric_limits<int>::max(), slider) ||
      !ParseFraction(fraction, position)) {
    return Fail("--slider " + value + ": expected INDEX=FRACTION, such as 0=0.25");
  }
  command_.state.sliders.emplace_back(slider, position);
  return true;
}

bool OptionReader::Text(const std::string& value) {
  std::string slot, text;
  int number = 0;
  if (!SplitPair(value, slot, text) ||
      !ParseWhole(slot, 0, std::numeric_limits<int>::max(), number)) {
    return Fail("--text " + value + ": expected SLOT=TEXT, such as 0=Title");
  }
  command_.state.texts.emplace_back(number, FromUtf8(text));
  return true;
}

bool Report(std::FILE* err, const std::string& message) {
  std::fprintf(err, "sk2tool: %s\n", message.c_str());
  return false;
}

bool WriteOutput(const std::string& path, const std::vector<uint8_t>& bytes, std::FILE* err) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::error_code ignored;
  // A bare file name has no parent folder to create. An error in creating one is dropped, because
  // the write that follows then fails and reports the path.
  if (!folder.empty()) {
    std::filesystem::create_directories(folder, ignored);
  }
  if (!WriteFileAtomically(FromUtf8(path), bytes)) {
    return Report(err, path + ": cannot be written");
  }
  return true;
}

bool RunBuild(const Command& command, std::FILE* err) {
  SkinSource source;
  std::string error;
  std::vector<uint8_t> bytes;
  // The build runs only if the source has loaded, and either step leaves its reason in the same
  // string. The output path is touched only after both succeed, so a failed build leaves an
  // earlier file as it was.
  if (!LoadSkinSource(command.input, source, error) ||
      !BuildSkinFile(source, command.sizes, bytes, error)) {
    return Report(err, error);
  }
  return WriteOutput(command.output, bytes, err);
}

bool RunDump(const Command& command, std::FILE* out, std::FILE* err) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(FromUtf8(command.input), bytes)) {
    return Report(err, command.input + ": cannot be read");
  }
  std::string text, error;
  if (!DumpSkinFile(bytes, text, error)) {
    return Report(err, command.input + ": " + error);
  }
  std::fputs(text.c_str(), out);
  return true;
}

bool RunRender(const Command& command, std::FILE* err) {
  QImage picture;
  std::string error;
  if (!RenderSkinPicture(command.input, command.screen, command.state, picture, error)) {
    return Report(err, error);
  }
  const std::filesystem::path folder = std::filesystem::path(command.output).parent_path();
  std::error_code ignored;
  if (!folder.empty()) {
    std::filesystem::create_directories(folder, ignored);
  }
  // The format is named so that the extension of the output path does not decide it.
  if (!picture.save(QString::fromStdString(command.output), "PNG")) {
    return Report(err, command.output + ": cannot be written");
  }
  return true;
}

}  // namespace

// For "240x320" the separator is at 3 and the halves are "240" and "320"; in "1x2x3" the second
// half is "2x3", which ParseWhole refuses. The width may already be set when the height fails.
bool ParseSize(const std::string& text, TargetSize& size) {
  const size_t separator = text.find(kSizeSeparator);
  if (separator == std::string::npos) {
    return false;
  }
  const std::string_view whole(text);
  return ParseWhole(whole.substr(0, separator), 1, std::numeric_limits<uint16_t>::max(),
                    size.width) &&
         ParseWhole(whole.substr(separator + 1), 1, std::numeric_limits<uint16_t>::max(),
                    size.height);
}

bool ParseCommand(const std::vector<std::string>& args, Command& command, std::string& error) {
  command = Command{};
  if (args.size() < 2) {
    error = "missing command or file";
    return false;
  }
  if (args[0] == "build") {
    command.action = Action::kBuild;
  } else if (args[0] == "dump") {
    command.action = Action::kDump;
  } else if (args[0] == "render") {
    command.action = Action::kRender;
  } else {
    error = "unknown command " + args[0];
    return false;
  }
  command.input = args[1];
  if (command.action == Action::kDump) {
    if (args.size() != 2) {
      error = "dump takes only the skin file";
      return false;
    }
    return true;
  }
  if (!OptionReader(args, command, error).Read(2)) {
    return false;
  }
  if (command.output.empty()) {
    error = "missing -o OUTPUT";
    return false;
  }
  if (command.action == Action::kBuild && command.sizes.empty()) {
    error = "missing --size WxH";
    return false;
  }
  // ParseSize accepts no side below 1, so a width of 0 can only mean that --screen was not given.
  if (command.action == Action::kRender && command.screen.width == 0) {
    error = "missing --screen WxH";
    return false;
  }
  return true;
}

int RunCommand(const Command& command, std::FILE* out, std::FILE* err) {
  bool ok = false;
  switch (command.action) {
    case Action::kBuild:
      ok = RunBuild(command, err);
      break;
    case Action::kDump:
      ok = RunDump(command, out, err);
      break;
    case Action::kRender:
      ok = RunRender(command, err);
      break;
  }
  return ok ? kExitOk : kExitFailed;
}

}  // namespace qv::sk2
