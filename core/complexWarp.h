#pragma once

#include "core/imageComplex.h"

// Affine resampling of complex images by inverse mapping. Every output pixel
// takes the plain mean of the in-image pixels around its source position (the
// interAvg rule); a source without any in-image pixel gives (0, 0). Nothing
// wraps around: what leaves the image is lost and what enters is (0, 0).
// Geometry as for real images: (row, column), row 0 at the top, angles in
// degrees, positive turns the content counter-clockwise as displayed.

// m maps a source position (u, v) to the destination (m[0][0] u + m[0][1] v +
// m[0][2], m[1][0] u + m[1][1] v + m[1][2]); its third row is not read. A
// transform whose upper-left 2x2 determinant is 0 is refused.
imageComplex warp(const imageComplex& image, const float m[3][3]);

// The content moved a rows down and b columns right.
imageComplex shift(const imageComplex& image, float a, float b);

// The content turned by angle degrees about (rows/2, cols/2), truncated halves.
imageComplex rotate(const imageComplex& image, float angle);
