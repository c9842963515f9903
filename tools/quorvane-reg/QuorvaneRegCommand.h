#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RegistryStore.h"

namespace qv {

enum class RegAction { Help, List, Get, Set, Delete, Watch };

// What the command line of quorvane-reg asks for.
struct RegCommand {
  RegAction action = RegAction::Help;
  RegistryRoot root = RegistryRoot::LocalMachine;
  std::u16string key;
  std::optional<std::u16string> name;  // delete without a name removes the key
  std::optional<std::u16string> text;  // set --string
  std::optional<uint32_t> number;      // set --dword

  bool operator==(const RegCommand&) const = default;
};

// Parses the arguments after the program name. False with a one-line reason in error when
// the command line is not usable.
bool ParseRegCommand(const std::vector<std::string>& args, RegCommand& command, std::string& error);

// A double word in decimal or with 0x in hexadecimal, 0 to 0xFFFFFFFF; no sign, no spaces.
bool ParseDword(std::string_view text, uint32_t& value);

// A value as `get` prints it: the text of a string, a number in decimal, other bytes in hex.
std::string ValueText(RegistryKind kind, std::span<const uint8_t> data);

// A value as `list` prints it after the name: "string:TEXT", "dword:N", "binary:HEX", or
// "kindN:HEX" for kinds this tool does not name.
std::string KindAndValueText(RegistryKind kind, std::span<const uint8_t> data);

// Runs list, get, set and delete against an open store, printing results to out and problems
// to err. Returns the exit status: 0 done, 1 missing or failed.
int RunRegCommand(const RegCommand& command, RegistryStore& store, std::ostream& out,
                  std::ostream& err);

const char* RegUsage();

}  // namespace qv
