/*
 * Builds boundMethod values with one factory per form, each setting the form tag, that form's
 * function and its parameters; the call operator dispatches on the tag.
 */
#include "align/boundMethod.h"

boundMethod boundMethod::direct(alignMethod method) {
  boundMethod bound;
  bound.form = methodForm::direct;
  bound.directMethod = method;
  return bound;
}

boundMethod boundMethod::peak(alignMethodPeak method, int32_t highWidth, bool fine) {
  boundMethod bound;
  bound.form = methodForm::peak;
  bound.peakMethod = method;
  bound.highWidth = highWidth;
  bound.fine = fine;
  return bound;
}

boundMethod boundMethod::shape(alignMethodShape method, int32_t lowWidth, int32_t highWidth, float threshold,
                               bool fine) {
  boundMethod bound;
  bound.form = methodForm::shape;
  bound.shapeMethod = method;
  bound.lowWidth = lowWidth;
  bound.highWidth = highWidth;
  bound.threshold = threshold;
  bound.fine = fine;
  return bound;
}

phi boundMethod::operator()(const imageReal<float>& fixed, const imageReal<float>& moving) const {
  switch (form) {
    case methodForm::peak:
      return peakMethod(fixed, moving, highWidth, fine);
    case methodForm::shape:
      return shapeMethod(fixed, moving, lowWidth, highWidth, threshold, fine);
    case methodForm::direct:
      // The direct form leaves the switch and takes the two-image call below, which a tag outside
      // the three cases also reaches.
      break;
  }
  return directMethod(fixed, moving);
}
