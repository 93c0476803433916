/*
 * Estimates the rotation between two images of one shape from the direction of the strongest peak
 * of their power spectra. alignPeak checks the pair and the cut width, then alignByPeak takes each
 * amplitude spectrum. peakDirection normalises the spectrum by its centre, zeroes the central cut
 * and turns the argmax position into degrees. rotationBetween takes the wrapped difference of the
 * two directions, and angAll completes the angle. The two alignPeak overloads differ only in the
 * width and in the shape of the cut.
 */
#include "align/localMaximum.h"

#include <cmath>
#include <limits>
#include <memory>

#include "align/angleCompletion.h"
#include "align/shiftEstimate.h"
#include "core/baseException.h"
#include "core/fft.h"
#include "core/imageComplex.h"
#include "core/imageDataCheck.h"
#include "core/mathConstants.h"

namespace {

void checkPair(const imageReal<float>& fixed, const imageReal<float>& moving) {
  if (fixed.shape[0] != moving.shape[0] || fixed.shape[1] != moving.shape[1])
    throw baseException("Error: Two images are not of the same shape!");
  // The completion needs the shift estimate; refuse before any transform.
  checkShiftableShape(fixed);
}

// The cut around the centre must stay inside the spectrum; a width that
// reaches past an edge is refused rather than clipped, since a clipped cut
// could remove the whole spectrum and silently give a meaningless angle.
void checkCutFits(int64_t rows, int64_t cols, int32_t w) {
  const int64_t hr = rows / 2;
  const int64_t hc = cols / 2;
  // A negative width cuts nothing, so there is nothing to fit. With 64 rows, hr is 32: w 31
  // reaches row 63 and passes, while w 32 reaches row 64 and is refused.
  if (w < 0) return;
  if (hr - w < 0 || hr + w > rows - 1 || hc - w < 0 || hc + w > cols - 1)
    throw baseException("Error: High-pass width is too large for the image size!");
}

phi alignByPeak(const imageReal<float>& fixed, const imageReal<float>& moving, int32_t w, bool squareCut, bool fine) {
  imageReal<double> fixedSpectrum = amplitudeSpectrum(fixed);
  imageReal<double> movingSpectrum = amplitudeSpectrum(moving);
  const double fixedDirection = peakDirection(fixedSpectrum, w, squareCut);
  const double movingDirection = peakDirection(movingSpectrum, w, squareCut);
  return angAll(rotationBetween(fixedDirection, movingDirection), fixed, moving, fine);
}

}  // namespace

imageReal<double> amplitudeSpectrum(const imageReal<float>& image) { return fftShift2(fft2(image)).abs(); }

double peakDirection(imageReal<double>& spectrum, int32_t w, bool squareCut) {
  const sizeInt rows = spectrum.shape[0];
  const sizeInt cols = spectrum.shape[1];
  const sizeInt hr = rows / 2;
  const sizeInt hc = cols / 2;
  if (rows < 1 || cols < 1) throw baseException("Error: Spectrum is empty!");
  if (!dataHoldsShape(spectrum)) throw baseException("Error: Data and shape are not matched!");
  checkCutFits(rows, cols, w);
  double* values = spectrum.data.data.get();

  // Normalised power: the scalar division rule, so a zero centre (an image
  // summing to 0) makes every value +infinity.
  const double centre = values[hr * cols + hc];
  const double centrePower = centre * centre;
  const sizeInt n = spectrum.data.size;
  // With a zero centre every value ties at infinity until the cut is zeroed below, so the argmax
  // falls on the first uncut position.
  if (centrePower == 0.0) {
    for (sizeInt k = 0; k < n; ++k) values[k] = std::numeric_limits<double>::infinity();
  } else {
    for (sizeInt k = 0; k < n; ++k) values[k] = values[k] * values[k] / centrePower;
  }

  if (w >= 0) {
    const int64_t w2 = static_cast<int64_t>(w) * w;
    for (int64_t di = -w; di <= w; ++di) {
      for (int64_t dj = -w; dj <= w; ++dj) {
        // Without squareCut only the disc d^2 <= w^2 is zeroed; with it, the whole (2w+1) x (2w+1)
        // square is zeroed.
        if (!squareCut && di * di + dj * dj > w2) continue;
        values[(hr + di) * cols + (hc + dj)] = 0.0;
      }
    }
  }

  const std::unique_ptr<int32_t[]> peak = spectrum.argmax();
  // Rows grow downwards, so hr - row makes upward positive. A peak at (hr - 1, hc + 1) gives
  // atan2(1, 1), which is 45 degrees after the scaling below.
  const double radians = std::atan2(static_cast<double>(hr - peak[0]), static_cast<double>(peak[1] - hc));
  double degrees = radians * 0.5 / pi * 360.0;
  if (degrees < 0.0) degrees += 360.0;
  return degrees;
}

double rotationBetween(double fixedDirection, double movingDirection) {
  const double angle = fixedDirection - movingDirection;
  return angle < 0.0 ? angle + 360.0 : angle;
}

phi alignPeak(const imageReal<float>& fixed, const imageReal<float>& moving, int32_t highWidth, bool fine) {
  checkPair(fixed, moving);
  // The default radius is rows/15, which is 4 for 64 rows. It is checked here, so a bad width
  // fails before any transform.
  const int32_t w = highWidth == -1 ? static_cast<int32_t>(fixed.shape[0] / 15) : highWidth;
  checkCutFits(fixed.shape[0], fixed.shape[1], w);
  return alignByPeak(fixed, moving, w, false, fine);
}

phi alignPeak(const imageReal<float>& fixed, const imageReal<float>& moving) {
  checkPair(fixed, moving);
  const int32_t w = static_cast<int32_t>(fixed.shape[0] / 20);
  checkCutFits(fixed.shape[0], fixed.shape[1], w);
  return alignByPeak(fixed, moving, w, true, false);
}
