#pragma once

#include <QString>

#include "skin/QtText.h"

namespace qv {

// A text of the string table, in the language now loaded.
QString UiText(int index);

}  // namespace qv
