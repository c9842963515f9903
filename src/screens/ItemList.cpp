/*
 * Sizes, fills and releases the rows of a list; Resize must come before SetListItem, which never
 * adds rows.
 */
#include "screens/ItemList.h"

#include <algorithm>

namespace qv {

// A negative count empties the list.
void ItemList::Resize(int count) { rows.resize(static_cast<size_t>(std::max(count, 0))); }

void SetListItem(ItemList& list, int row, std::u16string_view text, int icon, bool checked,
                 bool separatorAfter, bool leadsOn) {
  if (row < 0 || row >= list.Count()) {
    return;
  }
  ListItem& item = list.rows[static_cast<size_t>(row)];
  item.icon = icon;
  item.text = std::u16string(text.substr(0, ListItem::kTextUnits - 1));
  // Taken after the cut, so it never exceeds the stored text.
  item.length = static_cast<int>(item.text.size());
  item.checked = checked;
  item.separatorAfter = separatorAfter;
  item.leadsOn = leadsOn;
}

void FreeListItems(ItemList& list) {
  list.rows.clear();
  list.rows.shrink_to_fit();
  // No row is left for the selection to name.
  list.selected = -1;
}

}  // namespace qv
