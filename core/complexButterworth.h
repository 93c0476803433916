#pragma once

#include <cstdint>

#include "core/imageComplex.h"

// Butterworth weightings of complex images about a centre (row, column) given
// as two 32-bit integers. d is the distance of pixel (i, j) from the centre;
// both parts of every pixel are divided by the weight's denominator q. The
// exponent is n itself (not 2n): for n = 2 the low-pass weight at d = d0 is 1/2.
// n = 0 halves every pixel; d0 = 0 divides by zero with the usual infinities.

// q = 1 + (d / d0)^n.
imageComplex butterworthLow(const imageComplex& image, const int32_t* centre, float d0, int32_t n);

// q = 1 + (d0 / d)^n; the centre pixel itself becomes (0, 0).
imageComplex butterworthHigh(const imageComplex& image, const int32_t* centre, float d0, int32_t n);
