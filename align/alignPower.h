#pragma once

#include <cstdint>

#include "align/phi.h"
#include "core/imageReal.h"

// Rotation {angle, 0, 0}, a whole angle in 0 ... 180, voted by the directions
// in which the power spectrum of the moving image and the upside-down power
// spectrum of the fixed image differ most: every element of the difference
// whose magnitude exceeds a tenth of the largest one votes for the whole degree
// of its direction seen from the centre (rows/2, cols/2), opposite directions
// sharing a bin; the first bin with the most votes wins. Writes that bin's vote
// count and a line end to standard output. Images of different rows or columns
// are refused ("Error: Two images are not of the same size!").
phi alignPower(const imageReal<float>& fixed, const imageReal<float>& moving);

// The vote bin of spectrum element (i, j) in a rows x cols spectrum: the
// direction atan2(rows/2 - i, j - cols/2), counter-clockwise from the direction
// of increasing column, in degrees truncated toward zero, plus 180 when
// negative: 0 to the right, 90 straight above or below, 180 to the left.
int32_t powerVoteBin(int64_t i, int64_t j, int64_t rows, int64_t cols);
