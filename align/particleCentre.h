#pragma once

#include <cstdint>

#include "align/phi.h"
#include "core/arrayReal.h"
#include "core/imageReal.h"

// Locating the particle in an image before aligning it.

// The side of the square window in which coordParticle looks for the particle.
constexpr int32_t particleWindowSide = 320;

// Intensity-weighted centre of the bright blob around pixel (r, c): square
// windows of half-side k = 1, 2, 3, ... about (r, c), clipped to the image,
// add every pixel above frac * image(r, c) to single-precision sums of the
// weight and of the row and column moments, without resetting them, so inner
// pixels count once per window that holds them. The search ends after the
// first window that holds a pixel not above that level (NaN is not above it),
// or after the first window that covers the whole image. The result is {0,
// row moment / weight, column moment / weight}: an absolute position, not a
// translation; 0 / 0 (NaN) when nothing was above the level. A pixel (r, c)
// outside the image is refused ("Error: Index out of range!").
phi gravityCenter(const imageReal<float>& image, int32_t r, int32_t c, float frac);

// The 3 x 3 smoothing kernel of coordParticle: a Gaussian of deviation 0.8
// whose offsets are taken from (2, 2), so its largest weight sits at the last
// row and column, normalised to sum 1. The correlation centres it at (1, 1),
// so the smoothed pixel draws mostly on the one below and to the right.
imageReal<double> particleSmoothingKernel();

// The square window {row0, col0, row1, col1} (ends exclusive) of the given
// side in which the particle most likely lies: after the image is smoothed by
// particleSmoothingKernel, the window with the highest contrast, variance /
// mean, its mean and variance summed in single precision in row-major order.
// Only windows that start at rows 0 ... rows - side - 1 and columns 0 ...
// cols - side - 1 are scored; the first of equal scores wins, a score must
// exceed 0 (so NaN never wins), and without a winner the window at (0, 0)
// comes back. An image of at most `side` rows or columns is one window, {0, 0,
// rows, cols}. A side below 1 is refused ("Error: Particle window side should
// be positive!"). T is float.
template <typename T>
arrayReal<int> coordParticle(const imageReal<T>& image, int32_t side = particleWindowSide);

template <>
arrayReal<int> coordParticle<float>(const imageReal<float>& image, int32_t side);

// Rotation from the principal directions of the two images' amplitude spectra,
// completed by angAll without fine search. Each image is first masked softly
// about the centre of its particle window (1 / (1 + (d / R)^10), R half the
// window's diagonal); the spectrum is thresholded at 4 times its mean and its
// largest 8-connected domain gives the direction. When a spectrum has no value
// at or above its threshold there is no domain and no direction: the rotation
// is left out and only the shift is found, as for any rotation that is not a
// finite number. Images of different rows or columns are refused ("Error: Two
// images are not of the same shape!"); the direction window needs rows <= cols.
phi alignParticle(const imageReal<float>& fixed, const imageReal<float>& moving);
