#include <gtest/gtest.h>

#include <vector>

#include "core/complexNeighbours.h"
#include "core/complexPolar.h"
#include "tests/support/complexTestImage.h"
#include "tests/support/thrownMessage.h"

namespace {

void expectSameImage(const imageComplex& actual, const imageComplex& expected) {
  ASSERT_EQ(actual.shape[0], expected.shape[0]);
  ASSERT_EQ(actual.shape[1], expected.shape[1]);
  for (sizeInt i = 0; i < expected.shape[0]; ++i)
    for (sizeInt j = 0; j < expected.shape[1]; ++j)
      EXPECT_EQ(pixelOf(actual, i, j), pixelOf(expected, i, j)) << "pixel (" << i << ", " << j << ")";
}

void setPixel(imageComplex& image, sizeInt i, sizeInt j, const complexPixel& v) {
  image.data.data[i * image.shape[1] + j][0] = v.first;
  image.data.data[i * image.shape[1] + j][1] = v.second;
}

}  // namespace

TEST(complexPolarBackTest, LinearRadiusStartsAtTheCentrePixel) {
  for (const auto& shape : std::vector<std::pair<sizeInt, sizeInt>>{{6, 8}, {7, 5}, {2, 2}}) {
    const imageComplex image = codedComplexImage(shape.first, shape.second);
    const imageComplex polar = polarBack(image, false);
    for (sizeInt i = 0; i < shape.first; ++i)
      EXPECT_EQ(pixelOf(polar, i, 0), codedPixel(shape.first / 2, shape.second / 2)) << "row " << i;
  }
}

TEST(complexPolarBackTest, RowZeroRunsLeftAndTheAngleTurnsClockwise) {
  // 8 x 8, centre (4, 4): a pixel left of the centre and one above it. Column
  // 1 lies at radius R / 8 = 0.707, between the centre and those pixels.
  imageComplex image(8, 8);
  setPixel(image, 4, 3, {1, 0});
  setPixel(image, 3, 4, {0, 1});
  const imageComplex polar = polarBack(image, false);
  EXPECT_EQ(pixelOf(polar, 0, 1), complexPixel(0.5, 0));  // row 0 runs to the left
  EXPECT_EQ(pixelOf(polar, 2, 1), complexPixel(0, 0.5));  // a quarter turn later: upwards
  EXPECT_EQ(pixelOf(polar, 4, 1), complexPixel(0, 0));    // to the right
  EXPECT_EQ(pixelOf(polar, 6, 1), complexPixel(0, 0));    // downwards
}

TEST(complexPolarBackTest, LogRadiusStartsAtRadiusOne) {
  const imageComplex image = codedComplexImage(8, 8);
  const imageComplex polar = polarBack(image, true);
  EXPECT_EQ(pixelOf(polar, 0, 0), codedPixel(4, 3));
  EXPECT_EQ(pixelOf(polar, 2, 0), codedPixel(3, 4));
  EXPECT_EQ(pixelOf(polar, 4, 0), codedPixel(4, 5));
  EXPECT_EQ(pixelOf(polar, 6, 0), codedPixel(5, 4));
}

TEST(complexPolarBackTest, PositionsOutsideTheImageGiveZero) {
  // 4 x 16 of ones, centre (2, 8), R = sqrt(68): the radii reach far beyond
  // the top and bottom rows, which the real-image resampling would wrap.
  const imageComplex image = complexImageFrom(4, 16, [](sizeInt, sizeInt) { return complexPixel{1, -1}; });
  const imageComplex polar = polarBack(image, false);
  for (sizeInt j = 0; j < 16; ++j) {
    EXPECT_EQ(pixelOf(polar, 0, j), complexPixel(1, -1)) << j;  // leftwards stays inside
    // Upwards, column j samples row 2 - 0.515 j: from j = 6 on both neighbours lie above row 0.
    EXPECT_EQ(pixelOf(polar, 1, j), j <= 5 ? complexPixel(1, -1) : complexPixel(0, 0)) << j;
    // Downwards, row 2 + 0.515 j: from j = 4 on both lie below row 3.
    EXPECT_EQ(pixelOf(polar, 3, j), j <= 3 ? complexPixel(1, -1) : complexPixel(0, 0)) << j;
  }
}

TEST(complexPolarFrontTest, ScattersTheCornersWithHalvesRoundedAwayFromZero) {
  // 5 x 5, centre (2, 2). The corners lie at radius R, column 4, alone; their
  // angles 135, 45, 225 and 315 give the angle indices 1.5, 0.5, 2.5 and 3.5
  // before rounding, so 2, 1, 3 and 4, on rows (5 - a) mod 5.
  const imageComplex image = codedComplexImage(5, 5);
  const imageComplex polar = polarFront(image, false);
  EXPECT_EQ(pixelOf(polar, 3, 4), codedPixel(0, 0));
  EXPECT_EQ(pixelOf(polar, 4, 4), codedPixel(0, 4));
  EXPECT_EQ(pixelOf(polar, 2, 4), codedPixel(4, 0));
  EXPECT_EQ(pixelOf(polar, 1, 4), codedPixel(4, 4));
  EXPECT_EQ(pixelOf(polar, 0, 0), codedPixel(2, 2));  // the centre: angle 0, radius 0
}

TEST(complexPolarFrontTest, LogRadiusPutsTheUnitRingInColumnZero) {
  // The four pixels at radius 1 land in column 0 at angles 0, 90, 180, 270;
  // the right one comes after the centre and overwrites it.
  const imageComplex image = codedComplexImage(5, 5);
  const imageComplex polar = polarFront(image, true);
  EXPECT_EQ(pixelOf(polar, 0, 0), codedPixel(2, 3));
  EXPECT_EQ(pixelOf(polar, 4, 0), codedPixel(1, 2));
  EXPECT_EQ(pixelOf(polar, 3, 0), codedPixel(2, 1));
  EXPECT_EQ(pixelOf(polar, 2, 0), codedPixel(3, 2));
  EXPECT_EQ(pixelOf(polar, 3, 4), codedPixel(0, 0));
}

TEST(complexPolarFrontTest, FillsTheHolesOfTheScatterInThreePasses) {
  // Every pixel of a 4 x 4 image worked out by hand: radius index
  // round(3 rho / R), angle index round(3 phi / 360) on row (4 - a) mod 4, the
  // last pixel written wins; the rest are holes.
  const imageComplex image = codedComplexImage(4, 4);
  imageComplex scatter(4, 4);
  setPixel(scatter, 0, 0, codedPixel(2, 2));
  setPixel(scatter, 0, 1, codedPixel(2, 3));
  setPixel(scatter, 0, 2, codedPixel(1, 3));
  setPixel(scatter, 3, 1, codedPixel(1, 2));
  setPixel(scatter, 3, 2, codedPixel(1, 1));  // after (0, 1), (0, 2), (0, 3), (1, 0)
  setPixel(scatter, 3, 3, codedPixel(0, 0));
  setPixel(scatter, 2, 1, codedPixel(3, 2));  // after (2, 1)
  setPixel(scatter, 2, 2, codedPixel(3, 1));  // after (2, 0), (3, 0)
  setPixel(scatter, 1, 2, codedPixel(3, 3));
  const double hole[2] = {0.0, 0.0};
  const imageComplex expected = valueInter(valueInter(valueInter(scatter, hole), hole), hole);
  expectSameImage(polarFront(image, false), expected);
}

TEST(complexPolarFrontTest, StaysInsideImagesOfOneRowOrColumn) {
  // R is at most 1 there, so the radius quotients can be 0 / 0; the indices
  // still land inside the output.
  for (const auto& shape : std::vector<std::pair<sizeInt, sizeInt>>{{1, 1}, {1, 2}, {2, 1}, {1, 5}, {3, 1}}) {
    const imageComplex image = codedComplexImage(shape.first, shape.second);
    for (bool logRadius : {false, true}) {
      const imageComplex polar = polarFront(image, logRadius);
      EXPECT_EQ(polar.shape[0], shape.first);
      EXPECT_EQ(polar.shape[1], shape.second);
      const imageComplex back = polarBack(image, logRadius);
      EXPECT_EQ(back.shape[0], shape.first);
    }
  }
  const imageComplex single = codedComplexImage(1, 1);
  EXPECT_EQ(pixelOf(polarFront(single, false), 0, 0), codedPixel(0, 0));
}

TEST(complexPolarTest, EmptyAndMalformedImages) {
  const imageComplex empty(0, 4);
  EXPECT_EQ(polarBack(empty, false).data.size, 0);
  EXPECT_EQ(polarFront(empty, true).data.size, 0);
  const imageComplex image = complexShortOfData(4, 4);
  EXPECT_EQ(thrownMessage([&] { (void)polarBack(image, false); }), "Error: Data and shape are not matched!\n");
  EXPECT_EQ(thrownMessage([&] { (void)polarFront(image, false); }), "Error: Data and shape are not matched!\n");
}
