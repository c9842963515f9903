#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <optional>
#include <vector>

#include "screens/ScreenHost.h"
#include "skin/SkinDrawing.h"
#include "skin/SkinFile.h"
#include "skin/TestSkins.h"

namespace qv::test {

// Distinct colours for every list colour entry, 0x00BBGGRR, chosen to survive 5-5-5 storage.
inline constexpr uint32_t kPopupColors[] = {
    0x00F8F8F8,  // 0 list background
    0x00000000,  // 1 item text
    0x00803000,  // 2 title bar, scroll track
    0x00F8F8F8,  // 3 title text
    0x00C06000,  // 4 highlight, frame
    0x00F8F8F8,  // 5 highlight text
    0x00008000,  // 6 lines
    0x00A0A0A0,  // 7 handle
    0x0000C0C0,  // 8 icon column
    0x000000F8,  // 9 check mark
    0x00123456,  // 10 stored but never served
};

inline constexpr int kPopupRowHeight = 30;
inline constexpr int kPopupIconSize = 16;

// A picture of one colour whose top-left pixel is the transparent magenta.
inline SkinImage CornerKeyedPicture(int width, int height, QColor color) {
  SkinImage picture = SolidPicture(width, height, color);
  picture.image.setPixelColor(0, 0, QColor(255, 0, 255));
  return picture;
}

// A skin of the screen's size with the list colours and metrics above and iconCount icons.
inline SkinData MakePopupSkin(int width, int height, int iconCount = 3) {
  SkinBody body;
  body.mainImage = SolidPicture(width, height, Qt::white);
  body.colors.assign(std::begin(kPopupColors), std::end(kPopupColors));
  // title height, title font, title bold, row height, item font, item bold, scroll bar width
  body.metrics = {20, 12, 1, kPopupRowHeight, 14, 0, 99};
  body.iconSize = kPopupIconSize;
  for (int i = 0; i < iconCount; ++i) {
    body.icons.push_back(
        CornerKeyedPicture(kPopupIconSize, kPopupIconSize, QColor(0, 0, 8 * (i + 1))));
  }
  SkinData skin;
  skin.Adopt(std::move(body), ScreenSize{width, height});
  return skin;
}

// The colour a 5-5-5 surface holds after storing bgr.
inline QColor Stored(uint32_t bgr) {
  QImage one(1, 1, kSkinImageFormat);
  one.fill(ColorFromBgr(bgr));
  return one.pixelColor(0, 0);
}

// A host that hands out a painter on one client-sized surface for the popup target.
class PopupHost : public ScreenHost {
 public:
  PopupHost(int width, int height) : surface(width, height, kSkinImageFormat) {
    surface.fill(Qt::white);
  }

  QPainter* GetDrawingContext(int target) override {
    if (!drawingAllowed || target != kScreenPopup) {
      return nullptr;
    }
    painter.emplace(&surface);
    return &*painter;
  }
  void Present(QPainter* context, int, const DirtyRect*) override {
    context->end();
    painter.reset();
    ++presents;
  }
  void StartTimer(int, uint32_t) override {}
  void StopTimer(int) override {}
  int CurrentScreen() const override { return kScreenPlayer; }
  void ShowScreen(int) override {}
  void UpdateSoftKeys() override {}
  void OpenPopup(ItemList&) override {}
  void SwitchPopup(ItemList&) override {}
  void ClosePopup(bool) override {}
  bool IsPopupOpen() const override { return true; }
  void CloseMainWindow() override {}
  void MinimizeMainWindow() override {}
  void BringMainWindowToFront() override {}
  void ResetIdleTimer() override {}
  void OpenPage(PlayerPage) override {}

  QImage surface;
  std::optional<QPainter> painter;
  bool drawingAllowed = true;
  int presents = 0;
};

}  // namespace qv::test
