/*
 * Fills a new int image with 1 wherever a pixel's squared distance from the centre is at most
 * radius squared, and with 0 elsewhere.
 */
#include "core/circularMask.h"

#include <cstdint>

imageReal<int> circularMask(const sizeInt* shape, double radius) {
  imageReal<int> mask(shape);
  const int64_t rows = mask.shape[0];
  const int64_t cols = mask.shape[1];
  const double centreRow = static_cast<double>(rows) * 0.5;
  const double centreCol = static_cast<double>(cols) * 0.5;
  const double limit = radius * radius;
  int* out = mask.data.data.get();
  for (int64_t i = 0; i < rows; ++i) {
    const double di = static_cast<double>(i) - centreRow;
    const double di2 = di * di;
    int* line = out + i * cols;
    for (int64_t j = 0; j < cols; ++j) {
      const double dj = static_cast<double>(j) - centreCol;
      // Example with rows = cols = 4 and radius 1: pixel (1, 2) gives 1 >= 1 + 0, so it is 1.
      line[j] = limit >= di2 + dj * dj ? 1 : 0;
    }
  }
  return mask;
}
