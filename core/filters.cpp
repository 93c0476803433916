#include "core/filters.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/baseException.h"
#include "core/bindImage.h"
#include "core/fft.h"
#include "core/imageComplex.h"
#include "core/imageDataCheck.h"
#include "core/mathConstants.h"

namespace {

// Hann window over n samples: 0 at both ends, 1 in the middle for odd n.
std::vector<double> hannWindow(int64_t n) {
  std::vector<double> window(static_cast<size_t>(n));
  const double last = static_cast<double>(n - 1);
  for (int64_t k = 0; k < n; ++k) window[k] = 0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(k) / last);
  return window;
}

// Mean of a block accumulated in single precision: each value is divided by
// the count in double and the running sum is rounded to float after every
// addition, as the noise level has always been taken. An empty block gives 0.
float singlePrecisionMean(const imageReal<double>& block) {
  const double count = static_cast<double>(block.data.size);
  float mean = 0.0f;
  for (sizeInt k = 0; k < block.data.size; ++k)
    mean = static_cast<float>(static_cast<double>(mean) + block.data.data[k] / count);
  return mean;
}

int64_t periodicIndex(int64_t k, int64_t n) {
  const int64_t r = k % n;
  return r < 0 ? r + n : r;
}

}  // namespace

template <>
imageReal<double> hanning<double>(const imageReal<double>& image) {
  const int64_t rows = image.shape[0];
  const int64_t cols = image.shape[1];
  // The window is the product of the column window repeated as rows and the
  // row window repeated as columns; building those repeats refuses a count
  // below 1, rows first. The product is formed here pixel by pixel, with the
  // same roundings: W(i, j) = c[j] * r[i], result = image * W.
  if (rows < 1 || cols < 1) throw baseException("Error: Length of extension should positive!");
  if (rows < 2 || cols < 2) throw baseException("Error: Image should have at least two rows and two columns!");
  int64_t count = 0;
  if (__builtin_mul_overflow(rows, cols, &count) || count != static_cast<int64_t>(image.data.size))
    throw baseException("Error: Two arrays are not of the same shape!");
  const std::vector<double> columnWindow = hannWindow(cols);
  const std::vector<double> rowWindow = hannWindow(rows);
  imageReal<double> result(image.shape);
  const double* in = image.data.data.get();
  double* out = result.data.data.get();
  for (int64_t i = 0; i < rows; ++i)
    for (int64_t j = 0; j < cols; ++j) out[i * cols + j] = in[i * cols + j] * (columnWindow[j] * rowWindow[i]);
  return result;
}

template <>
imageReal<float> denoiseSS<float>(const imageReal<float>& image) {
  const imageComplex spectrum = fftShift2(fft2(image));
  const imageReal<double> magnitude = spectrum.abs();
  const imageReal<double> phase = spectrum.angle();
  imageReal<double> power = magnitude * magnitude;

  // The transform has checked that rows * cols fits 32 bits.
  const int32_t rows = static_cast<int32_t>(image.shape[0]);
  const int32_t cols = static_cast<int32_t>(image.shape[1]);
  const int32_t d = rows / 10;
  const float m1 = singlePrecisionMean(power.get(0, 0, d, d));
  const float m2 = singlePrecisionMean(power.get(rows - d, 0, d, d));
  const float m3 = singlePrecisionMean(power.get(0, cols - d, d, d));
  const float m4 = singlePrecisionMean(power.get(rows - d, cols - d, d, d));
  const double noise =
      (static_cast<double>(m1) + static_cast<double>(m2) + static_cast<double>(m3) + static_cast<double>(m4)) * 0.25;

  double* values = power.data.data.get();
  for (sizeInt k = 0; k < power.data.size; ++k) {
    const double v = values[k] - noise;
    values[k] = std::sqrt(v < 0.0 ? 0.0 : v);
  }
  return ifft2C(ifftShift2(bind(power, phase))).abs().asType<float>();
}

template <>
imageReal<float> convolutionFourier<float, double>(const imageReal<float>& image, const imageReal<double>& kernel) {
  const int64_t kr = kernel.shape[0];
  const int64_t kc = kernel.shape[1];
  if (kr < 1 || kc < 1 || kr % 2 == 0 || kc % 2 == 0)
    throw baseException("Error: Size of convolution kernel should be odd integer!");
  if (!dataHoldsShape(image) || !dataHoldsShape(kernel)) throw baseException("Error: Data and shape are not matched!");
  const int64_t rows = image.shape[0];
  const int64_t cols = image.shape[1];
  if (rows < 1 || cols < 1) throw baseException("Error: Size of FFT should be positive!");
  const int64_t hr = (kr - 1) / 2;
  const int64_t hc = (kc - 1) / 2;

  // Grid: the image with hr rows and hc columns repeated periodically on each
  // side, then hr zero rows and hc zero columns more, so that the circular
  // correlation on the grid never wraps into the block that is kept. Checked
  // here, before anything is allocated, against the transform's 32-bit limit.
  constexpr int64_t maxValues = std::numeric_limits<int32_t>::max();
  if (hr > maxValues || hc > maxValues) throw baseException("Error: Size of FFT is too large!");
  const int64_t gridRows = rows + 3 * hr;
  const int64_t gridCols = cols + 3 * hc;
  if (gridRows > maxValues || gridCols > maxValues || gridRows * gridCols > maxValues)
    throw baseException("Error: Size of FFT is too large!");

  imageReal<double> padded(static_cast<sizeInt>(gridRows), static_cast<sizeInt>(gridCols));
  std::vector<int64_t> sourceColumn(static_cast<size_t>(cols + 2 * hc));
  for (int64_t b = 0; b < cols + 2 * hc; ++b) sourceColumn[b] = periodicIndex(b - hc, cols);
  const float* in = image.data.data.get();
  double* grid = padded.data.data.get();
  for (int64_t a = 0; a < rows + 2 * hr; ++a) {
    const float* sourceRow = in + periodicIndex(a - hr, rows) * cols;
    for (int64_t b = 0; b < cols + 2 * hc; ++b)
      grid[a * gridCols + b] = static_cast<double>(sourceRow[sourceColumn[b]]);
  }

  // The kernel with its centre at (0, 0); its upper and left parts wrap to the
  // bottom and right edges of the grid.
  imageReal<double> wrapped(static_cast<sizeInt>(gridRows), static_cast<sizeInt>(gridCols));
  double* k = wrapped.data.data.get();
  for (int64_t u = 0; u < kr; ++u)
    for (int64_t v = 0; v < kc; ++v)
      k[periodicIndex(u - hr, gridRows) * gridCols + periodicIndex(v - hc, gridCols)] = kernel.data.data[u * kc + v];

  const imageComplex product = fft2(padded) * fft2(wrapped).conj();
  const imageReal<double> correlation = ifft2C(product).real();
  return correlation
      .get(static_cast<int32_t>(hr), static_cast<int32_t>(hc), static_cast<int32_t>(rows), static_cast<int32_t>(cols))
      .asType<float>();
}
