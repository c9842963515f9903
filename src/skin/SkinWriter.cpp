/*
 * Turns skin bodies held in memory into the byte layout of a skin file by appending little-endian
 * fields to a vector in a fixed order. The small number helpers carry the picture, word and
 * element helpers, and each variable-length part is led by its count or length. A helper that
 * meets a value too large for its field returns false, and its callers pass that straight up. The
 * container writer takes bodies that are already encoded and puts a table of sizes in front of
 * them.
 */
#include "skin/SkinWriter.h"

#include <limits>

#include "audio/ByteOrder.h"

namespace qv {
namespace {

// Clears the top bit, which a 5-5-5 colour does not use, so equal colours give equal bytes: 0xFFFF
// is stored as 0x7FFF.
constexpr uint16_t kRgb555Mask = 0x7FFF;
constexpr size_t kBytesPerPixel = 2;
constexpr uint8_t kPicturePresent = 1;
constexpr uint8_t kPictureAbsent = 0;

// The limit itself still fits: for uint16_t 65535 passes and 65536 does not. Checking before the
// cast matters, because the cast would silently drop the high bits.
template <typename T>
bool FitsIn(size_t value) {
  return value <= std::numeric_limits<T>::max();
}

void PutU8(std::vector<uint8_t>& out, uint8_t value) {
  out.push_back(value);
}

void PutU16(std::vector<uint8_t>& out, uint16_t value) {
  uint8_t bytes[2];
  WriteLe16(bytes, value);
  out.insert(out.end(), bytes, bytes + 2);
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t bytes[4];
  WriteLe32(bytes, value);
  out.insert(out.end(), bytes, bytes + 4);
}

// A picture marked present but without an image is written like an absent one, as a single 0 byte,
// and counts as success. The sizes are checked before the first byte goes out, so a refused
// picture adds nothing itself.
bool PutPicture(std::vector<uint8_t>& out, const SkinImage& picture) {
  if (!picture.present || picture.image.isNull()) {
    PutU8(out, kPictureAbsent);
    return true;
  }
  const std::vector<uint8_t> pixels = EncodeSkinPixels(picture.image);
  if (!FitsIn<uint16_t>(picture.image.width()) || !FitsIn<uint16_t>(picture.image.height()) ||
      !FitsIn<uint32_t>(pixels.size())) {
    return false;
  }
  PutU8(out, kPicturePresent);
  PutU16(out, static_cast<uint16_t>(picture.image.width()));
  PutU16(out, static_cast<uint16_t>(picture.image.height()));
  PutU32(out, static_cast<uint32_t>(pixels.size()));
  out.insert(out.end(), pixels.begin(), pixels.end());
  return true;
}

bool PutPictures(std::vector<uint8_t>& out, const std::vector<SkinImage>& pictures) {
  if (!FitsIn<uint16_t>(pictures.size())) {
    return false;
  }
  PutU16(out, static_cast<uint16_t>(pictures.size()));
  for (const SkinImage& picture : pictures) {
    if (!PutPicture(out, picture)) {
      return false;
    }
  }
  return true;
}

template <typename T>
bool PutWords(std::vector<uint8_t>& out, const std::vector<T>& words) {
  if (!FitsIn<uint16_t>(words.size())) {
    return false;
  }
  PutU16(out, static_cast<uint16_t>(words.size()));
  for (T word : words) {
    // The cast keeps the bit pattern of a signed word, so -1 goes out as four 0xFF bytes.
    PutU32(out, static_cast<uint32_t>(word));
  }
  return true;
}

bool PutElements(std::vector<uint8_t>& out, const std::vector<SkinElement>& elements) {
  if (!FitsIn<uint16_t>(elements.size())) {
    return false;
  }
  PutU16(out, static_cast<uint16_t>(elements.size()));
  for (const SkinElement& element : elements) {
    PutU16(out, element.kind);
    if (!PutPictures(out, element.images) || !PutWords(out, element.values)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::vector<uint8_t> EncodeSkinPixels(const QImage& image) {
  const QImage source =
      image.format() == kSkinImageFormat ? image : image.convertToFormat(kSkinImageFormat);
  const int width = source.width();
  const int height = source.height();
  const size_t stride = SkinRowStride(width);
  // Zero-filling settles the padding bytes, which the loop never writes: a row of 3 pixels uses 6
  // bytes of an 8-byte stride.
  std::vector<uint8_t> pixels(stride * static_cast<size_t>(height), 0);
  for (int row = 0; row < height; ++row) {
    // The bottom row of the picture is stored first.
    const auto* line = reinterpret_cast<const uint16_t*>(source.constScanLine(height - 1 - row));
    uint8_t* target = pixels.data() + static_cast<size_t>(row) * stride;
    for (int x = 0; x < width; ++x) {
      WriteLe16(target + x * kBytesPerPixel, static_cast<uint16_t>(line[x] & kRgb555Mask));
    }
  }
  return pixels;
}

bool WriteSkinBody(const SkinBody& body, std::vector<uint8_t>& out) {
  out.clear();
  PutU32(out, kSkinVersionSingle);
  if (!PutPicture(out, body.mainImage) || !PutElements(out, body.elements) ||
      !PutWords(out, body.colors) || !PutWords(out, body.metrics)) {
    return false;
  }
  PutU16(out, body.iconSize);
  return PutPictures(out, body.icons);
}

bool WriteSkinContainer(std::span<const SkinVariantBody> variants, std::vector<uint8_t>& out) {
  out.clear();
  if (!FitsIn<uint16_t>(variants.size())) {
    return false;
  }
  PutU32(out, kSkinVersionMulti);
  PutU16(out, static_cast<uint16_t>(variants.size()));
  // The whole table precedes the first body, so a body's place follows from the lengths before it.
  // With two variants the table ends at 4 + 2 + 2 * 8 = 22; if the first body has 100 bytes, the
  // second starts at 122.
  for (const SkinVariantBody& variant : variants) {
    if (!FitsIn<uint32_t>(variant.body.size())) {
      return false;
    }
    PutU16(out, variant.width);
    PutU16(out, variant.height);
    PutU32(out, static_cast<uint32_t>(variant.body.size()));
  }
  for (const SkinVariantBody& variant : variants) {
    out.insert(out.end(), variant.body.begin(), variant.body.end());
  }
  return true;
}

}  // namespace qv
