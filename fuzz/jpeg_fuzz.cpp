// JPEG covers: decoded into an element of a size taken from the first two bytes (1 to 256 a
// side); a cover that loads fills exactly that many pixels, one that fails leaves none.

#include <cstdint>
#include <vector>

#include "FuzzFiles.h"
#include "skin/AlbumArt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) {
    return 0;
  }
  static const qv::fuzz::ScratchFile file("cover.jpg");
  const int width = data[0] + 1;
  const int height = data[1] + 1;
  const std::u16string path = file.Hold(data + 2, size - 2);
  qv::CoverDecodingBytes(path);
  std::vector<uint32_t> pixels;
  const bool loaded = qv::LoadJpeg(path, width, height, pixels);
  qv::fuzz::Require(pixels.size() == (loaded ? static_cast<size_t>(width) * height : 0u));
  return 0;
}
