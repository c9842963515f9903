#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// One row of a list or popup menu.
struct ListItem {
  static constexpr size_t kTextUnits = 100;  // terminator included

  int icon = 0;  // icon number in the skin's icon table
  std::u16string text;
  int length = 0;  // characters of text to draw
  bool checked = false;
  bool separatorAfter = false;  // popup menus draw a solid line under the row
  bool leadsOn = false;         // the arrow icon 2 is drawn at the row's right end
};

// The model of every list the player shows, full-screen or in a popup menu. Its owner builds
// the rows; the list screen and the popup menu only point at it and move its selection and
// scroll offset.
class ItemList {
 public:
  static constexpr size_t kTitleUnits = 260;  // terminator included

  std::vector<ListItem> rows;
  int selected = -1;
  int titleIcon = -1;  // negative or out of range: none
  int scrollOffset = 0;  // 0 or negative
  std::u16string title;
  bool checkMarks = false;

  int Count() const { return static_cast<int>(rows.size()); }
  // Makes room for count unfilled rows.
  void Resize(int count);
};

// Fills a row in one call; a text longer than a row holds is cut to 99 characters. A row
// outside the list is ignored.
void SetListItem(ItemList& list, int row, std::u16string_view text, int icon, bool checked,
                 bool separatorAfter, bool leadsOn);

// Releases the rows.
void FreeListItems(ItemList& list);

}  // namespace qv
