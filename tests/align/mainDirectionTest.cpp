#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "align/alignMethod.h"
#include "align/localMaximum.h"
#include "align/mainDirection.h"
#include "core/resample.h"
#include "tests/align/alignTestImages.h"
#include "tests/support/thrownMessage.h"

namespace {

imageReal<double> filled(sizeInt rows, sizeInt cols, double value) {
  imageReal<double> p(rows, cols);
  for (sizeInt k = 0; k < rows * cols; ++k) p.data.data[k] = value;
  return p;
}

TEST(cornerThreshold, singlePrecisionMeanOfTheCornerBlock) {
  // Ones in the 6 x 6 corner of a 64-row spectrum: 36 terms of 1/36 summed
  // in single precision give 1 + 3 ulp, not 1. Values outside the block do
  // not count.
  imageReal<double> p = filled(64, 64, 1e6);
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) p.data.data[i * 64 + j] = 1.0;
  EXPECT_EQ(cornerThreshold(p), 0x1.000006p+0f);

  // Ten rows: the block is the single corner value.
  imageReal<double> q = filled(10, 12, 5.0);
  q.data.data[0] = 0.3;
  EXPECT_EQ(cornerThreshold(q), 0.3f);

  // Fewer than ten rows: no block, threshold 0.
  EXPECT_EQ(cornerThreshold(filled(9, 9, 7.0)), 0.0f);
}

TEST(cornerThreshold, blockPastTheColumnsIsRefused) {
  EXPECT_EQ(thrownMessage([&] { cornerThreshold(filled(20, 1, 1.0)); }), "Error: Index out of range!\n");
}

TEST(cutBand, keepsTheOpenBandAboveTheThreshold) {
  struct bandCase {
    const char* name;
    int32_t lowWidth, highWidth;
    double threshold;
    int di, dj;
    double value;
    bool kept;
  };
  const bandCase cases[] = {
      {"centre always cut", 10, 0, 0.0, 0, 0, 1.0, false},
      {"first ring", 10, 0, 0.0, 0, 1, 1.0, true},
      {"on the inner edge", 10, 3, 0.0, -3, 0, 1.0, false},
      {"just outside the inner edge", 10, 3, 0.0, -3, -1, 1.0, true},
      {"inside the outer edge", 10, 3, 0.0, -9, 4, 1.0, true},
      {"on the outer edge", 10, 3, 0.0, -6, 8, 1.0, false},
      {"beyond the outer edge", 10, 3, 0.0, 10, 0, 1.0, false},
      {"at the threshold", 10, 0, 1.0, 2, 2, 1.0, true},
      {"below the threshold", 10, 0, 1.0, 2, 2, 0.999, false},
      {"negative threshold", 10, 0, -1.5, 2, 2, -1.0, true},
      {"not a number", 10, 0, 0.0, 2, 2, std::numeric_limits<double>::quiet_NaN(), false},
      {"empty band", 3, 3, 0.0, 0, 2, 1.0, false},
  };
  for (const bandCase& c : cases) {
    imageReal<double> p = filled(64, 64, 0.5);
    const sizeInt at = (32 + c.di) * 64 + (32 + c.dj);
    p.data.data[at] = c.value;
    cutBand(p, c.lowWidth, c.highWidth, c.threshold);
    if (c.kept)
      EXPECT_EQ(p.data.data[at], c.value) << c.name;
    else
      EXPECT_EQ(p.data.data[at], 0.0) << c.name;
  }
}

// The band holds a pixel when some sum of two squares lies strictly between
// the squared widths inside the window: 0 < d^2 < 1 holds none, 0 < d^2 < 4
// holds d^2 = 1, 4 < d^2 < 9 holds 5 and 8, 16 < d^2 < 25 holds 17, 18, 20.
TEST(bandHoldsFrequencies, bandsEmptyForEveryImage) {
  struct bandCase {
    int32_t lowWidth, highWidth;
    bool holds;
  };
  const bandCase cases[] = {
      {1, -1, false}, {2, -1, true}, {0, -1, false}, {-1, -1, false}, {-5, -1, false}, {-5, 2, false},
      {3, 3, false},  {3, 2, true},  {2, 1, true},   {5, 4, true},    {4, 4, false},   {3, -3, false},
      {6, -2, true},  {1, 0, false}, {2, 0, true},   {32, 31, true},  {32, 32, false},
  };
  for (const bandCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lowWidth << ", " << c.highWidth);
    EXPECT_EQ(bandHoldsFrequencies(64, 64, c.lowWidth, c.highWidth), c.holds);
  }
  // The window of -1 is the whole half-spectrum, but its band d^2 < 1 is the
  // centre alone.
  EXPECT_FALSE(bandHoldsFrequencies(16, 16, -1, -1));
  // Where the band holds nothing the method finds no direction in any image
  // and aligns by the shift alone; where it holds something it turns.
  const imageReal<float> x = blobImage(64, 64);
  const imageReal<float> turned = rotate(x, 40.0f);
  EXPECT_EQ(alignShape(x, turned, 4, 4, -1.0f, false).angle, 0.0);
  EXPECT_NE(alignShape(x, turned, 5, 4, -1.0f, false).angle, 0.0);
}

TEST(alignShape, imageWithItselfIsAligned) {
  const imageReal<float> x = blobImage(64, 64);
  struct parameters {
    int32_t lowWidth, highWidth;
    float threshold;
  };
  for (const parameters& c : {parameters{22, -1, -1.0f}, parameters{10, 3, -1.0f}, parameters{16, -1, 0.0f}}) {
    const phi p = alignShape(x, x, c.lowWidth, c.highWidth, c.threshold, false);
    EXPECT_EQ(p.angle, 0.0) << c.lowWidth;
    EXPECT_EQ(p.rowShift, 0.0) << c.lowWidth;
    EXPECT_EQ(p.colShift, 0.0) << c.lowWidth;
  }
}

// Doubling an image multiplies its cubed spectrum by exactly 8: with a
// threshold of its own every image keeps the same pixels, so the directions
// agree to the bit. A fine-grained pattern lifts the corner mean above much
// of the band, so one threshold shared by both would keep more of the
// doubled spectrum and turn its direction away.
TEST(alignShape, defaultThresholdIsEachImagesOwn) {
  imageReal<float> x = blobImage(64, 64);
  const imageReal<float> pattern = distinctImage(64, 64);
  for (sizeInt k = 0; k < x.data.size; ++k) x.data.data[k] += 0.01f * pattern.data.data[k];
  const imageReal<float> doubled = x * 2.0f;
  const phi own = alignShape(x, doubled, 16, -1, -1.0f, false);
  EXPECT_EQ(own.angle, 0.0);
  EXPECT_EQ(own.rowShift, 0.0);
  EXPECT_EQ(own.colShift, 0.0);
  imageReal<double> power = amplitudeSpectrum(x);
  for (sizeInt k = 0; k < power.data.size; ++k)
    power.data.data[k] = power.data.data[k] * power.data.data[k] * power.data.data[k];
  const float shared = cornerThreshold(power);
  EXPECT_NE(alignShape(x, doubled, 16, -1, shared, false).angle, 0.0);
}

TEST(alignShape, builtInParametersAreThoseOfTheCommandLineDefaults) {
  const imageReal<float> x = blobImage(64, 64);
  const imageReal<float> moving = circularShift(rotate(x, 50.0f), 1, -2);
  // Both forms are reached through their method signatures, as callers do.
  const alignMethod builtIn = alignShape;
  const alignMethodShape withParameters = alignShape;
  const phi a = builtIn(x, moving);
  const phi b = withParameters(x, moving, 22, -1, -1.0f, false);
  EXPECT_EQ(a.angle, b.angle);
  EXPECT_EQ(a.rowShift, b.rowShift);
  EXPECT_EQ(a.colShift, b.colShift);
}

TEST(alignShape, recoversARotation) {
  const imageReal<float> x = blobImage(64, 64);
  const imageReal<float> moving = rotate(x, 40.0f);
  const phi p = alignShape(x, moving, 16, -1, -1.0f, true);
  EXPECT_NEAR(p.angle, 320.0, 1.5);
  EXPECT_EQ(p.rowShift, 0.0);
  EXPECT_EQ(p.colShift, 0.0);
}

// A band without weight has no direction: the result is the shift alone.
TEST(alignShape, bandWithoutWeightGivesTheShiftAlone) {
  const imageReal<float> x = blobImage(32, 32);
  const imageReal<float> moved = circularShift(x, 3, -2);
  struct emptyCase {
    const char* name;
    imageReal<float> fixed, moving;
    int32_t lowWidth, highWidth;
    float threshold;
    double rowShift, colShift;
  };
  const emptyCase cases[] = {
      {"threshold above every value", x, moved, 10, -1, 1e30f, -3, 2},
      {"inner radius beyond the outer", x, moved, 5, 6, -1.0f, -3, 2},
      {"blank moving image", x, constantImage(32, 32, 0.0f), 10, -1, -1.0f, 0, 0},
  };
  for (const emptyCase& c : cases) {
    for (bool fine : {false, true}) {
      const phi p = alignShape(c.fixed, c.moving, c.lowWidth, c.highWidth, c.threshold, fine);
      EXPECT_EQ(p.angle, 0.0) << c.name;
      EXPECT_EQ(p.rowShift, c.rowShift) << c.name;
      EXPECT_EQ(p.colShift, c.colShift) << c.name;
    }
  }
}

TEST(alignShape, refusesWhatItCannotHandle) {
  struct errorCase {
    std::function<void()> call;
    std::string message;
  };
  const std::string tooLarge = "Error: Low-pass width is too large for the image size!";
  const errorCase cases[] = {
      {[] { alignShape(blobImage(32, 32), blobImage(32, 30), 10, -1, -1.0f, false); },
       "Error: Two images are not of the same shape!"},
      {[] { alignShape(blobImage(32, 33), blobImage(32, 33), 10, -1, -1.0f, false); },
       "Error: Shift estimation needs even row and column counts of at least 2!"},
      {[] { alignShape(blobImage(32, 32), blobImage(32, 32), 17, -1, -1.0f, false); }, tooLarge},
      {[] { alignShape(blobImage(32, 16), blobImage(32, 16), 9, -1, -1.0f, false); }, tooLarge},
      // -1 means half the rows, more than the columns of a narrow image hold.
      {[] { alignShape(blobImage(32, 16), blobImage(32, 16), -1, -1, -1.0f, false); }, tooLarge},
      // The built-in width 22 needs at least 44 rows and columns.
      {[] { alignShape(blobImage(32, 32), blobImage(32, 32)); }, tooLarge},
  };
  for (const errorCase& c : cases) {
    EXPECT_EQ(thrownMessage(c.call), c.message + "\n");
  }
  EXPECT_NO_THROW(alignShape(blobImage(32, 32), blobImage(32, 32), 16, -1, -1.0f, false));
}

}  // namespace
