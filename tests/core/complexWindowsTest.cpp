/*
 * Checks the separable Hann and Hamming windows on complex images against factors worked out by
 * hand. Each output pixel must equal the input pixel times the row factor at its row and the
 * column factor at its column, within a small rounding margin. Further cases cover the zeroed
 * border and exact centre of an odd Hann window, and the not-a-number result of a window of length
 * one. The rest check the exact messages thrown for empty sides, short data and a side too large
 * for a window position.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/complexWindows.h"
#include "tests/support/complexTestImage.h"
#include "tests/support/thrownMessage.h"

namespace {

using windowFunction = imageComplex (*)(const imageComplex&);

// The factors of the windows of one length, worked out by hand:
// Hann (1 - cos)/2 and Hamming 0.54 - 0.46 cos at 2 pi k / (N - 1).
const std::vector<double> hann4 = {0, 0.75, 0.75, 0};
// For N = 5 the step is pi / 2, so k = 1 gives (1 - 0) / 2 = 0.5 and k = 2 gives (1 - (-1)) / 2 =
// 1.
const std::vector<double> hann5 = {0, 0.5, 1, 0.5, 0};
// For N = 6 the step is 2 pi / 5, so k = 1 gives (1 - cos 72 degrees) / 2, about 0.345. The list
// is symmetric about its middle.
const std::vector<double> hann6 = {0, 0.3454915028125263, 0.9045084971874737, 0.9045084971874737, 0.3454915028125263,
                                   0};
const std::vector<double> hamming5 = {0.08, 0.54, 1, 0.54, 0.08};
// For N = 4 the angle at k = 1 is 2 pi / 3, where cos is -0.5, so 0.54 + 0.23 = 0.77. The ends
// have cos 0 = 1, so 0.54 - 0.46 = 0.08.
const std::vector<double> hamming4 = {0.08, 0.77, 0.77, 0.08};

}  // namespace

TEST(complexWindowTest, MultipliesEachPixelByTheRowAndColumnFactors) {
  struct windowCase {
    const char* name;
    windowFunction apply;
    // Bound by reference to the namespace-scope vectors above, which outlive every case.
    const std::vector<double>& rowFactors;
    const std::vector<double>& colFactors;
  };
  const std::vector<windowCase> cases = {
      {"hanning 4 x 6", hanning, hann4, hann6},
      {"hanning 6 x 4", hanning, hann6, hann4},
      {"hanning 5 x 5", hanning, hann5, hann5},
      {"hamming 5 x 4", hamming, hamming5, hamming4},
  };
  for (const windowCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The shape comes from the factor lists. The 4 x 6 and 6 x 4 pair therefore shows that rows
    // take the row factors and columns the column factors, not the other way round.
    const sizeInt rows = static_cast<sizeInt>(c.rowFactors.size());
    const sizeInt cols = static_cast<sizeInt>(c.colFactors.size());
    const imageComplex image = codedComplexImage(rows, cols);
    const imageComplex result = c.apply(image);
    ASSERT_EQ(result.shape[0], rows);
    ASSERT_EQ(result.shape[1], cols);
    for (sizeInt i = 0; i < rows; ++i)
      for (sizeInt j = 0; j < cols; ++j) {
        // For example, Hann 4 x 6 at (1, 2) expects 0.75 * 0.9045..., about 0.678.
        const double w = c.rowFactors[i] * c.colFactors[j];
        const complexPixel in = codedPixel(i, j);
        const complexPixel out = pixelOf(result, i, j);
        // The cosines are rounded: a few units in the last place of the factor.
        EXPECT_NEAR(out.first, in.first * w, 1e-15 * std::abs(in.first) + 1e-300) << i << ", " << j;
        EXPECT_NEAR(out.second, in.second * w, 1e-15 * std::abs(in.second) + 1e-300) << i << ", " << j;
      }
  }
}

// With odd lengths the middle index sits at angle pi, where cos is -1, so the factor there is
// exactly 1 in both directions and pixel (2, 3) must come back bit for bit. Both ends sit at cos 0
// = 1, which gives factor 0.
TEST(complexWindowTest, HanningZeroesTheBorderAndKeepsAnOddCentreExactly) {
  const imageComplex image = codedComplexImage(5, 7);
  const imageComplex result = hanning(image);
  for (sizeInt i = 0; i < 5; ++i)
    for (sizeInt j = 0; j < 7; ++j)
      if (i == 0 || i == 4 || j == 0 || j == 6) {
        EXPECT_EQ(pixelOf(result, i, j), complexPixel(0, 0)) << i << ", " << j;
      }
  EXPECT_EQ(pixelOf(result, 2, 3), codedPixel(2, 3));
}

// With N = 1 the angle 2 pi k / (N - 1) is 0 / 0, and the not-a-number spreads into both parts of
// every pixel.
TEST(complexWindowTest, WindowOfLengthOneIsNotANumber) {
  const imageComplex image = codedComplexImage(3, 1);
  for (windowFunction apply : {hanning, hamming}) {
    const imageComplex result = apply(image);
    for (sizeInt i = 0; i < 3; ++i) {
      EXPECT_TRUE(std::isnan(pixelOf(result, i, 0).first));
      EXPECT_TRUE(std::isnan(pixelOf(result, i, 0).second));
    }
  }
}

TEST(complexWindowTest, RefusesImagesWithoutRowsOrColumns) {
  for (windowFunction apply : {hanning, hamming}) {
    // Each empty side is refused on its own. The short-data case shows that the data is checked
    // against the shape as well.
    EXPECT_EQ(thrownMessage([&] { (void)apply(imageComplex(0, 4)); }), "Error: Length of extension should positive!\n");
    EXPECT_EQ(thrownMessage([&] { (void)apply(imageComplex(4, 0)); }), "Error: Length of extension should positive!\n");
    EXPECT_EQ(thrownMessage([&] { (void)apply(complexShortOfData(3, 3)); }),
              "Error: Data and shape are not matched!\n");
  }
}

TEST(complexWindowTest, RefusesASideBeyondThirtyTwoBits) {
  // Where sizeInt is 32 bits, no row count can exceed the largest int32_t value.
  if (isSmallBuild) GTEST_SKIP() << "a 32-bit shape always fits";
  // No values at all, so the image exists; its row count does not fit a window position.
  imageComplex image;
  // One past the largest int32_t value, that is 2^31.
  image.shape[0] = static_cast<sizeInt>(int64_t(std::numeric_limits<int32_t>::max()) + (isSmallBuild ? 0 : 1));
  EXPECT_EQ(thrownMessage([&] { (void)hanning(image); }), "Error: Image is too large for a window!\n");
}
