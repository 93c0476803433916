#pragma once

#include "core/imageReal.h"

// Resampling of real images. There is no zero border: a position outside the
// image is folded back into it with the periods rows - 1 and cols - 1, so the
// last row and column are shared by both ends of a period.
//
// Geometry: (row, column) with row 0 at the top; angles in degrees, positive
// turns the content counter-clockwise as displayed; the centre of rotation and
// of the polar grid is (rows/2, cols/2) with truncated halves.
//
// Images with at least one value and fewer than two rows or two columns are
// refused (the period would be 0); empty images come back empty, unsampled.

// Bilinear value at (row, col) after folding, computed in single precision
// also for double images. T is float or double.
template <typename T>
T interBiLinear2Loop(const imageReal<T>& image, float row, float col);

// Affine warp by inverse mapping. m maps a source position (u, v) to the
// destination (m[0][0] u + m[0][1] v + m[0][2], m[1][0] u + m[1][1] v + m[1][2]);
// its third row is not read. A transform whose upper-left 2x2 determinant is 0
// is refused. T is float.
template <typename T>
imageReal<T> warp(const imageReal<T>& image, const float m[3][3]);

// The content turned by deg degrees about (rows/2, cols/2). T is float.
template <typename T>
imageReal<T> rotate(const imageReal<T>& image, float deg);

// The content moved a rows down and b columns right; what leaves at one edge
// comes back at the other. T is float.
template <typename T>
imageReal<T> shift(const imageReal<T>& image, float a, float b);

// Polar resampling of the same shape: row i is the angle 360 i / rows degrees
// (counter-clockwise from the direction of increasing column), column j the
// radius j / cols of half the diagonal, or that radius raised to the power
// j / cols when logRadius is set (column 0 is then radius 1). T is float or
// double.
template <typename T>
imageReal<T> polarBack(const imageReal<T>& image, bool logRadius);
