#include "core/complexPolar.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/complexDataCheck.h"
#include "core/complexNeighbours.h"
#include "core/complexSampling.h"
#include "core/mathConstants.h"

namespace {

float halfDiagonal(float r2, float c2) {
  return static_cast<float>(std::sqrt(static_cast<double>(r2) * r2 + static_cast<double>(c2) * c2));
}

// Rounds half away from zero in single precision and keeps the index inside
// 0 ... count - 1. Inside an image of two rows and columns or more the value
// already lies there; a one-row or one-column image has R <= 1 and its
// quotients can be 0 / 0, which then map to 0.
int64_t gridIndex(float value, sizeInt count) {
  const float rounded = std::round(value);
  if (!(rounded > 0.0f)) return 0;
  if (rounded >= static_cast<float>(count - 1)) return count - 1;
  return static_cast<int64_t>(rounded);
}

// Degrees from 0 up to 360, counter-clockwise as displayed from the direction
// of increasing column (dy grows upwards).
float angleOf(float dx, float dy) {
  if (dx == 0.0f) {
    if (dy > 0.0f) return 90.0f;
    if (dy < 0.0f) return 270.0f;
    return 0.0f;
  }
  const float half = 0.5f * std::atan(dy / dx);
  const double a = static_cast<double>(half) / pi * 360.0;
  if (dx > 0.0f) return static_cast<float>(dy >= 0.0f ? a : a + 360.0);
  return static_cast<float>(a + 180.0);
}

}  // namespace

imageComplex polarBack(const imageComplex& image, bool logRadius) {
  checkComplexDataHoldsShape(image);
  imageComplex result(image.shape);
  const sizeInt rows = image.shape[0];
  const sizeInt cols = image.shape[1];
  const float r2 = static_cast<float>(rows / 2);
  const float c2 = static_cast<float>(cols / 2);
  const float rMax = halfDiagonal(r2, c2);
  const float logMax = std::log(rMax);

  // The radii are the same on every row.
  std::vector<float> radius(static_cast<size_t>(cols));
  for (sizeInt j = 0; j < cols; ++j) {
    const float fraction = static_cast<float>(j) / static_cast<float>(cols);
    radius[static_cast<size_t>(j)] = logRadius ? std::exp(logMax * fraction) : fraction * rMax;
  }

  for (sizeInt i = 0; i < rows; ++i) {
    const float fraction = static_cast<float>(i) / static_cast<float>(rows);
    const float turn = 360.0f * fraction / 360.0f;
    const double theta = static_cast<double>(turn) * pi * 2.0;
    const double sn = std::sin(theta);
    const double cs = std::cos(theta);
    complexPair* line = result.data.data.get() + i * cols;
    for (sizeInt j = 0; j < cols; ++j) {
      const double rho = radius[static_cast<size_t>(j)];
      const float x = static_cast<float>(static_cast<double>(r2) - rho * sn);
      const float y = static_cast<float>(static_cast<double>(c2) - rho * cs);
      interAvgInto(image, x, y, line[j]);
    }
  }
  return result;
}

imageComplex polarFront(const imageComplex& image, bool logRadius) {
  checkComplexDataHoldsShape(image);
  imageComplex result(image.shape);
  const sizeInt rows = image.shape[0];
  const sizeInt cols = image.shape[1];
  const float r2 = static_cast<float>(rows / 2);
  const float c2 = static_cast<float>(cols / 2);
  const float rMax = halfDiagonal(r2, c2);
  const float logMax = std::log(rMax);
  const float lastCol = static_cast<float>(cols - 1);
  const float lastRow = static_cast<float>(rows - 1);

  for (sizeInt i = 0; i < rows; ++i) {
    for (sizeInt j = 0; j < cols; ++j) {
      const float dy = r2 - static_cast<float>(i);
      const float dx = static_cast<float>(j) - c2;
      const float rho = static_cast<float>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
      float radial = 0.0f;
      if (!logRadius)
        radial = lastCol * (rho / rMax);
      else if (rho != 0.0f)
        radial = (std::log(rho) / logMax) * lastCol;
      const int64_t c = gridIndex(radial, cols);
      const int64_t a = gridIndex(lastRow * (angleOf(dx, dy) / 360.0f), rows);
      // Counted backwards from row 0 with wrap-around: increasing angles on
      // decreasing rows, the sense in which polarBack turns.
      const int64_t row = a == 0 ? 0 : rows - a;
      const complexPair& value = image.data.data[i * cols + j];
      complexPair& out = result.data.data[row * cols + c];
      out[0] = value[0];
      out[1] = value[1];
    }
  }

  const double hole[2] = {0.0, 0.0};
  for (int pass = 0; pass < 3; ++pass) result = valueInter(result, hole);
  return result;
}
