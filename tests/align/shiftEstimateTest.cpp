#include <gtest/gtest.h>

#include <string>

#include "align/shiftEstimate.h"
#include "tests/align/alignTestImages.h"
#include "tests/support/thrownMessage.h"

namespace {

TEST(shiftFFTX, imageWithItselfHasNoShift) {
  const imageReal<float> x = distinctImage(8, 8);
  const phi p = shiftFFTX(x, x);
  EXPECT_EQ(p.angle, 0.0);
  EXPECT_EQ(p.rowShift, 0.0);
  EXPECT_EQ(p.colShift, 0.0);
}

// Content moved (down, right) is brought back by (-down, -right); the peak
// row or column exactly at n/2 stays positive, so a move of n/2 reads as
// -n/2 and one of n/2 + 1 as n/2 - 1.
TEST(shiftFFTX, circularShiftsAreUndone) {
  struct shiftCase {
    sizeInt rows, cols, down, right;
    double rowShift, colShift;
  };
  const shiftCase cases[] = {
      {8, 8, 2, -3, -2, 3}, {8, 8, 4, 0, -4, 0},    {8, 8, 5, 0, 3, 0},    {8, 8, 0, 4, 0, -4},
      {8, 8, 0, 5, 0, 3},   {8, 8, -4, -4, -4, -4}, {6, 10, 1, 3, -1, -3}, {16, 4, -7, 1, 7, -1},
  };
  for (const shiftCase& c : cases) {
    const imageReal<float> x = distinctImage(c.rows, c.cols);
    const phi p = shiftFFTX(x, circularShift(x, c.down, c.right));
    EXPECT_EQ(p.angle, 0.0);
    EXPECT_EQ(p.rowShift, c.rowShift) << c.rows << "x" << c.cols << " moved " << c.down << ", " << c.right;
    EXPECT_EQ(p.colShift, c.colShift) << c.rows << "x" << c.cols << " moved " << c.down << ", " << c.right;
  }
}

// Shifts are whole numbers without a negative zero.
TEST(shiftFFTX, zeroShiftIsPositiveZero) {
  const imageReal<float> x = distinctImage(8, 8);
  const phi p = shiftFFTX(x, circularShift(x, 0, 2));
  EXPECT_FALSE(std::signbit(p.rowShift));
}

TEST(shiftFFTX, equalCorrelationPeaksTakeTheFirst) {
  // A constant image correlates equally at every offset: the first position
  // (0, 0) wins.
  const imageReal<float> x = constantImage(8, 8, 2.0f);
  const phi p = shiftFFTX(x, x);
  EXPECT_EQ(p.rowShift, 0.0);
  EXPECT_EQ(p.colShift, 0.0);
}

TEST(shiftFFTX, refusesImagesItCannotHandle) {
  EXPECT_EQ(thrownMessage([] { shiftFFTX(distinctImage(8, 8), distinctImage(8, 6)); }),
            "Error: Two images are not of the same shape!\n");
  EXPECT_EQ(thrownMessage([] { shiftFFTX(distinctImage(8, 8), distinctImage(6, 8)); }),
            "Error: Two images are not of the same shape!\n");
  const std::string sizeMessage = "Error: Shift estimation needs even row and column counts of at least 2!\n";
  EXPECT_EQ(thrownMessage([] { shiftFFTX(distinctImage(7, 8), distinctImage(7, 8)); }), sizeMessage);
  EXPECT_EQ(thrownMessage([] { shiftFFTX(distinctImage(8, 9), distinctImage(8, 9)); }), sizeMessage);
  EXPECT_EQ(thrownMessage([] { shiftFFTX(distinctImage(1, 8), distinctImage(1, 8)); }), sizeMessage);
  EXPECT_EQ(thrownMessage([] { shiftFFTX(distinctImage(0, 0), distinctImage(0, 0)); }), sizeMessage);
}

}  // namespace
