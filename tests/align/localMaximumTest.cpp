#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "align/angleCompletion.h"
#include "align/localMaximum.h"
#include "core/mathConstants.h"
#include "core/resample.h"
#include "tests/align/alignTestImages.h"
#include "tests/support/thrownMessage.h"

namespace {

struct spike {
  int di, dj;  // from the centre
  double value;
};

// A 64 x 64 spectrum of small values with centre value 1 and a few spikes.
imageReal<double> syntheticSpectrum(std::initializer_list<spike> spikes, double centre = 1.0) {
  imageReal<double> s(64, 64);
  for (sizeInt k = 0; k < 64 * 64; ++k) s.data.data[k] = 0.1;
  s.data.data[32 * 64 + 32] = centre;
  for (const spike& p : spikes) s.data.data[(32 + p.di) * 64 + (32 + p.dj)] = p.value;
  return s;
}

TEST(peakDirection, directionOfTheStrongestPeakOutsideTheCut) {
  struct peakCase {
    const char* name;
    int32_t w;
    bool square;
    std::initializer_list<spike> spikes;
    double direction;
  };
  const peakCase cases[] = {
      {"above", 4, false, {{-5, 0, 2.0}}, 90.0},
      {"left", 4, false, {{0, -5, 2.0}}, 180.0},
      {"below", 4, false, {{5, 0, 2.0}}, 270.0},
      {"right", 4, false, {{0, 5, 2.0}}, 0.0},
      // Inside the disc of radius 4 (distance exactly 4 included): cut.
      {"disc edge cut", 4, false, {{-4, 0, 9.0}, {0, 5, 2.0}}, 0.0},
      {"disc", 3, false, {{-3, -3, 9.0}, {0, 5, 2.0}}, 135.0},
      // The square cut also removes the corners of the square.
      {"square", 3, true, {{-3, -3, 9.0}, {0, 5, 2.0}}, 0.0},
      // Radius 0 cuts the centre alone.
      {"radius 0", 0, false, {{1, 0, 0.9}}, 270.0},
      // A negative radius cuts nothing.
      {"negative", -2, false, {{-1, 0, 3.0}}, 90.0},
      // Equal peaks: the first in row-major order.
      {"tie", 4, false, {{6, 0, 2.0}, {-6, 0, 2.0}, {0, -6, 2.0}}, 90.0},
  };
  for (const peakCase& c : cases) {
    imageReal<double> s = syntheticSpectrum(c.spikes);
    EXPECT_NEAR(peakDirection(s, c.w, c.square), c.direction, 1e-12) << c.name;
  }
}

TEST(peakDirection, axisDirectionsAreExact) {
  imageReal<double> s = syntheticSpectrum({{-7, 0, 2.0}});
  EXPECT_EQ(peakDirection(s, 4, false), 90.0);
  s = syntheticSpectrum({{0, -7, 2.0}});
  EXPECT_EQ(peakDirection(s, 4, false), 180.0);
  s = syntheticSpectrum({{7, 0, 2.0}});
  EXPECT_EQ(peakDirection(s, 4, false), 270.0);
}

TEST(peakDirection, zeroCentreMakesEveryValueInfinite) {
  // An image summing to 0: every normalised value is +infinity, so the first
  // pixel outside the cut wins, (0, 0), at 135 degrees on a square.
  imageReal<double> s = syntheticSpectrum({{0, 5, 2.0}}, 0.0);
  EXPECT_NEAR(peakDirection(s, 4, false), 135.0, 1e-12);
  EXPECT_EQ(s.data.data[0], std::numeric_limits<double>::infinity());
  EXPECT_EQ(s.data.data[32 * 64 + 32], 0.0);
}

TEST(peakDirection, normalisesByTheSquaredCentre) {
  imageReal<double> s = syntheticSpectrum({{0, 5, 3.0}}, 2.0);
  peakDirection(s, 0, false);
  EXPECT_EQ(s.data.data[32 * 64 + 37], 9.0 / 4.0);
  EXPECT_EQ(s.data.data[0], 0.1 * 0.1 / 4.0);
}

TEST(rotationBetween, differenceKeptInOneTurn) {
  struct differenceCase {
    double fixedDirection, movingDirection, angle;
  };
  const differenceCase cases[] = {{10, 350, 20}, {350, 10, 340}, {30, -60, 90}, {-60, 30, 270}, {45, 45, 0}};
  for (const differenceCase& c : cases)
    EXPECT_EQ(rotationBetween(c.fixedDirection, c.movingDirection), c.angle)
        << c.fixedDirection << " - " << c.movingDirection;
}

TEST(alignPeak, imageWithItselfIsAligned) {
  const imageReal<float> x = blobImage(64, 64);
  for (int32_t w : {-1, 0, 6}) {
    const phi p = alignPeak(x, x, w, false);
    EXPECT_EQ(p.angle, 0.0) << w;
    EXPECT_EQ(p.rowShift, 0.0) << w;
    EXPECT_EQ(p.colShift, 0.0) << w;
  }
  const phi p = alignPeak(x, x);
  EXPECT_EQ(p.angle, 0.0);
  EXPECT_EQ(p.rowShift, 0.0);
  EXPECT_EQ(p.colShift, 0.0);
}

TEST(alignPeak, recoversAQuarterTurn) {
  const imageReal<float> x = blobImage(64, 64);
  const imageReal<float> moving = rotate(x, 90.0f);
  for (bool fine : {false, true}) {
    const phi p = alignPeak(x, moving, -1, fine);
    EXPECT_NEAR(p.angle, 270.0, 1.0) << fine;
    EXPECT_EQ(p.rowShift, 0.0) << fine;
    EXPECT_EQ(p.colShift, 0.0) << fine;
  }
}

// Sums of whole-frequency cosines, point-symmetric about the centre, give
// spectral peaks at known offsets: a strong one at (0, +-4), a stronger one at
// (+-2, +-3) in the fixed image only, and weak ones at (+-5, 0) in the fixed,
// (0, +-5) in the moving image. Which peak each cut leaves decides the angle
// handed to the completion, up to the half turn it may add.
imageReal<float> cosineImage(std::initializer_list<spike> waves) {
  imageReal<float> image(64, 64);
  for (sizeInt i = 0; i < 64; ++i)
    for (sizeInt j = 0; j < 64; ++j) {
      double v = 10.0;
      for (const spike& w : waves) v += w.value * std::cos(2.0 * pi * static_cast<double>(w.di * i + w.dj * j) / 64.0);
      image.data.data[i * 64 + j] = static_cast<float>(v);
    }
  return image;
}

TEST(alignPeak, cutRadiusChoosesThePeak) {
  const imageReal<float> fixed = cosineImage({{0, 4, 5.0}, {2, 3, 8.0}, {5, 0, 1.0}});
  const imageReal<float> moving = cosineImage({{0, 4, 5.0}, {0, 5, 1.0}});
  // Radius 4 (rows/15 for -1) cuts (0, 4) and (2, 3): directions 90 and 180.
  // Radius 3 keeps (2, 3) at atan2(2, -3). The built-in square of half-side
  // 3 (rows/20) cuts (2, 3) but not (0, 4): 180 and 180.
  const double diagonal = std::atan2(2.0, -3.0) * 180.0 / pi;
  struct radiusCase {
    const char* name;
    phi result;
    double angleModHalfTurn;
  };
  const radiusCase cases[] = {
      {"-1", alignPeak(fixed, moving, -1, false), 90.0},
      {"4", alignPeak(fixed, moving, 4, false), 90.0},
      {"3", alignPeak(fixed, moving, 3, false), diagonal},
      {"built-in", alignPeak(fixed, moving), 0.0},
  };
  for (const radiusCase& c : cases) EXPECT_NEAR(std::fmod(c.result.angle, 180.0), c.angleModHalfTurn, 1e-9) << c.name;
}

TEST(alignPeak, refusesWhatItCannotHandle) {
  struct errorCase {
    std::function<void()> call;
    std::string message;
  };
  const std::string tooLarge = "Error: High-pass width is too large for the image size!";
  const errorCase cases[] = {
      {[] { alignPeak(blobImage(64, 64), blobImage(64, 62), 4, false); },
       "Error: Two images are not of the same shape!"},
      {[] { alignPeak(blobImage(64, 64), blobImage(62, 64)); }, "Error: Two images are not of the same shape!"},
      {[] { alignPeak(blobImage(63, 64), blobImage(63, 64), 4, false); },
       "Error: Shift estimation needs even row and column counts of at least 2!"},
      {[] { alignPeak(blobImage(64, 64), blobImage(64, 64), 32, false); }, tooLarge},
      {[] { alignPeak(blobImage(64, 32), blobImage(64, 32), 16, false); }, tooLarge},
      {[] {
         imageReal<double> s = syntheticSpectrum({});
         peakDirection(s, 33, false);
       },
       tooLarge},
  };
  for (const errorCase& c : cases) {
    EXPECT_EQ(thrownMessage(c.call), c.message + "\n");
  }
  // The largest radii that fit are accepted.
  EXPECT_NO_THROW(alignPeak(blobImage(64, 64), blobImage(64, 64), 31, false));
  EXPECT_NO_THROW(alignPeak(blobImage(64, 32), blobImage(64, 32), 15, false));
}

}  // namespace
