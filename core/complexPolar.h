#pragma once

#include "core/imageComplex.h"

// Cartesian-to-polar resampling of complex images onto a grid of the input's
// shape: row i an angle, column j a radius. The centre is (rows/2, cols/2)
// with truncated halves, and R = sqrt(r2^2 + c2^2) is half the diagonal.

// Sampling: pixel (i, j) is the interAvg value at (r2 - rho sin t, c2 - rho
// cos t) with t = 2 pi i / rows and rho = (j / cols) R, or R^(j / cols) with
// logRadius (column 0 is then radius 1). Row 0 runs from the centre to the
// left and the angle turns clockwise as displayed with the row index; unlike
// the real-image polarBack the column offset is subtracted. Positions outside
// the image give (0, 0).
imageComplex polarBack(const imageComplex& image, bool logRadius);

// Scattering: every input pixel is written to the output pixel of its angle
// (counter-clockwise as displayed from the direction of increasing column) and
// radius, later pixels overwriting earlier ones; then three passes of
// valueInter with (0, 0) fill the pixels that nothing reached. Angle index a
// = round((rows - 1) phi / 360) goes to row (rows - a) mod rows, so the angle
// turns clockwise with the row index as in polarBack.
imageComplex polarFront(const imageComplex& image, bool logRadius);
