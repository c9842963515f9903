#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include <jpeglib.h>

namespace qv {

// One pixel of a test picture, 0..255 per channel.
struct JpegSample {
  int r = 0;
  int g = 0;
  int b = 0;
};

// Writes a baseline JPEG (progressive when asked) at quality 100 with every component at full
// resolution, so that flat areas come back within a few levels. For CMYK files the fourth
// channel is 0.
inline void WriteTestJpeg(const std::filesystem::path& path, int width, int height,
                          J_COLOR_SPACE space, int components,
                          const std::function<JpegSample(int x, int y)>& pixel,
                          bool progressive = false) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = space;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  for (int c = 0; c < info.num_components; ++c) {
    info.comp_info[c].h_samp_factor = 1;
    info.comp_info[c].v_samp_factor = 1;
  }
  if (progressive) {
    jpeg_simple_progression(&info);
  }
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row(static_cast<size_t>(width) * components);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const JpegSample sample = pixel(x, y);
      const int values[] = {sample.r, sample.g, sample.b, 0};
      for (int c = 0; c < components; ++c) {
        row[static_cast<size_t>(x * components + c)] = static_cast<JSAMPLE>(values[c]);
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(file);
}

}  // namespace qv
