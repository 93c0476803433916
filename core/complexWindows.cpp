/*
 * Applies Hann and Hamming windows to complex images. One cosine window is built per side, their
 * outer product is formed from two extensions, and both parts of each pixel are multiplied by its
 * weight. The two public functions differ only in the constant and the cosine factor.
 */
#include "core/complexWindows.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/arrayReal.h"
#include "core/baseException.h"
#include "core/complexDataCheck.h"
#include "core/extend2Image.h"
#include "core/mathConstants.h"

namespace {

constexpr double twoPi = 2.0 * pi;

// Window positions and extension lengths are 32-bit; a longer side (possible
// only in the 64-bit build) is refused rather than truncated.
int32_t windowLength(sizeInt n) {
  if (n > std::numeric_limits<int32_t>::max()) throw baseException("Error: Image is too large for a window!");
  return static_cast<int32_t>(n);
}

arrayReal<double> window(int32_t n, double constant, double cosineFactor) {
  arrayReal<double> w(n);
  // Hann example with n = 5: k = 0 gives 0.5 - 0.5 cos 0 = 0, and k = 2 gives 0.5 - 0.5 cos pi =
  // 1.
  const double denominator = static_cast<double>(n - 1);
  for (int32_t k = 0; k < n; ++k)
    w.data[k] = constant - cosineFactor * std::cos((static_cast<double>(k) * twoPi) / denominator);
  return w;
}

imageComplex windowed(const imageComplex& image, double constant, double cosineFactor) {
  checkComplexDataHoldsShape(image);
  const int32_t rows = windowLength(image.shape[0]);
  const int32_t cols = windowLength(image.shape[1]);
  const arrayReal<double> colWindow = window(cols, constant, cosineFactor);
  const arrayReal<double> rowWindow = window(rows, constant, cosineFactor);
  // W(i, j) = wr(i) wc(j), built as the product of the two extensions.
  const imageReal<double> weights =
      extend2Image(colWindow, rows, extendAsRows) * extend2Image(rowWindow, cols, extendAsColumns);
  imageComplex result(image.shape);
  const sizeInt count = static_cast<sizeInt>(rows) * cols;
  // Pixels are addressed flat; the check at the top ensures the input holds at least rows * cols
  // pairs.
  for (sizeInt k = 0; k < count; ++k) {
    const double w = weights.data.data[k];
    result.data.data[k][0] = image.data.data[k][0] * w;
    result.data.data[k][1] = image.data.data[k][1] * w;
  }
  return result;
}

}  // namespace

imageComplex hanning(const imageComplex& image) { return windowed(image, 0.5, 0.5); }

imageComplex hamming(const imageComplex& image) { return windowed(image, 0.54, 0.46); }
