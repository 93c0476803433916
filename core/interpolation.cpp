#include "core/interpolation.h"

#include <cmath>
#include <cstdint>
#include <limits>

double linear(double t, double low, double high) { return t * (high - low) + low; }

namespace {

// Pixel (i, j) as a double, or 0 outside the image. The data size is checked as
// well, so an image whose shape claims more values than it holds is never read
// past its end.
double pixelOrZero(const imageReal<float>& image, int64_t i, int64_t j) {
  const int64_t rows = image.shape[0];
  const int64_t cols = image.shape[1];
  if (i < 0 || i >= rows || j < 0 || j >= cols) return 0.0;
  const int64_t k = i * cols + j;
  if (k >= static_cast<int64_t>(image.data.size)) return 0.0;
  return static_cast<double>(image.data.data[k]);
}

}  // namespace

double biLinear(const imageReal<float>& image, double row, double col) {
  if (std::isnan(row) || std::isnan(col)) return std::numeric_limits<double>::quiet_NaN();
  // Beyond these bounds all four neighbours lie outside and the value is 0;
  // returning early also keeps floor() of huge or infinite positions from
  // being converted to an integer. Inside them the 64-bit floor equals the
  // 32-bit one of any image that fits in memory.
  if (row < -1.0 || col < -1.0 || row >= static_cast<double>(image.shape[0]) ||
      col >= static_cast<double>(image.shape[1]))
    return 0.0;
  const int64_t i0 = static_cast<int64_t>(std::floor(row));
  const int64_t j0 = static_cast<int64_t>(std::floor(col));
  const double dy = row - static_cast<double>(i0);
  const double dx = col - static_cast<double>(j0);
  const double v00 = pixelOrZero(image, i0, j0);
  const double v10 = pixelOrZero(image, i0 + 1, j0);
  const double v01 = pixelOrZero(image, i0, j0 + 1);
  const double v11 = pixelOrZero(image, i0 + 1, j0 + 1);
  const double p = v00 + dy * (v10 - v00);
  const double q = v01 + dy * (v11 - v01);
  return p + dx * (q - p);
}
