#pragma once

#include <cstdint>

#include "core/imageReal.h"

// True when the shape is non-negative and the data holds rows * cols values,
// so that addressing pixel (i, j) at i * cols + j stays inside the buffer.
// The public fields allow an image whose shape and data disagree; the
// per-pixel loops check this once instead of at every read.
template <typename T>
bool dataHoldsShape(const imageReal<T>& image) {
  const int64_t rows = image.shape[0];
  const int64_t cols = image.shape[1];
  if (rows < 0 || cols < 0) return false;
  return cols == 0 || rows <= static_cast<int64_t>(image.data.size) / cols;
}
