#include <gtest/gtest.h>

#include <cmath>

#include "align/polarFFT.h"
#include "core/fft.h"
#include "core/mathConstants.h"
#include "core/resample.h"
#include "tests/align/alignTestImages.h"

namespace {

double hann(sizeInt k, sizeInt n) { return 0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(k) / (n - 1)); }

// The band pass written out as one weight: the amplitude spectrum times W^5
// (the fivefold window) times 1 - W (its complement), W(i, j) the product of
// the row and column Hann windows.
TEST(polarFFT, isTheLogPolarSpectrumOfTheBandPassedAmplitude) {
  for (const imageReal<float>& x : {blobImage(32, 32), blobImage(24, 40)}) {
    const sizeInt rows = x.shape[0];
    const sizeInt cols = x.shape[1];
    imageReal<double> band = fftShift2(fft2(x)).abs();
    for (sizeInt i = 0; i < rows; ++i)
      for (sizeInt j = 0; j < cols; ++j) {
        const double w = hann(i, rows) * hann(j, cols);
        band.data.data[i * cols + j] *= std::pow(w, 5.0) * (1.0 - w);
      }
    const imageComplex expected = fft2(polarBack(band, true));
    const imageComplex p = polarFFT(x);
    ASSERT_EQ(p.shape[0], rows);
    ASSERT_EQ(p.shape[1], cols);
    double largest = 0.0;
    for (sizeInt k = 0; k < expected.data.size; ++k)
      largest = std::max(largest, std::hypot(expected.data.data[k][0], expected.data.data[k][1]));
    // The weights round differently from six window passes; the log-polar
    // sampler works in single precision, so the spectra agree to its rounding.
    for (sizeInt k = 0; k < p.data.size; ++k) {
      EXPECT_NEAR(p.data.data[k][0], expected.data.data[k][0], 1e-5 * largest) << k;
      EXPECT_NEAR(p.data.data[k][1], expected.data.data[k][1], 1e-5 * largest) << k;
    }
  }
}

}  // namespace
