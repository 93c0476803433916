#pragma once

#include <cstdint>
#include <vector>

#include "core/sizeInt.h"

// Where the samples of the polar rings of radii rMin ... rMax lie in an image
// of rows x cols: ring r holds 2 * trunc(pi * r) samples, sample i at the angle
// 2 pi i / n(r) counter-clockwise as displayed from the direction of
// increasing column, about (rows/2, cols/2). The positions depend on the shape
// alone, so one table serves every polar representation of that shape made
// within one call; the sines and cosines are then computed once, not once per
// image.
struct ringPositions {
  sizeInt rows = 0;
  sizeInt cols = 0;
  int32_t rMin = 0;
  int32_t rMax = -1;
  // Samples of ring k are entries first[k] ... first[k + 1] - 1 of the
  // per-sample vectors.
  std::vector<sizeInt> first;
  std::vector<double> row;
  std::vector<double> col;
  // For a sample whose four bilinear neighbours all lie inside the image: the
  // index of its upper-left neighbour (row-major) and its fractions row -
  // floor(row), col - floor(col); -1 and unused fractions for the others,
  // which are sampled with the image's zero padding.
  std::vector<int64_t> upperLeft;
  std::vector<double> rowFraction;
  std::vector<double> colFraction;

  int32_t ringCount() const { return rMax >= rMin ? rMax - rMin + 1 : 0; }
};

// The table for radii rMin ... rMax (no rings when rMax < rMin). A negative
// radius, or a ring too long for the size integer, is refused with "Error:
// Ring radii are out of range!".
ringPositions makeRingPositions(sizeInt rows, sizeInt cols, int32_t rMin, int32_t rMax);

// The table of the rings that polar(image) samples: radii rows/5 ... rows/2.
// Fewer than 5 rows are refused ("Error: Polar rings need an image of at least
// 5 rows!"): the innermost ring would have radius 0 and no samples.
ringPositions makeRingPositions(sizeInt rows, sizeInt cols);
