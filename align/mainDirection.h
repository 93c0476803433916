#pragma once

#include <cstdint>

#include "align/phi.h"
#include "core/imageReal.h"

// Main Direction: the rotation from the principal directions of the cubed
// amplitude spectra inside the band highWidth^2 < d^2 < lowWidth^2, after
// values below the power threshold are cut, completed by angAll. A highWidth
// of -1 means no inner cut; a threshold of exactly -1 gives every image the
// mean of its own highest-frequency corner block. When either band holds no
// weight the rotation is unknown and the result is the shift alone.
phi alignShape(const imageReal<float>& fixed, const imageReal<float>& moving, int32_t lowWidth, int32_t highWidth,
               float threshold, bool fine);

// Built-in parameters: low-pass width 22, no inner cut, per-image threshold,
// no fine search.
phi alignShape(const imageReal<float>& fixed, const imageReal<float>& moving);

// False when the widths leave no spectrum pixel of a rows x cols image in
// the band that alignShape reads, so that every image, whatever it holds,
// would be aligned by its shift alone: no pixel inside the direction window
// with highWidth^2 < d^2 < lowWidth^2 (highWidth -1: no inner cut). A
// low-pass width below 1 other than -1 has an empty window; -1 keeps only
// d^2 < 1, the centre, which is always cut.
bool bandHoldsFrequencies(sizeInt rows, sizeInt cols, int32_t lowWidth, int32_t highWidth);

// Exposed for tests and other callers.

// Mean of the n x n block at the top-left corner of a centred spectrum,
// n = rows/10, as a single-precision running sum of the double terms v/(n*n).
float cornerThreshold(const imageReal<double>& power);

// Keeps a value only where highWidth^2 < d^2 < lowWidth^2 (d measured from
// (rows/2, cols/2)) and the value is not below the threshold; every other
// value becomes 0. In place.
void cutBand(imageReal<double>& power, int32_t lowWidth, int32_t highWidth, double threshold);
