#pragma once

#include <string>

namespace qv {

// Full path of the running program file, empty when it cannot be learned.
std::u16string ProgramFilePath();

// The folder that holds the program file, ending with '/'.
std::u16string ProgramFolder();

}  // namespace qv
