/*
 * Looks up interface text by index and converts it to QString.
 */
#include "settings/PageText.h"

#include "skin/StringTable.h"

namespace qv {

QString UiText(int index) {
  return ToQt(GetUiString(index));
}

}  // namespace qv
