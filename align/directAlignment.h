#pragma once

#include <functional>

#include "align/phi.h"
#include "core/imageReal.h"

// Direct alignment: alternate translation estimates (cross-correlation) and
// rotation estimates (angular correlation of polar rings) on a working copy of
// the moving image, in two chains that start with one or the other, and keep
// the chain whose alignment of the untouched moving image scores higher.
//
// The images must have one shape, even row and column counts and at least 5
// rows (the polar rings).

// The counter-clockwise turn {a, 0, 0}, a in [0, 360) degrees, that brings the
// moving image's content onto the fixed image's about (rows/2, cols/2).
phi rotateFFTX(const imageReal<float>& fixed, const imageReal<float>& moving);

// The phi for which applyPhi(moving, result) lies on the fixed image. Chain 1
// wins only with a strictly higher score. In QORV a result with a shift beyond
// 20 pixels loses both shifts and keeps its angle.
phi alignFFTX(const imageReal<float>& fixed, const imageReal<float>& moving);

// Exposed for tests and other callers.

// Most iterations of one chain.
constexpr int directChainIterations = 3;

// The step estimators of a chain, each given the current working image.
struct directChainSteps {
  std::function<phi(const imageReal<float>& working)> translation;  // uses rowShift, colShift
  std::function<double(const imageReal<float>& working)> rotation;  // degrees
};

// Where a chain ended: its record, its working image and how many iterations
// it ran. applyPhi(moving, record) reproduces working up to the resampling.
struct directChain {
  phi record;
  imageReal<float> working;
  int iterations = 0;
};

// Runs one chain on a copy of the moving image: translation step first when
// translationFirst is set, rotation step first otherwise. An iteration stops
// the chain when |row step| < 1, |column step| < 1 and the angle step < 1 (no
// absolute value: a step just below 360 is a large turn).
directChain runDirectChain(const imageReal<float>& moving, bool translationFirst, const directChainSteps& steps);

// The chain with the system's estimators, shiftFFTX and rotateFFTX against
// the fixed image.
directChain runDirectChain(const imageReal<float>& fixed, const imageReal<float>& moving, bool translationFirst);

// The choice between the records of the two chains: the first (translation
// first) only when applyPhi(moving, first) scores strictly higher against
// the fixed image than applyPhi(moving, second); a tie keeps the second.
phi chooseDirectRecord(const imageReal<float>& fixed, const imageReal<float>& moving, const phi& first,
                       const phi& second);

// Record update after a rotation step by deltaAngle degrees. The shift
// already applied to the working image turns with it about the centre,
// (r, c) -> (r cos d - c sin d, r sin d + c cos d), so that applyPhi (turn,
// then shift) still reproduces the working image; the angle is the sum.
phi addRotationStep(const phi& record, double deltaAngle);

// The angle brought to at most 360 by whole turns (never below 0 when it
// starts at or above 0).
double reduceDirectAngle(double angle);

// QORV's rule on the returned record: both shifts become 0 when either
// exceeds 20 pixels in magnitude; QORVLARGE returns the record unchanged.
phi limitDirectShift(const phi& record);
