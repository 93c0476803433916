#pragma once

#include <functional>

#include "align/phi.h"
#include "core/arrayReal.h"
#include "core/imageReal.h"

// Puts the content of one image into a standard position by comparing it with
// its own mirror images: the centre of symmetry onto the mirror axes, the axis
// of mirror symmetry upright, and a quarter turn clockwise when the content is
// wider than tall. The mean is taken out before and added back after; the
// result is masked by the disc of radius rows/2 unless its last iteration made
// the quarter turn. The image needs even row and column counts and at least 5
// rows.
imageReal<float> centerImage(const imageReal<float>& image);

// Exposed for tests and other callers.

// Most iterations of the centring.
constexpr int centerIterations = 5;

// The two estimators of an iteration, each given the working image: the
// unhalved mirror shifts {0, row, col}, and the turn a in [0, 360) that brings
// the image onto its left-right mirror.
struct centringSteps {
  std::function<phi(const imageReal<float>& w)> shift;
  std::function<double(const imageReal<float>& w)> tilt;
};

// Where a centring ended: the centred image, the record that was applied to
// the image (less its mean) to make it, and the number of iterations run.
// The loop stops after an iteration whose unhalved estimates are all below
// 1 (the turn without absolute value, so one just below 360 goes on), or
// after the fifth.
struct centring {
  imageReal<float> image;
  phi record;
  int iterations = 0;
};

centring runCentring(const imageReal<float>& image, const centringSteps& steps);

// The turn {a, 0, 0} from w onto its left-right mirror (rotateFFTX).
phi mirrorTilt(const imageReal<float>& w);

// The unhalved mirror estimates of one working image, {0, row, col}: the mean
// of the usable shifts that bring w onto its up-down mirror and onto its
// point mirror (rows), and onto its left-right and point mirrors (columns). A
// shift is usable when its magnitude is below rows / 3 (cols / 3), as real
// quotients; a direction without a usable shift gets 0.
phi mirrorShiftEstimate(const imageReal<float>& w);

// last - first over the indices whose value reaches min + 0.75 (max - min);
// 0 for an empty profile.
sizeInt profileExtent(const arrayReal<float>& profile);

// The largest value of every column (the column profile, widthwise) or of
// every row (the row profile, heightwise).
arrayReal<float> columnProfile(const imageReal<float>& w);
arrayReal<float> rowProfile(const imageReal<float>& w);
