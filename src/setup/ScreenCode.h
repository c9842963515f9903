#pragma once

#include <cstdint>

namespace qv {

// The screen size as one 32-bit code: the width in the high 16 bits, the height in the low
// 16 bits. The probe prints it; the setup library reads it back.
constexpr uint32_t kScreenCodeShift = 16;
constexpr uint32_t kScreenCodeMask = 0xFFFF;

constexpr uint32_t EncodeScreenCode(uint32_t width, uint32_t height) {
  return (width << kScreenCodeShift) | (height & kScreenCodeMask);
}

constexpr uint32_t ScreenCodeWidth(uint32_t code) {
  return code >> kScreenCodeShift;
}

constexpr uint32_t ScreenCodeHeight(uint32_t code) {
  return code & kScreenCodeMask;
}

}  // namespace qv
