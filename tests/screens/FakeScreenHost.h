/*
 * Gives the player screen and the application core a window that exists only in memory, and keeps
 * what they ask of it in public fields for tests to read. Drawing comes in pairs:
 * GetDrawingContext lends a painter on the surface, and Present must get that same painter back
 * before the next one is requested. Refresh requests from the core go on to the screen set in the
 * screen field, and are dropped while it is null.
 */
#pragma once

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ApplicationUi.h"
#include "screens/ItemList.h"
#include "screens/PlayerScreen.h"
#include "screens/ScreenHost.h"
#include "skin/SkinDrawing.h"

namespace qv::test {

// The main window as the player screen and the application core see it: one table of running
// timers for both, a skin-sized surface to draw on, and a record of every window request.
// The application core's refresh requests reach the screen as the real window routes them.
class FakeScreenHost : public ScreenHost, public ApplicationUi {
 public:
  // With 16 bits a pixel, a colour read back may differ from the one drawn in its low bits. The
  // fill matters because a new QImage starts with undefined pixels.
  FakeScreenHost(int width, int height) : surface(width, height, QImage::Format_RGB16) {
    surface.fill(Qt::black);
  }

  // ScreenHost
  QPainter* GetDrawingContext(int target) override {
    // Like the window, it would hand out the player's surface under an open popup: the
    // screen itself must hold back.
    const bool current = target == currentScreen || (target == kScreenPopup && popupOpen);
    if (!ready || !current) {
      return nullptr;
    }
    painter = std::make_unique<QPainter>(&surface);
    return painter.get();
  }
  void Present(QPainter* context, int target, const DirtyRect* dirty) override {
    EXPECT_EQ(context, painter.get());
    // Ends the painter, which frees the surface for the next one; Qt allows only one active
    // painter on an image.
    painter.reset();
    // The area is copied, so the record stays valid after the caller's rectangle is gone. A null
    // pointer is recorded as an empty optional.
    presents.push_back(Presented{target, dirty ? std::optional<DirtyRect>(*dirty) : std::nullopt});
  }
  // Starting a running timer again just replaces its period, so there is one entry per id.
  void StartTimer(int id, uint32_t periodMs) override { timers[id] = periodMs; }
  void StopTimer(int id) override { timers.erase(id); }
  int CurrentScreen() const override { return currentScreen; }
  void ShowScreen(int id) override {
    currentScreen = id;
    shownScreens.push_back(id);
  }
  void UpdateSoftKeys() override { ++softKeyUpdates; }
  void OpenPopup(ItemList& menu) override {
    menu.selected = -1;
    menu.scrollOffset = 0;
    // Only the address is kept, so the menu must outlive the popup.
    popupMenu = &menu;
    popupOpen = true;
    popupCalls.push_back("open");
  }
  void SwitchPopup(ItemList& menu) override {
    menu.selected = -1;
    menu.scrollOffset = 0;
    popupMenu = &menu;
    popupCalls.push_back("switch");
  }
  void ClosePopup(bool redraw) override {
    // Closing a closed popup leaves no record, so popupCalls lists only real closings.
    if (!popupOpen) {
      return;
    }
    // Cleared before the redraw, so a screen that calls IsPopupOpen while drawing finds the popup
    // gone.
    popupOpen = false;
    popupMenu = nullptr;
    popupCalls.push_back(redraw ? "close+redraw" : "close");
    if (redraw && screen != nullptr && currentScreen == kScreenPlayer) {
      screen->RedrawFull();
    }
  }
  bool IsPopupOpen() const override { return popupOpen; }
  void CloseMainWindow() override { ++closeRequests; }
  void MinimizeMainWindow() override { ++minimizeRequests; }
  void BringMainWindowToFront() override { ++frontRequests; }
  void ResetIdleTimer() override { ++idleResets; }
  void OpenPage(PlayerPage page) override { pages.push_back(page); }

  // ApplicationUi
  void ShowMessageBox(std::u16string_view text, std::u16string_view, MessageIcon) override {
    messages.emplace_back(text);
  }
  void UpdateTimeDisplay(bool publish) override {
    if (screen != nullptr) {
      screen->UpdateTimeDisplay(publish);
    }
  }
  void RedrawPlayButton() override { Forward(kRedrawMarked, kCmdPlayPause); }
  void RedrawListButtons() override { Forward(kRedrawListButtons); }
  void RedrawSliders() override { Forward(kRedrawVolume | kRedrawPosition); }
  void RedrawTitles() override { Forward(kRedrawTitles); }
  void RedrawAll() override { Forward(kRedrawAll); }
  void RefreshBrowserPlaylist() override {}

  struct Presented {
    int target;
    std::optional<DirtyRect> dirty;
  };

  // Not owned. Whoever sets it must reset it to null before the screen is destroyed.
  PlayerScreen* screen = nullptr;
  QImage surface;
  // Declared after surface, so it is destroyed first and never outlives the image it paints on.
  std::unique_ptr<QPainter> painter;
  bool ready = true;
  int currentScreen = kScreenPlayer;
  bool popupOpen = false;
  ItemList* popupMenu = nullptr;
  std::vector<std::string> popupCalls;
  std::map<int, uint32_t> timers;
  std::vector<int> shownScreens;
  std::vector<PlayerPage> pages;
  std::vector<Presented> presents;
  std::vector<std::u16string> messages;
  int softKeyUpdates = 0;
  int closeRequests = 0;
  int minimizeRequests = 0;
  int frontRequests = 0;
  int idleResets = 0;

 private:
  void Forward(int flags, int command = -1) {
    if (screen != nullptr) {
      screen->RequestRedraw(flags, command);
    }
  }
};

}  // namespace qv::test
