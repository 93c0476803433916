#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/complexSampling.h"
#include "tests/support/complexTestImage.h"
#include "tests/support/thrownMessage.h"

namespace {

constexpr float floatInf = std::numeric_limits<float>::infinity();
constexpr float floatNaN = std::numeric_limits<float>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

struct sampleCase {
  float x;
  float y;
  complexPixel expected;
};

}  // namespace

// Coded 3 x 4 image: pixel (i, j) = (100 i + j + 1, i - 3 j). Every expected
// value is worked out by hand; all are exact in binary.
TEST(interBiLinearTest, SamplesTheValidNeighboursOfCodedImage) {
  const imageComplex image = codedComplexImage(3, 4);
  const std::vector<sampleCase> cases = {
      {1.0f, 2.0f, {103, -5}},          // a pixel position gives that pixel
      {0.0f, 0.0f, {1, 0}},             // the first pixel
      {2.0f, 3.0f, {204, -7}},          // the last pixel: its three other neighbours lie outside
      {0.5f, 0.5f, {51.5, -1}},         // the mean of (0, 0), (0, 1), (1, 0), (1, 1)
      {0.25f, 1.75f, {27.75, -5}},      // all four with unequal weights
      {2.0f, 0.5f, {201.5, 0.5}},       // last row: between (2, 0) and (2, 1) only
      {0.5f, 3.0f, {54, -8.5}},         // last column: between (0, 3) and (1, 3) only
      {-0.5f, 1.25f, {2.25, -3.75}},    // row -1 is missing: along row 0 only
      {-0.25f, -0.25f, {1, 0}},         // only (0, 0) is in the image: its value, unweighted
      {2.5f, 3.5f, {204, -7}},          // only (2, 3)
      {-1.5f, 0.0f, {0, 0}},            // all four above the image
      {1.0f, -1.5f, {0, 0}},            // all four left of it
      {3.0f, 1.0f, {0, 0}},             // below it
      {1.0f, 4.0f, {0, 0}},             // right of it
      {floatNaN, 1.0f, {0, 0}},         // a position that is not a number has no neighbours
      {1.0f, floatNaN, {0, 0}},         //
      {floatInf, 1.0f, {0, 0}},         // nor has an infinite one
      {1.0f, -floatInf, {0, 0}},        //
      {1e30f, 1.0f, {0, 0}},            // nor one beyond every integer width
      {-1e30f, 1.0f, {0, 0}},           //
      {2147483648.0f, 1.0f, {0, 0}},    // just beyond 32 bits
      {-2147483904.0f, -1.0f, {0, 0}},  //
  };
  for (const sampleCase& c : cases)
    EXPECT_EQ(pairOf(interBiLinear(image, c.x, c.y)), c.expected) << "at (" << c.x << ", " << c.y << ")";
}

// A 2 x 2 image a, b / c, d with a = (1, 10), b = (2, 20), c = (3, 30), d = (4, 40),
// sampled at (0.25, 0.75): wr0 = 0.75, wr1 = 0.25, wc0 = 0.25, wc1 = 0.75. A
// +infinity real part marks a neighbour missing; each case lists which.
TEST(interBiLinearTest, InfiniteRealPartsMarkNeighboursMissing) {
  struct missingCase {
    std::vector<int> missing;  // flat positions 0..3 = N00, N01, N10, N11
    complexPixel expected;
  };
  const std::vector<missingCase> cases = {
      {{}, {2.25, 22.5}},       // (1.75 * 0.75 + 3.75 * 0.25)
      {{0}, {2.4375, 24.375}},  // three: N01 stands for row 0: 2 * 0.75 + 3.75 * 0.25
      {{1}, {1.6875, 16.875}},  // 1 * 0.75 + 3.75 * 0.25
      {{2}, {2.3125, 23.125}},  // 1.75 * 0.75 + 4 * 0.25
      {{3}, {2.0625, 20.625}},  // 1.75 * 0.75 + 3 * 0.25
      {{0, 1}, {3.75, 37.5}},   // row 1 only: 3 * 0.25 + 4 * 0.75
      {{2, 3}, {1.75, 17.5}},   // row 0 only: 1 * 0.25 + 2 * 0.75
      {{0, 2}, {2.5, 25}},      // column 1 only: 2 * 0.75 + 4 * 0.25
      {{1, 3}, {1.5, 15}},      // column 0 only: 1 * 0.75 + 3 * 0.25
      {{1, 2}, {1.75, 17.5}},   // diagonal a, d: each stands for its row: 1 * 0.75 + 4 * 0.25
      {{0, 3}, {2.25, 22.5}},   // diagonal b, c: 2 * 0.75 + 3 * 0.25
      {{0, 1, 3}, {3, 30}},     // one: its value
      {{0, 1, 2}, {4, 40}},     //
      {{0, 1, 2, 3}, {0, 0}},   // none
  };
  for (const missingCase& c : cases) {
    imageComplex image = complexImageFrom(2, 2, [](sizeInt i, sizeInt j) {
      const double v = static_cast<double>(2 * i + j + 1);
      return complexPixel{v, 10 * v};
    });
    for (int k : c.missing) image.data.data[k][0] = inf;
    EXPECT_EQ(pairOf(interBiLinear(image, 0.25f, 0.75f)), c.expected) << "first missing " << c.missing.size();
  }
}

TEST(interBiLinearTest, OnlyPlusInfinityInTheRealPartIsMissing) {
  // -infinity and NaN real parts and an infinite imaginary part count as
  // valid and reach the result.
  imageComplex image = codedComplexImage(2, 2);
  image.data.data[0][0] = -inf;
  EXPECT_EQ(interBiLinear(image, 0.5f, 0.5f)[0], -inf);
  image.data.data[0][0] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(std::isnan(interBiLinear(image, 0.5f, 0.5f)[0]));
  image = codedComplexImage(2, 2);
  image.data.data[3][1] = inf;
  const complexValue v = interBiLinear(image, 0.5f, 0.5f);
  EXPECT_EQ(v[0], 51.5);
  EXPECT_EQ(v[1], inf);
}

TEST(interAvgTest, MeansTheInImagePixelsAroundThePosition) {
  const imageComplex image = codedComplexImage(3, 4);
  const std::vector<sampleCase> cases = {
      {1.5f, 2.5f, {153.5, -6}},   // (1, 2), (1, 3), (2, 2), (2, 3)
      {1.0f, 2.0f, {103, -5}},     // a whole position: the pixel itself, four times
      {1.25f, 2.0f, {153, -4.5}},  // (1, 2) and (2, 2) twice each, not weighted by distance
      {-0.5f, 0.0f, {1, 0}},       // floor -1 is outside, ceiling 0 inside: (0, 0) alone
      {2.5f, 3.5f, {204, -7}},     // only (2, 3) lies inside
      {-1.5f, 1.0f, {0, 0}},       // none inside
      {1.0f, 4.2f, {0, 0}},        //
      {3.0f, 0.0f, {0, 0}},        //
      {floatNaN, 0.0f, {0, 0}},    // not a number: nothing inside
      {0.0f, floatInf, {0, 0}},    //
      {-1e30f, 0.0f, {0, 0}},      //
      {1e30f, 0.0f, {0, 0}},       //
  };
  for (const sampleCase& c : cases)
    EXPECT_EQ(pairOf(interAvg(image, c.x, c.y)), c.expected) << "at (" << c.x << ", " << c.y << ")";
}

TEST(complexSamplerTest, ImageWithoutPixelsGivesZero) {
  const imageComplex empty(0, 4);
  EXPECT_EQ(pairOf(interBiLinear(empty, 0.0f, 0.0f)), complexPixel(0, 0));
  EXPECT_EQ(pairOf(interAvg(empty, 0.0f, 0.0f)), complexPixel(0, 0));
}

TEST(complexSamplerTest, RefusesAnImageWhoseDataDoesNotHoldItsShape) {
  const imageComplex shortImage = complexShortOfData(3, 4);
  imageComplex negative(2, 2);
  negative.shape[0] = -2;
  for (const imageComplex* image : {&shortImage, static_cast<const imageComplex*>(&negative)}) {
    EXPECT_EQ(thrownMessage([&] { (void)interBiLinear(*image, 0.0f, 0.0f); }),
              "Error: Data and shape are not matched!\n");
    EXPECT_EQ(thrownMessage([&] { (void)interAvg(*image, 0.0f, 0.0f); }), "Error: Data and shape are not matched!\n");
  }
}
