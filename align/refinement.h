#pragma once

#include <cstdint>

#include "align/alignMethod.h"
#include "align/boundMethod.h"
#include "core/imageReal.h"
#include "core/stackReal.h"

// One pass over the stack: every image, in order, is aligned to the reference
// and replaced by its aligned version. With `update` the reference becomes
// ref (1 - w) + aligned w after each image, w = 2 / count, and is centred after
// images 0, 10, 20, ...; later images are thus aligned to the reference as the
// earlier ones left it. Without `update` the reference is not touched. One
// pass for every form: the overloads of the forms bind their method and call
// the first.
void refinement(stackReal<float>& stack, imageReal<float>& ref, const boundMethod& method, bool update);
void refinement(stackReal<float>& stack, imageReal<float>& ref, alignMethod method, bool update);
void refinement(stackReal<float>& stack, imageReal<float>& ref, alignMethodPeak method, int32_t highWidth, bool fine,
                bool update);
void refinement(stackReal<float>& stack, imageReal<float>& ref, alignMethodShape method, int32_t lowWidth,
                int32_t highWidth, float threshold, bool fine, bool update);
