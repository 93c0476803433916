#pragma once

#include <cstdint>

#include "align/alignMethod.h"
#include "align/boundMethod.h"
#include "core/imageReal.h"
#include "core/stackReal.h"

// Starting references of an alignment run. Both refuse a stack without
// images ("Error: Stack is empty!"): there is no mean of nothing, and the pair
// levels would never come down to one image.

// The mean image of the stack (float sum of the images, then divided by the
// count in float), centred.
imageReal<float> initReference(const stackReal<float>& stack);

// Pairwise averaging, level by level, until one image remains: image 2l + 1 is
// aligned to image 2l and the two are averaged; an odd last image is carried
// to the next level unchanged. Averages of pairs that start at an index
// divisible by 10 are centred. The stack is not changed. One pairing rule
// for every form: the overloads of the forms bind their method and call the
// first.
imageReal<float> reference(const stackReal<float>& stack, const boundMethod& method);
imageReal<float> reference(const stackReal<float>& stack, alignMethod method);
imageReal<float> reference(const stackReal<float>& stack, alignMethodPeak method, int32_t highWidth, bool fine);
imageReal<float> reference(const stackReal<float>& stack, alignMethodShape method, int32_t lowWidth, int32_t highWidth,
                           float threshold, bool fine);
