#pragma once

#include "core/imageReal.h"

// The alignment of one image: rotate by `angle` degrees about (rows/2, cols/2)
// (positive turns the content counter-clockwise as displayed), then move the
// content `rowShift` rows down and `colShift` columns right. Angles are not
// reduced to any range.
struct phi {
  double angle = 0.0;
  double rowShift = 0.0;
  double colShift = 0.0;
};

// Rotation, then translation, each resampled once with wrap-around edges.
imageReal<float> applyPhi(const imageReal<float>& image, const phi& p);

// Undoes applyPhi up to the resampling: translation back, then rotation back.
imageReal<float> inversePhi(const imageReal<float>& image, const phi& p);
