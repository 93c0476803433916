/*
 * Applies an alignment to an image and undoes it; each step is one resampling, and the parameters
 * are narrowed to float first.
 */
#include "align/phi.h"

#include "core/resample.h"

imageReal<float> applyPhi(const imageReal<float>& image, const phi& p) {
  const imageReal<float> turned = rotate(image, static_cast<float>(p.angle));
  return shift(turned, static_cast<float>(p.rowShift), static_cast<float>(p.colShift));
}

imageReal<float> inversePhi(const imageReal<float>& image, const phi& p) {
  // The shift went on last, so it comes off first; the rotation is undone only after it.
  const imageReal<float> moved = shift(image, -static_cast<float>(p.rowShift), -static_cast<float>(p.colShift));
  return rotate(moved, -static_cast<float>(p.angle));
}
