#pragma once

#include "core/imageReal.h"

// The similarity score of the system: the mean over all pixels of
// exp(-(a - b)^2), 1 for identical images. Values enter unscaled (the kernel
// has no width). Images of different rows or columns are refused; two empty
// images give NaN (0 / 0). T is float.
template <typename T>
float correntropy(const imageReal<T>& a, const imageReal<T>& b);
