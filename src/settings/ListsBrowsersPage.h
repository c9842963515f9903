#pragma once

#include <memory>
#include <string>

#include "settings/FullScreenPage.h"

namespace Ui {
class ListsBrowsersPage;
}

namespace qv {

class PageHost;
struct Settings;

// "Lists and browsers": kinetic scrolling of the lists (on or off, refresh interval, initial
// speed, deceleration, minimal gesture) and the lower font quality while a list scrolls.
class ListsBrowsersPage : public FullScreenPage {
 public:
  ListsBrowsersPage(PageHost& host, Settings& settings);
  ~ListsBrowsersPage() override;

  Ui::ListsBrowsersPage& Controls() const { return *ui_; }

 protected:
  std::u16string Title() const override;
  void Load() override;
  void Store() override;

 private:
  PageHost& host_;
  Settings& settings_;
  std::unique_ptr<Ui::ListsBrowsersPage> ui_;
};

}  // namespace qv
