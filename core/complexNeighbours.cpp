/*
 * Collects a pixel's in-image eight-neighbours from two step tables. valueInter copies the image
 * and overwrites each pixel near v with the mean of those neighbours. Both public functions check
 * the image once, then address pixels directly.
 */
#include "core/complexNeighbours.h"

#include <cmath>
#include <cstdint>

#include "core/complexDataCheck.h"

namespace {

// Entry k of both tables together gives one neighbour offset; their order fixes the clockwise
// order of the result.
constexpr int neighbourRowStep[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
constexpr int neighbourColStep[8] = {-1, 0, 1, 1, 1, 0, -1, -1};

inline bool inImage(const imageComplex& image, int64_t r, int64_t c) {
  return r >= 0 && r < image.shape[0] && c >= 0 && c < image.shape[1];
}

// Unchecked: the caller has checked the image.
arrayComplex neighboursOf(const imageComplex& image, int64_t i, int64_t j) {
  arrayComplex result;
  for (int k = 0; k < 8; ++k) {
    const int64_t r = i + neighbourRowStep[k];
    const int64_t c = j + neighbourColStep[k];
    // Example: in a 3 x 3 image, pixel (0, 0) yields only (0, 1), (1, 1) and (1, 0), in that
    // order.
    if (inImage(image, r, c)) result.append(image.data.data[r * image.shape[1] + c]);
  }
  return result;
}

}  // namespace

arrayComplex findNeighbour(const imageComplex& image, int32_t i, int32_t j) {
  checkComplexDataHoldsShape(image);
  return neighboursOf(image, i, j);
}

imageComplex valueInter(const imageComplex& image, const double* v) {
  checkComplexDataHoldsShape(image);
  imageComplex result(image);
  const sizeInt rows = image.shape[0];
  const sizeInt cols = image.shape[1];
  for (sizeInt i = 0; i < rows; ++i) {
    for (sizeInt j = 0; j < cols; ++j) {
      const complexPair& value = image.data.data[i * cols + j];
      const double dr = value[0] - v[0];
      const double di = value[1] - v[1];
      // The negated test also skips a pixel whose distance is not a number.
      if (!(std::sqrt(dr * dr + di * di) < 1e-5)) continue;
      const complexValue mean = neighboursOf(image, i, j).mean();
      result.data.data[i * cols + j][0] = mean[0];
      result.data.data[i * cols + j][1] = mean[1];
    }
  }
  return result;
}
