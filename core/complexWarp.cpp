#include "core/complexWarp.h"

#include <cmath>
#include <cstdint>

#include "core/baseException.h"
#include "core/complexDataCheck.h"
#include "core/complexSampling.h"
#include "core/mathConstants.h"

imageComplex warp(const imageComplex& image, const float m[3][3]) {
  checkComplexDataHoldsShape(image);
  imageComplex result(image.shape);
  // A singular transform has no inverse map: every source position would be
  // infinite or not a number, so it is refused as for real images.
  const float det = m[0][0] * m[1][1] - m[0][1] * m[1][0];
  if (det == 0.0f) throw baseException("Error: Transform is not invertible!");

  // The inverse map, once per call: destination (i, j) reads source (u, v).
  const float a00 = m[1][1] / det;
  const float a01 = -m[0][1] / det;
  const float a10 = -m[1][0] / det;
  const float a11 = m[0][0] / det;
  const float b0 = (m[0][1] * m[1][2] - m[1][1] * m[0][2]) / det;
  const float b1 = (m[1][0] * m[0][2] - m[0][0] * m[1][2]) / det;

  const sizeInt rows = image.shape[0];
  const sizeInt cols = image.shape[1];
  for (sizeInt i = 0; i < rows; ++i) {
    const float fi = static_cast<float>(i);
    complexPair* line = result.data.data.get() + i * cols;
    for (sizeInt j = 0; j < cols; ++j) {
      const float fj = static_cast<float>(j);
      const float u = a01 * fj + a00 * fi + b0;
      const float v = a11 * fj + a10 * fi + b1;
      interAvgInto(image, u, v, line[j]);
    }
  }
  return result;
}

imageComplex shift(const imageComplex& image, float a, float b) {
  const float m[3][3] = {{1.0f, 0.0f, a}, {0.0f, 1.0f, b}, {0.0f, 0.0f, 1.0f}};
  return warp(image, m);
}

imageComplex rotate(const imageComplex& image, float angle) {
  // The angle is negated because the map runs with row 0 at the top: turning
  // the display counter-clockwise is a clockwise turn in (row, column).
  float theta = -angle / 360.0f;
  theta = theta * 2.0f;
  theta = static_cast<float>(static_cast<double>(theta) * pi);
  const float s = std::sin(theta);
  const float c = std::cos(theta);
  const float r2 = static_cast<float>(image.shape[0] / 2);
  const float c2 = static_cast<float>(image.shape[1] / 2);
  const float m[3][3] = {{c, s, r2 - r2 * c - c2 * s}, {-s, c, c2 - c2 * c + r2 * s}, {0.0f, 0.0f, 1.0f}};
  return warp(image, m);
}
