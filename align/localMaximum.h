#pragma once

#include <cstdint>

#include "align/phi.h"
#include "core/imageReal.h"

// Local Maximum: the rotation from the direction of the strongest spectral
// peak outside a high-pass disc, completed by angAll. A highWidth of -1
// selects rows/15; any other negative width cuts nothing.
phi alignPeak(const imageReal<float>& fixed, const imageReal<float>& moving, int32_t highWidth, bool fine);

// Built-in parameters: radius rows/20, the whole square around the centre
// cut, no fine search.
phi alignPeak(const imageReal<float>& fixed, const imageReal<float>& moving);

// Exposed for tests and other callers.

// abs(fftShift2(fft2(image))): zero frequency at (rows/2, cols/2).
imageReal<double> amplitudeSpectrum(const imageReal<float>& image);

// Direction in [0, 360) degrees of the first largest value of the spectrum
// after it is squared and divided by its squared centre value and the
// radius-w disc (or, with squareCut, the square of half-side w) is set to 0,
// seen from the centre, counter-clockwise from the direction of increasing
// column. The spectrum is changed in place. The cut must fit the spectrum.
double peakDirection(imageReal<double>& spectrum, int32_t w, bool squareCut);

// The rotation that turns a direction of the moving image onto one of the
// fixed image: fixedDirection - movingDirection, plus 360 when negative.
double rotationBetween(double fixedDirection, double movingDirection);
