#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "align/phaseCorrelation.h"
#include "align/shiftEstimate.h"
#include "core/baseException.h"
#include "core/fft.h"
#include "core/resample.h"
#include "tests/align/alignTestImages.h"
#include "tests/support/thrownMessage.h"

namespace {

// Values from a quadratic hash: unlike a linear one, its Fourier transform
// has no zero value at the sizes used here.
imageReal<float> richImage(sizeInt rows, sizeInt cols) {
  imageReal<float> image(rows, cols);
  for (sizeInt k = 0; k < rows * cols; ++k) image.data.data[k] = static_cast<float>((k * k * 41 + 11 * k + 1) % 97);
  return image;
}

// The blobs with a fine texture inside the inscribed disc and 0 outside it:
// the texture gives the spectrum weight at every frequency, which the
// whitening of phase correlation needs, and the disc keeps the content inside
// the frame when it is turned.
imageReal<float> texturedDisc(sizeInt side) {
  imageReal<float> image = blobImage(side, side);
  for (sizeInt i = 0; i < side; ++i)
    for (sizeInt j = 0; j < side; ++j) {
      const double di = static_cast<double>(i - side / 2);
      const double dj = static_cast<double>(j - side / 2);
      float& v = image.data.data[i * side + j];
      v = di * di + dj * dj < 0.2 * side * side ? v + 0.3f * static_cast<float>((i * 7 + j * 13) % 5) : 0.0f;
    }
  return image;
}

bool spectrumHasNoZero(const imageReal<float>& x) {
  const imageReal<double> a = fft2(x).abs();
  for (sizeInt k = 0; k < a.data.size; ++k)
    if (a.data.data[k] == 0.0) return false;
  return true;
}

TEST(shiftFFT, imageWithItselfHasNoShift) {
  for (const imageReal<float>& x : {distinctImage(8, 8), blobImage(32, 48)}) {
    const phi p = shiftFFT(x, x);
    EXPECT_EQ(p.angle, 0.0);
    EXPECT_EQ(p.rowShift, 0.0);
    EXPECT_EQ(p.colShift, 0.0);
  }
}

// Content moved (down, right) is brought back by (-down, -right), exactly as
// the cross-correlation estimate does it.
TEST(shiftFFT, circularShiftsAreUndoneLikeShiftFFTX) {
  struct shiftCase {
    sizeInt rows, cols, down, right;
    double rowShift, colShift;
  };
  const shiftCase cases[] = {
      {8, 8, 2, -3, -2, 3}, {8, 8, 5, 0, 3, 0}, {8, 8, 0, -5, 0, -3}, {6, 10, 1, 3, -1, -3}, {16, 4, -7, 1, 7, -1},
  };
  for (const shiftCase& c : cases) {
    const imageReal<float> x = richImage(c.rows, c.cols);
    ASSERT_TRUE(spectrumHasNoZero(x)) << c.rows << "x" << c.cols;
    const imageReal<float> y = circularShift(x, c.down, c.right);
    const phi p = shiftFFT(x, y);
    const phi q = shiftFFTX(x, y);
    EXPECT_EQ(p.angle, 0.0);
    EXPECT_EQ(p.rowShift, c.rowShift) << c.rows << "x" << c.cols << " moved " << c.down << ", " << c.right;
    EXPECT_EQ(p.colShift, c.colShift) << c.rows << "x" << c.cols << " moved " << c.down << ", " << c.right;
    EXPECT_EQ(p.rowShift, q.rowShift);
    EXPECT_EQ(p.colShift, q.colShift);
  }
}

// A peak exactly at the half stays positive: a move of half the side reads
// as +n/2 here, where shiftFFTX, which negates its peak, reads -n/2. On the
// circle both undo the move.
TEST(shiftFFT, moveOfHalfTheSideIsPositive) {
  const imageReal<float> x = richImage(8, 8);
  const phi rows = shiftFFT(x, circularShift(x, 4, 0));
  EXPECT_EQ(rows.rowShift, 4.0);
  EXPECT_EQ(rows.colShift, 0.0);
  const phi cols = shiftFFT(x, circularShift(x, 0, -4));
  EXPECT_EQ(cols.rowShift, 0.0);
  EXPECT_EQ(cols.colShift, 4.0);
  EXPECT_EQ(shiftFFTX(x, circularShift(x, 4, 0)).rowShift, -4.0);
}

// Where the cross spectrum is 0 there is no phase to compare; such
// frequencies must neither poison the correlation nor stop the estimate.
TEST(phaseCorrelation, spectraWithZerosGiveFiniteResults) {
  imageReal<float> withNaN = blobImage(16, 16);
  withNaN.data.data[37] = std::numeric_limits<float>::quiet_NaN();
  struct zeroCase {
    const char* name;
    imageReal<float> fixed, moving;
  };
  const zeroCase cases[] = {
      {"constant", constantImage(16, 16, 3.0f), constantImage(16, 16, 3.0f)},
      {"constant and blob", constantImage(16, 16, 3.0f), blobImage(16, 16)},
      {"blob and zero", blobImage(16, 16), constantImage(16, 16, 0.0f)},
      {"zero", constantImage(16, 16, 0.0f), constantImage(16, 16, 0.0f)},
      {"not a number", withNaN, blobImage(16, 16)},
  };
  for (const zeroCase& c : cases) {
    const phi s = shiftFFT(c.fixed, c.moving);
    EXPECT_EQ(s.rowShift, 0.0) << c.name;
    EXPECT_EQ(s.colShift, 0.0) << c.name;
    const phi r = rotateFFT(c.fixed, c.moving);
    EXPECT_TRUE(std::isfinite(r.angle)) << c.name;
    EXPECT_GE(r.angle, 0.0) << c.name;
    EXPECT_LT(r.angle, 360.0) << c.name;
  }
  // Constant images resample to constants: no rotation either.
  EXPECT_EQ(rotateFFT(constantImage(16, 16, 3.0f), constantImage(16, 16, 3.0f)).angle, 0.0);
}

TEST(normalizedCrossSpectrum, unitModulusOrZero) {
  const imageComplex x = fft2(blobImage(8, 8));
  const imageComplex zero = fft2(constantImage(8, 8, 0.0f));
  const imageComplex unit = normalizedCrossSpectrum(x, fft2(circularShift(blobImage(8, 8), 1, 2)));
  for (sizeInt k = 0; k < unit.data.size; ++k)
    EXPECT_NEAR(std::hypot(unit.data.data[k][0], unit.data.data[k][1]), 1.0, 1e-12) << k;
  const imageComplex none = normalizedCrossSpectrum(x, zero);
  for (sizeInt k = 0; k < none.data.size; ++k) {
    EXPECT_EQ(none.data.data[k][0], 0.0) << k;
    EXPECT_EQ(none.data.data[k][1], 0.0) << k;
  }
  EXPECT_EQ(thrownMessage([&] { normalizedCrossSpectrum(x, fft2(blobImage(8, 6))); }),
            "Error: Two images are not of the same size!\n");
}

TEST(rotateFFT, imageWithItselfHasNoRotation) {
  const imageReal<float> x = blobImage(32, 32);
  const phi p = rotateFFT(x, x);
  EXPECT_EQ(p.angle, 0.0);
  EXPECT_EQ(p.rowShift, 0.0);
  EXPECT_EQ(p.colShift, 0.0);
}

// The polar rows are the angles, so a turn by whole rows (multiples of
// 360 / rows) is a cyclic move of the rows, and the angle that brings the
// turned image back is found to one row.
TEST(rotateFFT, findsTheTurnBackInWholeRows) {
  const imageReal<float> x = texturedDisc(64);
  struct turnCase {
    float turn;
    double back;
  };
  const turnCase cases[] = {{90.0f, 270.0}, {-45.0f, 45.0}, {22.5f, 337.5}, {-5.625f, 5.625}, {163.125f, 196.875}};
  for (const turnCase& c : cases) {
    const phi p = rotateFFT(x, rotate(x, c.turn));
    EXPECT_NEAR(p.angle, c.back, 360.0 / 64.0) << c.turn;
    const double rowsOfAngle = p.angle / 360.0 * 64.0;
    EXPECT_EQ(rowsOfAngle, std::round(rowsOfAngle)) << c.turn;
    EXPECT_EQ(p.rowShift, 0.0);
    EXPECT_EQ(p.colShift, 0.0);
  }
}

TEST(phaseCorrelation, refusesImagesItCannotHandle) {
  struct errorCase {
    std::function<void()> call;
    std::string message;
  };
  const std::string shape = "Error: Two images are not of the same shape!\n";
  const std::string even = "Error: Shift estimation needs even row and column counts of at least 2!\n";
  // An empty moving image would stop the first transform with its own
  // message: the shapes are compared before any transform.
  const errorCase cases[] = {
      {[] { shiftFFT(distinctImage(8, 8), distinctImage(8, 6)); }, shape},
      {[] { shiftFFT(distinctImage(8, 8), distinctImage(0, 0)); }, shape},
      {[] { rotateFFT(distinctImage(8, 8), distinctImage(6, 8)); }, shape},
      {[] { rotateFFT(distinctImage(8, 8), distinctImage(0, 0)); }, shape},
      {[] { shiftFFT(distinctImage(7, 8), distinctImage(7, 8)); }, even},
      {[] { rotateFFT(distinctImage(1, 8), distinctImage(1, 8)); }, even},
  };
  for (const errorCase& c : cases) EXPECT_EQ(thrownMessage(c.call), c.message);
}

}  // namespace
