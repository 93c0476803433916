#pragma once

#include "core/imageReal.h"

// Principal direction of a non-negative weight image from its second moments,
// in degrees within [-90, 90], counter-clockwise as displayed from the
// direction of increasing column: weight along a row gives 0, along a column
// +-90, from the top-left to the bottom-right -45.
//
// The window is rows hr - w .. hr + w - 1 and columns hc - w .. hc + w - 1
// about (hr, hc) = (rows/2, cols/2); w = -1 selects w = hr. A window that does
// not fit inside the image is refused; a half-width below 1 (other than -1)
// gives an empty window and the angle 0. Weights summing to 0 have no centroid
// and give NaN.
//
// T is double (double sums) or int (integer sums and centroids, each addition
// truncated toward zero, as the integer form has always rounded).
template <typename T>
float momentDirection(const imageReal<T>& p, int w);

template <>
float momentDirection<double>(const imageReal<double>& p, int w);
template <>
float momentDirection<int>(const imageReal<int>& p, int w);
