// Skin files (".sk2", both versions): parsed for three screens; a skin that loads is made
// ready, drawn whole, its sliders composed and its touch questions asked at every corner.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <cstdlib>
#include <span>

#include "skin/Skin.h"
#include "skin/SkinDrawing.h"
#include "skin/SkinFile.h"
#include "skin/SliderComposition.h"

namespace {

constexpr qv::ScreenSize kScreens[] = {{240, 320}, {480, 640}, {320, 240}};

void Exercise(qv::SkinData& skin) {
  qv::Skin state;
  for (int slot = 0; slot < qv::Skin::kTextSlotCount; ++slot) {
    state.SetTextSlot(slot, u"Fuzzed title that is long enough to need an ellipsis");
  }
  // Setting every third flag (0, 3, 6 and so on) puts elements in both states within one drawing
  // pass.
  for (int flag = 0; flag < qv::Skin::kFlagCount; flag += 3) {
    state.SetElementFlag(flag, true);
  }
  qv::SkinDrawing drawing(skin, state);
  // The observer goes in before the values below, so that those changes can reach the composer.
  state.SetSliderObserver(qv::MakeSliderComposer(drawing, skin));
  state.SetSliderValue(0, 0.5);
  state.SetSliderValue(1, 1.0);
  qv::ComposeAllSliders(drawing, skin);
  QImage target(skin.SkinWidth(), skin.SkinHeight(), qv::kSkinImageFormat);
  {
    // The inner block ends the painter before target goes away; a QPainter must not outlive the
    // image it paints on.
    QPainter painter(&target);
    qv::DirtyRect dirty;
    drawing.DrawAll(dirty, painter);
    for (int i = 0; i < skin.ElementCount(); ++i) {
      drawing.DrawSlider(dirty, painter, i, false);
    }
  }
  // For a 240 by 320 skin these are (0, 0), the last pixel (239, 319) and (-1, 7), which lies just
  // outside the left edge.
  const int points[][2] = {{0, 0}, {skin.SkinWidth() - 1, skin.SkinHeight() - 1}, {-1, 7}};
  for (int i = 0; i < skin.ElementCount(); ++i) {
    for (const auto& p : points) {
      switch (skin.Element(i).kind) {
        case qv::kSkinButton:
          qv::HitButton(skin, i, p[0], p[1]);
          break;
        case qv::kSkinJogWheel:
          qv::HitJogWheel(skin, i, p[0], p[1]);
          break;
        default:
          qv::HitRect(skin, i, p[0], p[1]);
          // Every kind but buttons and jog wheels lands here, so the fraction is also asked of
          // elements that are not sliders.
          qv::SliderFraction(skin, i, p[0]);
      }
    }
  }
  // The observer was made from drawing, which is destroyed before state because it is declared
  // later, so it is taken out first.
  state.SetSliderObserver(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Text elements need fonts, which need the application object.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The platform variable must be set before this constructor reads it, and static keeps the one
  // application alive for all inputs.
  static QGuiApplication application(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const qv::ScreenSize screen : kScreens) {
    qv::SkinReadResult result = qv::ParseSkinFile(std::span<const uint8_t>(data, size), screen);
    if (result.status != qv::SkinReadStatus::kOk) {
      // A refusal for one screen size does not settle the others, so the same bytes go on to the
      // next.
      continue;
    }
    qv::SkinData skin;
    skin.Adopt(std::move(result.body), screen);
    Exercise(skin);
  }
  return 0;
}
