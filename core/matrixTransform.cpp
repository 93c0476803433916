/*
 * Every constructor gets the fixed 3 x 3 shape from the base: the angle form and the copying form
 * start zeroed and then write their nine values, while the list form hands its values straight to
 * the base.
 */
#include "core/matrixTransform.h"

#include <algorithm>
#include <cmath>

#include "core/baseException.h"
#include "core/mathConstants.h"

namespace {

constexpr int32_t transformShape[2] = {3, 3};

}  // namespace

matrixTransform::matrixTransform(double deg, int32_t a, int32_t b) : matrix(transformShape) {
  const double t = deg / 360.0 * 2.0 * pi;
  const double c = std::cos(t);
  const double s = std::sin(t);
  const double values[9] = {c, s, static_cast<double>(a), -s, c, static_cast<double>(b), 0.0, 0.0, 1.0};
  // Stored row-major, so row 0 is (c, s, a).
  std::copy_n(values, 9, data.data.get());
}

matrixTransform::matrixTransform(const std::initializer_list<double>& values) : matrix(values, transformShape) {}

matrixTransform::matrixTransform(const matrix& m) : matrix(transformShape) {
  if (m.shape[0] != 3 || m.shape[1] != 3) throw baseException("Error: Shape of transform matrix should be 3*3!");
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t j = 0; j < 3; ++j) set(i, j, m.get(i, j));
}
