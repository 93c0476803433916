#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/complexWarp.h"
#include "tests/support/complexTestImage.h"
#include "tests/support/thrownMessage.h"

namespace {

constexpr float floatNaN = std::numeric_limits<float>::quiet_NaN();

void expectSameImage(const imageComplex& actual, const imageComplex& expected) {
  ASSERT_EQ(actual.shape[0], expected.shape[0]);
  ASSERT_EQ(actual.shape[1], expected.shape[1]);
  for (sizeInt i = 0; i < expected.shape[0]; ++i)
    for (sizeInt j = 0; j < expected.shape[1]; ++j)
      EXPECT_EQ(pixelOf(actual, i, j), pixelOf(expected, i, j)) << "pixel (" << i << ", " << j << ")";
}

complexPixel mean2(const complexPixel& a, const complexPixel& b) {
  return {(a.first + b.first) / 2, (a.second + b.second) / 2};
}

}  // namespace

TEST(complexShiftTest, WholeShiftMovesContentAndEntersZeros) {
  const imageComplex image = codedComplexImage(4, 5);
  struct shiftCase {
    float a;
    float b;
  };
  for (const shiftCase c : std::vector<shiftCase>{{1, 0}, {0, 1}, {-1, 0}, {0, -2}, {2, -1}, {4, 0}, {0, -5}}) {
    const imageComplex expected = complexImageFrom(4, 5, [&](sizeInt i, sizeInt j) {
      const sizeInt u = i - static_cast<sizeInt>(c.a);
      const sizeInt v = j - static_cast<sizeInt>(c.b);
      return u >= 0 && u < 4 && v >= 0 && v < 5 ? codedPixel(u, v) : complexPixel{0, 0};
    });
    SCOPED_TRACE(testing::Message() << "shift (" << c.a << ", " << c.b << ")");
    expectSameImage(shift(image, c.a, c.b), expected);
  }
}

TEST(complexShiftTest, HalfRowShiftMeansEachPixelWithTheOneAbove) {
  // Source row i - 0.5: floor i - 1 and ceiling i. Row 0 reads -0.5, whose
  // floor lies outside, so it keeps its own values.
  const imageComplex image = codedComplexImage(4, 3);
  const imageComplex expected = complexImageFrom(4, 3, [](sizeInt i, sizeInt j) {
    return i == 0 ? codedPixel(0, j) : mean2(codedPixel(i - 1, j), codedPixel(i, j));
  });
  expectSameImage(shift(image, 0.5f, 0.0f), expected);
}

TEST(complexRotateTest, ZeroAngleReturnsTheImage) {
  for (sizeInt rows : {2, 5, 8}) {
    const imageComplex image = codedComplexImage(rows, 7);
    expectSameImage(rotate(image, 0.0f), image);
  }
}

TEST(complexRotateTest, QuarterTurnsMoveThePixelAboveTheCentreSideways) {
  // A positive angle turns the content counter-clockwise as displayed: the
  // pixel above the centre goes to the left of it, for -90 to the right.
  // cos 90 is not exactly 0 in single precision, so the value may be shared
  // with a neighbour; it stays within one pixel of the target.
  const sizeInt n = 8;
  const sizeInt centre = n / 2;
  imageComplex image(n, n);
  image.data.data[(centre - 1) * n + centre][0] = 1.0;
  image.data.data[(centre - 1) * n + centre][1] = -1.0;
  struct turnCase {
    float angle;
    sizeInt row;
    sizeInt col;
  };
  for (const turnCase c : std::vector<turnCase>{{90, centre, centre - 1}, {-90, centre, centre + 1}}) {
    const imageComplex turned = rotate(image, c.angle);
    EXPECT_GE(pixelOf(turned, c.row, c.col).first, 0.25) << "angle " << c.angle;
    EXPECT_EQ(pixelOf(turned, c.row, c.col).second, -pixelOf(turned, c.row, c.col).first);
    for (sizeInt i = 0; i < n; ++i)
      for (sizeInt j = 0; j < n; ++j)
        if (std::abs(i - c.row) > 1 || std::abs(j - c.col) > 1) {
          EXPECT_EQ(pixelOf(turned, i, j), complexPixel(0, 0)) << "angle " << c.angle << " at " << i << ", " << j;
        }
  }
}

TEST(complexWarpTest, MapsByTheInverseTransformWithoutWrapping) {
  // The transposition swaps rows and columns (det -1): on a 3 x 4 image the
  // destination (i, j) reads source (j, i), which is outside for j = 3 and i = 3.
  const imageComplex image = codedComplexImage(3, 4);
  const float transpose[3][3] = {{0, 1, 0}, {1, 0, 0}, {floatNaN, floatNaN, floatNaN}};  // third row unread
  expectSameImage(warp(image, transpose), complexImageFrom(3, 4, [](sizeInt i, sizeInt j) {
                    return j < 3 && i < 4 ? codedPixel(j, i) : complexPixel{0, 0};
                  }));

  // Doubling the scale: destination (i, j) reads (i / 2, j / 2); odd positions
  // are halves and take the mean of their floor and ceiling neighbours.
  const float doubling[3][3] = {{2, 0, 0}, {0, 2, 0}, {0, 0, 1}};
  const imageComplex small = codedComplexImage(2, 2);
  const complexPixel p00 = codedPixel(0, 0), p01 = codedPixel(0, 1), p10 = codedPixel(1, 0), p11 = codedPixel(1, 1);
  const complexPixel top = mean2(p00, p01);
  const complexPixel left = mean2(p00, p10);
  const complexPixel middle = mean2(top, mean2(p10, p11));
  const imageComplex doubled = warp(small, doubling);
  EXPECT_EQ(pixelOf(doubled, 0, 0), p00);
  EXPECT_EQ(pixelOf(doubled, 0, 1), top);
  EXPECT_EQ(pixelOf(doubled, 1, 0), left);
  EXPECT_EQ(pixelOf(doubled, 1, 1), middle);
}

TEST(complexWarpTest, RefusesASingularTransform) {
  const imageComplex image = codedComplexImage(3, 3);
  const float singular[3][3] = {{1, 2, 0}, {2, 4, 0}, {0, 0, 1}};
  const float zero[3][3] = {};
  for (const auto* m : {singular, zero})
    EXPECT_EQ(thrownMessage([&] { (void)warp(image, m); }), "Error: Transform is not invertible!\n");
}

TEST(complexWarpTest, UnboundedSourcePositionsGiveZero) {
  // The determinant is the smallest float, so one inverse coefficient
  // overflows to infinity: every source column is infinite or not a number,
  // and nothing is read.
  const imageComplex image = codedComplexImage(3, 3);
  const float tiny[3][3] = {{1, 0, 0}, {0, std::numeric_limits<float>::denorm_min(), 0}, {0, 0, 1}};
  const imageComplex warped = warp(image, tiny);
  for (sizeInt i = 0; i < 3; ++i)
    for (sizeInt j = 0; j < 3; ++j) EXPECT_EQ(pixelOf(warped, i, j), complexPixel(0, 0)) << i << ", " << j;
}

TEST(complexWarpTest, EmptyImageGivesEmptyImage) {
  const imageComplex image(0, 3);
  const imageComplex shifted = shift(image, 1, 1);
  EXPECT_EQ(shifted.shape[0], 0);
  EXPECT_EQ(shifted.shape[1], 3);
  EXPECT_EQ(shifted.data.size, 0);
}

TEST(complexWarpTest, RefusesAnImageWhoseDataDoesNotHoldItsShape) {
  const imageComplex image = complexShortOfData(3, 3);
  EXPECT_EQ(thrownMessage([&] { (void)shift(image, 0, 0); }), "Error: Data and shape are not matched!\n");
  EXPECT_EQ(thrownMessage([&] { (void)rotate(image, 10); }), "Error: Data and shape are not matched!\n");
}
