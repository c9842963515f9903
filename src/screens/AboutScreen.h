#pragma once

#include <string>

#include "screens/ScreenHost.h"

class QPainter;

namespace qv {

class SkinData;

// The about page's title: the product name and the version of this build.
std::u16string AboutTitle();

// Screen 4: the product name and version, two lines about the program and the credit lines of
// the string table over a pattern of circles. Either soft key (and the title-bar OK button,
// which the window handles) goes back to the player screen.
class AboutScreen : public Screen {
 public:
  static constexpr int kLineCount = 8;

  AboutScreen(ScreenHost& host, const SkinData& skin) : host_(host), skin_(skin) {}

  void Enter() override { RedrawFull(); }
  void RedrawFull() override;
  SoftKeyLabels Labels() const override;
  void OnSoftKey(SoftKey key) override;

  // The eight lines under the title, as they are drawn now.
  static std::u16string Line(int index);

 private:
  void Draw(QPainter& painter);

  ScreenHost& host_;
  const SkinData& skin_;
};

}  // namespace qv
