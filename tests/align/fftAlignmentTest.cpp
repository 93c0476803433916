#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "align/fftAlignment.h"
#include "align/phaseCorrelation.h"
#include "core/baseException.h"
#include "core/correntropy.h"
#include "core/resample.h"
#include "tests/align/alignTestImages.h"
#include "tests/support/thrownMessage.h"

namespace {

using estimator = phi (*)(const imageReal<float>&, const imageReal<float>&);

struct namedEstimator {
  const char* name;
  estimator method;
};

const namedEstimator completedEstimators[] = {{"alignFFT", alignFFT}, {"alignFFT2", alignFFT2}};

TEST(fftAlignment, imageWithItselfIsAligned) {
  const imageReal<float> x = blobImage(64, 64);
  for (const namedEstimator& e : completedEstimators) {
    // The amplitude spectra of real images are point-symmetric, so the
    // rotation guess may be the half turn, whose twin is the full turn.
    const phi p = e.method(x, x);
    EXPECT_EQ(std::fmod(p.angle, 360.0), 0.0) << e.name;
    EXPECT_EQ(p.rowShift, 0.0) << e.name;
    EXPECT_EQ(p.colShift, 0.0) << e.name;
  }
}

// The amplitude spectra do not see the shift, so the rotation is found from
// them and the completion adds the shift: a quarter turn and a move of a few
// pixels come back.
TEST(fftAlignment, recoversAQuarterTurnAndItsShift) {
  const imageReal<float> x = blobImage(64, 64);
  const imageReal<float> moving = applyPhi(x, phi{90.0, 0.0, 0.0});
  for (const namedEstimator& e : completedEstimators) {
    const phi p = e.method(x, moving);
    EXPECT_NEAR(p.angle, 270.0, 360.0 / 64.0 + 1e-9) << e.name;
    EXPECT_LT(squaredDistance(applyPhi(moving, p), x), 0.2 * squaredDistance(moving, x)) << e.name;
  }
}

// Shifts beyond 20 pixels are taken for a failure and dropped.
TEST(fftAlignment, shiftsOverTwentyPixelsAreDropped) {
  const imageReal<float> x = blobImage(64, 64);
  for (const namedEstimator& e : completedEstimators) {
    const phi fewPixels = e.method(x, circularShift(x, 5, -3));
    EXPECT_EQ(fewPixels.angle, 0.0) << e.name;
    EXPECT_EQ(fewPixels.rowShift, -5.0) << e.name;
    EXPECT_EQ(fewPixels.colShift, 3.0) << e.name;
    const phi manyPixels = e.method(x, circularShift(x, 24, 0));
    EXPECT_EQ(manyPixels.rowShift, 0.0) << e.name;
    EXPECT_EQ(manyPixels.colShift, 0.0) << e.name;
  }
}

TEST(alignFFT, constantImagesGiveAFiniteAlignment) {
  const imageReal<float> c = constantImage(32, 32, 2.0f);
  for (const phi& p : {alignFFT(c, c), alignFFT(c, blobImage(32, 32)), alignFFT(constantImage(32, 32, 0.0f), c)}) {
    EXPECT_TRUE(std::isfinite(p.angle));
    EXPECT_TRUE(std::isfinite(p.rowShift));
    EXPECT_TRUE(std::isfinite(p.colShift));
  }
}

TEST(alignShiftPolar, noShiftTriedGivesZero) {
  const imageReal<float> x = blobImage(16, 16);
  for (const auto& counts : {std::pair<int32_t, int32_t>{0, 5}, {5, 0}, {-1, 3}, {3, -2}}) {
    const phi p = alignShiftPolar(x, rotate(x, 45.0f), counts.first, counts.second);
    EXPECT_EQ(p.angle, 0.0) << counts.first << ", " << counts.second;
    EXPECT_EQ(p.rowShift, 0.0) << counts.first << ", " << counts.second;
    EXPECT_EQ(p.colShift, 0.0) << counts.first << ", " << counts.second;
  }
}

TEST(alignShiftPolar, singleCandidateIsTheRotationEstimate) {
  const imageReal<float> x = blobImage(32, 32);
  const imageReal<float> moving = rotate(x, 40.0f);
  const phi p = alignShiftPolar(x, moving, 1, 1);
  EXPECT_EQ(p.angle, rotateFFT(x, moving).angle);
  EXPECT_EQ(p.rowShift, 0.0);
  EXPECT_EQ(p.colShift, 0.0);
}

// The moving image is the fixed one moved back by (2, 1): that candidate
// brings it back onto the fixed image and scores best.
TEST(alignShiftPolar, findsTheShiftThatFitsBest) {
  const imageReal<float> x = blobImage(32, 32);
  const imageReal<float> moving = shift(x, -2.0f, -1.0f);
  const phi p = alignShiftPolar(x, moving, 3, 3);
  EXPECT_EQ(p.angle, 0.0);
  EXPECT_EQ(p.rowShift, 2.0);
  EXPECT_EQ(p.colShift, 1.0);
}

TEST(fftAlignment, refusesImagesOfDifferentShapes) {
  struct errorCase {
    std::function<void()> call;
    std::string message;
  };
  const std::string shape = "Error: Two images are not of the same shape!\n";
  const std::string size = "Error: Two images are not of the same size!\n";
  const errorCase cases[] = {
      {[] { alignFFT(blobImage(32, 32), blobImage(32, 30)); }, size},
      {[] { alignFFT2(blobImage(32, 32), blobImage(30, 32)); }, shape},
      {[] { alignShiftPolar(blobImage(32, 32), blobImage(32, 30), 1, 1); }, shape},
  };
  for (const errorCase& c : cases) EXPECT_EQ(thrownMessage(c.call), c.message);
}

}  // namespace
