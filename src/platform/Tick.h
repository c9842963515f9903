#pragma once

#include <cstdint>

namespace qv {

// Milliseconds from a monotonic clock; wraps like the handheld's tick counter.
uint32_t GetTickCount();

void SleepMs(uint32_t milliseconds);

}  // namespace qv
