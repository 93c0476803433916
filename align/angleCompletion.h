#pragma once

#include <functional>

#include "align/phi.h"
#include "core/imageReal.h"

// Shifts beyond this many pixels (either axis) are taken for a failed
// estimate: the result keeps its angle and loses both shifts.
constexpr double largestTrustedShift = 20.0;

// The 20-pixel rule: p with both shifts 0 when either exceeds
// largestTrustedShift in magnitude, otherwise p as it is.
phi withTrustedShift(const phi& p);

// One tried rotation: its full alignment and its similarity score.
struct angleCandidate {
  phi alignment;
  float score = 0.0f;
};

// Rotate the moving image by `angle` (single precision), estimate the shift
// against the fixed image, apply it and score the result against the fixed
// image by correntropy.
angleCandidate evaluateAngle(double angle, const imageReal<float>& fixed, const imageReal<float>& moving);

// The candidate order and the choice rule of angAll, with the evaluation
// passed in: the given angle; with `fine`, the even offsets -20 ... +18 around
// its truncation and then -1, 0, +1 around the truncated best; then the twin
// at +-180. A later candidate wins only with a strictly higher score. The
// 20-pixel rule is applied to the result.
phi searchAngle(double angle, bool fine, const std::function<angleCandidate(double)>& evaluate);

// Completes a rotation guess into a full alignment of the moving image onto
// the fixed one. The angle must be finite.
phi angAll(double angle, const imageReal<float>& fixed, const imageReal<float>& moving, bool fine);

// The alignment without rotation: the shift of the candidate at angle 0, under
// the 20-pixel rule. For methods whose rotation estimate failed.
phi shiftOnly(const imageReal<float>& fixed, const imageReal<float>& moving);
