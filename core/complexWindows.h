#pragma once

#include "core/imageComplex.h"

// Separable symmetric windows applied to complex images: pixel (i, j) is
// multiplied, both parts, by w(i) over the rows times w(j) over the columns,
// where w(k) runs over k = 0 ... N - 1 with the argument 2 pi k / (N - 1), so
// the first and last row and column get the end value of the window. A window
// of length 1 divides by 0 and is not a number throughout. An image with no
// rows or no columns is refused.

// w(k) = 0.5 - 0.5 cos(2 pi k / (N - 1)): 0 at both ends.
imageComplex hanning(const imageComplex& image);

// w(k) = 0.54 - 0.46 cos(2 pi k / (N - 1)): 0.08 at both ends.
imageComplex hamming(const imageComplex& image);
