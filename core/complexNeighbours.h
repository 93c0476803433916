#pragma once

#include <cstdint>

#include "core/arrayComplex.h"
#include "core/imageComplex.h"

// The eight-neighbourhood of a pixel of a complex image, and the hole filling
// built on it.

// The neighbours of pixel (i, j) that lie in the image, clockwise as displayed
// from the upper left: (i-1, j-1), (i-1, j), (i-1, j+1), (i, j+1), (i+1, j+1),
// (i+1, j), (i+1, j-1), (i, j-1). The pixel itself is not included. Only
// in-image pixels are read, so a pixel outside the image yields just those of
// its neighbours that lie inside (none when it is farther out).
arrayComplex findNeighbour(const imageComplex& image, int32_t i, int32_t j);

// A copy of the image in which every pixel within 1e-5 of v (the modulus of
// the difference) is replaced by the mean of its neighbours. The neighbours
// are read from the input, so one pass never feeds on its own replacements;
// a pixel without neighbours (a 1 x 1 image) becomes (0, 0).
imageComplex valueInter(const imageComplex& image, const double* v);
