#include "align/shiftEstimate.h"

#include <memory>

#include "core/baseException.h"
#include "core/fft.h"
#include "core/imageComplex.h"

void checkShiftableShape(const imageReal<float>& image) {
  const sizeInt rows = image.shape[0];
  const sizeInt cols = image.shape[1];
  if (rows < 2 || cols < 2 || rows % 2 != 0 || cols % 2 != 0)
    throw baseException("Error: Shift estimation needs even row and column counts of at least 2!");
}

phi shiftFFTX(const imageReal<float>& fixed, const imageReal<float>& moving) {
  if (fixed.shape[0] != moving.shape[0] || fixed.shape[1] != moving.shape[1])
    throw baseException("Error: Two images are not of the same shape!");
  checkShiftableShape(fixed);
  const sizeInt rows = fixed.shape[0];
  const sizeInt cols = fixed.shape[1];

  const imageComplex x = fft2Half(fixed);
  imageComplex z = fft2Half(moving);
  // z = y * conj(x) * (rows * cols), in place: the forward half transforms
  // divided by the pixel count, so it is multiplied back before the
  // undivided inverse. The product's components round as the complex
  // product with a conjugated right operand does.
  const double pixels = static_cast<double>(static_cast<int32_t>(rows * cols));
  const sizeInt n = z.data.size;
  for (sizeInt k = 0; k < n; ++k) {
    const double yr = z.data.data[k][0];
    const double yi = z.data.data[k][1];
    const double xr = x.data.data[k][0];
    const double xi = x.data.data[k][1];
    z.data.data[k][0] = (yr * xr + yi * xi) * pixels;
    z.data.data[k][1] = (yi * xr - yr * xi) * pixels;
  }
  const imageReal<double> correlation = ifft2Half(z);

  // First largest value in row-major order; NaN never wins.
  const std::unique_ptr<int32_t[]> peak = correlation.argmax();
  sizeInt r = peak[0];
  sizeInt c = peak[1];
  if (r > rows / 2) r -= rows;
  if (c > cols / 2) c -= cols;
  return phi{0.0, static_cast<double>(-r), static_cast<double>(-c)};
}
