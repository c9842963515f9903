#pragma once

#include <QImage>

#include <cstdint>
#include <span>
#include <vector>

#include "skin/SkinFile.h"

namespace qv {

// The stored pixels of an image: 5-5-5 words, bottom row first, rows padded to four bytes.
// A 16-bit RGB 5-5-5 image is written exactly; any other format is converted first.
std::vector<uint8_t> EncodeSkinPixels(const QImage& image);

// Writes a version 2000 body. False when a count, size or length does not fit its field;
// out then holds a partial file.
bool WriteSkinBody(const SkinBody& body, std::vector<uint8_t>& out);

// One entry of a multi-size container: the screen size it is made for and its encoded body.
struct SkinVariantBody {
  uint16_t width = 0;
  uint16_t height = 0;
  std::vector<uint8_t> body;
};

// Writes a version 3000 container holding the bodies in order. False when there are too many
// variants or a body is too long for its length field.
bool WriteSkinContainer(std::span<const SkinVariantBody> variants, std::vector<uint8_t>& out);

}  // namespace qv
