#pragma once

#include <cstdint>

#include "align/phi.h"
#include "core/imageReal.h"

// The fourth method form, taken only by the evaluation functions: the fixed
// and the moving image and one integer that the caller's method interprets
// (a width, for instance), returning the phi for which applyPhi(moving, phi)
// lies on the fixed image. No method of the system has this form; callers
// wrap their own.
using alignMethodWidth = phi (*)(const imageReal<float>& fixed, const imageReal<float>& moving, int32_t parameter);
