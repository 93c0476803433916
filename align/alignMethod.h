#pragma once

#include <cstdint>

#include "align/phi.h"
#include "core/imageReal.h"

// The three forms in which alignment methods are passed around. Each takes
// the fixed image (the reference) first and the moving image second and
// returns the phi for which applyPhi(moving, phi) lies on the fixed image.

// Direct alignment and the methods with built-in parameters.
using alignMethod = phi (*)(const imageReal<float>& fixed, const imageReal<float>& moving);

// Local Maximum: high-pass radius, fine-search flag.
using alignMethodPeak = phi (*)(const imageReal<float>& fixed, const imageReal<float>& moving, int32_t highWidth,
                                bool fine);

// Main Direction: low-pass radius, high-pass radius, power threshold, fine-search flag.
using alignMethodShape = phi (*)(const imageReal<float>& fixed, const imageReal<float>& moving, int32_t lowWidth,
                                 int32_t highWidth, float threshold, bool fine);
