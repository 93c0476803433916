#pragma once

#include "core/arrayComplex.h"
#include "core/arrayReal.h"
#include "core/imageComplex.h"
#include "core/imageReal.h"

// Discrete Fourier transforms over FFTW (double precision).
//
// Every call makes one FFTW_ESTIMATE plan on buffers from fftw_malloc,
// executes it once and destroys it; nothing is kept between calls. Inputs are
// left unchanged, results are new containers.
//
// Signs: forward transforms use exp(-2 pi i jk/n), inverses exp(+2 pi i jk/n).
//
// Normalisation (each forward/inverse pair gives the input back):
//   fft, fft2            unnormalised     ifftC, ifftR, ifft2C, ifft2R   divide by n (rows * cols)
//   fftHalf, fft2Half    divide by n      ifftHalf, ifft2Half            undivided
//
// Layouts, all unshifted (zero frequency first):
//   full spectrum of n samples: n values, value k is frequency k; values
//     n/2 + 1 .. n - 1 are the negative frequencies. Images: frequency (k, l)
//     at row k, column l, row-major, same shape as the image.
//   half spectrum of n real samples (n even): n/2 + 1 values, frequencies
//     0 .. n/2. Of an image rows x cols (cols even): shape (rows, cols/2 + 1),
//     every row frequency but only the non-negative column frequencies.
//   inverse of a half spectrum of m values (columns): 2 (m - 1) samples
//     (columns), so the output length is always even.
//   ifftR / ifft2R read only the first n/2 + 1 values (columns of every row):
//     the spectrum is taken to be Hermitian.
//
// Limits: every transformed length is at least 1 and a transform holds fewer
// than 2^31 values (FFTW takes 32-bit sizes). The full transforms are exact for
// odd lengths too; the half-spectrum forward transforms refuse an odd length,
// where the half layout above is not defined.

arrayComplex fft(const arrayReal<double>& a);
arrayComplex fft(const arrayComplex& a);
arrayComplex ifftC(const arrayComplex& a);
arrayReal<double> ifftR(const arrayComplex& a);
arrayComplex fftHalf(const arrayReal<double>& a);
arrayReal<double> ifftHalf(const arrayComplex& a);

imageComplex fft2(const imageReal<double>& image);
imageComplex fft2(const imageComplex& image);
imageComplex ifft2C(const imageComplex& image);
imageReal<double> ifft2R(const imageComplex& spectrum);
imageComplex fft2Half(const imageReal<double>& image);
imageReal<double> ifft2Half(const imageComplex& spectrum);

// Real images of another element type: every value is converted to double on
// its way into the transform buffer, exactly as the double image would hold it.
// Instantiated in fft.cpp for float and int32_t.
template <typename T>
imageComplex fft2(const imageReal<T>& image);
template <typename T>
imageComplex fft2Half(const imageReal<T>& image);

// Half swaps that move the zero frequency to index n/2, resp. (rows/2, cols/2):
// fftShift gives out(i) = in((i + n - n/2) mod n), ifftShift its inverse
// out(i) = in((i + n/2) mod n). For even sizes the two are the same operation.
arrayComplex fftShift(const arrayComplex& a);
arrayComplex ifftShift(const arrayComplex& a);
imageComplex fftShift2(const imageComplex& image);
imageComplex ifftShift2(const imageComplex& image);
