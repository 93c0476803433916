#pragma once

#include <cstdint>
#include <limits>

#include "core/baseException.h"
#include "core/sizeInt.h"

// Number of values of an image or stack shape. The product is formed in 64 bits
// with overflow checks, and refused when it does not fit the size integer of the
// build, so that no allocation is ever sized from a wrapped product.
inline sizeInt shapeValueCount(int64_t a, int64_t b, int64_t c = 1) {
  if (a < 0 || b < 0 || c < 0) throw baseException("Error: Shape has a negative size!");
  int64_t ab = 0;
  int64_t abc = 0;
  if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc) ||
      abc > static_cast<int64_t>(std::numeric_limits<sizeInt>::max()))
    throw baseException("Error: Shape holds more values than this build supports!");
  return static_cast<sizeInt>(abc);
}

// True when the window [start, start + length) lies in [0, limit); negative
// starts and lengths are refused too, so a window never reaches outside.
inline bool windowFits(int64_t start, int64_t length, int64_t limit) {
  return start >= 0 && length >= 0 && start <= limit && length <= limit - start;
}

// True when images [first, last] of a stack of rows x cols images lie inside
// data of the given size. Only an image past the end fails for nonnegative
// indices; negative ones are refused so that nothing outside is addressed.
inline bool stackImagesFit(int64_t first, int64_t last, const sizeInt* shape, sizeInt dataSize) {
  if (first < 0 || last < first || shape[1] < 0 || shape[2] < 0) return false;
  int64_t imageValues = 0;
  int64_t end = 0;
  if (__builtin_mul_overflow(static_cast<int64_t>(shape[1]), static_cast<int64_t>(shape[2]), &imageValues) ||
      __builtin_mul_overflow(last + 1, imageValues, &end))
    return false;
  return end <= static_cast<int64_t>(dataSize);
}
