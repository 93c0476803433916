#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/baseException.h"
#include "core/circularMask.h"
#include "core/imageReal.h"
#include "core/resample.h"
#include "tests/support/thrownMessage.h"

namespace {

constexpr float floatInf = std::numeric_limits<float>::infinity();
constexpr float floatNaN = std::numeric_limits<float>::quiet_NaN();

template <typename T>
imageReal<T> imageFrom(sizeInt rows, sizeInt cols, const std::function<T(sizeInt, sizeInt)>& value) {
  imageReal<T> image(rows, cols);
  for (sizeInt i = 0; i < rows; ++i)
    for (sizeInt j = 0; j < cols; ++j) image.data.data[i * cols + j] = value(i, j);
  return image;
}

// Value k of row k: the sampler then returns the folded row position exactly.
imageReal<float> rowIndexImage(sizeInt rows, sizeInt cols) {
  return imageFrom<float>(rows, cols, [](sizeInt i, sizeInt) { return static_cast<float>(i); });
}

imageReal<float> colIndexImage(sizeInt rows, sizeInt cols) {
  return imageFrom<float>(rows, cols, [](sizeInt, sizeInt j) { return static_cast<float>(j); });
}

// Small whole numbers, distinct per pixel: every interpolation with a
// fraction of 0 or 1 is exact on them.
imageReal<float> codedImage(sizeInt rows, sizeInt cols) {
  return imageFrom<float>(rows, cols, [](sizeInt i, sizeInt j) { return static_cast<float>(100 * i + j); });
}

// Folds a position computed in the test into [0, period] (one step suffices here).
double wrapped(double x, double period) { return x < 0.0 ? x + period : x > period ? x - period : x; }

float pixel(const imageReal<float>& image, sizeInt i, sizeInt j) { return image.data.data[i * image.shape[1] + j]; }

// The folding as literally described: repeated single-precision steps.
float literalFold(float x, float period) {
  while (x < 0.0f) x += period;
  while (x > period) x -= period;
  return x;
}

}  // namespace

TEST(interBiLinear2LoopTest, FoldingMatchesRepeatedSingleSteps) {
  for (sizeInt rows : {2, 3, 5, 64, 101}) {
    const imageReal<float> image = rowIndexImage(rows, 3);
    const float period = static_cast<float>(rows - 1);
    std::vector<float> positions = {0.0f,
                                    -0.0f,
                                    period,
                                    2.0f * period,
                                    -period,
                                    -2.0f * period,
                                    7.0f * period,
                                    -7.0f * period,
                                    -0.5f,
                                    -1e-7f,
                                    -1e-30f,
                                    period + 1e-5f,
                                    16777215.0f,
                                    -16777215.0f,
                                    8388607.5f,
                                    -8388607.5f,
                                    std::nextafter(3.0f * period, 0.0f),
                                    std::nextafter(-3.0f * period, 0.0f),
                                    std::nextafter(-period, -floatInf)};
    for (float x = -6.0f * period; x <= 6.0f * period; x += 0.37f) positions.push_back(x);
    for (float x : positions) {
      const float expected = literalFold(x, period);
      EXPECT_EQ(interBiLinear2Loop(image, x, 0.0f), expected) << "rows " << rows << " position " << x;
    }
  }
}

TEST(interBiLinear2LoopTest, FoldsColumnsWithTheirOwnPeriod) {
  const imageReal<float> image = colIndexImage(3, 6);  // column period 5, row period 2
  const struct {
    float col;
    float expected;
  } cases[] = {{5.0f, 5.0f}, {10.0f, 5.0f}, {-5.0f, 0.0f}, {-1.0f, 4.0f}, {6.5f, 1.5f}, {-0.25f, 4.75f}};
  for (const auto& c : cases) EXPECT_EQ(interBiLinear2Loop(image, 0.0f, c.col), c.expected) << c.col;
}

TEST(interBiLinear2LoopTest, NonFiniteAndHugePositionsEndInsideTheImage) {
  const imageReal<float> image = rowIndexImage(64, 2);
  const float period = 63.0f;
  // Not finite: folded to 0, the first row.
  for (float x : {floatNaN, floatInf, -floatInf}) EXPECT_EQ(interBiLinear2Loop(image, x, 0.0f), 0.0f) << x;
  // Huge: beyond 2^24 a single step no longer changes the value; the result
  // must still be a position in [0, 63] congruent to x modulo the period.
  const float maxFloat = std::numeric_limits<float>::max();
  for (float x : {1e30f, -1e30f, maxFloat, -maxFloat, 16777217.0f * 4.0f, -3e9f, 5e15f}) {
    const float folded = interBiLinear2Loop(image, x, 0.0f);
    EXPECT_GE(folded, 0.0f) << x;
    EXPECT_LE(folded, period) << x;
    const double rest = std::fmod(std::fmod(static_cast<double>(x), 63.0) + 63.0, 63.0);
    EXPECT_EQ(std::fmod(static_cast<double>(folded), 63.0), rest) << x;
  }
  // Both coordinates at once, on a double image.
  const imageReal<double> d =
      imageFrom<double>(4, 4, [](sizeInt i, sizeInt j) { return static_cast<double>(10 * i + j); });
  EXPECT_EQ(interBiLinear2Loop(d, floatNaN, -floatInf), 0.0);
  EXPECT_EQ(interBiLinear2Loop(d, 9.0f, -maxFloat), interBiLinear2Loop(d, 3.0f, -maxFloat));
}

TEST(interBiLinear2LoopTest, InterpolatesInSinglePrecision) {
  const imageReal<float> image =
      imageFrom<float>(2, 2, [](sizeInt i, sizeInt j) { return static_cast<float>(2 * i + j); });
  EXPECT_EQ(interBiLinear2Loop(image, 0.5f, 0.5f), 1.5f);
  EXPECT_EQ(interBiLinear2Loop(image, 0.25f, 0.75f), 1.25f);
  // The last row and column are interpolated with a fraction of 1.
  EXPECT_EQ(interBiLinear2Loop(image, 1.0f, 1.0f), 3.0f);
  // A row position of -0.5 folds to R - 1.5, between the last two rows.
  const imageReal<float> coded = codedImage(5, 3);
  EXPECT_EQ(interBiLinear2Loop(coded, -0.5f, 1.0f), 351.0f);

  // A double image is sampled in single precision: 0.1 becomes the float
  // nearest to it, and its (double) result is that float.
  const imageReal<double> tenth = imageFrom<double>(2, 2, [](sizeInt, sizeInt) { return 0.1; });
  EXPECT_EQ(interBiLinear2Loop(tenth, 0.5f, 0.5f), static_cast<double>(0.1f));
}

TEST(warpTest, MapsSourceToDestination) {
  // Transposition: destination (i, j) = source (j, i), with a negative determinant.
  const imageReal<float> image = codedImage(4, 4);
  const float transpose[3][3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
  const imageReal<float> t = warp(image, transpose);
  for (sizeInt i = 0; i < 4; ++i)
    for (sizeInt j = 0; j < 4; ++j) EXPECT_EQ(pixel(t, i, j), pixel(image, j, i)) << i << "," << j;

  // Doubling: destination (i, j) reads (i/2, j/2); on a linear image the
  // bilinear value is exact.
  const imageReal<float> linear =
      imageFrom<float>(6, 6, [](sizeInt i, sizeInt j) { return static_cast<float>(10 * i + j); });
  const float twice[3][3] = {{2, 0, 0}, {0, 2, 0}, {0, 0, 1}};
  const imageReal<float> s = warp(linear, twice);
  for (sizeInt i = 0; i < 6; ++i)
    for (sizeInt j = 0; j < 6; ++j) EXPECT_EQ(pixel(s, i, j), 5.0f * i + 0.5f * j) << i << "," << j;

  // The offsets: M[0][2] moves rows, M[1][2] moves columns.
  const float offsets[3][3] = {{1, 0, 1}, {0, 1, 2}, {0, 0, 1}};
  const imageReal<float> o = warp(image, offsets);
  EXPECT_EQ(pixel(o, 2, 3), pixel(image, 1, 1));
}

// Every pixel of a warp is the wrapping sampler at the inverse-mapped
// position, bit for bit, whether the row's positions need folding or not:
// turns and shifts of all sizes, a shear, a mirror and a near-singular map.
TEST(warpTest, EveryPixelIsTheSamplerAtItsSourcePosition) {
  const imageReal<float> image = imageFrom<float>(
      24, 20, [](sizeInt i, sizeInt j) { return static_cast<float>(std::sin(0.9 * i + 0.37 * j * j)); });
  const float maps[][6] = {
      {1, 0, 0, 0, 1, 0},
      {1, 0, 2.5f, 0, 1, -3.25f},
      {1, 0, -40, 0, 1, 55},
      {0.8f, 0.6f, 1, -0.6f, 0.8f, 7},
      {0.6f, -0.8f, -5, 0.8f, 0.6f, 2},
      {1, 0.35f, 0, 0, 1, 0},
      {-1, 0, 23, 0, 1, 0},
      {1e-3f, 1, 0, 1, 1e-3f, 0},
      {3, 0, -30, 0, 0.25f, 4},
  };
  for (const auto& m6 : maps) {
    const float m[3][3] = {{m6[0], m6[1], m6[2]}, {m6[3], m6[4], m6[5]}, {0, 0, 1}};
    const imageReal<float> w = warp(image, m);
    // The inverse map as the warp forms it, once per call.
    const float det = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    const float uRow = m[1][1] / det, uCol = -m[0][1] / det, uOffset = (m[0][1] * m[1][2] - m[1][1] * m[0][2]) / det;
    const float vRow = -m[1][0] / det, vCol = m[0][0] / det, vOffset = (m[1][0] * m[0][2] - m[0][0] * m[1][2]) / det;
    for (sizeInt i = 0; i < 24; ++i)
      for (sizeInt j = 0; j < 20; ++j) {
        const float u = (uRow * static_cast<float>(i) + uCol * static_cast<float>(j)) + uOffset;
        const float v = (vRow * static_cast<float>(i) + vCol * static_cast<float>(j)) + vOffset;
        ASSERT_EQ(pixel(w, i, j), interBiLinear2Loop(image, u, v)) << m6[0] << " " << m6[2] << " at " << i << "," << j;
      }
  }
}

TEST(warpTest, RefusesASingularTransform) {
  const imageReal<float> image = codedImage(4, 4);
  const float singular[3][3] = {{1, 2, 0}, {2, 4, 0}, {0, 0, 1}};
  EXPECT_EQ(thrownMessage([&] { warp(image, singular); }), "Error: Transform is not invertible!\n");
}

TEST(rotateTest, QuarterTurnsMoveThePixelAboveTheCentre) {
  const struct {
    float deg;
    sizeInt row;
    sizeInt col;
  } cases[] = {{90.0f, 4, 3}, {-90.0f, 4, 5}, {180.0f, 5, 4}, {270.0f, 4, 5}, {-270.0f, 4, 3}};
  for (const auto& c : cases) {
    imageReal<float> image(8, 8);
    image.data.data[3 * 8 + 4] = 1.0f;  // just above the centre (4, 4)
    const imageReal<float> r = rotate(image, c.deg);
    const std::unique_ptr<int32_t[]> at = r.argmax();
    EXPECT_EQ(at[0], c.row) << c.deg;
    EXPECT_EQ(at[1], c.col) << c.deg;
    // cos(90 degrees) is not 0 in single precision: the peak is only nearly 1.
    EXPECT_NEAR(pixel(r, c.row, c.col), 1.0f, 1e-5f) << c.deg;
    // The centre itself stays in place.
    EXPECT_NEAR(pixel(r, 4, 4), 0.0f, 1e-5f) << c.deg;
  }
}

TEST(rotateTest, NoTurnAndNoShiftGiveTheInputBack) {
  for (sizeInt rows : {2, 5, 8}) {
    const imageReal<float> image = codedImage(rows, 7);
    const imageReal<float> r = rotate(image, 0.0f);
    const imageReal<float> s = shift(image, 0.0f, 0.0f);
    ASSERT_EQ(r.shape[0], rows);
    ASSERT_EQ(r.shape[1], 7);
    for (sizeInt k = 0; k < rows * 7; ++k) {
      EXPECT_EQ(r.data.data[k], image.data.data[k]) << k;
      EXPECT_EQ(s.data.data[k], image.data.data[k]) << k;
    }
  }
}

TEST(shiftTest, WrapsWithPeriodRowsMinusOne) {
  const imageReal<float> image = codedImage(5, 4);
  const imageReal<float> down = shift(image, 1.0f, 0.0f);
  const imageReal<float> right = shift(image, 0.0f, 1.0f);
  const imageReal<float> up = shift(image, -1.0f, 0.0f);
  for (sizeInt j = 0; j < 4; ++j) {
    // Row 0 samples row position -1, which folds to R - 2, not to the last row.
    EXPECT_EQ(pixel(down, 0, j), pixel(image, 3, j)) << j;
    for (sizeInt i = 1; i < 5; ++i) EXPECT_EQ(pixel(down, i, j), pixel(image, i - 1, j)) << i << "," << j;
    // The last row samples row position 5, which folds to 1.
    EXPECT_EQ(pixel(up, 4, j), pixel(image, 1, j)) << j;
  }
  for (sizeInt i = 0; i < 5; ++i) EXPECT_EQ(pixel(right, i, 0), pixel(image, i, 2)) << i;
  // Half a row down: row 0 lies between rows R - 2 and R - 1.
  const imageReal<float> half = shift(image, 0.5f, 0.0f);
  EXPECT_EQ(pixel(half, 0, 1), 351.0f);
  EXPECT_EQ(pixel(half, 1, 1), 51.0f);
}

TEST(resampleTest, RefusesOneRowOrOneColumnAndPassesEmptyImagesThrough) {
  const float identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const std::function<void(const imageReal<float>&)> operations[] = {
      [](const imageReal<float>& x) { interBiLinear2Loop(x, 0.0f, 0.0f); },
      [&](const imageReal<float>& x) { warp(x, identity); },
      [](const imageReal<float>& x) { rotate(x, 10.0f); },
      [](const imageReal<float>& x) { shift(x, 1.0f, 1.0f); },
      [](const imageReal<float>& x) { polarBack(x, false); },
      [](const imageReal<float>& x) { polarBack(x.asType<double>(), true); },
  };
  for (const auto& operation : operations)
    for (sizeInt rows : {1, 3}) {
      const imageReal<float> thin(rows, 4 - rows);  // 1 x 3 and 3 x 1
      EXPECT_EQ(thrownMessage([&] { operation(thin); }),
                "Error: Image should have at least two rows and two columns!\n");
    }
  // The sampler has no value to give for an empty image either.
  EXPECT_EQ(thrownMessage([] { interBiLinear2Loop(imageReal<float>(0, 4), 0.0f, 0.0f); }),
            "Error: Image should have at least two rows and two columns!\n");

  for (sizeInt rows : {0, 3}) {
    const imageReal<float> empty(rows, 3 - rows);  // 0 x 3 and 3 x 0
    for (const imageReal<float>& r :
         {warp(empty, identity), rotate(empty, 30.0f), shift(empty, 1.0f, 2.0f), polarBack(empty, true)}) {
      EXPECT_EQ(r.shape[0], empty.shape[0]);
      EXPECT_EQ(r.shape[1], empty.shape[1]);
      EXPECT_EQ(r.data.size, 0);
    }
  }
}

TEST(resampleTest, RefusesDataThatDoesNotHoldTheShape) {
  imageReal<float> image(4, 4);
  image.data = arrayReal<float>(15);
  EXPECT_EQ(thrownMessage([&] { shift(image, 1.0f, 0.0f); }), "Error: Data and shape are not matched!\n");
  EXPECT_EQ(thrownMessage([&] { interBiLinear2Loop(image, 3.0f, 3.0f); }), "Error: Data and shape are not matched!\n");
}

TEST(polarBackTest, LinearRadiusStartsAtTheCentre) {
  // 16 x 16: centre (8, 8), largest radius sqrt(128), radius j / 16 of it.
  const sizeInt n = 16;
  const imageReal<float> rowsImage = rowIndexImage(n, n);
  const imageReal<float> colsImage = colIndexImage(n, n);
  const imageReal<float> pr = polarBack(rowsImage, false);
  const imageReal<float> pc = polarBack(colsImage, false);
  const imageReal<float> coded = codedImage(n, n);
  const imageReal<float> pCoded = polarBack(coded, false);
  const double rMax = std::sqrt(128.0);
  // Radius and position are single precision: 1e-5 is a few units on values below 16.
  for (sizeInt i = 0; i < n; ++i) EXPECT_EQ(pixel(pCoded, i, 0), pixel(coded, 8, 8)) << i;
  for (sizeInt j = 0; j < n; ++j) {
    const double rho = rMax * j / n;
    // Row 0: along the centre row to the right (folding past column 15).
    EXPECT_EQ(pixel(pr, 0, j), 8.0f) << j;
    EXPECT_NEAR(pixel(pc, 0, j), wrapped(8.0 + rho, 15.0), 1e-5) << j;
    // Row n/4, a quarter turn: up the centre column.
    EXPECT_NEAR(pixel(pr, n / 4, j), wrapped(8.0 - rho, 15.0), 1e-5) << j;
    EXPECT_EQ(pixel(pc, n / 4, j), 8.0f) << j;
    // Row n/2, half a turn: along the centre row to the left.
    EXPECT_NEAR(pixel(pc, n / 2, j), wrapped(8.0 - rho, 15.0), 1e-5) << j;
  }
}

TEST(polarBackTest, LogRadiusStartsOnTheUnitCircle) {
  const sizeInt n = 16;
  const imageReal<double> rowsImage = rowIndexImage(n, n).asType<double>();
  const imageReal<double> colsImage = colIndexImage(n, n).asType<double>();
  const imageReal<double> pr = polarBack(rowsImage, true);
  const imageReal<double> pc = polarBack(colsImage, true);
  EXPECT_EQ(pc.data.data[0], 9.0);            // (8, 8 + 1)
  EXPECT_EQ(pr.data.data[(n / 4) * n], 7.0);  // (8 - 1, 8)
  EXPECT_EQ(pc.data.data[(n / 2) * n], 7.0);  // (8, 8 - 1)
  const double rMax = std::sqrt(128.0);
  for (sizeInt j = 0; j < n; ++j) {
    const double rho = std::pow(rMax, static_cast<double>(j) / n);
    EXPECT_NEAR(pc.data.data[j], wrapped(8.0 + rho, 15.0), 1e-5) << j;
    EXPECT_NEAR(pr.data.data[(n / 4) * n + j], wrapped(8.0 - rho, 15.0), 1e-5) << j;
  }
}

TEST(polarBackTest, RadiiRoundInSinglePrecisionInTheirOwnOrder) {
  // On a column-index image output row 0 returns the sampled column itself,
  // c2 + rho rounded to float. With 100 columns j / cols is inexact, so the log
  // radius differs (at j = 49, 53, 60, ...) when it divides before multiplying.
  const sizeInt n = 100;
  const imageReal<double> colsImage = colIndexImage(n, n).asType<double>();
  const float rMax = static_cast<float>(std::sqrt(50.0 * 50.0 + 50.0 * 50.0));
  const float logMax = std::log(rMax);
  const struct {
    bool logRadius;
    int lastColumn;  // beyond it the position folds
  } cases[] = {{true, 80}, {false, 69}};
  for (const auto& c : cases) {
    const imageReal<double> pc = polarBack(colsImage, c.logRadius);
    for (int j = 0; j <= c.lastColumn; ++j) {
      const float fj = static_cast<float>(j);
      const float rho = c.logRadius ? std::exp(logMax * fj / 100.0f) : fj / 100.0f * rMax;
      EXPECT_EQ(pc.data.data[j], static_cast<double>(static_cast<float>(50.0 + static_cast<double>(rho))))
          << "log " << c.logRadius << " j " << j;
    }
  }
}

TEST(circularMaskTest, IncludesTheBoundaryAboutExactHalves) {
  const struct {
    sizeInt rows;
    sizeInt cols;
    double radius;
    std::vector<int> expected;
  } cases[] = {
      // Centre (2, 2): (0, 2) lies exactly on the circle and is included.
      {4, 4, 2.0, {0, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1}},
      // A negative radius is squared like a positive one.
      {4, 4, -2.0, {0, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1}},
      // Centre (2.5, 2.5): (0, 2) is at distance^2 6.5 and excluded.
      {5, 5, 2.0, {0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 0, 1, 1, 0}},
      {4, 4, 0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
      {3, 3, 1.0, {0, 0, 0, 0, 1, 1, 0, 1, 1}},
      {2, 3, 1.0, {0, 0, 0, 0, 1, 1}},
      {3, 3, std::nan(""), {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {0, 3, 1.0, {}},
  };
  for (const auto& c : cases) {
    const sizeInt shape[2] = {c.rows, c.cols};
    const imageReal<int> mask = circularMask(shape, c.radius);
    ASSERT_EQ(mask.shape[0], c.rows);
    ASSERT_EQ(mask.shape[1], c.cols);
    ASSERT_EQ(mask.data.size, static_cast<sizeInt>(c.expected.size()));
    for (sizeInt k = 0; k < mask.data.size; ++k)
      EXPECT_EQ(mask.data.data[k], c.expected[static_cast<size_t>(k)])
          << c.rows << "x" << c.cols << " r " << c.radius << " at " << k;
  }
}
