#pragma once

#include "core/imageReal.h"

// t * (high - low) + low: t = 0 gives low, t = 1 gives high.
double linear(double t, double low, double high);

// Bilinear interpolation of a float image at a real position (row, col), in
// double precision. Pixels outside the image count as 0, so a position half a
// pixel outside the first row gives half that row's value. Unlike the wrapping
// sampler of the resampling code, nothing is folded back into the image.
// A position that is not a number gives not-a-number.
double biLinear(const imageReal<float>& image, double row, double col);
