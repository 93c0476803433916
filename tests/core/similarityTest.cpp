#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/baseException.h"
#include "core/bindImage.h"
#include "core/correntropy.h"
#include "core/imageComplex.h"
#include "core/imageReal.h"
#include "core/mathConstants.h"
#include "core/momentDirection.h"
#include "tests/support/thrownMessage.h"

namespace {

// Deterministic, irregular float values in about [-2, 2].
imageReal<float> patternImage(sizeInt rows, sizeInt cols, int seed) {
  imageReal<float> image(rows, cols);
  for (sizeInt k = 0; k < rows * cols; ++k)
    image.data.data[k] = static_cast<float>(std::sin(0.7 * static_cast<double>(k) + seed) * 2.0);
  return image;
}

template <typename T>
imageReal<T> weightImage(sizeInt rows, sizeInt cols, const std::vector<std::pair<sizeInt, sizeInt>>& points) {
  imageReal<T> image(rows, cols);
  for (const auto& p : points) image.data.data[p.first * cols + p.second] = T(1);
  return image;
}

// The points (row + k * dRow, col + k * dCol) for k = 0 .. count - 1.
std::vector<std::pair<sizeInt, sizeInt>> line(sizeInt row, sizeInt col, sizeInt dRow, sizeInt dCol, sizeInt count) {
  std::vector<std::pair<sizeInt, sizeInt>> points;
  for (sizeInt k = 0; k < count; ++k) points.emplace_back(row + k * dRow, col + k * dCol);
  return points;
}

}  // namespace

TEST(correntropyTest, EqualImagesScoreExactlyOne) {
  for (sizeInt n : {2, 4, 64}) {
    const imageReal<float> a = patternImage(n, n + 2, 1);
    EXPECT_EQ(correntropy(a, a), 1.0f) << n;
  }
}

TEST(correntropyTest, ScoresTheMeanKernelValue) {
  // Every pixel differs by 1: the mean of four exp(-1) terms.
  imageReal<float> a(2, 2);
  imageReal<float> b(2, 2);
  for (sizeInt k = 0; k < 4; ++k) {
    a.data.data[k] = static_cast<float>(k);
    b.data.data[k] = static_cast<float>(k) + (k % 2 == 0 ? 1.0f : -1.0f);
  }
  // The float running sum of double terms ends one unit below exp(-1)
  // rounded once; float terms or a double sum would land on it exactly.
  EXPECT_EQ(correntropy(a, b), std::nextafter(static_cast<float>(std::exp(-1.0)), 0.0f));
  EXPECT_NEAR(correntropy(a, b), std::exp(-1.0), 1e-7);

  // One pixel of sixteen differs by a lot, wherever it is: exactly 15/16.
  for (sizeInt at : {0, 5, 15}) {
    imageReal<float> c(4, 4);
    imageReal<float> d(4, 4);
    d.data.data[at] = 100.0f;
    EXPECT_EQ(correntropy(c, d), 0.9375f) << at;
    EXPECT_EQ(correntropy(d, c), 0.9375f) << at;
  }
}

TEST(correntropyTest, AccumulatesInSinglePrecision) {
  // After the first term 1, each further exp(-20.25) (about 1.6e-9) is below
  // half a unit of the float sum and is lost; a double sum would keep the
  // 4095 of them and end above 1.
  imageReal<float> a(64, 64);
  imageReal<float> b(64, 64);
  for (sizeInt k = 1; k < 64 * 64; ++k) b.data.data[k] = 4.5f;
  EXPECT_EQ(correntropy(a, b), 1.0f / 4096.0f);
}

TEST(correntropyTest, IsSymmetric) {
  const imageReal<float> a = patternImage(6, 5, 1);
  const imageReal<float> b = patternImage(6, 5, 2);
  EXPECT_EQ(correntropy(a, b), correntropy(b, a));
  EXPECT_GT(correntropy(a, b), 0.0f);
  EXPECT_LT(correntropy(a, b), 1.0f);
}

TEST(correntropyTest, RefusesDifferentShapesAndGivesNaNForEmptyImages) {
  const std::pair<sizeInt, sizeInt> others[] = {{4, 5}, {5, 4}, {0, 0}};
  const imageReal<float> a(4, 4);
  for (const auto& o : others) {
    const imageReal<float> b(o.first, o.second);
    EXPECT_EQ(thrownMessage([&] { correntropy(a, b); }), "Error: Two images are not of the same shape!\n");
  }
  const imageReal<float> empty(0, 3);
  EXPECT_TRUE(std::isnan(correntropy(empty, empty)));

  imageReal<float> short15(4, 4);
  short15.data = arrayReal<float>(15);
  EXPECT_EQ(thrownMessage([&] { correntropy(a, short15); }), "Error: Data and shape are not matched!\n");
}

TEST(momentDirectionTest, LinesGiveTheirDirection) {
  // 16 x 16 with half-width 4: the window is rows and columns 4 to 11.
  const struct {
    const char* name;
    std::vector<std::pair<sizeInt, sizeInt>> points;
    double expected;  // NaN: either +90 or -90
  } cases[] = {
      {"horizontal", line(8, 4, 0, 1, 8), 0.0},
      {"vertical", line(4, 8, 1, 0, 8), std::nan("")},
      {"main diagonal", line(4, 4, 1, 1, 8), -45.0},
      {"other diagonal", line(4, 11, 1, -1, 8), 45.0},
      // Up one row for every two columns: counter-clockwise, atan(1/2).
      {"shallow rising", line(9, 5, -1, 2, 3), std::atan(0.5) * 180.0 / pi},
      // Weight outside the window is not seen.
      {"outside ignored",
       [] {
         auto p = line(8, 4, 0, 1, 8);
         for (sizeInt i = 0; i < 16; ++i) p.emplace_back(i, 1);
         return p;
       }(),
       0.0},
  };
  for (const auto& c : cases) {
    const float d = momentDirection(weightImage<double>(16, 16, c.points), 4);
    const float n = momentDirection(weightImage<int>(16, 16, c.points), 4);
    if (std::isnan(c.expected)) {
      EXPECT_EQ(std::fabs(d), 90.0f) << c.name;
      EXPECT_EQ(std::fabs(n), 90.0f) << c.name;
    } else {
      EXPECT_NEAR(d, c.expected, 1e-4) << c.name;
      EXPECT_NEAR(n, c.expected, 1e-4) << c.name;
    }
  }
}

TEST(momentDirectionTest, IntegerFormTruncatesTheCentroids) {
  // Two points (8, 8) and (9, 10): the double form follows the segment, down
  // one row for two columns; the integer centroid (8, 9) instead of (8.5, 9)
  // changes the moments to mij = 1, mii = 1, mjj = 2.
  const std::vector<std::pair<sizeInt, sizeInt>> points = {{8, 8}, {9, 10}};
  EXPECT_NEAR(momentDirection(weightImage<double>(16, 16, points), 4), -std::atan(0.5) * 180.0 / pi, 1e-4);
  EXPECT_NEAR(momentDirection(weightImage<int>(16, 16, points), 4), -0.5 * std::atan2(2.0, 1.0) * 180.0 / pi, 1e-4);
}

TEST(momentDirectionTest, HalfWidthMinusOneCoversTheWholeSquareImage) {
  // Weight only in the last column: seen with w = -1 (rows and columns 0 to
  // 63), outside the window of w = 31 (1 to 62), which then has no weight.
  const auto points = line(0, 63, 1, 0, 64);
  EXPECT_EQ(std::fabs(momentDirection(weightImage<double>(64, 64, points), -1)), 90.0f);
  EXPECT_EQ(std::fabs(momentDirection(weightImage<int>(64, 64, points), -1)), 90.0f);
  EXPECT_TRUE(std::isnan(momentDirection(weightImage<double>(64, 64, points), 31)));
  EXPECT_TRUE(std::isnan(momentDirection(weightImage<int>(64, 64, points), 31)));
}

TEST(momentDirectionTest, EmptyWindowGivesZero) {
  const auto points = line(4, 4, 1, 1, 8);
  for (int w : {0, -2, -100}) {
    EXPECT_EQ(momentDirection(weightImage<double>(16, 16, points), w), 0.0f) << w;
    EXPECT_EQ(momentDirection(weightImage<int>(16, 16, points), w), 0.0f) << w;
  }
}

TEST(momentDirectionTest, RefusesWindowsOutsideTheImage) {
  const struct {
    sizeInt rows;
    sizeInt cols;
    int w;
  } cases[] = {
      {16, 16, 9},  // past the last row
      {15, 15, 8},  // would end on the last row but start before the first
      {16, 8, 5},   // too wide for the columns
      {16, 8, -1},  // w = rows / 2 does not fit the columns
  };
  for (const auto& c : cases) {
    EXPECT_EQ(thrownMessage([&] { momentDirection(imageReal<double>(c.rows, c.cols), c.w); }),
              "Error: Index out of range!\n")
        << c.rows << "x" << c.cols << " w " << c.w;
    EXPECT_EQ(thrownMessage([&] { momentDirection(imageReal<int>(c.rows, c.cols), c.w); }),
              "Error: Index out of range!\n")
        << c.rows << "x" << c.cols << " w " << c.w;
  }
  // The largest fitting windows are accepted.
  EXPECT_TRUE(std::isnan(momentDirection(imageReal<double>(15, 15), 7)));
  EXPECT_TRUE(std::isnan(momentDirection(imageReal<int>(16, 8), 4)));
}

TEST(bindImageTest, BuildsFromMagnitudeAndPhase) {
  imageReal<double> magnitude(2, 3);
  imageReal<double> phase(2, 3);
  const double magnitudes[] = {2.0, 1.0, 3.0, 0.5, 0.0, 4.0};
  const double phases[] = {pi / 2, 0.0, pi, -pi / 2, 1.0, pi / 4};
  for (int k = 0; k < 6; ++k) {
    magnitude.data.data[k] = magnitudes[k];
    phase.data.data[k] = phases[k];
  }
  const imageComplex c = bind(magnitude, phase);
  ASSERT_EQ(c.shape[0], 2);
  ASSERT_EQ(c.shape[1], 3);
  ASSERT_EQ(c.data.size, 6);
  const double expected[6][2] = {{0.0, 2.0},  {1.0, 0.0}, {-3.0, 0.0},
                                 {0.0, -0.5}, {0.0, 0.0}, {2.0 * std::sqrt(2.0), 2.0 * std::sqrt(2.0)}};
  for (int k = 0; k < 6; ++k) {
    EXPECT_NEAR(c.data.data[k][0], expected[k][0], 1e-15 * 4) << k;
    EXPECT_NEAR(c.data.data[k][1], expected[k][1], 1e-15 * 4) << k;
  }
}

TEST(bindImageTest, RefusesDifferentShapes) {
  EXPECT_EQ(thrownMessage([] { bind(imageReal<double>(2, 3), imageReal<double>(3, 2)); }),
            "Error: Two images are not of the same shape!\n");
}
