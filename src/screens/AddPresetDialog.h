#pragma once

#include <string>

class QWidget;

namespace qv {

// Runs the "Add preset" dialog modally over parent: the user types the name of a new
// equalizer preset. True when the dialog ends with its OK button; name then holds at most 29
// characters of the edit field (it may be empty).
bool AskPresetName(QWidget* parent, std::u16string& name);

}  // namespace qv
