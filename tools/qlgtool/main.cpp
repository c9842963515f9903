// qlgtool: builds language files from their text source and shows what a language file holds.
//
//   qlgtool build SOURCE.txt -o OUT.qlg
//   qlgtool dump FILE.qlg
//
// The source has one entry a line, "index<TAB>text", in UTF-8 (a byte-order mark is allowed);
// empty lines and lines starting with '#' are skipped. Indices run from 0 without gaps, in any
// order. In the text \\, \n, \r and \t stand for a backslash, a line break, a carriage return
// and a tab; dump writes entries the same way, so its output builds the same file again.

#include <iostream>
#include <string>
#include <vector>

#include "QlgCommand.h"

int main(int argc, char** argv) {
  return qv::RunQlgtool(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
