#pragma once

#include "align/phi.h"
#include "core/imageReal.h"

// Whole-pixel translation {0, rowShift, colShift} that brings the moving
// image onto the fixed one, from the peak of their circular cross-correlation.
// For an even side n the shifts lie in [-n/2, n/2 - 1].
phi shiftFFTX(const imageReal<float>& fixed, const imageReal<float>& moving);

// The half-spectrum correlation needs even row and column counts of at least
// two; everything built on it refuses other images up front with this check.
void checkShiftableShape(const imageReal<float>& image);
