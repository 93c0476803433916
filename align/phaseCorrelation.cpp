#include "align/phaseCorrelation.h"

#include <cstdint>
#include <memory>

#include "align/shiftEstimate.h"
#include "core/baseException.h"
#include "core/fft.h"
#include "core/resample.h"

namespace {

void checkSameShape(const imageReal<float>& fixed, const imageReal<float>& moving) {
  if (fixed.shape[0] != moving.shape[0] || fixed.shape[1] != moving.shape[1])
    throw baseException("Error: Two images are not of the same shape!");
}

}  // namespace

imageComplex normalizedCrossSpectrum(const imageComplex& fixedSpectrum, const imageComplex& movingSpectrum) {
  imageComplex q = fixedSpectrum * movingSpectrum.conj();
  const imageReal<double> modulus = q.abs();
  const sizeInt n = q.data.size;
  for (sizeInt k = 0; k < n; ++k) {
    const double m = modulus.data.data[k];
    if (m == 0.0) {
      q.data.data[k][0] = 0.0;
      q.data.data[k][1] = 0.0;
    } else {
      q.data.data[k][0] /= m;
      q.data.data[k][1] /= m;
    }
  }
  return q;
}

phi shiftFFT(const imageReal<float>& fixed, const imageReal<float>& moving) {
  checkSameShape(fixed, moving);
  checkShiftableShape(fixed);
  const imageReal<double> correlation = ifft2R(normalizedCrossSpectrum(fft2(fixed), fft2(moving)));
  // First largest value in row-major order; NaN never wins, and {0, 0} comes
  // back when nothing does, so the shift is finite whatever the images hold.
  const std::unique_ptr<int32_t[]> peak = correlation.argmax();
  const sizeInt rows = moving.shape[0];
  const sizeInt cols = moving.shape[1];
  sizeInt r = peak[0];
  sizeInt s = peak[1];
  if (r > rows / 2) r -= rows;
  if (s > cols / 2) s -= cols;
  // The conjugate sits on the moving side, so the peak already points from
  // the moving image to the fixed one: no sign change.
  return phi{0.0, static_cast<double>(r), static_cast<double>(s)};
}

phi rotateFFT(const imageReal<float>& fixed, const imageReal<float>& moving) {
  checkSameShape(fixed, moving);
  checkShiftableShape(fixed);
  const imageReal<float> fixedPolar = polarBack(fixed, false);
  const imageReal<float> movingPolar = polarBack(moving, false);
  const imageReal<double> correlation = ifft2R(normalizedCrossSpectrum(fft2(fixedPolar), fft2(movingPolar)));
  const std::unique_ptr<int32_t[]> peak = correlation.argmax();
  const double angle = static_cast<double>(peak[0]) / static_cast<double>(moving.shape[0]) * 360.0;
  return phi{angle, 0.0, 0.0};
}
