#include "align/mainDirection.h"

#include <algorithm>
#include <cmath>

#include "align/angleCompletion.h"
#include "align/localMaximum.h"
#include "align/shiftEstimate.h"
#include "core/baseException.h"
#include "core/imageDataCheck.h"
#include "core/momentDirection.h"

namespace {

// The direction window of half-width lowWidth (rows/2 for -1) must lie
// inside the spectrum. A width past the edge is refused rather than clipped:
// the band is defined by that width, and a clipped one would quietly be
// another band.
void checkLowWidthFits(const imageReal<float>& image, int32_t lowWidth) {
  const int64_t hr = image.shape[0] / 2;
  const int64_t hc = image.shape[1] / 2;
  const int64_t w = lowWidth == -1 ? hr : lowWidth;
  if (w > hr || w > hc) throw baseException("Error: Low-pass width is too large for the image size!");
}

imageReal<double> cubedSpectrum(const imageReal<float>& image) {
  imageReal<double> power = amplitudeSpectrum(image);
  double* values = power.data.data.get();
  const sizeInt n = power.data.size;
  for (sizeInt k = 0; k < n; ++k) values[k] = values[k] * values[k] * values[k];
  return power;
}

}  // namespace

float cornerThreshold(const imageReal<double>& power) {
  const int32_t n = static_cast<int32_t>(power.shape[0] / 10);
  if (power.shape[1] < n) throw baseException("Error: Index out of range!");
  if (!dataHoldsShape(power)) throw baseException("Error: Data and shape are not matched!");
  const double terms = static_cast<double>(static_cast<int64_t>(n) * n);
  const sizeInt cols = power.shape[1];
  // A float accumulator, rounded after every addition.
  float sum = 0.0f;
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j) sum = static_cast<float>(sum + power.data.data[i * cols + j] / terms);
  return sum;
}

void cutBand(imageReal<double>& power, int32_t lowWidth, int32_t highWidth, double threshold) {
  if (!dataHoldsShape(power)) throw baseException("Error: Data and shape are not matched!");
  const sizeInt rows = power.shape[0];
  const sizeInt cols = power.shape[1];
  const int64_t hr = rows / 2;
  const int64_t hc = cols / 2;
  // Squares in 64 bits: the widths arrive unchecked from the command line.
  const int64_t inner = static_cast<int64_t>(highWidth) * highWidth;
  const int64_t outer = static_cast<int64_t>(lowWidth) * lowWidth;
  double* values = power.data.data.get();
  for (int64_t i = 0; i < rows; ++i) {
    for (int64_t j = 0; j < cols; ++j) {
      const int64_t d2 = (i - hr) * (i - hr) + (j - hc) * (j - hc);
      double& v = values[i * cols + j];
      if (!(inner < d2 && d2 < outer && v >= threshold)) v = 0.0;
    }
  }
}

phi alignShape(const imageReal<float>& fixed, const imageReal<float>& moving, int32_t lowWidth, int32_t highWidth,
               float threshold, bool fine) {
  if (fixed.shape[0] != moving.shape[0] || fixed.shape[1] != moving.shape[1])
    throw baseException("Error: Two images are not of the same shape!");
  checkShiftableShape(fixed);
  checkLowWidthFits(fixed, lowWidth);
  const int32_t inner = highWidth == -1 ? 0 : highWidth;

  imageReal<double> fixedPower = cubedSpectrum(fixed);
  imageReal<double> movingPower = cubedSpectrum(moving);
  float fixedThreshold = threshold;
  float movingThreshold = threshold;
  if (threshold == -1.0f) {
    fixedThreshold = cornerThreshold(fixedPower);
    movingThreshold = cornerThreshold(movingPower);
  }
  cutBand(fixedPower, lowWidth, inner, fixedThreshold);
  cutBand(movingPower, lowWidth, inner, movingThreshold);

  const float fixedDirection = momentDirection(fixedPower, lowWidth);
  const float movingDirection = momentDirection(movingPower, lowWidth);
  const double angle = rotationBetween(fixedDirection, movingDirection);
  // A band without weight has no direction (NaN). One blank image must not
  // end a whole run, so its rotation is left out and only the shift is found.
  if (!std::isfinite(angle)) return shiftOnly(fixed, moving);
  return angAll(angle, fixed, moving, fine);
}

bool bandHoldsFrequencies(sizeInt rows, sizeInt cols, int32_t lowWidth, int32_t highWidth) {
  const int64_t hr = rows / 2;
  const int64_t hc = cols / 2;
  const int64_t half = lowWidth == -1 ? hr : lowWidth;
  if (half < 1) return false;
  const int64_t inner = highWidth == -1 ? 0 : highWidth;
  const int64_t innerSquare = inner * inner;
  const int64_t outerSquare = static_cast<int64_t>(lowWidth) * lowWidth;
  // The window rows hr - half .. hr + half - 1, and the same for the columns;
  // clipped only to bound the loop (alignShape refuses a window past the edge).
  for (int64_t i = std::max<int64_t>(0, hr - half); i < std::min<int64_t>(rows, hr + half); ++i)
    for (int64_t j = std::max<int64_t>(0, hc - half); j < std::min<int64_t>(cols, hc + half); ++j) {
      const int64_t d2 = (i - hr) * (i - hr) + (j - hc) * (j - hc);
      if (innerSquare < d2 && d2 < outerSquare) return true;
    }
  return false;
}

phi alignShape(const imageReal<float>& fixed, const imageReal<float>& moving) {
  return alignShape(fixed, moving, 22, -1, -1.0f, false);
}
