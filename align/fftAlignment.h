#pragma once

#include <cstdint>

#include "align/phi.h"
#include "core/imageReal.h"

// Rotation estimators completed by angAll (no fine search: the guess, then its
// twin at +-180, each with its shift, under the 20-pixel rule).

// The rotation from the phase correlation of polarFFT of the two denoised
// images: peak row / rows * 360. Images of different rows or columns are
// refused ("Error: Two images are not of the same size!").
phi alignFFT(const imageReal<float>& fixed, const imageReal<float>& moving);

// The rotation from the polar correlation of the two centred amplitude spectra
// (as float images). Images of different rows or columns are refused ("Error:
// Two images are not of the same shape!"); the rings need at least 5 rows.
phi alignFFT2(const imageReal<float>& fixed, const imageReal<float>& moving);

// Exhaustive search over the whole-pixel shifts (i, j), i = 0 ... a - 1 (outer),
// j = 0 ... b - 1 (inner): the rotation of each is rotateFFT of the fixed image
// moved back by (i, j) against the moving image, and the candidate {angle, i, j}
// is scored by correntropy of the fixed image and the moving image under it.
// The first candidate with the highest score above 0 wins; {0, 0, 0} when none
// scores above 0, and at once when a < 1 or b < 1. Only non-negative shifts are
// tried.
phi alignShiftPolar(const imageReal<float>& fixed, const imageReal<float>& moving, int32_t a, int32_t b);
