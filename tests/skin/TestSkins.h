#pragma once

#include <QColor>
#include <QImage>

#include <utility>
#include <vector>

#include "skin/SkinFile.h"

namespace qv {

// A present picture of one colour.
inline SkinImage SolidPicture(int width, int height, QColor color) {
  QImage image(width, height, kSkinImageFormat);
  image.fill(color);
  return SkinImage{true, width, height, image};
}

// A loaded skin of width x height drawn at its own size: a main picture of one colour and the
// given elements.
inline SkinData SkinOfElements(int width, int height, QColor fill,
                               std::vector<SkinElement> elements) {
  SkinBody body;
  QImage main(width, height, kSkinImageFormat);
  main.fill(fill);
  body.mainImage = SkinImage{true, width, height, main};
  body.elements = std::move(elements);
  SkinData skin;
  skin.Adopt(std::move(body), ScreenSize{width, height});
  return skin;
}

}  // namespace qv
