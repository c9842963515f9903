/*
 * Runs commands through the system shell and loads the files they leave as bytes. A command
 * succeeded if std::system returned 0.
 */
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qv {

// Outside tools that make test files and reference decodes.

inline bool HasTool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

inline bool RunShell(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

// Keeps a path with spaces one shell word; the path itself must hold no single quote.
inline std::string Quoted(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

inline std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace qv
