#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/complexButterworth.h"
#include "tests/support/complexTestImage.h"
#include "tests/support/thrownMessage.h"

namespace {

// Pixel (i, j) of image divided by q, both parts, as the weightings do.
complexPixel divided(const imageComplex& image, sizeInt i, sizeInt j, double q) {
  const complexPixel p = pixelOf(image, i, j);
  return {p.first / q, p.second / q};
}

}  // namespace

// On a 5 x 7 image about (2, 3): pixel (2, 3) is the centre, (2, 5) lies at
// d = 2, (2, 4) at d = 1, (0, 3) at d = 2, (4, 6) at d = sqrt(13).
TEST(butterworthTest, WeightsByThePowerNOfTheDistanceRatio) {
  const imageComplex image = codedComplexImage(5, 7);
  const int32_t centre[2] = {2, 3};
  struct weightCase {
    bool high;
    float d0;
    int32_t n;
    sizeInt i;
    sizeInt j;
    double q;
  };
  const std::vector<weightCase> cases = {
      {false, 2, 2, 2, 3, 1},            // low keeps the centre for n > 0
      {false, 2, 1, 2, 3, 1},            //
      {false, 2, 2, 2, 5, 2},            // d = d0: weight 1/2
      {false, 2, 2, 0, 3, 2},            // the row direction alike
      {false, 1, 2, 2, 5, 5},            // d = 2 d0 with the exponent n = 2, not 2n: 1 + 4
      {false, 1, 3, 2, 5, 9},            // 1 + 2^3
      {false, 2, 0, 2, 3, 2},            // n = 0 halves every pixel, the centre too
      {false, 2, 0, 4, 6, 2},            //
      {true, 2, 2, 2, 5, 2},             // high at d = d0: 1/2 too
      {true, 1, 2, 2, 5, 1.25},          // d = 2 d0: 1 + (1/2)^2
      {true, 2, 1, 2, 4, 3},             // d = 1: 1 + 2
      {true, 2, 0, 4, 6, 2},             // n = 0 halves, but for the centre
      {true, 3, 2, 4, 6, 1 + 9.0 / 13},  // (3 / sqrt 13)^2
  };
  for (const weightCase& c : cases) {
    const imageComplex out =
        c.high ? butterworthHigh(image, centre, c.d0, c.n) : butterworthLow(image, centre, c.d0, c.n);
    const complexPixel expected = divided(image, c.i, c.j, c.q);
    const complexPixel actual = pixelOf(out, c.i, c.j);
    // The root and the power round; a few units in the last place.
    EXPECT_NEAR(actual.first, expected.first, 1e-14 * std::abs(expected.first)) << c.high << " " << c.i << ", " << c.j;
    EXPECT_NEAR(actual.second, expected.second, 1e-14 * std::abs(expected.second))
        << c.high << " " << c.i << ", " << c.j;
  }
}

TEST(butterworthTest, HighPassIsZeroAtTheCentreForEveryExponent) {
  const imageComplex image = codedComplexImage(4, 4);
  const int32_t centre[2] = {1, 2};
  for (int32_t n : {0, 1, 2, 5}) {
    const imageComplex out = butterworthHigh(image, centre, 1.5f, n);
    EXPECT_EQ(pixelOf(out, 1, 2), complexPixel(0, 0)) << "n " << n;
    EXPECT_EQ(pixelOf(out, 1, 3), divided(image, 1, 3, 1 + std::pow(1.5, n))) << "n " << n;
  }
}

TEST(butterworthTest, CentreOutsideTheImageAndFarAway) {
  const imageComplex image = codedComplexImage(3, 3);
  // Pixel (1, 2) lies at d = 5 from (-3, 5).
  const int32_t outside[2] = {-3, 5};
  EXPECT_EQ(pixelOf(butterworthLow(image, outside, 5, 2), 1, 2), divided(image, 1, 2, 2));
  // The largest centre values: the distance is computed without wrapping.
  const int32_t far[2] = {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
  const double d = std::hypot(2147483648.0, 2147483647.0);
  const complexPixel actual = pixelOf(butterworthLow(image, far, 1, 1), 0, 0);
  const complexPixel expected = divided(image, 0, 0, 1 + d);
  EXPECT_NEAR(actual.first, expected.first, 1e-14 * std::abs(expected.first));
}

TEST(butterworthTest, RefusesAnImageWhoseDataDoesNotHoldItsShape) {
  const imageComplex image = complexShortOfData(3, 3);
  const int32_t centre[2] = {1, 1};
  EXPECT_EQ(thrownMessage([&] { (void)butterworthLow(image, centre, 1, 2); }),
            "Error: Data and shape are not matched!\n");
  EXPECT_EQ(thrownMessage([&] { (void)butterworthHigh(image, centre, 1, 2); }),
            "Error: Data and shape are not matched!\n");
}
