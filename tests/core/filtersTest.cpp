#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/filters.h"
#include "core/imageReal.h"
#include "core/mathConstants.h"
#include "tests/support/thrownMessage.h"

namespace {

// Deterministic, irregular values in about [-2, 2].
template <typename T>
imageReal<T> patternImage(sizeInt rows, sizeInt cols, int seed) {
  imageReal<T> image(rows, cols);
  for (sizeInt k = 0; k < rows * cols; ++k)
    image.data.data[k] = static_cast<T>(1.5 * std::sin(0.7 * static_cast<double>(k) + seed) +
                                        0.5 * std::cos(0.013 * static_cast<double>(k * k) + 2.0 * seed));
  return image;
}

template <typename T>
T at(const imageReal<T>& image, sizeInt i, sizeInt j) {
  return image.data.data[i * image.shape[1] + j];
}

// The periodic correlation written out term by term.
std::vector<double> directCorrelation(const imageReal<float>& image, const imageReal<double>& kernel) {
  const sizeInt rows = image.shape[0];
  const sizeInt cols = image.shape[1];
  const sizeInt hr = (kernel.shape[0] - 1) / 2;
  const sizeInt hc = (kernel.shape[1] - 1) / 2;
  std::vector<double> result(static_cast<size_t>(rows * cols));
  for (sizeInt i = 0; i < rows; ++i)
    for (sizeInt j = 0; j < cols; ++j) {
      double sum = 0.0;
      for (sizeInt a = 0; a < kernel.shape[0]; ++a)
        for (sizeInt b = 0; b < kernel.shape[1]; ++b) {
          const sizeInt r = ((i + a - hr) % rows + rows) % rows;
          const sizeInt c = ((j + b - hc) % cols + cols) % cols;
          sum += static_cast<double>(at(image, r, c)) * at(kernel, a, b);
        }
      result[i * cols + j] = sum;
    }
  return result;
}

using cplx = std::complex<long double>;

// Direct DFT of a rows x cols grid in long double, sign -1 forward, +1 inverse
// (undivided).
std::vector<cplx> directDft(const std::vector<cplx>& x, sizeInt rows, sizeInt cols, int sign) {
  std::vector<cplx> y(x.size());
  for (sizeInt k = 0; k < rows; ++k)
    for (sizeInt l = 0; l < cols; ++l) {
      cplx sum = 0;
      for (sizeInt i = 0; i < rows; ++i)
        for (sizeInt j = 0; j < cols; ++j) {
          const long double turn =
              static_cast<long double>((i * k) % rows) / rows + static_cast<long double>((j * l) % cols) / cols;
          sum += x[i * cols + j] * std::polar(1.0L, sign * 2 * static_cast<long double>(pi) * turn);
        }
      y[k * cols + l] = sum;
    }
  return y;
}

// Spectral subtraction written out on the direct DFT, for even sizes.
std::vector<double> directDenoise(const imageReal<float>& image) {
  const sizeInt rows = image.shape[0];
  const sizeInt cols = image.shape[1];
  std::vector<cplx> x(static_cast<size_t>(rows * cols));
  for (sizeInt k = 0; k < rows * cols; ++k) x[k] = image.data.data[k];
  const std::vector<cplx> spectrum = directDft(x, rows, cols, -1);
  // Centred: frequency (0, 0) at (rows/2, cols/2).
  auto centred = [&](sizeInt i, sizeInt j) { return spectrum[((i + rows / 2) % rows) * cols + (j + cols / 2) % cols]; };
  const sizeInt d = rows / 10;
  auto cornerMean = [&](sizeInt r0, sizeInt c0) {
    float mean = 0.0f;
    for (sizeInt i = r0; i < r0 + d; ++i)
      for (sizeInt j = c0; j < c0 + d; ++j)
        mean = static_cast<float>(mean + static_cast<double>(std::norm(centred(i, j))) / static_cast<double>(d * d));
    return mean;
  };
  const long double noise = (static_cast<long double>(cornerMean(0, 0)) + cornerMean(rows - d, 0) +
                             cornerMean(0, cols - d) + cornerMean(rows - d, cols - d)) /
                            4;
  std::vector<cplx> cleaned(x.size());
  for (sizeInt i = 0; i < rows; ++i)
    for (sizeInt j = 0; j < cols; ++j) {
      const cplx s = centred(i, j);
      const long double magnitude = std::sqrt(std::max(0.0L, std::norm(s) - noise));
      const cplx unit = std::abs(s) > 0 ? s / std::abs(s) : cplx(1);
      cleaned[((i + rows / 2) % rows) * cols + (j + cols / 2) % cols] = magnitude * unit;
    }
  const std::vector<cplx> back = directDft(cleaned, rows, cols, +1);
  std::vector<double> result(x.size());
  for (size_t k = 0; k < back.size(); ++k) result[k] = static_cast<double>(std::abs(back[k]) / (rows * cols));
  return result;
}

}  // namespace

TEST(realHanningTest, WindowsEachAxisOverItsOwnLength) {
  imageReal<double> ones(5, 5);
  for (sizeInt k = 0; k < 25; ++k) ones.data.data[k] = 1.0;
  const imageReal<double> w = hanning(ones);
  EXPECT_NEAR(at(w, 2, 2), 1.0, 1e-15);
  EXPECT_NEAR(at(w, 1, 2), 0.5, 1e-15);
  EXPECT_NEAR(at(w, 2, 1), 0.5, 1e-15);
  EXPECT_NEAR(at(w, 1, 1), 0.25, 1e-15);
  for (sizeInt k = 0; k < 5; ++k) {
    EXPECT_NEAR(at(w, 0, k), 0.0, 1e-15);
    EXPECT_NEAR(at(w, 4, k), 0.0, 1e-15);
    EXPECT_NEAR(at(w, k, 0), 0.0, 1e-15);
    EXPECT_NEAR(at(w, k, 4), 0.0, 1e-15);
  }

  // 4 x 6: rows 0, 0.75, 0.75, 0; columns 0 at both ends, symmetric.
  const imageReal<double> image = patternImage<double>(4, 6, 3);
  const imageReal<double> h = hanning(image);
  const double rowWindow[4] = {0.0, 0.75, 0.75, 0.0};
  for (sizeInt i = 0; i < 4; ++i)
    for (sizeInt j = 0; j < 6; ++j) {
      const double columnWindow = 0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(j) / 5.0);
      EXPECT_NEAR(at(h, i, j), at(image, i, j) * rowWindow[i] * columnWindow, 1e-15) << i << "," << j;
    }
  EXPECT_NEAR(0.5 - 0.5 * std::cos(2.0 * pi / 5.0), 0.5 - 0.5 * std::cos(2.0 * pi * 4.0 / 5.0), 1e-15);
}

TEST(realHanningTest, RefusesImagesWithoutAWindow) {
  const std::vector<std::pair<sizeInt, sizeInt>> empty = {{4, 0}, {0, 4}, {0, 0}};
  for (const auto& s : empty)
    EXPECT_EQ(thrownMessage([&] { hanning(imageReal<double>(s.first, s.second)); }),
              "Error: Length of extension should positive!\n");
  // A single row or column has no window (its length minus 1 is the divisor).
  EXPECT_EQ(thrownMessage([] { hanning(imageReal<double>(1, 4)); }),
            "Error: Image should have at least two rows and two columns!\n");
  EXPECT_EQ(thrownMessage([] { hanning(imageReal<double>(4, 1)); }),
            "Error: Image should have at least two rows and two columns!\n");
}

TEST(denoiseSSTest, FewerThanTenRowsKeepTheModulus) {
  // No corner blocks, no noise: the image comes back as its modulus.
  const imageReal<float> image = patternImage<float>(6, 8, 1);
  const imageReal<float> result = denoiseSS(image);
  ASSERT_EQ(result.shape[0], 6);
  ASSERT_EQ(result.shape[1], 8);
  for (sizeInt k = 0; k < 48; ++k) EXPECT_NEAR(result.data.data[k], std::fabs(image.data.data[k]), 1e-6) << k;
}

TEST(denoiseSSTest, AFlatSpectrumIsRemovedWhole) {
  // One bright pixel: power 1 at every frequency, the noise level 1, nothing
  // left. Power 1 plus a constant: only the zero frequency keeps power,
  // (a + R C b)^2 - a^2, and the result is that root over R C everywhere.
  for (const auto& s : std::vector<std::pair<sizeInt, sizeInt>>{{10, 10}, {12, 16}, {20, 14}}) {
    imageReal<float> impulse(s.first, s.second);
    impulse.data.data[3 * s.second + 5] = 1.0f;
    const imageReal<float> cleared = denoiseSS(impulse);
    for (sizeInt k = 0; k < cleared.data.size; ++k) EXPECT_NEAR(cleared.data.data[k], 0.0f, 1e-6) << k;

    imageReal<float> lifted = impulse;
    for (sizeInt k = 0; k < lifted.data.size; ++k) lifted.data.data[k] += 0.25f;
    const double count = static_cast<double>(s.first * s.second);
    const double dc = 1.0 + 0.25 * count;
    const double level = std::sqrt(dc * dc - 1.0) / count;
    const imageReal<float> flat = denoiseSS(lifted);
    for (sizeInt k = 0; k < flat.data.size; ++k) EXPECT_NEAR(flat.data.data[k], level, 1e-6) << k;
  }
}

TEST(denoiseSSTest, TheNoiseLevelIsAveragedInSinglePrecision) {
  // 70 rows: blocks of 7 x 7 powers of 1. The 49 additions of 1/49, each
  // rounded to float, reach 1 - 5 * 2^-24 rather than 1, and the impulse keeps
  // the root of the difference at every frequency.
  imageReal<float> impulse(70, 70);
  impulse.data.data[3 * 70 + 5] = 1.0f;
  const imageReal<float> result = denoiseSS(impulse);
  const double left = std::sqrt(5.0) / 4096.0;
  for (sizeInt k = 0; k < result.data.size; ++k)
    EXPECT_NEAR(result.data.data[k], k == 3 * 70 + 5 ? left : 0.0, 1e-7) << k;
}

TEST(denoiseSSTest, MatchesTheDirectComputation) {
  // Non-square with corner blocks of 2 x 2, so the four corners hold
  // different powers and the right-hand ones start at cols - d.
  const imageReal<float> image = patternImage<float>(20, 14, 4);
  const std::vector<double> expected = directDenoise(image);
  const imageReal<float> result = denoiseSS(image);
  for (sizeInt k = 0; k < result.data.size; ++k) EXPECT_NEAR(result.data.data[k], expected[k], 2e-6) << k;
}

TEST(denoiseSSTest, CornerBlocksWiderThanTheImageAreRefused) {
  EXPECT_EQ(thrownMessage([] { denoiseSS(patternImage<float>(40, 2, 0)); }), "Error: Index out of range!\n");
}

TEST(convolutionFourierTest, IdentityAndShiftKernels) {
  for (const auto& s : std::vector<std::pair<sizeInt, sizeInt>>{{8, 8}, {6, 10}, {5, 7}}) {
    const imageReal<float> image = patternImage<float>(s.first, s.second, 2);
    imageReal<double> identity(1, 1);
    identity.data.data[0] = 1.0;
    const imageReal<float> same = convolutionFourier(image, identity);
    ASSERT_EQ(same.shape[0], s.first);
    ASSERT_EQ(same.shape[1], s.second);
    // The transform's rounding stays far below half a float step.
    for (sizeInt k = 0; k < image.data.size; ++k) EXPECT_EQ(same.data.data[k], image.data.data[k]) << k;

    // 1 at (1, 2): the content moves one column to the left and the first
    // column comes back at the right.
    imageReal<double> shiftKernel(3, 3);
    shiftKernel.data.data[1 * 3 + 2] = 1.0;
    const imageReal<float> moved = convolutionFourier(image, shiftKernel);
    for (sizeInt i = 0; i < s.first; ++i)
      for (sizeInt j = 0; j < s.second; ++j)
        EXPECT_EQ(at(moved, i, j), at(image, i, (j + 1) % s.second)) << i << "," << j;
  }
}

TEST(convolutionFourierTest, MatchesTheDirectPeriodicCorrelation) {
  struct convolutionCase {
    sizeInt rows;
    sizeInt cols;
    sizeInt kr;
    sizeInt kc;
  };
  const std::vector<convolutionCase> cases = {
      {8, 8, 3, 3},    // grid 11 x 11
      {16, 12, 5, 3},  // grid 22 x 15
      {7, 9, 3, 5},    // odd image
      {6, 10, 1, 7},   // one-row kernel
      {3, 4, 9, 7},    // kernel larger than the image: it wraps more than once
  };
  for (const auto& c : cases) {
    const imageReal<float> image = patternImage<float>(c.rows, c.cols, 5);
    const imageReal<double> kernel = patternImage<double>(c.kr, c.kc, 6);
    const std::vector<double> expected = directCorrelation(image, kernel);
    const imageReal<float> result = convolutionFourier(image, kernel);
    ASSERT_EQ(result.shape[0], c.rows);
    ASSERT_EQ(result.shape[1], c.cols);
    for (sizeInt k = 0; k < result.data.size; ++k)
      EXPECT_NEAR(result.data.data[k], expected[k], 1e-5 * (1.0 + std::fabs(expected[k])))
          << c.rows << "x" << c.cols << " kernel " << c.kr << "x" << c.kc << " at " << k;
  }
}

TEST(convolutionFourierTest, RefusesEvenAndEmptyKernels) {
  const imageReal<float> image = patternImage<float>(8, 8, 0);
  const std::vector<std::pair<sizeInt, sizeInt>> kernels = {{2, 3}, {3, 0}, {3, 4}, {0, 0}};
  for (const auto& k : kernels)
    EXPECT_EQ(thrownMessage([&] { convolutionFourier(image, imageReal<double>(k.first, k.second)); }),
              "Error: Size of convolution kernel should be odd integer!\n")
        << k.first << "x" << k.second;
  EXPECT_EQ(thrownMessage([] { convolutionFourier(imageReal<float>(0, 4), imageReal<double>(3, 3)); }),
            "Error: Size of FFT should be positive!\n");
}
