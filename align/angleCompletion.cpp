/*
 * Turns a rotation guess into a full alignment. Each tried angle rotates the moving image, applies
 * a cross-correlation shift and is scored against the fixed image by correntropy. searchAngle
 * walks the candidate angles through whatever evaluation it is given, and angAll and shiftOnly
 * bind it to evaluateAngle after checking the pair.
 */
#include "align/angleCompletion.h"

#include <cmath>

#include "align/shiftEstimate.h"
#include "core/baseException.h"
#include "core/correntropy.h"
#include "core/resample.h"

namespace {

void checkPair(const imageReal<float>& fixed, const imageReal<float>& moving) {
  if (fixed.shape[0] != moving.shape[0] || fixed.shape[1] != moving.shape[1])
    throw baseException("Error: Two images are not of the same shape!");
  checkShiftableShape(fixed);
}

}  // namespace

phi withTrustedShift(const phi& p) {
  if (std::fabs(p.rowShift) > largestTrustedShift || std::fabs(p.colShift) > largestTrustedShift)
    return phi{p.angle, 0.0, 0.0};
  return p;
}

angleCandidate evaluateAngle(double angle, const imageReal<float>& fixed, const imageReal<float>& moving) {
  // The rotation comes before the shift, so the returned {angle, row, col} matches the order
  // applyPhi applies: turn, then shift.
  const imageReal<float> turned = rotate(moving, static_cast<float>(angle));
  const phi s = shiftFFTX(fixed, turned);
  const imageReal<float> moved = shift(turned, static_cast<float>(s.rowShift), static_cast<float>(s.colShift));
  return angleCandidate{phi{angle, s.rowShift, s.colShift}, correntropy(moved, fixed)};
}

phi searchAngle(double angle, bool fine, const std::function<angleCandidate(double)>& evaluate) {
  angleCandidate best = evaluate(angle);
  const auto tryAngle = [&](double a) {
    const angleCandidate c = evaluate(a);
    if (c.score > best.score) best = c;
  };
  if (fine) {
    // Whole-degree angles in double arithmetic: no integer conversion of
    // the caller's value is needed.
    const double t = std::trunc(angle);
    // For an angle of 37.6 this tries 17, 19, ..., 55; if 41 then leads, the next three tries are
    // 40, 41 and 42.
    for (int k = 0; k < 20; ++k) tryAngle(t - 20.0 + 2.0 * k);
    const double b = std::trunc(best.alignment.angle);
    tryAngle(b - 1.0);
    tryAngle(b);
    tryAngle(b + 1.0);
  }
  // A spectrum knows a direction only up to a half turn.
  const double a = best.alignment.angle;
  // An angle of exactly 180 maps to 360, not to 0.
  tryAngle(a > 180.0 ? a - 180.0 : a + 180.0);
  return withTrustedShift(best.alignment);
}

phi angAll(double angle, const imageReal<float>& fixed, const imageReal<float>& moving, bool fine) {
  checkPair(fixed, moving);
  // Every candidate angle goes to the resampling in single precision.
  if (!std::isfinite(static_cast<float>(angle))) throw baseException("Error: Rotation angle is not a finite number!");
  return searchAngle(angle, fine, [&](double a) { return evaluateAngle(a, fixed, moving); });
}

phi shiftOnly(const imageReal<float>& fixed, const imageReal<float>& moving) {
  checkPair(fixed, moving);
  return withTrustedShift(evaluateAngle(0.0, fixed, moving).alignment);
}
