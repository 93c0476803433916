#pragma once

#include "align/phi.h"
#include "core/imageComplex.h"
#include "core/imageReal.h"

// Phase correlation: the cross spectrum X conj(Y) of two full spectra of one
// shape (fixed side X, moving side Y), divided by its own modulus, keeps only
// the phase difference; its inverse transform peaks at the offset between the
// two signals.
//
// A frequency where the cross spectrum is exactly 0 (either spectrum is 0
// there, as at every frequency but 0 of a constant image) carries no phase and
// is set to 0 instead of being divided: the quotient would be infinite, and
// one infinite value makes the whole correlation non-finite, its peak
// meaningless. Spectra of different shapes are refused by the complex product
// ("Error: Two images are not of the same size!").
imageComplex normalizedCrossSpectrum(const imageComplex& fixedSpectrum, const imageComplex& movingSpectrum);

// Whole-pixel translation {0, rowShift, colShift} that brings the moving image
// onto the fixed one, from the peak of the phase correlation of the full
// spectra; the same convention as shiftFFTX. Peaks past the half are taken as
// negative shifts and a peak at the half stays positive, so for an even side n
// the shifts lie in [-n/2 + 1, n/2] (shiftFFTX reads a move of n/2 as -n/2).
// The result is always finite: a constant image gives {0, 0, 0}.
phi shiftFFT(const imageReal<float>& fixed, const imageReal<float>& moving);

// Rotation {angle, 0, 0} from the phase correlation of the linear-radius
// polar resamplings, whose rows are the angles: the angle is peak row / rows *
// 360, a multiple of 360 / rows in [0, 360), never wrapped.
phi rotateFFT(const imageReal<float>& fixed, const imageReal<float>& moving);
