#pragma once

#include <cstdint>

#include "align/alignMethod.h"
#include "align/phi.h"
#include "core/imageReal.h"

// One alignment method bound to the parameters of its form, called like the
// two-image form. A run picks it once and hands it to the reference, the
// refinement and the table, which then know nothing else about the method.
// Made by the factories only, so the function of the form is always set; the
// fields a form does not take keep their defaults and are not passed on.
struct boundMethod {
  enum class methodForm { direct, peak, shape };

  static boundMethod direct(alignMethod method);
  static boundMethod peak(alignMethodPeak method, int32_t highWidth, bool fine);
  static boundMethod shape(alignMethodShape method, int32_t lowWidth, int32_t highWidth, float threshold, bool fine);

  // The function of the form, fixed image first, then the form's parameters
  // in the order of its signature.
  phi operator()(const imageReal<float>& fixed, const imageReal<float>& moving) const;

  methodForm form = methodForm::direct;
  alignMethod directMethod = nullptr;
  alignMethodPeak peakMethod = nullptr;
  alignMethodShape shapeMethod = nullptr;
  int32_t lowWidth = -1;
  int32_t highWidth = -1;
  float threshold = -1.0f;
  bool fine = false;

private:
  boundMethod() = default;
};
