/*
 * Alignments that start from spectra and polar resampling. alignFFT and alignFFT2 each derive one
 * angle from a correlation of transformed images and hand it to angAll, which adds the shift and
 * the half-turn check without the fine search. alignShiftPolar instead tries a grid of whole
 * shifts and keeps the best-scoring rotation estimate.
 */
#include "align/fftAlignment.h"

#include <memory>

#include "align/angleCompletion.h"
#include "align/phaseCorrelation.h"
#include "align/polarFFT.h"
#include "align/shiftEstimate.h"
#include "core/baseException.h"
#include "core/correntropy.h"
#include "core/fft.h"
#include "core/filters.h"
#include "core/polar.h"
#include "core/resample.h"

phi alignFFT(const imageReal<float>& fixed, const imageReal<float>& moving) {
  // Tested before the two images are denoised and resampled apart; the
  // complex product would refuse them only then, with this message.
  if (fixed.shape[0] != moving.shape[0] || fixed.shape[1] != moving.shape[1])
    throw baseException("Error: Two images are not of the same size!");
  checkShiftableShape(fixed);
  const imageComplex fixedSpectrum = polarFFT(denoiseSS(fixed));
  const imageComplex movingSpectrum = polarFFT(denoiseSS(moving));
  const imageReal<double> correlation = ifft2C(normalizedCrossSpectrum(fixedSpectrum, movingSpectrum)).abs();
  const std::unique_ptr<int32_t[]> peak = correlation.argmax();
  // The first index of the correlation peak, taken as a fraction of the moving image's row count,
  // gives the angle: row 16 of 64 gives 90 degrees.
  const double angle = static_cast<double>(peak[0]) / static_cast<double>(moving.shape[0]) * 360.0;
  return angAll(angle, fixed, moving, false);
}

phi alignFFT2(const imageReal<float>& fixed, const imageReal<float>& moving) {
  if (fixed.shape[0] != moving.shape[0] || fixed.shape[1] != moving.shape[1])
    throw baseException("Error: Two images are not of the same shape!");
  checkShiftableShape(fixed);
  // Amplitude spectra do not change when the content is shifted, so the angle is measured apart
  // from the translation.
  const imageReal<float> fixedAmplitude = fftShift2(fft2(fixed)).abs().asType<float>();
  const imageReal<float> movingAmplitude = fftShift2(fft2(moving)).abs().asType<float>();
  const double angle = bestAngle(polarCorrelation(fixedAmplitude, movingAmplitude));
  return angAll(angle, fixed, moving, false);
}

phi alignShiftPolar(const imageReal<float>& fixed, const imageReal<float>& moving, int32_t a, int32_t b) {
  phi result{0.0, 0.0, 0.0};
  // Because this starts at 0, only a strictly positive score can win; with no such score, or with
  // a or b not positive, the result stays {0, 0, 0}. Ties keep the earlier (i, j).
  float bestScore = 0.0f;
  for (int32_t i = 0; i < a; ++i) {
    for (int32_t j = 0; j < b; ++j) {
      const float di = static_cast<float>(i);
      const float dj = static_cast<float>(j);
      const imageReal<float> movedBack = shift(fixed, -di, -dj);
      const double angle = rotateFFT(movedBack, moving).angle;
      // As applyPhi would place the moving image under {angle, i, j}.
      const imageReal<float> candidate = shift(rotate(moving, static_cast<float>(angle)), di, dj);
      const float score = correntropy(fixed, candidate);
      if (score > bestScore) {
        bestScore = score;
        result = phi{angle, static_cast<double>(i), static_cast<double>(j)};
      }
    }
  }
  return result;
}
