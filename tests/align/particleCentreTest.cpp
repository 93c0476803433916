#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "align/particleCentre.h"
#include "core/baseException.h"
#include "core/filters.h"
#include "tests/align/alignTestImages.h"
#include "tests/support/thrownMessage.h"

namespace {

std::vector<int> windowOf(const arrayReal<int>& w) {
  EXPECT_EQ(w.size, 4);
  return std::vector<int>(w.data.get(), w.data.get() + 4);
}

imageReal<float> imageOf(sizeInt rows, sizeInt cols, std::initializer_list<float> values) {
  imageReal<float> image(rows, cols);
  sizeInt k = 0;
  for (float v : values) image.data.data[k++] = v;
  return image;
}

TEST(gravityCenter, innerPixelsCountOncePerWindow) {
  // 10 in the middle of a 3 x 3 block of 6, a 9 two columns right of the
  // middle, 0 elsewhere: the 3 x 3 window passes, the 5 x 5 one meets the
  // zeros and ends the search. The block counts twice and the 9 once: weight
  // 125, row moment 250, column moment 268.
  const imageReal<float> image = imageOf(5, 5, {0, 0, 0,  0, 0,  //
                                                0, 6, 6,  6, 0,  //
                                                0, 6, 10, 6, 9,  //
                                                0, 6, 6,  6, 0,  //
                                                0, 0, 0,  0, 0});
  const phi p = gravityCenter(image, 2, 2, 0.5f);
  EXPECT_EQ(p.angle, 0.0);
  EXPECT_EQ(p.rowShift, 2.0);
  EXPECT_EQ(p.colShift, static_cast<double>(268.0f / 125.0f));
  EXPECT_NEAR(p.colShift, 2.144, 1e-6);
}

TEST(gravityCenter, levelOfTheCentreValueItself) {
  // With frac 1 the centre is not above the level: the first window ends the
  // search, with only its brighter pixels summed, or none.
  const imageReal<float> flat = imageOf(3, 3, {5, 5, 5, 5, 10, 5, 5, 5, 5});
  const phi none = gravityCenter(flat, 1, 1, 1.0f);
  EXPECT_TRUE(std::isnan(none.rowShift));
  EXPECT_TRUE(std::isnan(none.colShift));
  const imageReal<float> oneBrighter = imageOf(4, 4, {0, 0, 0, 0, 0, 0, 11, 0, 0, 0, 10, 0, 0, 0, 0, 0});
  const phi p = gravityCenter(oneBrighter, 2, 2, 1.0f);
  EXPECT_EQ(p.rowShift, 1.0);
  EXPECT_EQ(p.colShift, 2.0);
  // Not a number is never above the level: in a 5 x 5 image above the level
  // everywhere else it ends the search at the first window, which sums the
  // centre 10 and seven 5s (row and column moment 10 + 40 + 45).
  imageReal<float> withNaN = constantImage(5, 5, 5.0f);
  withNaN.data.data[2 * 5 + 2] = 10.0f;
  withNaN.data.data[1 * 5 + 1] = std::nanf("");
  const phi q = gravityCenter(withNaN, 2, 2, 0.4f);
  EXPECT_EQ(q.rowShift, static_cast<double>(95.0f / 45.0f));
  EXPECT_EQ(q.colShift, static_cast<double>(95.0f / 45.0f));
}

TEST(gravityCenter, stopsWhenTheWindowCoversTheImage) {
  // Every pixel of a 2 x 4 image of ones is above the level. Windows about
  // (0, 0): columns 0-1, 0-2, then 0-3, which covers the image: weight 4 + 6 +
  // 8, row moment 2 + 3 + 4, column moment 2 + 6 + 12.
  const imageReal<float> ones = constantImage(2, 4, 1.0f);
  const phi p = gravityCenter(ones, 0, 0, 0.5f);
  EXPECT_EQ(p.rowShift, static_cast<double>(9.0f / 18.0f));
  EXPECT_EQ(p.colShift, static_cast<double>(20.0f / 18.0f));
  // The first window may already cover the image.
  const phi q = gravityCenter(constantImage(3, 3, 2.0f), 1, 1, 0.25f);
  EXPECT_EQ(q.rowShift, 1.0);
  EXPECT_EQ(q.colShift, 1.0);
  // A single pixel is the whole image at once.
  const phi r = gravityCenter(constantImage(1, 1, 2.0f), 0, 0, 0.25f);
  EXPECT_EQ(r.rowShift, 0.0);
  EXPECT_EQ(r.colShift, 0.0);
}

TEST(gravityCenter, refusesAPixelOutsideTheImage) {
  const imageReal<float> image = constantImage(4, 6, 1.0f);
  const std::string message = "Error: Index out of range!\n";
  for (const auto& rc : {std::pair<int32_t, int32_t>{-1, 0}, {4, 0}, {0, -1}, {0, 6}})
    EXPECT_EQ(thrownMessage([&] { gravityCenter(image, rc.first, rc.second, 0.5f); }), message)
        << rc.first << ", " << rc.second;
  EXPECT_EQ(thrownMessage([] { gravityCenter(imageReal<float>(), 0, 0, 0.5f); }), message);
}

TEST(particleSmoothingKernel, gaussianPeakAtTheLastRowAndColumn) {
  const imageReal<double> k = particleSmoothingKernel();
  ASSERT_EQ(k.shape[0], 3);
  ASSERT_EQ(k.shape[1], 3);
  // Weights exp(-d^2 / 1.28) for squared distances d^2 from (2, 2), over their sum.
  const double e1 = std::exp(-1.0 / 1.28);
  const double e2 = std::exp(-2.0 / 1.28);
  const double e4 = std::exp(-4.0 / 1.28);
  const double e5 = std::exp(-5.0 / 1.28);
  const double e8 = std::exp(-8.0 / 1.28);
  const double sum = 1.0 + 2.0 * e1 + e2 + 2.0 * e4 + 2.0 * e5 + e8;
  const double expected[9] = {e8, e5, e4, e5, e2, e1, e4, e1, 1.0};
  double total = 0.0;
  for (int i = 0; i < 9; ++i) {
    EXPECT_NEAR(k.data.data[i], expected[i] / sum, 1e-15) << i;
    total += k.data.data[i];
  }
  EXPECT_NEAR(total, 1.0, 1e-15);
  for (int i = 0; i < 8; ++i) EXPECT_LT(k.data.data[i], k.data.data[8]) << i;
}

// The definition, one window at a time: mean and variance summed in single
// precision in row-major order, the first window with the highest score above
// 0 winning.
std::vector<int> directWindow(const imageReal<float>& image, int32_t side) {
  const imageReal<float> smooth = convolutionFourier(image, particleSmoothingKernel());
  const sizeInt rows = smooth.shape[0];
  const sizeInt cols = smooth.shape[1];
  const double count = static_cast<double>(side) * side;
  float best = 0.0f;
  int bestRow = 0;
  int bestCol = 0;
  for (sizeInt i = 0; i + side < rows; ++i)
    for (sizeInt j = 0; j + side < cols; ++j) {
      float mean = 0.0f;
      for (sizeInt a = 0; a < side; ++a)
        for (sizeInt b = 0; b < side; ++b)
          mean += static_cast<double>(smooth.data.data[(i + a) * cols + j + b]) / count;
      float variance = 0.0f;
      for (sizeInt a = 0; a < side; ++a)
        for (sizeInt b = 0; b < side; ++b) {
          const float d = smooth.data.data[(i + a) * cols + j + b] - mean;
          variance += d * d / static_cast<float>(count);
        }
      const float score = variance / mean;
      if (score > best) {
        best = score;
        bestRow = static_cast<int>(i);
        bestCol = static_cast<int>(j);
      }
    }
  return {bestRow, bestCol, bestRow + side, bestCol + side};
}

TEST(coordParticle, windowOfHighestContrast) {
  struct windowCase {
    const char* name;
    imageReal<float> image;
    int32_t side;
  };
  imageReal<float> lifted = blobImage(40, 40);
  for (sizeInt k = 0; k < lifted.data.size; ++k) lifted.data.data[k] += 0.5f;
  const windowCase cases[] = {
      // 12 x 22 windows: one block of 16 and 6 more in every row.
      {"hash", distinctImage(20, 30), 8},
      {"exactly one block per row", distinctImage(20, 24), 7},
      {"particle", circularShift(lifted, -9, 6), 16},
      {"one window", distinctImage(9, 9), 8},
      {"zero", constantImage(24, 30, 0.0f), 8},
  };
  for (const windowCase& c : cases)
    EXPECT_EQ(windowOf(coordParticle(c.image, c.side)), directWindow(c.image, c.side)) << c.name;
}

TEST(coordParticle, defaultWindowOf320) {
  struct sizeCase {
    sizeInt rows, cols;
    float value;
    std::vector<int> window;
  };
  const sizeCase cases[] = {
      // Too small in one direction: the whole image.
      {320, 400, 1.0f, {0, 0, 320, 400}},
      {64, 48, 1.0f, {0, 0, 64, 48}},
      {0, 0, 1.0f, {0, 0, 0, 0}},
      // One window only, the one at (0, 0).
      {321, 321, 1.0f, {0, 0, 320, 320}},
      // Every score is 0 / 0: nothing beats the start, (0, 0) comes back.
      // (8 x 8 windows; each costs a full pass, so the image is kept small.)
      {328, 328, 0.0f, {0, 0, 320, 320}},
  };
  for (const sizeCase& c : cases)
    EXPECT_EQ(windowOf(coordParticle(constantImage(c.rows, c.cols, c.value))), c.window) << c.rows << "x" << c.cols;
}

TEST(coordParticle, refusesAWindowWithoutPixels) {
  for (int32_t side : {0, -5})
    EXPECT_EQ(thrownMessage([side] { coordParticle(distinctImage(16, 16), side); }),
              "Error: Particle window side should be positive!\n")
        << side;
}

TEST(alignParticle, imageWithItselfIsAligned) {
  for (sizeInt side : {64, 324}) {
    const imageReal<float> x = circularShift(blobImage(side, side), side / 8, -side / 10);
    const phi p = alignParticle(x, x);
    EXPECT_EQ(p.angle, 0.0) << side;
    EXPECT_EQ(p.rowShift, 0.0) << side;
    EXPECT_EQ(p.colShift, 0.0) << side;
  }
}

TEST(alignParticle, spectrumWithoutBrightDomainKeepsTheShift) {
  // A single bright pixel has a flat spectrum, nowhere 4 times its mean:
  // there is no direction, only the shift is estimated.
  imageReal<float> fixed = constantImage(32, 32, 0.0f);
  imageReal<float> moving = fixed;
  fixed.data.data[10 * 32 + 12] = 5.0f;
  moving.data.data[13 * 32 + 14] = 5.0f;
  const phi p = alignParticle(fixed, moving);
  EXPECT_EQ(p.angle, 0.0);
  EXPECT_EQ(p.rowShift, -3.0);
  EXPECT_EQ(p.colShift, -2.0);
}

TEST(alignParticle, refusesImagesOfDifferentShapes) {
  EXPECT_EQ(thrownMessage([] { alignParticle(blobImage(32, 32), blobImage(32, 30)); }),
            "Error: Two images are not of the same shape!\n");
}

}  // namespace
