#pragma once

#include "core/imageReal.h"

// Filters of real images. Each takes its input by reference to constant and
// returns a new image of the input's shape.

// The image times a separable Hann window, 0.5 - 0.5 cos(2 pi k / (n - 1))
// along each axis over that axis' own length n. An image without rows or
// columns is refused by extend2Image; one of a single row or column (where
// n - 1 = 0 has no window) is refused as well. T is double.
template <typename T>
imageReal<T> hanning(const imageReal<T>& image);

// Denoising by spectral subtraction: the noise level is the mean power of the
// four d x d corner blocks of the centred spectrum (the highest frequencies),
// d = rows / 10 on both axes; it is subtracted from the power, negative values
// are cut to 0, and the square root is recombined with the original phase.
// The result is the modulus of the inverse transform. Fewer than 10 rows give
// empty blocks and the noise level 0; corner blocks wider than the image are
// refused ("Error: Index out of range!"). T is float.
template <typename T>
imageReal<T> denoiseSS(const imageReal<T>& image);

// Periodic correlation with an odd-sized kernel (not flipped), through the
// Fourier transform:
//   result(i, j) = sum over (a, b) of image((i + a - hr) mod R, (j + b - hc) mod C) * kernel(a, b)
// with (hr, hc) the kernel's centre. The transforms run on a grid of
// (R + 3 hr) x (C + 3 hc), which is odd along an axis of even length whenever
// the kernel's half-size hr (or hc) is odd; the full transforms are exact for
// odd lengths too. Kernels larger than the image wrap around it more than once
// and still give this sum. T is float, K is double.
template <typename T, typename K>
imageReal<T> convolutionFourier(const imageReal<T>& image, const imageReal<K>& kernel);

template <>
imageReal<double> hanning<double>(const imageReal<double>& image);
template <>
imageReal<float> denoiseSS<float>(const imageReal<float>& image);
template <>
imageReal<float> convolutionFourier<float, double>(const imageReal<float>& image, const imageReal<double>& kernel);
