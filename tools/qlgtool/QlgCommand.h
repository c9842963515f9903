#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// qlgtool build SOURCE.txt -o OUT.qlg | qlgtool dump FILE.qlg. Returns the exit status.
int RunQlgtool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// An entry as one line of a source: backslash, newline, carriage return and tab written as
// \\, \n, \r and \t, so that dump prints one entry a line and build reads it back.
std::string EscapeEntry(std::u16string_view text);
// The reverse; empty for an unknown escape or a backslash at the end.
std::optional<std::string> UnescapeEntry(std::string_view text);

}  // namespace qv
