#pragma once

#include "core/arrayComplex.h"
#include "core/imageComplex.h"

// Point samplers of complex images. Unlike the real-image sampler nothing
// wraps: a neighbour outside the image is missing, and so is an in-image pixel
// whose real part is +infinity. Positions are (row x, column y) in single
// precision; a position that is not a number has no neighbours in the image.
// Each returns a new pair that the caller owns (array deletion built in).

// Bilinear value at (x, y) from the valid ones among the four neighbours
// (floor(x), floor(y)) ... (floor(x) + 1, floor(y) + 1); (0, 0) when none is valid.
complexValue interBiLinear(const imageComplex& image, float x, float y);

// Plain mean of the in-image pixels among (floor(x), floor(y)), (floor(x),
// ceil(y)), (ceil(x), floor(y)), (ceil(x), ceil(y)); (0, 0) when none is in the
// image. No weighting by distance.
complexValue interAvg(const imageComplex& image, float x, float y);

// The interAvg rule written into out, for the per-pixel loops of warp and the
// polar resampling: no allocation, and no check of the image, which the caller
// has made once with checkComplexDataHoldsShape.
void interAvgInto(const imageComplex& image, float x, float y, complexPair& out);
