/*
 * Builds a spectrum in which a rotation of the image shows up as a phase, by way of a band-passed,
 * log-polar amplitude spectrum.
 */
#include "align/polarFFT.h"

#include "core/fft.h"
#include "core/filters.h"
#include "core/resample.h"

imageComplex polarFFT(const imageReal<float>& image) {
  imageReal<double> amplitude = fftShift2(fft2(image)).abs();
  for (int k = 0; k < 5; ++k) amplitude = hanning(amplitude);
  amplitude = amplitude - hanning(amplitude);
  return fft2(polarBack(amplitude, true));
}
