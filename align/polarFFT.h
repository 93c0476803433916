#pragma once

#include "core/imageComplex.h"
#include "core/imageReal.h"

// Full spectrum (of the image's shape) of the log-polar resampling of the
// band-passed amplitude spectrum. The amplitude spectrum, zero frequency at
// (rows/2, cols/2), is damped toward its edges by the Hann window laid over it
// five times, and then its centre is cut away by keeping A - hanning(A), A
// times one minus the window. In the log-polar grid a rotation of the image is
// a cyclic shift along the rows, which the spectrum turns into a phase.
// The image needs at least two rows and two columns.
imageComplex polarFFT(const imageReal<float>& image);
