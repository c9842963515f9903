/*
 * Draws a finished skin file into a picture using the player's loading and drawing code.
 * RenderSkinPicture first checks the wanted state and copies it into a Skin, then loads the file
 * into a SkinData and hands both to a SkinDrawing. Sliders are composed before DrawAll. A wrong
 * flag, slider or slot stops the work before the file is loaded.
 */
#include "Sk2Render.h"

#include <QPainter>

#include "platform/Text.h"
#include "skin/Skin.h"
#include "skin/SkinDrawing.h"

namespace qv::sk2 {
namespace {

bool ApplyState(const RenderState& wanted, Skin& state, std::string& error) {
  for (int flag : wanted.flags) {
    if (flag < 0 || flag >= Skin::kFlagCount) {
      error = "flag " + std::to_string(flag) + " lies outside 0.." +
              std::to_string(Skin::kFlagCount - 1);
      return false;
    }
    state.SetElementFlag(flag, true);
  }
  for (const auto& [index, value] : wanted.sliders) {
    // The value test is written as a negation so that NaN, for which both comparisons are false,
    // is rejected.
    if (index < 0 || index >= Skin::kSliderCount || !(value >= 0.0 && value <= 1.0)) {
      error = "slider " + std::to_string(index) + "=" + std::to_string(value) +
              " needs an index 0.." + std::to_string(Skin::kSliderCount - 1) +
              " and a value from 0 to 1";
      return false;
    }
    state.SetSliderValue(index, value);
  }
  for (const auto& [slot, text] : wanted.texts) {
    if (slot < 0 || slot >= Skin::kTextSlotCount) {
      error = "text slot " + std::to_string(slot) + " lies outside 0.." +
              std::to_string(Skin::kTextSlotCount - 1);
      return false;
    }
    state.SetTextSlot(slot, text);
  }
  return true;
}

std::string LoadProblem(int textId) {
  return textId == kStrSkinNotFound ? "cannot be opened"
                                    : "is not a usable skin file (wrong version or damaged)";
}

}  // namespace

bool RenderSkinPicture(const std::string& path, ScreenSize screen, const RenderState& wanted,
                       QImage& picture, std::string& error) {
  Skin state;
  if (!ApplyState(wanted, state, error)) {
    return false;
  }
  SkinData skin;
  // The sink overwrites this with the latest message from the loader; a failure that reports
  // nothing reads as a file that cannot be opened.
  int reported = kStrSkinNotFound;
  const SkinMessageSink sink = [&reported](const SkinMessage& message) {
    reported = message.textId;
  };
  if (!LoadSkin(skin, FromUtf8(path), screen, false, sink)) {
    error = path + ": " + LoadProblem(reported);
    return false;
  }
  SkinDrawing drawing(skin, state);
  for (int i = 0; i < skin.ElementCount(); ++i) {
    if (skin.Element(i).kind == kSkinSlider) {
      drawing.ComposeSlider(i);
    }
  }
  // The player draws onto a 16-bit surface; so does the picture.
  picture = QImage(skin.SkinWidth(), skin.SkinHeight(), kSkinImageFormat);
  picture.fill(Qt::black);
  QPainter painter(&picture);
  DirtyRect dirty;
  drawing.DrawAll(dirty, painter);
  return true;
}

}  // namespace qv::sk2
