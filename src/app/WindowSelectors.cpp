/*
 * Connects the skin and language selectors with the window. The selectors call back through the
 * SelectorHost methods, which pass lists to the list screen and skin changes, relabelling and
 * messages to the main window.
 */
#include "app/WindowSelectors.h"

#include <utility>

#include "app/Application.h"
#include "app/MainWindow.h"
#include "screens/ListScreen.h"

namespace qv {

// The selectors receive this object as their host while it is still being built; window_ and list_
// are declared first, so they are already set then.
WindowSelectors::WindowSelectors(MainWindow& window, ListScreen& list, Application& app)
    : window_(window),
      list_(list),
      skins_(*this, app.GetSettings(), app.SkinsPath()),
      languages_(*this, app.GetSettings(), app.LangsPath()) {}

void WindowSelectors::ShowList(std::u16string_view title, std::u16string_view leftCaption,
                               std::u16string_view rightCaption, ItemList& rows,
                               ListEventHandler handler) {
  // The selectors' handler takes only the event, so the list screen's other two arguments are
  // dropped.
  list_.ShowList(title, leftCaption, rightCaption, rows,
                 [handler = std::move(handler)](int event, ItemList&, int) { handler(event); });
}

void WindowSelectors::LeaveListScreen() {
  list_.LeaveListScreen();
}

bool WindowSelectors::ApplySkin(const std::u16string& path) {
  return window_.ChangeSkin(path);
}

void WindowSelectors::ApplyLanguage() {
  window_.RelabelForLanguage();
}

void WindowSelectors::ShowMessageBox(std::u16string_view text, std::u16string_view caption,
                                     MessageIcon icon) {
  window_.ShowMessageBox(text, caption, icon);
}

}  // namespace qv
