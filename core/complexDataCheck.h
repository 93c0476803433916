#pragma once

#include <cstdint>

#include "core/baseException.h"
#include "core/imageComplex.h"

// The public fields allow a complex image whose shape and data disagree. The
// operations on complex images address pixel (i, j) at i * cols + j directly,
// so they refuse such an image once, before any read, instead of checking
// every read.
inline void checkComplexDataHoldsShape(const imageComplex& image) {
  const int64_t rows = image.shape[0];
  const int64_t cols = image.shape[1];
  const bool holds = rows >= 0 && cols >= 0 && (cols == 0 || rows <= static_cast<int64_t>(image.data.size) / cols);
  if (!holds) throw baseException("Error: Data and shape are not matched!");
}
