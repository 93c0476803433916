#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/interpolation.h"
#include "core/mathConstants.h"
#include "core/polar.h"
#include "core/resample.h"
#include "tests/support/thrownMessage.h"

namespace {

imageReal<float> blankImage(sizeInt rows, sizeInt cols) { return imageReal<float>(rows, cols); }

// Value rowStep * i + colStep * j at pixel (i, j): bilinear interpolation
// reproduces it exactly up to rounding.
imageReal<float> rampImage(sizeInt rows, sizeInt cols, float rowStep, float colStep) {
  imageReal<float> image = blankImage(rows, cols);
  for (sizeInt i = 0; i < rows; ++i)
    for (sizeInt j = 0; j < cols; ++j)
      image.data.data[i * cols + j] = rowStep * static_cast<float>(i) + colStep * static_cast<float>(j);
  return image;
}

// Smooth blobs at different radii and angles about (rows/2, cols/2), with no
// rotational symmetry, fading out well before the border.
imageReal<float> blobImage(sizeInt size) {
  struct blob {
    double radius, degrees, amplitude;
  };
  const double scale = static_cast<double>(size) / 64.0;
  const blob blobs[] = {{15, 20, 1.0}, {20, 130, 0.7}, {22, 250, 0.5}, {14, 300, 0.8}};
  imageReal<float> image = blankImage(size, size);
  const double c = static_cast<double>(size / 2);
  const double sigma = 2.5 * scale;
  for (sizeInt i = 0; i < size; ++i) {
    for (sizeInt j = 0; j < size; ++j) {
      double v = 0.0;
      for (const blob& b : blobs) {
        const double t = b.degrees * pi / 180.0;
        const double bi = c - b.radius * scale * std::sin(t);
        const double bj = c + b.radius * scale * std::cos(t);
        const double d2 = (i - bi) * (i - bi) + (j - bj) * (j - bj);
        v += b.amplitude * std::exp(-d2 / (2.0 * sigma * sigma));
      }
      image.data.data[i * size + j] = static_cast<float>(v);
    }
  }
  return image;
}

// Exact turn by a multiple of 90 degrees counter-clockwise (as displayed)
// about (n/2, n/2) of an even square image, by moving pixels; the one row or
// column that falls off the far end wraps round (the blobs leave it near 0).
imageReal<float> quarterTurns(const imageReal<float>& in, int turns) {
  const sizeInt n = in.shape[0];
  const sizeInt twoC = 2 * (n / 2);
  imageReal<float> out = in;
  for (int t = 0; t < turns; ++t) {
    const imageReal<float> from = out;
    for (sizeInt i = 0; i < n; ++i)
      for (sizeInt j = 0; j < n; ++j) out.data.data[i * n + j] = from.data.data[j * n + (twoC - i) % n];
  }
  return out;
}

double circularDistance(double a, double b) {
  const double d = std::fabs(std::fmod(a - b + 720.0, 360.0));
  return std::min(d, 360.0 - d);
}

}  // namespace

TEST(polarTest, ringGeometryFollowsTheRowCount) {
  struct geometry {
    sizeInt rows, cols;
    double rMin, rMax;
    sizeInt firstSamples;         // ring rMin
    sizeInt lastSpectrumSamples;  // ring rMax - 1, also the correlation length
    sizeInt outerSamples;         // ring rMax
  };
  const geometry cases[] = {
      {64, 64, 12, 32, 74, 194, 200},
      {5, 5, 1, 2, 6, 6, 12},
      {100, 80, 20, 50, 124, 306, 314},
      {9, 30, 1, 4, 6, 18, 24},
  };
  for (const geometry& g : cases) {
    SCOPED_TRACE(std::to_string(g.rows) + "x" + std::to_string(g.cols));
    const imageReal<float> image = rampImage(g.rows, g.cols, 1.0f, 2.0f);
    const polar p(image);
    const sizeInt ringCount = static_cast<sizeInt>(g.rMax - g.rMin) + 1;
    ASSERT_EQ(p.radii.size, ringCount);
    ASSERT_EQ(p.rings.size(), static_cast<size_t>(ringCount));
    ASSERT_EQ(p.ringSpectra.size(), static_cast<size_t>(ringCount - 1));
    for (sizeInt k = 0; k < ringCount; ++k) EXPECT_EQ(p.radii.data[k], g.rMin + k);
    EXPECT_EQ(p.rings.front().size, g.firstSamples);
    EXPECT_EQ(p.rings[ringCount - 2].size, g.lastSpectrumSamples);
    EXPECT_EQ(p.rings.back().size, g.outerSamples);
    for (size_t k = 0; k < p.ringSpectra.size(); ++k) EXPECT_EQ(p.ringSpectra[k].size, p.rings[k].size / 2 + 1);
    EXPECT_EQ(polarCorrelation(image, image).size, g.lastSpectrumSamples);
  }
}

// Every sample is biLinear at its table position, bit for bit, whether the
// sampler reads the pixels directly or falls back to the zero-padded form
// (the outer ring touches the border, and wide images put rings outside).
TEST(polarTest, samplesAreBiLinearAtTheTablePositions) {
  for (const sizeInt cols : {sizeInt{64}, sizeInt{40}, sizeInt{90}}) {
    imageReal<float> image = blankImage(64, cols);
    for (sizeInt k = 0; k < image.data.size; ++k) image.data.data[k] = static_cast<float>(std::sin(0.7 * k) + 0.01 * k);
    const ringPositions table = makeRingPositions(64, cols);
    polar p;
    p.getPolar(image, table);
    ASSERT_EQ(p.rings.size(), static_cast<size_t>(table.ringCount()));
    for (int32_t k = 0; k < table.ringCount(); ++k)
      for (sizeInt i = 0; i < p.rings[static_cast<size_t>(k)].size; ++i) {
        const size_t at = static_cast<size_t>(table.first[static_cast<size_t>(k)] + i);
        ASSERT_EQ(p.rings[static_cast<size_t>(k)].data[i], biLinear(image, table.row[at], table.col[at]))
            << cols << " ring " << k << " sample " << i;
      }
  }
}

TEST(polarTest, oneTableServesEveryImageOfItsShape) {
  const imageReal<float> a = blobImage(64);
  const imageReal<float> b = rotate(a, 33.0f);
  const ringPositions table = makeRingPositions(64, 64);
  const arrayReal<double> own = polarCorrelation(a, b);
  const arrayReal<double> shared = polarCorrelation(a, b, table);
  ASSERT_EQ(shared.size, own.size);
  for (sizeInt k = 0; k < own.size; ++k) ASSERT_EQ(shared.data[k], own.data[k]) << k;

  EXPECT_EQ(thrownMessage([&] { polar(blankImage(64, 62), table); }), "Error: Two images are not of the same shape!\n");
  EXPECT_EQ(thrownMessage([&] { polarCorrelation(blankImage(66, 64), blankImage(66, 64), table); }),
            "Error: Two images are not of the same shape!\n");
}

TEST(polarTest, samplesRunCounterClockwiseFromTheColumnDirection) {
  // On a ramp, every sample equals the coordinate it was taken at.
  const imageReal<float> byColumn = rampImage(64, 64, 0.0f, 1.0f);
  const imageReal<float> byRow = rampImage(64, 64, 1.0f, 0.0f);
  polar columns;
  columns.getPolar(byColumn, 12, 31);
  polar rows;
  rows.getPolar(byRow, 12, 31);
  for (size_t k : {size_t{0}, size_t{19}}) {
    const double r = columns.radii.data[k];
    const sizeInt n = columns.rings[k].size;
    for (sizeInt i = 0; i < n; ++i) {
      const double theta = 2.0 * pi * static_cast<double>(i) / static_cast<double>(n);
      EXPECT_NEAR(columns.rings[k].data[i], 32.0 + r * std::cos(theta), 1e-12) << "r " << r << " i " << i;
      EXPECT_NEAR(rows.rings[k].data[i], 32.0 - r * std::sin(theta), 1e-12) << "r " << r << " i " << i;
    }
  }
  // A quarter of the way round lies above the centre (smaller row numbers).
  EXPECT_NEAR(rows.rings[0].data[74 / 4], 32.0 - 12.0 * std::sin(2.0 * pi * 18 / 74), 1e-12);
  EXPECT_LT(rows.rings[0].data[74 / 4], 21.0);
}

TEST(polarTest, outermostRingIsPutOnTheBorder) {
  polar columns;
  columns.getPolar(rampImage(64, 64, 0.0f, 1.0f), 32, 32);
  polar rows;
  rows.getPolar(rampImage(64, 64, 1.0f, 0.0f), 32, 32);
  ASSERT_EQ(columns.rings[0].size, 200);
  // Column 64 and row 64 lie one pixel past the image: without the clamp these
  // samples would be 0.
  EXPECT_EQ(columns.rings[0].data[0], 63.0);
  EXPECT_EQ(rows.rings[0].data[150], 63.0);
  EXPECT_EQ(columns.rings[0].data[100], 0.0);

  // Two columns fewer than rows: the leftmost sample of the outer ring falls on
  // column -1, which is put on column 0 instead of being half zero-padded.
  polar left;
  left.getPolar(rampImage(64, 62, 1.0f, 0.0f), 32, 32);
  EXPECT_NEAR(left.rings[0].data[100], 32.0, 1e-12);

  // Fewer columns than rows: beyond the columns the samples are 0.
  polar narrow;
  narrow.getPolar(rampImage(64, 40, 0.0f, 1.0f), 12, 32);
  EXPECT_EQ(narrow.rings.front().data[0], 32.0);  // column 20 + 12
  EXPECT_EQ(narrow.rings.back().data[0], 0.0);    // column 20 + 32
}

TEST(polarTest, constructionNormalisesUnderTheArcWeights) {
  const polar p(blobImage(64));
  double sumW = 0.0;
  double sumWV = 0.0;
  double sumWV2 = 0.0;
  for (size_t k = 0; k < p.rings.size(); ++k) {
    const double w = 2.0 * pi * p.radii.data[k] / static_cast<double>(p.rings[k].size);
    for (sizeInt i = 0; i < p.rings[k].size; ++i) {
      sumW += w;
      sumWV += w * p.rings[k].data[i];
      sumWV2 += w * p.rings[k].data[i] * p.rings[k].data[i];
    }
  }
  EXPECT_NEAR(sumWV / sumW, 0.0, 1e-12);
  EXPECT_NEAR(sumWV2 / sumW, 1.0, 1e-12);

  // The zero frequency of every spectrum is the plain mean of its ring: the
  // forward half transform divides by the sample count.
  for (size_t k = 0; k < p.ringSpectra.size(); ++k) {
    double mean = 0.0;
    for (sizeInt i = 0; i < p.rings[k].size; ++i) mean += p.rings[k].data[i];
    mean /= static_cast<double>(p.rings[k].size);
    EXPECT_NEAR(p.ringSpectra[k].data[0][0], mean, 1e-12);
    EXPECT_NEAR(p.ringSpectra[k].data[0][1], 0.0, 1e-12);
  }
}

TEST(polarTest, statisticsWeighEveryRingByItsCircumference) {
  struct moments {
    std::vector<double> radii;
    std::vector<std::vector<double>> rings;
    double mean, deviation;
  };
  const moments cases[] = {
      // One ring: the plain mean and deviation.
      {{1.0}, {{2.0, 4.0}}, 3.0, 1.0},
      // Ring 2 weighs twice ring 1: (0 + 2 * 3) / 3, not 1.5.
      {{1.0, 2.0}, {{0.0, 0.0}, {3.0, 3.0}}, 2.0, std::sqrt(2.0)},
      // Ring 3 holds 6 samples of weight pi each, ring 1 two of weight pi.
      {{1.0, 3.0}, {{8.0, 8.0}, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0}}, 2.0, std::sqrt(12.0)},
  };
  for (const moments& m : cases) {
    polar p;
    p.radii = arrayReal<double>(m.radii.data(), static_cast<sizeInt>(m.radii.size()));
    for (const std::vector<double>& ring : m.rings)
      p.rings.emplace_back(ring.data(), static_cast<sizeInt>(ring.size()));
    const complexValue s = p.statistics();
    EXPECT_DOUBLE_EQ(s[0], m.mean);
    EXPECT_DOUBLE_EQ(s[1], m.deviation);
  }
}

TEST(polarTest, statisticsSquareEachSampleBeforeWeighting) {
  // Weighting first, (w * v) * v, ends 6 units in the last place higher on
  // these samples; the deviation is fixed to the bit.
  polar p;
  const double radius[] = {1.0};
  const double samples[] = {1.5, 2.9, 2.3, 1.6, 2.6, 0.7};
  p.radii = arrayReal<double>(radius, 1);
  p.rings.emplace_back(samples, 6);
  const complexValue s = p.statistics();
  EXPECT_EQ(s[0], 0x1.eeeeeeeeeeef0p+0);
  EXPECT_EQ(s[1], 0x1.7d9f4cf75462ep-1);
}

TEST(polarTest, normalizeShiftsAndScalesEverySample) {
  polar p;
  const double first[] = {10.0, -2.0};
  const double second[] = {6.0};
  p.rings.emplace_back(first, 2);
  p.rings.emplace_back(second, 1);
  p.normalize(2.0, 4.0);
  EXPECT_EQ(p.rings[0].data[0], 2.0);
  EXPECT_EQ(p.rings[0].data[1], -1.0);
  EXPECT_EQ(p.rings[1].data[0], 1.0);
}

TEST(polarTest, getPolarRangesAndRefusals) {
  const imageReal<float> image = rampImage(16, 16, 1.0f, 1.0f);
  polar p;
  p.getPolar(image, 3, 5);
  ASSERT_EQ(p.rings.size(), 3u);
  // An empty range replaces the radii by none and appends no ring.
  p.getPolar(image, 5, 4);
  EXPECT_EQ(p.radii.size, 0);
  EXPECT_EQ(p.rings.size(), 3u);
  p.fftRings();
  EXPECT_TRUE(p.ringSpectra.empty());

  EXPECT_EQ(thrownMessage([&] { p.getPolar(image, -1, 3); }), "Error: Ring radii are out of range!\n");

  // Radius 0 gives a ring without samples, which has no spectrum.
  polar centre;
  centre.getPolar(image, 0, 2);
  EXPECT_EQ(centre.rings[0].size, 0);
  EXPECT_EQ(thrownMessage([&] { centre.fftRings(); }), "Error: A ring without samples has no spectrum!\n");
}

TEST(polarTest, conjNegatesOnlyTheSpectra) {
  const polar p(blobImage(64));
  const polar c = p.conj();
  ASSERT_EQ(c.ringSpectra.size(), p.ringSpectra.size());
  ASSERT_EQ(c.rings.size(), p.rings.size());
  ASSERT_EQ(c.radii.size, p.radii.size);
  for (sizeInt k = 0; k < p.radii.size; ++k) EXPECT_EQ(c.radii.data[k], p.radii.data[k]);
  for (size_t k = 0; k < p.rings.size(); ++k)
    for (sizeInt i = 0; i < p.rings[k].size; ++i) ASSERT_EQ(c.rings[k].data[i], p.rings[k].data[i]);
  bool someImaginary = false;
  for (size_t k = 0; k < p.ringSpectra.size(); ++k) {
    for (sizeInt i = 0; i < p.ringSpectra[k].size; ++i) {
      ASSERT_EQ(c.ringSpectra[k].data[i][0], p.ringSpectra[k].data[i][0]);
      ASSERT_EQ(c.ringSpectra[k].data[i][1], -p.ringSpectra[k].data[i][1]);
      someImaginary = someImaginary || p.ringSpectra[k].data[i][1] != 0.0;
    }
  }
  EXPECT_TRUE(someImaginary);
}

TEST(polarTest, anImageAgainstItselfPeaksAtZero) {
  for (sizeInt size : {64, 128}) {
    const imageReal<float> image = blobImage(size);
    const arrayReal<double> corr = polarCorrelation(image, image);
    ASSERT_GT(corr.size, 0);
    for (sizeInt m = 1; m < corr.size; ++m) EXPECT_LT(corr.data[m], corr.data[0]) << "m " << m;
    EXPECT_EQ(bestAngle(corr), 0.0);
  }
}

TEST(polarTest, exactQuarterTurnsAreFound) {
  for (sizeInt size : {64, 128}) {
    const imageReal<float> original = blobImage(size);
    for (int turns = 1; turns <= 3; ++turns) {
      SCOPED_TRACE("size " + std::to_string(size) + " turns " + std::to_string(turns));
      const imageReal<float> turned = quarterTurns(original, turns);
      const arrayReal<double> corr = polarCorrelation(turned, original);
      const double step = 360.0 / static_cast<double>(corr.size);
      // The turned image first: the angle that turns the second onto the first.
      EXPECT_LE(circularDistance(bestAngle(corr), 90.0 * turns), step);
      EXPECT_LE(circularDistance(bestAngle(polarCorrelation(original, turned)), 360.0 - 90.0 * turns), step);
    }
  }
}

TEST(polarTest, turnsByTheResamplerAreFound) {
  const imageReal<float> original = blobImage(64);
  for (float degrees : {30.0f, 135.0f, -60.0f, 7.5f}) {
    SCOPED_TRACE(degrees);
    const arrayReal<double> corr = polarCorrelation(rotate<float>(original, degrees), original);
    const double step = 360.0 / static_cast<double>(corr.size);
    EXPECT_LE(circularDistance(bestAngle(corr), degrees), step);
  }
}

TEST(polarTest, smallestImagesAreAcceptedOrRefused) {
  struct shapes {
    sizeInt rowsA, colsA, rowsB, colsB;
    const char* message;  // nullptr: accepted
    sizeInt length;
  };
  const shapes cases[] = {
      {64, 64, 64, 62, "Error: Two images are not of the same shape!", 0},
      {64, 64, 62, 64, "Error: Two images are not of the same shape!", 0},
      {4, 4, 5, 4, "Error: Two images are not of the same shape!", 0},
      {4, 64, 4, 64, "Error: Polar rings need an image of at least 5 rows!", 0},
      {1, 1, 1, 1, "Error: Polar rings need an image of at least 5 rows!", 0},
      {0, 0, 0, 0, "Error: Polar rings need an image of at least 5 rows!", 0},
      {5, 5, 5, 5, nullptr, 6},
      {5, 2, 5, 2, nullptr, 6},
  };
  for (const shapes& s : cases) {
    SCOPED_TRACE(std::to_string(s.rowsA) + "x" + std::to_string(s.colsA) + " with " + std::to_string(s.rowsB) + "x" +
                 std::to_string(s.colsB));
    const imageReal<float> a = rampImage(s.rowsA, s.colsA, 1.0f, 3.0f);
    const imageReal<float> b = rampImage(s.rowsB, s.colsB, 2.0f, 1.0f);
    if (s.message != nullptr) {
      EXPECT_EQ(thrownMessage([&] { polarCorrelation(a, b); }), std::string(s.message) + "\n");
    } else {
      EXPECT_EQ(polarCorrelation(a, b).size, s.length);
    }
  }
  EXPECT_EQ(thrownMessage([] { polar p(rampImage(4, 4, 1.0f, 1.0f)); }),
            "Error: Polar rings need an image of at least 5 rows!\n");
}

TEST(polarTest, bestAngleTakesTheFirstLargestValue) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct scan {
    std::vector<double> values;
    double angle;
  };
  const scan cases[] = {
      {{0.0, 3.0, 3.0, 1.0}, 90.0},
      {{5.0}, 0.0},
      {{nan, 1.0, 2.0}, 240.0},  // NaN never wins
      {{nan, nan}, 0.0},         // nothing beats -infinity: index 0
      {{-inf, -inf, -inf}, 0.0},
      {{-1.0, -2.0, inf, inf, 0.0}, 144.0},
  };
  for (const scan& s : cases) {
    const arrayReal<double> corr(s.values.data(), static_cast<sizeInt>(s.values.size()));
    EXPECT_EQ(bestAngle(corr), s.angle);
  }
  EXPECT_TRUE(std::isnan(bestAngle(arrayReal<double>())));
}

TEST(polarTest, linearRunsFromLowToHigh) {
  EXPECT_EQ(linear(0.25, 2.0, 6.0), 3.0);
  EXPECT_EQ(linear(0.0, 2.0, 6.0), 2.0);
  EXPECT_EQ(linear(1.0, 2.0, 6.0), 6.0);
  EXPECT_EQ(linear(-0.5, 2.0, 6.0), 0.0);
}

TEST(polarTest, biLinearCountsOutsidePixelsAsZero) {
  // 3 x 4 image with value 10 * row + col.
  const imageReal<float> image = rampImage(3, 4, 10.0f, 1.0f);
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct probe {
    double row, col, value;
  };
  const probe cases[] = {
      {1.0, 2.0, 12.0},     // a pixel
      {2.0, 3.0, 23.0},     // the last pixel, its neighbours outside
      {0.5, 0.5, 5.5},      // mean of 0, 1, 10, 11
      {1.25, 2.75, 15.25},  // exact on a ramp
      {-0.5, 2.0, 1.0},     // half of row 0: the row above counts as 0
      {2.5, 3.0, 11.5},     // half of the last pixel
      {1.0, -0.5, 5.0},     // half of column 0
      {-1.0, 1.0, 0.0},    {3.0, 0.0, 0.0}, {0.0, 4.0, 0.0}, {-1.5, 1.0, 0.0}, {1e300, 1.0, 0.0}, {1.0, -inf, 0.0},
  };
  for (const probe& p : cases) EXPECT_EQ(biLinear(image, p.row, p.col), p.value) << p.row << ", " << p.col;
  EXPECT_TRUE(std::isnan(biLinear(image, std::numeric_limits<double>::quiet_NaN(), 1.0)));

  // A shape that claims more values than the data holds is never read past the end.
  imageReal<float> short_ = rampImage(2, 2, 1.0f, 1.0f);
  short_.shape[0] = 1000;
  EXPECT_EQ(biLinear(short_, 500.0, 1.0), 0.0);
}
