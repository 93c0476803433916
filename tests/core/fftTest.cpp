/*
 * Checks the FFT wrappers against an independent long-double direct DFT over even, odd and one-row
 * shapes, then through round trips, impulses, constant images and Hermitian symmetry. Full forward
 * transforms are compared undivided and complex inverses divided by the sample count.
 * Half-spectrum forward transforms are divided while their inverse is not, and a separate test
 * requires that division to round exactly like container division by a real number. The shift
 * tests trace where index 0 lands. The error tests pin each message both as thrown and as written
 * to standard error, including an allocation failure forced by an address-space limit in a
 * death-test child.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/baseException.h"
#include "core/fft.h"
#include "tests/support/thrownMessage.h"

namespace {

using cplx = std::complex<long double>;
using grid = std::vector<cplx>;  // row-major rows x cols

// Deterministic, irregular test values (no library random engine, so every
// platform sees the same inputs).
double sample(int64_t k, int seed) { return std::sin(0.7 * k + seed) + 0.5 * std::cos(0.013 * k * k + 2.0 * seed); }

// The value at each pixel depends only on its flat row-major index and the seed, so the same seed
// gives the same sequence whatever the shape.
imageReal<double> realImage(int64_t rows, int64_t cols, int seed) {
  imageReal<double> image(rows, cols);
  for (int64_t k = 0; k < rows * cols; ++k) image.data.data[k] = sample(k, seed);
  return image;
}

// The imaginary parts use seed + 17, so they differ from the real parts at the same pixel.
imageComplex complexImage(int64_t rows, int64_t cols, int seed) {
  imageComplex image(rows, cols);
  for (int64_t k = 0; k < rows * cols; ++k) {
    image.data.data[k][0] = sample(k, seed);
    image.data.data[k][1] = sample(k, seed + 17);
  }
  return image;
}

// The array versions use the same flat-index sequence as the images, so a one-row image and an
// array of equal length with the same seed hold identical values.
arrayReal<double> realArray(int64_t n, int seed) {
  arrayReal<double> a(n);
  for (int64_t k = 0; k < n; ++k) a.data[k] = sample(k, seed);
  return a;
}

arrayComplex complexArray(int64_t n, int seed) {
  arrayComplex a(n);
  for (int64_t k = 0; k < n; ++k) {
    a.data[k][0] = sample(k, seed);
    a.data[k][1] = sample(k, seed + 17);
  }
  return a;
}

// Widening to long double keeps the comparison with the reference free of any further rounding.
grid toGrid(const imageReal<double>& image) {
  grid g(image.data.size);
  for (int64_t k = 0; k < image.data.size; ++k) g[k] = image.data.data[k];
  return g;
}

grid toGrid(const complexPair* values, int64_t n) {
  grid g(n);
  for (int64_t k = 0; k < n; ++k) g[k] = cplx(values[k][0], values[k][1]);
  return g;
}

// Direct O(n^2) two-dimensional DFT in long double: the independent reference.
grid directDft(const grid& x, int64_t rows, int64_t cols, int sign) {
  // Long double pi, so the reference keeps more precision than the double transforms it checks.
  const long double pi = 3.141592653589793238462643383279502884L;
  grid y(rows * cols);
  for (int64_t k = 0; k < rows; ++k)
    for (int64_t l = 0; l < cols; ++l) {
      cplx sum = 0;
      for (int64_t i = 0; i < rows; ++i)
        for (int64_t j = 0; j < cols; ++j) {
          // Reducing i * k modulo rows before dividing keeps each part of the turn in [0, 1), so
          // cos and sin never see a large argument. For example, rows 7 with i = k = 6 gives 36 %
          // 7 = 1, a turn of 1/7.
          const long double turn =
              static_cast<long double>((i * k) % rows) / rows + static_cast<long double>((j * l) % cols) / cols;
          // A sign of -1 gives the forward transform and +1 the undivided inverse.
          const long double angle = sign * 2 * pi * turn;
          sum += x[i * cols + j] * cplx(std::cos(angle), std::sin(angle));
        }
      y[k * cols + l] = sum;
    }
  return y;
}

long double magnitudeSum(const grid& x) {
  long double s = 0;
  for (const cplx& v : x) s += std::abs(v);
  return s;
}

// Every value of `got` (rows x cols, read with row stride `stride`) against
// the first cols columns of the reference (row stride refCols), scaled.
// FFTW's error is a few ulps of the magnitudes involved; 1e-13 of the input's
// total magnitude leaves room for that and still catches any wrong index,
// sign or divisor.
void expectNear(const grid& got, int64_t stride, const grid& reference, int64_t refCols, int64_t rows, int64_t cols,
                long double divisor, long double scale, const std::string& what) {
  // Floored at 1, so the bound never drops toward zero for inputs of tiny magnitude.
  const long double tolerance = 1e-13L * std::max<long double>(scale, 1);
  for (int64_t i = 0; i < rows; ++i)
    for (int64_t j = 0; j < cols; ++j) {
      // Divided here, so divided transforms can be checked against the same undivided reference.
      const cplx want = reference[i * refCols + j] / divisor;
      const cplx have = got[i * stride + j];
      ASSERT_LE(std::abs(have - want), tolerance) << what << " at (" << i << ", " << j << ")";
    }
}

struct gridCase {
  int64_t rows;
  int64_t cols;
};

// Even and odd shapes, one-row grids included (the 1-D transforms use them).
const gridCase directCases[] = {{1, 1}, {1, 2}, {1, 5}, {1, 8}, {2, 2}, {4, 6}, {3, 5}, {5, 4}, {6, 3}, {7, 7}, {2, 9}};

TEST(fftTest, fullTransformsMatchDirectDft) {
  for (const gridCase& c : directCases) {
    const std::string what = std::to_string(c.rows) + "x" + std::to_string(c.cols);
    const imageReal<double> real = realImage(c.rows, c.cols, 1);
    const imageComplex cx = complexImage(c.rows, c.cols, 2);
    const grid realRef = directDft(toGrid(real), c.rows, c.cols, -1);
    const grid cxIn = toGrid(cx.data.data.get(), cx.data.size);
    const grid cxForward = directDft(cxIn, c.rows, c.cols, -1);
    const grid cxInverse = directDft(cxIn, c.rows, c.cols, +1);
    // n = rows * cols is the divisor expected from the inverse complex transform.
    const long double n = static_cast<long double>(c.rows * c.cols);

    const imageComplex f = fft2(real);
    ASSERT_EQ(f.shape[0], c.rows);
    ASSERT_EQ(f.shape[1], c.cols);
    expectNear(toGrid(f.data.data.get(), f.data.size), c.cols, realRef, c.cols, c.rows, c.cols, 1,
               magnitudeSum(toGrid(real)), "fft2 real " + what);

    const imageComplex g = fft2(cx);
    expectNear(toGrid(g.data.data.get(), g.data.size), c.cols, cxForward, c.cols, c.rows, c.cols, 1, magnitudeSum(cxIn),
               "fft2 complex " + what);

    const imageComplex h = ifft2C(cx);
    expectNear(toGrid(h.data.data.get(), h.data.size), c.cols, cxInverse, c.cols, c.rows, c.cols, n, magnitudeSum(cxIn),
               "ifft2C " + what);

    // A one-row grid is also a one-dimensional array, so the array transforms are checked against
    // the same reference. The real array is built from the row's values.
    if (c.rows == 1) {
      const arrayReal<double> a(real.data);
      const arrayComplex fa = fft(a);
      ASSERT_EQ(fa.size, c.cols);
      expectNear(toGrid(fa.data.get(), fa.size), c.cols, realRef, c.cols, 1, c.cols, 1, magnitudeSum(toGrid(real)),
                 "fft real " + what);
      const arrayComplex ga = fft(cx.data);
      expectNear(toGrid(ga.data.get(), ga.size), c.cols, cxForward, c.cols, 1, c.cols, 1, magnitudeSum(cxIn),
                 "fft complex " + what);
      const arrayComplex ha = ifftC(cx.data);
      expectNear(toGrid(ha.data.get(), ha.size), c.cols, cxInverse, c.cols, 1, c.cols, n, magnitudeSum(cxIn),
                 "ifftC " + what);
    }
  }
}

TEST(fftTest, halfSpectraMatchDirectDft) {
  for (const gridCase& c : directCases) {
    // Half-spectrum transforms refuse odd column counts, so those shapes are skipped.
    if (c.cols % 2 != 0) continue;
    const std::string what = std::to_string(c.rows) + "x" + std::to_string(c.cols);
    const imageReal<double> real = realImage(c.rows, c.cols, 3);
    const grid reference = directDft(toGrid(real), c.rows, c.cols, -1);
    const long double n = static_cast<long double>(c.rows * c.cols);
    // For example, 6 columns keep frequencies 0 to 3. The other columns follow from conjugate
    // symmetry.
    const int64_t half = c.cols / 2 + 1;

    const imageComplex f = fft2Half(real);
    ASSERT_EQ(f.shape[0], c.rows);
    ASSERT_EQ(f.shape[1], half);
    ASSERT_EQ(f.data.size, c.rows * half);
    // The scale is the total magnitude over n, matching the divided output. The row stride is
    // half, and only the first half columns of the reference are read.
    expectNear(toGrid(f.data.data.get(), f.data.size), half, reference, c.cols, c.rows, half, n,
               magnitudeSum(toGrid(real)) / n, "fft2Half " + what);

    // The inverse half transform does not divide: feeding it the undivided
    // spectrum's half gives n times the image back.
    imageComplex undivided(c.rows, half);
    // Copies the first half columns of the undivided reference into the half layout.
    for (int64_t i = 0; i < c.rows; ++i)
      for (int64_t j = 0; j < half; ++j) {
        undivided.data.data[i * half + j][0] = static_cast<double>(reference[i * c.cols + j].real());
        undivided.data.data[i * half + j][1] = static_cast<double>(reference[i * c.cols + j].imag());
      }
    const imageReal<double> back = ifft2Half(undivided);
    ASSERT_EQ(back.shape[0], c.rows);
    ASSERT_EQ(back.shape[1], c.cols);
    // The undivided inverse DFT of the undivided spectrum gives n times the image, which is what
    // ifft2Half must produce.
    const grid scaled = directDft(reference, c.rows, c.cols, +1);
    expectNear(toGrid(back), c.cols, scaled, c.cols, c.rows, c.cols, 1, magnitudeSum(reference), "ifft2Half " + what);

    if (c.rows == 1) {
      const arrayComplex fa = fftHalf(real.data);
      ASSERT_EQ(fa.size, half);
      expectNear(toGrid(fa.data.get(), fa.size), half, reference, c.cols, 1, half, n, magnitudeSum(toGrid(real)) / n,
                 "fftHalf " + what);
      // For a one-row image, undivided.data is the same half layout as an array of length half,
      // and ifftHalf must turn it back into cols samples.
      const arrayReal<double> ba = ifftHalf(undivided.data);
      ASSERT_EQ(ba.size, c.cols);
      grid baGrid(ba.size);
      for (int64_t k = 0; k < ba.size; ++k) baGrid[k] = ba.data[k];
      expectNear(baGrid, c.cols, scaled, c.cols, 1, c.cols, 1, magnitudeSum(reference), "ifftHalf " + what);
    }
  }
}

// The normalised transforms divide every value by the number of samples as
// the containers' division by a real number does, bit for bit: the same FFTW
// transform undivided, then divided by the container, must agree exactly.
// Sizes that are powers of two and sizes that are not.
TEST(fftTest, normalisationRoundsLikeContainerDivision) {
  // 64 x 64 is a power of two. The other shapes mix even factors with 3 and 5, including a single
  // row.
  const gridCase shapes[] = {{64, 64}, {6, 10}, {5, 6}, {1, 12}, {3, 8}};
  for (const gridCase& c : shapes) {
    const std::string what = std::to_string(c.rows) + "x" + std::to_string(c.cols);
    const int64_t half = c.cols / 2 + 1;
    const double n = static_cast<double>(c.rows * c.cols);
    const imageReal<double> x = realImage(c.rows, c.cols, 11);

    const imageComplex halfSpectrum = fft2Half(x);
    const imageComplex full = fft2(x);
    // The ASSERT_EQ below compares values exactly, with no tolerance. full / n is the container
    // division whose rounding the half transform must match.
    const imageComplex expected = full / n;
    imageComplex halfUndivided(c.rows, half);
    for (int64_t i = 0; i < c.rows; ++i)
      for (int64_t j = 0; j < half; ++j) {
        const complexPair& want = expected.data.data[i * c.cols + j];
        const complexPair& got = halfSpectrum.data.data[i * half + j];
        ASSERT_EQ(got[0], want[0]) << what << " (" << i << ", " << j << ")";
        ASSERT_EQ(got[1], want[1]) << what << " (" << i << ", " << j << ")";
        // The undivided full spectrum's first half columns feed the ifft2Half call below.
        halfUndivided.data.data[i * half + j][0] = full.data.data[i * c.cols + j][0];
        halfUndivided.data.data[i * half + j][1] = full.data.data[i * c.cols + j][1];
      }

    // ifft2R divides; ifft2Half of the same half layout does not.
    const imageReal<double> divided = ifft2R(full);
    // ifft2Half's undivided output divided by the container gives the exact values that ifft2R
    // must reproduce.
    const imageReal<double> reference = ifft2Half(halfUndivided) / n;
    for (int64_t k = 0; k < divided.data.size; ++k) ASSERT_EQ(divided.data.data[k], reference.data.data[k]) << what;
  }
}

double maxAbs(const double* v, int64_t n) {
  double m = 0;
  for (int64_t k = 0; k < n; ++k) m = std::max(m, std::fabs(v[k]));
  return m;
}

double maxAbsDifference(const double* a, const double* b, int64_t n) {
  double m = 0;
  for (int64_t k = 0; k < n; ++k) m = std::max(m, std::fabs(a[k] - b[k]));
  return m;
}

// The complex versions take the larger of the real and imaginary parts separately, not the
// modulus.
double maxAbs(const complexPair* v, int64_t n) {
  double m = 0;
  for (int64_t k = 0; k < n; ++k) m = std::max({m, std::fabs(v[k][0]), std::fabs(v[k][1])});
  return m;
}

double maxAbsDifference(const complexPair* a, const complexPair* b, int64_t n) {
  double m = 0;
  for (int64_t k = 0; k < n; ++k) m = std::max({m, std::fabs(a[k][0] - b[k][0]), std::fabs(a[k][1] - b[k][1])});
  return m;
}

// Round trips give the input back to a few ulps of its largest value.
constexpr double roundTripBound = 1e-13;

// Square, non-square, even and odd shapes up to 128 x 128. Each error is bounded against the
// input's largest value.
TEST(fftTest, imageRoundTripsOverSizes) {
  const std::vector<int64_t> evenSizes = {2, 4, 6, 8, 10, 16, 22, 32, 48, 64, 100, 128};
  const std::vector<int64_t> oddSizes = {3, 5, 9, 15, 67};
  std::vector<gridCase> shapes;
  // The column count is taken from the even list at index (r / 2) mod 12. For example, r = 16
  // pairs with evenSizes[8] = 48 and r = 2 pairs with 4.
  for (int64_t r : evenSizes) shapes.push_back({r, evenSizes[(r / 2) % evenSizes.size()]});
  // Odd rows get odd columns r + 2. The next loop pairs even rows r + 1 with odd columns r.
  for (int64_t r : oddSizes) shapes.push_back({r, r + 2});
  for (int64_t r : oddSizes) shapes.push_back({r + 1, r});

  for (const gridCase& c : shapes) {
    const std::string what = std::to_string(c.rows) + "x" + std::to_string(c.cols);
    const int64_t n = c.rows * c.cols;
    const imageReal<double> x = realImage(c.rows, c.cols, 4);
    const imageComplex z = complexImage(c.rows, c.cols, 5);
    const double xScale = maxAbs(x.data.data.get(), n);
    const double zScale = maxAbs(z.data.data.get(), n);

    const imageReal<double> viaR = ifft2R(fft2(x));
    ASSERT_EQ(viaR.shape[0], c.rows);
    ASSERT_EQ(viaR.shape[1], c.cols);
    EXPECT_LE(maxAbsDifference(viaR.data.data.get(), x.data.data.get(), n), roundTripBound * xScale)
        << "ifft2R(fft2) " << what;

    // Real input through the complex inverse must come back with an imaginary part near zero.
    const imageComplex viaC = ifft2C(fft2(x));
    for (int64_t k = 0; k < n; ++k) {
      ASSERT_LE(std::fabs(viaC.data.data[k][0] - x.data.data[k]), roundTripBound * xScale) << "ifft2C(fft2) " << what;
      ASSERT_LE(std::fabs(viaC.data.data[k][1]), roundTripBound * xScale) << "ifft2C(fft2) " << what;
    }

    const imageComplex zBack = ifft2C(fft2(z));
    EXPECT_LE(maxAbsDifference(zBack.data.data.get(), z.data.data.get(), n), roundTripBound * zScale)
        << "ifft2C(fft2 complex) " << what;

    // Only even column counts are accepted by the half transforms.
    if (c.cols % 2 == 0) {
      const imageReal<double> viaHalf = ifft2Half(fft2Half(x));
      ASSERT_EQ(viaHalf.shape[1], c.cols);
      EXPECT_LE(maxAbsDifference(viaHalf.data.data.get(), x.data.data.get(), n), roundTripBound * xScale)
          << "ifft2Half(fft2Half) " << what;
    }
  }
}

TEST(fftTest, arrayRoundTripsOverSizes) {
  // Every length from 1 to 70 covers primes, powers of two and length 1.
  for (int64_t n = 1; n <= 70; ++n) {
    const arrayReal<double> x = realArray(n, 6);
    const arrayComplex z = complexArray(n, 7);
    const double xScale = maxAbs(x.data.get(), n);
    const double zScale = maxAbs(z.data.get(), n);

    const arrayReal<double> viaR = ifftR(fft(x));
    ASSERT_EQ(viaR.size, n);
    EXPECT_LE(maxAbsDifference(viaR.data.get(), x.data.get(), n), roundTripBound * xScale) << "ifftR(fft) " << n;

    const arrayComplex zBack = ifftC(fft(z));
    ASSERT_EQ(zBack.size, n);
    EXPECT_LE(maxAbsDifference(zBack.data.get(), z.data.get(), n), roundTripBound * zScale) << "ifftC(fft) " << n;

    if (n % 2 == 0) {
      const arrayReal<double> viaHalf = ifftHalf(fftHalf(x));
      ASSERT_EQ(viaHalf.size, n);
      EXPECT_LE(maxAbsDifference(viaHalf.data.get(), x.data.get(), n), roundTripBound * xScale)
          << "ifftHalf(fftHalf) " << n;
    }
  }
}

TEST(fftTest, unitImpulseArray) {
  arrayReal<double> x(4);
  x.data[0] = 1;
  // Only x[0] is nonzero, so every spectrum value is exactly 1 times a twiddle of index 0, which
  // is 1.
  const arrayComplex full = fft(x);
  ASSERT_EQ(full.size, 4);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(full.data[k][0], 1.0);
    EXPECT_EQ(full.data[k][1], 0.0);
  }
  const arrayComplex half = fftHalf(x);
  ASSERT_EQ(half.size, 3);
  for (int k = 0; k < 3; ++k) {
    // fftHalf divides by 4, so each of the 4 / 2 + 1 = 3 values is 0.25.
    EXPECT_EQ(half.data[k][0], 0.25);
    EXPECT_EQ(half.data[k][1], 0.0);
  }
  // A single zero-frequency coefficient comes back as a constant: undivided by
  // the half inverse, divided by the full one.
  const double unit[2] = {1.0, 0.0};
  arrayComplex spectrum(3);
  spectrum.set(0, unit);
  // Three half-spectrum values stand for 2 * (3 - 1) = 4 samples.
  const arrayReal<double> ones = ifftHalf(spectrum);
  ASSERT_EQ(ones.size, 4);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(ones.data[k], 1.0);
  arrayComplex fullSpectrum(4);
  fullSpectrum.set(0, unit);
  // ifftR divides by the 4 samples, so each value is 0.25.
  const arrayReal<double> quarters = ifftR(fullSpectrum);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(quarters.data[k], 0.25);
}

TEST(fftTest, constantImageHasOnlyZeroFrequency) {
  const gridCase shapes[] = {{4, 4}, {6, 8}, {2, 10}, {5, 6}};
  for (const gridCase& c : shapes) {
    const double v = 3.0;
    imageReal<double> image(c.rows, c.cols);
    std::fill_n(image.data.data.get(), c.rows * c.cols, v);
    const double n = static_cast<double>(c.rows * c.cols);

    const imageComplex full = fft2(image);
    // The zero frequency is the exact sum n * v. For example, a 4 x 4 image of 3.0 gives 48.
    EXPECT_EQ(full.data.data[0][0], n * v);
    EXPECT_EQ(full.data.data[0][1], 0.0);
    for (int64_t k = 1; k < full.data.size; ++k) {
      ASSERT_NEAR(full.data.data[k][0], 0.0, 1e-12 * n * v) << k;
      ASSERT_NEAR(full.data.data[k][1], 0.0, 1e-12 * n * v) << k;
    }

    const imageComplex half = fft2Half(image);
    ASSERT_EQ(half.shape[0], c.rows);
    ASSERT_EQ(half.shape[1], c.cols / 2 + 1);
    // The half spectrum is divided by n, so its zero frequency is v itself.
    EXPECT_EQ(half.data.data[0][0], v);
    for (int64_t k = 1; k < half.data.size; ++k)
      ASSERT_NEAR(std::hypot(half.data.data[k][0], half.data.data[k][1]), 0.0, 1e-12 * v);

    // And back: one coefficient at (0, 0) is a constant image.
    imageComplex single(c.rows, c.cols);
    // Only the zero frequency is set, at n * v. Both inverses divide by n and must give v
    // everywhere, with an imaginary part of exactly 0 from ifft2C.
    single.data.data[0][0] = n * v;
    const imageComplex backC = ifft2C(single);
    const imageReal<double> backR = ifft2R(single);
    for (int64_t k = 0; k < backR.data.size; ++k) {
      EXPECT_EQ(backR.data.data[k], v);
      EXPECT_EQ(backC.data.data[k][0], v);
      EXPECT_EQ(backC.data.data[k][1], 0.0);
    }
  }
}

TEST(fftTest, fullSpectrumOfRealImageIsHermitian) {
  const gridCase shapes[] = {{4, 6}, {8, 8}, {5, 7}, {6, 5}, {1, 9}, {2, 2}};
  for (const gridCase& c : shapes) {
    const imageReal<double> image = realImage(c.rows, c.cols, 8);
    const imageComplex f = fft2(image);
    // The tolerance scales with the largest input times the sample count, which bounds the size of
    // any spectrum value.
    const double tolerance = 1e-12 * maxAbs(image.data.data.get(), c.rows * c.cols) * c.rows * c.cols;
    for (int64_t i = 0; i < c.rows; ++i)
      for (int64_t j = 0; j < c.cols; ++j) {
        const complexPair& a = f.data.data[i * c.cols + j];
        // The partner (rows - i) % rows maps 0 to itself, so row 0 and column 0 pair with
        // themselves. For example, 4 x 6 at (1, 2) pairs with (3, 4).
        const complexPair& b = f.data.data[((c.rows - i) % c.rows) * c.cols + (c.cols - j) % c.cols];
        ASSERT_NEAR(a[0], b[0], tolerance) << c.rows << "x" << c.cols << " (" << i << ", " << j << ")";
        ASSERT_NEAR(a[1], -b[1], tolerance) << c.rows << "x" << c.cols << " (" << i << ", " << j << ")";
      }
  }
}

TEST(fftTest, inverseToRealReadsOnlyTheHalfLayout) {
  // Values beyond column cols/2 are never read: NaN there must not leak out.
  const gridCase shapes[] = {{4, 6}, {3, 5}, {1, 8}, {1, 7}};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const gridCase& c : shapes) {
    const imageReal<double> image = realImage(c.rows, c.cols, 9);
    imageComplex spectrum = fft2(image);
    for (int64_t i = 0; i < c.rows; ++i)
      for (int64_t j = c.cols / 2 + 1; j < c.cols; ++j) spectrum.data.data[i * c.cols + j][0] = nan;
    // A copy kept to show afterwards that the spectrum passed in is unchanged.
    const imageComplex before = spectrum;
    const double scale = maxAbs(image.data.data.get(), c.rows * c.cols);
    const imageReal<double> back = ifft2R(spectrum);
    EXPECT_LE(maxAbsDifference(back.data.data.get(), image.data.data.get(), c.rows * c.cols), roundTripBound * scale)
        << "ifft2R " << c.rows << "x" << c.cols;
    if (c.rows == 1) {
      const arrayReal<double> backArray = ifftR(spectrum.data);
      EXPECT_LE(maxAbsDifference(backArray.data.get(), image.data.data.get(), c.cols), roundTripBound * scale)
          << "ifftR " << c.cols;
    }
    // The input of a complex-to-real transform is destroyed by FFTW; ours is not.
    for (int64_t k = 0; k < spectrum.data.size; ++k) {
      // NaN never equals itself, so the poisoned entries count as the same when both are NaN.
      const bool same = (std::isnan(before.data.data[k][0]) && std::isnan(spectrum.data.data[k][0])) ||
                        before.data.data[k][0] == spectrum.data.data[k][0];
      ASSERT_TRUE(same && before.data.data[k][1] == spectrum.data.data[k][1]) << k;
    }
  }
}

// float and int32 images must give exactly the output of their conversion to double, bit for bit.
TEST(fftTest, otherElementTypesTransformAsDouble) {
  imageReal<float> f(6, 8);
  imageReal<int32_t> n(6, 8);
  for (int64_t k = 0; k < 48; ++k) {
    f.data.data[k] = static_cast<float>(sample(k, 10));
    n.data.data[k] = static_cast<int32_t>(k % 7) - 3;
  }
  const auto expectSame = [](const imageComplex& a, const imageComplex& b) {
    ASSERT_EQ(a.shape[0], b.shape[0]);
    ASSERT_EQ(a.shape[1], b.shape[1]);
    ASSERT_EQ(a.data.size, b.data.size);
    for (int64_t k = 0; k < a.data.size; ++k) {
      EXPECT_EQ(a.data.data[k][0], b.data.data[k][0]);
      EXPECT_EQ(a.data.data[k][1], b.data.data[k][1]);
    }
  };
  expectSame(fft2(f), fft2(f.asType<double>()));
  expectSame(fft2Half(f), fft2Half(f.asType<double>()));
  expectSame(fft2(n), fft2(n.asType<double>()));
  expectSame(fft2Half(n), fft2Half(n.asType<double>()));
}

// The real part k and imaginary part -k record each value's source flat index, so a shifted
// position can be traced back.
imageComplex numbered(int64_t rows, int64_t cols) {
  imageComplex image(rows, cols);
  for (int64_t k = 0; k < rows * cols; ++k) {
    image.data.data[k][0] = static_cast<double>(k);
    image.data.data[k][1] = -static_cast<double>(k);
  }
  return image;
}

TEST(fftTest, shiftsMoveZeroFrequencyToCentre) {
  const gridCase shapes[] = {{4, 6}, {2, 2}, {8, 4}, {5, 7}, {3, 4}, {1, 5}};
  for (const gridCase& c : shapes) {
    const std::string what = std::to_string(c.rows) + "x" + std::to_string(c.cols);
    const imageComplex in = numbered(c.rows, c.cols);
    const imageComplex out = fftShift2(in);
    const imageComplex back = ifftShift2(out);
    ASSERT_EQ(out.shape[0], c.rows);
    ASSERT_EQ(out.shape[1], c.cols);
    for (int64_t i = 0; i < c.rows; ++i)
      for (int64_t j = 0; j < c.cols; ++j) {
        // Source of out(i, j): the zero frequency (index 0) lands at (rows/2, cols/2).
        const int64_t si = (i - c.rows / 2 + c.rows) % c.rows;
        // For example, in 5 x 7, rows / 2 = 2, so output row 0 reads source row 3 and output row 2
        // reads source row 0.
        const int64_t sj = (j - c.cols / 2 + c.cols) % c.cols;
        ASSERT_EQ(out.data.data[i * c.cols + j][0], static_cast<double>(si * c.cols + sj)) << what;
        ASSERT_EQ(out.data.data[i * c.cols + j][1], -static_cast<double>(si * c.cols + sj)) << what;
        ASSERT_EQ(back.data.data[i * c.cols + j][0], in.data.data[i * c.cols + j][0]) << what;
        ASSERT_EQ(back.data.data[i * c.cols + j][1], in.data.data[i * c.cols + j][1]) << what;
      }
    // For odd n two shifts move by 2 * (n / 2) = n - 1, not n. For example, n = 5 moves by 2
    // twice, 4 in all, so only even shapes can expect the swap to undo itself.
    if (c.rows % 2 == 0 && c.cols % 2 == 0) {
      // For even sizes the half swap is its own inverse.
      const imageComplex twice = fftShift2(out);
      const imageComplex inverse = ifftShift2(in);
      for (int64_t k = 0; k < in.data.size; ++k) {
        ASSERT_EQ(twice.data.data[k][0], in.data.data[k][0]) << what;
        ASSERT_EQ(inverse.data.data[k][0], out.data.data[k][0]) << what;
      }
    }
  }
  for (int64_t n : {1, 2, 5, 6}) {
    const arrayComplex in = numbered(1, n).data;
    const arrayComplex out = fftShift(in);
    const arrayComplex back = ifftShift(out);
    ASSERT_EQ(out.size, n);
    // Index 0 lands at n / 2. For example, n = 5 puts source index 3 at position 0 and index 0 at
    // position 2.
    EXPECT_EQ(out.data[n / 2][0], 0.0) << n;
    for (int64_t k = 0; k < n; ++k) {
      EXPECT_EQ(out.data[k][0], static_cast<double>((k - n / 2 + n) % n)) << n;
      EXPECT_EQ(back.data[k][0], in.data[k][0]) << n;
    }
  }
  // Shifts accept empty input, unlike the transforms.
  EXPECT_EQ(fftShift(arrayComplex()).size, 0);
  EXPECT_EQ(fftShift2(imageComplex(0, 3)).data.size, 0);
}

struct errorCase {
  const char* name;
  std::function<void()> call;
  const char* message;
};

// Its data stays empty, so any nonzero shape fails the data check unless the size check refuses it
// first, as the two 2^31 cases expect.
imageComplex withShape(int64_t rows, int64_t cols) {
  imageComplex image;
  image.shape[0] = static_cast<sizeInt>(rows);
  image.shape[1] = static_cast<sizeInt>(cols);
  return image;
}

TEST(fftTest, refusedInputs) {
  // These messages carry no newline. Standard error must show the same text followed by one
  // newline.
  const std::string positive = "Error: Size of FFT should be positive!";
  const std::string even = "Error: Length of half-spectrum FFT should be even!";
  const std::string large = "Error: Size of FFT is too large!";
  const std::string mismatch = "Error: Data and shape are not matched!";
  // One half-spectrum value would give 2 * (1 - 1) = 0 samples, hence the positivity message.
  // 65536 * 32768 and 32768 * 2 * (32769 - 1) are both 2^31 values.
  const std::vector<errorCase> cases = {
      {"fft of empty real array", [] { fft(arrayReal<double>()); }, positive.c_str()},
      {"fft of empty complex array", [] { fft(arrayComplex()); }, positive.c_str()},
      {"ifftC of empty array", [] { ifftC(arrayComplex()); }, positive.c_str()},
      {"ifftR of empty array", [] { ifftR(arrayComplex()); }, positive.c_str()},
      {"ifftHalf of one value", [] { ifftHalf(arrayComplex(1)); }, positive.c_str()},
      {"fft2 of 0x4 image", [] { fft2(imageReal<double>(0, 4)); }, positive.c_str()},
      {"ifft2Half of one column", [] { ifft2Half(imageComplex(4, 1)); }, positive.c_str()},
      {"fftHalf of odd length", [] { fftHalf(arrayReal<double>(5)); }, even.c_str()},
      {"fft2Half of odd columns", [] { fft2Half(imageReal<double>(4, 5)); }, even.c_str()},
      {"fft2Half of odd float columns", [] { fft2Half(imageReal<float>(2, 3)); }, even.c_str()},
      {"ifft2C of 2^31 values", [] { ifft2C(withShape(65536, 32768)); }, large.c_str()},
      {"ifft2Half to 2^31 values", [] { ifft2Half(withShape(32768, 32769)); }, large.c_str()},
      {"fft2 of short data", [] { fft2(withShape(2, 2)); }, mismatch.c_str()},
      {"ifft2R of short data", [] { ifft2R(withShape(4, 4)); }, mismatch.c_str()},
      {"fftShift2 of short data", [] { fftShift2(withShape(4, 4)); }, mismatch.c_str()},
  };
  for (const errorCase& c : cases) {
    // Captured for each case separately, so every refusal must write its own message.
    testing::internal::CaptureStderr();
    bool thrown = false;
    try {
      c.call();
    } catch (const baseException& e) {
      thrown = true;
      EXPECT_EQ(e.message, c.message) << c.name;
    }
    EXPECT_TRUE(thrown) << c.name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(c.message) + "\n") << c.name;
  }
}

TEST(fftTest, arrayLongerThan32BitsIsRefused) {
  // Where sizeInt is 32 bits, a size field cannot hold 2^31.
  if constexpr (isSmallBuild) GTEST_SKIP() << "a 32-bit size cannot exceed the limit";
  // Only the size field claims 2^31 values; the check must come before any read.
  arrayReal<double> a(4);
  // Only the size field is changed; the buffer still holds 4 values.
  a.size = static_cast<sizeInt>(int64_t{1} << 31);
  EXPECT_EQ(thrownMessage([&] { fft(a); }), "Error: Size of FFT is too large!\n");
  // Restores the real length before a goes out of scope.
  a.size = 4;
}

#if defined(__SANITIZE_ADDRESS__)
// Detected either by GCC's macro or by Clang's __has_feature, which is tested only where it
// exists.
constexpr bool addressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool addressSanitizer = true;
#else
constexpr bool addressSanitizer = false;
#endif
#else
constexpr bool addressSanitizer = false;
#endif

// Virtual memory in use, from /proc/self/statm (pages).
int64_t virtualBytes() {
  std::ifstream statm("/proc/self/statm");
  int64_t pages = 0;
  statm >> pages;
  // The first field of statm is the total program size in pages, hence the multiplication by the
  // page size.
  return pages * sysconf(_SC_PAGESIZE);
}

// Runs in the death-test child: its address space ends a little above what it
// already uses, so the 16 MiB transform buffer cannot be had.
void transformUnderAddressLimit(const imageComplex& spectrum) {
  // 1024 rows of 2 * (1025 - 1) = 2048 doubles make 16 MiB, far beyond 4 MiB of headroom.
  const rlim_t limit = static_cast<rlim_t>(virtualBytes() + 4 * 1024 * 1024);
  const rlimit bound = {limit, limit};
  // The exit code tells the parent what happened: 3 means the limit could not be set, 2 a
  // different message, 1 no exception, and 0 the expected refusal.
  if (setrlimit(RLIMIT_AS, &bound) != 0) _exit(3);
  try {
    ifft2Half(spectrum);
  } catch (const baseException& e) {
    _exit(e.message == "Error: Insufficient available memory for FFT!" ? 0 : 2);
  }
  _exit(1);
}

TEST(fftTest, failedBufferAllocationIsReported) {
  if (addressSanitizer) GTEST_SKIP() << "the sanitizer's shadow memory cannot live under an address-space limit";
  const imageComplex spectrum(1024, 1025);
  // The pattern is matched against the child's standard error, where the refusal is printed. Only
  // exit code 0 passes.
  EXPECT_EXIT(transformUnderAddressLimit(spectrum), testing::ExitedWithCode(0),
              "Error: Insufficient available memory for FFT!");
}

}  // namespace
