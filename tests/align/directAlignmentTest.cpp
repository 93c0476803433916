#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "align/directAlignment.h"
#include "align/phi.h"
#include "core/correntropy.h"
#include "core/mathConstants.h"
#include "core/resample.h"
#include "core/sizeInt.h"
#include "io/mrcFile.h"
#include "tests/align/alignTestImages.h"
#include "tests/support/thrownMessage.h"

namespace {

// Largest absolute pixel difference.
double maxDifference(const imageReal<float>& a, const imageReal<float>& b) {
  double worst = 0.0;
  for (sizeInt k = 0; k < a.data.size; ++k)
    worst = std::max(worst, std::fabs(static_cast<double>(a.data.data[k]) - b.data.data[k]));
  return worst;
}

// One smooth round blob of unit height at (row, col).
imageReal<float> spotImage(sizeInt size, double row, double col, double sigma) {
  imageReal<float> image(size, size);
  for (sizeInt i = 0; i < size; ++i)
    for (sizeInt j = 0; j < size; ++j) {
      const double d2 = (i - row) * (i - row) + (j - col) * (j - col);
      image.data.data[i * size + j] = static_cast<float>(std::exp(-0.5 * d2 / (sigma * sigma)));
    }
  return image;
}

// Three wide blobs of unequal heights without any symmetry: smooth enough
// that a few bilinear resamplings blur it by a few hundredths only.
imageReal<float> smoothParticle(sizeInt size) {
  struct blob {
    double row, col, sigma, height;
  };
  const blob blobs[] = {{-8, -2, 4.0, 1.0}, {3, 7, 3.5, 0.8}, {6, -6, 3.0, 0.6}};
  imageReal<float> image(size, size);
  for (sizeInt i = 0; i < size; ++i)
    for (sizeInt j = 0; j < size; ++j) {
      double v = 0.0;
      for (const blob& b : blobs) {
        const double dr = static_cast<double>(i - size / 2) - b.row;
        const double dc = static_cast<double>(j - size / 2) - b.col;
        v += b.height * std::exp(-0.5 * (dr * dr + dc * dc) / (b.sigma * b.sigma));
      }
      image.data.data[i * size + j] = static_cast<float>(v);
    }
  return image;
}

// The step estimators of a chain fed from fixed lists; past the end of a
// list every estimate is 0.
struct scriptedSteps {
  std::vector<double> rotations;
  std::vector<phi> translations;
  size_t nextRotation = 0;
  size_t nextTranslation = 0;

  directChainSteps steps() {
    directChainSteps s;
    s.rotation = [this](const imageReal<float>&) {
      return nextRotation < rotations.size() ? rotations[nextRotation++] : 0.0;
    };
    s.translation = [this](const imageReal<float>&) {
      return nextTranslation < translations.size() ? translations[nextTranslation++] : phi{};
    };
    return s;
  }
};

TEST(rotateFFTX, imageWithItselfIsNoTurn) {
  const imageReal<float> x = blobImage(64, 64);
  const phi p = rotateFFTX(x, x);
  EXPECT_EQ(p.angle, 0.0);
  EXPECT_EQ(p.rowShift, 0.0);
  EXPECT_EQ(p.colShift, 0.0);
}

TEST(rotateFFTX, clockwiseCopyGivenSecondNeedsACounterClockwiseQuarterTurn) {
  const imageReal<float> x = blobImage(64, 64);
  const phi p = rotateFFTX(x, rotate(x, -90.0f));
  // The 64-row rings resolve 360/194 degrees.
  EXPECT_NEAR(p.angle, 90.0, 360.0 / 194.0);
}

TEST(alignFFTX, imageWithItselfIsTheIdentity) {
  for (const imageReal<float>& x : {blobImage(64, 64), distinctImage(32, 32)}) {
    const phi p = alignFFTX(x, x);
    EXPECT_EQ(p.angle, 0.0);
    EXPECT_EQ(p.rowShift, 0.0);
    EXPECT_EQ(p.colShift, 0.0);
  }
}

TEST(alignFFTX, imagesOfDifferentShapesAreRefused) {
  EXPECT_EQ(thrownMessage([] { alignFFTX(blobImage(64, 64), blobImage(64, 32)); }),
            "Error: Two images are not of the same shape!\n");
  EXPECT_EQ(thrownMessage([] { alignFFTX(blobImage(64, 64), blobImage(32, 64)); }),
            "Error: Two images are not of the same shape!\n");
}

TEST(runDirectChain, iterationsAngleReductionAndStoppingTest) {
  struct chainCase {
    const char* name;
    bool translationFirst;
    std::vector<double> rotations;
    std::vector<phi> translations;
    phi expected;
    int iterations;
  };
  const chainCase cases[] = {
      {"nothing to do", true, {}, {}, {0, 0, 0}, 1},
      {"below every threshold", false, {0.5}, {{0, -0.5, 0.75}}, {0.5, -0.5, 0.75}, 1},
      {"400 degrees reduced once", true, {200, 200, 0}, {}, {40, 0, 0}, 3},
      {"a turn just below 360 is large", false, {359.5, 359.5, 359.5}, {}, {358.5, 0, 0}, 3},
      {"a shift of exactly 1 goes on", true, {}, {{0, 1, 0}}, {0, 1, 0}, 2},
      {"a shift of exactly -1 goes on", false, {}, {{0, 0, -1}}, {0, 0, -1}, 2},
      {"large turns stop at the limit", true, {5, 5, 5, 5}, {}, {15, 0, 0}, 3},
      {"large shifts stop at the limit", false, {}, {{0, 2, 0}, {0, 2, 0}, {0, 0, -3}, {0, 2, 2}}, {0, 4, -3}, 3},
  };
  for (const chainCase& c : cases) {
    SCOPED_TRACE(c.name);
    scriptedSteps script{c.rotations, c.translations};
    const directChain chain = runDirectChain(blobImage(16, 16), c.translationFirst, script.steps());
    EXPECT_EQ(chain.iterations, c.iterations);
    EXPECT_EQ(chain.record.angle, c.expected.angle);
    EXPECT_EQ(chain.record.rowShift, c.expected.rowShift);
    EXPECT_EQ(chain.record.colShift, c.expected.colShift);
  }
}

// A shift applied before a turn turns with it; one applied after it does not.
TEST(runDirectChain, recordTurnsTheShiftAlreadyApplied) {
  struct turnCase {
    const char* name;
    bool translationFirst;
    double turn;
    phi step;
    phi expected;
  };
  const turnCase cases[] = {
      {"shift then quarter turn", true, 90, {0, 10, 0}, {90, 0, 10}},
      {"shift then half turn", true, 180, {0, 4, 2}, {180, -4, -2}},
      {"shift then 30 degrees", true, 30, {0, 6, 0}, {30, 6 * std::cos(pi / 6), 3}},
      {"quarter turn then shift", false, 90, {0, 10, 0}, {90, 10, 0}},
  };
  for (const turnCase& c : cases) {
    SCOPED_TRACE(c.name);
    scriptedSteps script{{c.turn}, {c.step}};
    const directChain chain = runDirectChain(blobImage(16, 16), c.translationFirst, script.steps());
    EXPECT_EQ(chain.iterations, 2);
    EXPECT_EQ(chain.record.angle, c.expected.angle);
    EXPECT_NEAR(chain.record.rowShift, c.expected.rowShift, 1e-12);
    EXPECT_NEAR(chain.record.colShift, c.expected.colShift, 1e-12);
  }
}

// The sense of the turned shift, checked against the resampling itself:
// turning a shifted image equals shifting the turned image by the turned
// offset. The opposite sense misplaces the spot by several pixels.
TEST(addRotationStep, turnedShiftMatchesRotateOfShift) {
  struct senseCase {
    double angle, row, col;
  };
  const senseCase cases[] = {{90, 6, 0}, {30, 6, 0}, {-45, 3, 5}, {200, -4, 7}};
  const imageReal<float> spot = spotImage(64, 32, 32, 3.0);
  for (const senseCase& c : cases) {
    SCOPED_TRACE(c.angle);
    const imageReal<float> shiftedThenTurned =
        rotate(shift(spot, static_cast<float>(c.row), static_cast<float>(c.col)), static_cast<float>(c.angle));
    const phi record = addRotationStep(phi{0, c.row, c.col}, c.angle);
    EXPECT_EQ(record.angle, c.angle);
    EXPECT_LT(maxDifference(applyPhi(spot, record), shiftedThenTurned), 0.05);
    const phi mirrored = addRotationStep(phi{0, c.row, c.col}, -c.angle);
    EXPECT_GT(maxDifference(applyPhi(spot, phi{c.angle, mirrored.rowShift, mirrored.colShift}), shiftedThenTurned),
              0.5);
  }
}

TEST(addRotationStep, angleIsTheSumAndNoTurnKeepsTheShiftExactly) {
  const phi p = addRotationStep(phi{350, 3, -2}, 0.0);
  EXPECT_EQ(p.angle, 350.0);
  EXPECT_EQ(p.rowShift, 3.0);
  EXPECT_EQ(p.colShift, -2.0);
  EXPECT_EQ(addRotationStep(phi{350, 0, 0}, 20).angle, 370.0);
}

// Whole quarter turns move the shifts exactly: cos 90 degrees in double is
// 6e-17, and a shift of 1e-16 where 0 belongs takes samples just past the
// edge, which the wrap-around then fetches from the opposite edge.
TEST(addRotationStep, quarterTurnsAreExact) {
  struct quarterCase {
    double turn, row, col;
  };
  const quarterCase cases[] = {{90, -5, 3},   {-90, 5, -3}, {180, -3, -5}, {270, 5, -3},
                               {-270, -5, 3}, {450, -5, 3}, {720, 3, 5},   {-180, -3, -5}};
  for (const quarterCase& c : cases) {
    SCOPED_TRACE(c.turn);
    const phi p = addRotationStep(phi{10, 3, 5}, c.turn);
    EXPECT_EQ(p.angle, 10 + c.turn);
    EXPECT_EQ(p.rowShift, c.row);
    EXPECT_EQ(p.colShift, c.col);
  }
  // Sampled, the turned record is the exact one: a column shift of 1e-16
  // would fill column 0 from column 15.
  const imageReal<float> x = distinctImage(16, 16);
  const phi record = addRotationStep(phi{0, 0, 2}, 90);
  EXPECT_EQ(maxDifference(applyPhi(x, record), applyPhi(x, phi{90, -2, 0})), 0.0);
}

// applyPhi(moving, record) is what the chain made of the moving image, for
// an image that is both moved and turned.
TEST(runDirectChain, recordReproducesTheWorkingImage) {
  const imageReal<float> fixed = smoothParticle(64);
  const phi placements[] = {{35, 4, -3}, {250, -5, 2}, {300, -4, -4}};
  for (const phi& placement : placements) {
    SCOPED_TRACE(placement.angle);
    const imageReal<float> moving = applyPhi(fixed, placement);
    for (const bool translationFirst : {true, false}) {
      SCOPED_TRACE(translationFirst);
      const directChain chain = runDirectChain(fixed, moving, translationFirst);
      // The working image is resampled at every step, the record's image
      // once: they differ by interpolation blur only (about 0.02 here; a
      // record that sums the shifts without turning them is off by 0.2 to 0.9).
      EXPECT_LT(maxDifference(applyPhi(moving, chain.record), chain.working), 0.05);
    }
    // The peak height is 1; the angle resolves 360/194 degrees.
    EXPECT_LT(maxDifference(applyPhi(moving, alignFFTX(fixed, moving)), fixed), 0.15);
  }
}

// Chain 1's record wins only with a strictly higher score; equal scores go
// to chain 2. An image of zeros looks the same under every record, so any
// two records tie.
TEST(chooseDirectRecord, strictlyHigherFirstChainElseTheSecond) {
  const imageReal<float> fixed = smoothParticle(64);
  const phi placement{30, 3, -2};
  const imageReal<float> moving = applyPhi(fixed, placement);
  const phi right = addRotationStep(phi{0, -placement.rowShift, -placement.colShift}, -placement.angle);
  const phi wrong{right.angle + 90, right.rowShift, right.colShift};
  ASSERT_GT(correntropy(fixed, applyPhi(moving, right)), correntropy(fixed, applyPhi(moving, wrong)));
  struct choiceCase {
    const char* name;
    imageReal<float> moving;
    phi first, second, chosen;
  };
  const choiceCase cases[] = {
      {"c1 > c2", moving, right, wrong, right},
      {"c1 < c2", moving, wrong, right, right},
      {"c1 = c2", imageReal<float>(64, 64), {10, 1, 2}, {20, 3, 4}, {20, 3, 4}},
  };
  for (const choiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const phi p = chooseDirectRecord(fixed, c.moving, c.first, c.second);
    EXPECT_EQ(p.angle, c.chosen.angle);
    EXPECT_EQ(p.rowShift, c.chosen.rowShift);
    EXPECT_EQ(p.colShift, c.chosen.colShift);
  }
}

TEST(limitDirectShift, onlyTheSmallProgramDropsShiftsBeyondTwentyPixels) {
  struct limitCase {
    phi record;
    bool dropped;
  };
  const limitCase cases[] = {
      {{12, 21, 0}, true}, {{12, 0, -21}, true}, {{12, 20.5, 3}, true}, {{12, 20, -20}, false}, {{12, -3, 4}, false},
  };
  for (const limitCase& c : cases) {
    const phi p = limitDirectShift(c.record);
    const bool expectDrop = isSmallBuild && c.dropped;
    EXPECT_EQ(p.angle, 12.0);
    EXPECT_EQ(p.rowShift, expectDrop ? 0.0 : c.record.rowShift);
    EXPECT_EQ(p.colShift, expectDrop ? 0.0 : c.record.colShift);
  }
}

TEST(alignFFTX, shiftOfTwentyOnePixelsIsKeptOnlyByTheLargeProgram) {
  // 128 pixels keep the blobs clear of the edges after the shift.
  const imageReal<float> fixed = blobImage(128, 128);
  struct shiftCase {
    sizeInt down, right;
    bool dropped;
  };
  const shiftCase cases[] = {{0, -21, true}, {21, 0, true}, {-20, 20, false}};
  for (const shiftCase& c : cases) {
    SCOPED_TRACE(c.right);
    const phi p = alignFFTX(fixed, circularShift(fixed, c.down, c.right));
    const bool expectDrop = isSmallBuild && c.dropped;
    EXPECT_EQ(p.angle, 0.0);
    EXPECT_EQ(p.rowShift, expectDrop ? 0.0 : static_cast<double>(-c.down));
    EXPECT_EQ(p.colShift, expectDrop ? 0.0 : static_cast<double>(-c.right));
  }
}

TEST(alignFFTX, recoversATurnedAndMovedCopyOfTheSampleReference) {
  mrcFile file;
  file.read(std::string(QORV_DATA_DIR) + "/sample_reference.mrc");
  const imageReal<float> reference = file.dataReal.pieceGet(0);
  const phi placements[] = {{40, 3, -2}, {200, -2, -4}, {300, 0, 3}};
  for (const phi& placement : placements) {
    SCOPED_TRACE(placement.angle);
    const imageReal<float> moving = applyPhi(reference, placement);
    const phi p = alignFFTX(reference, moving);
    // The inverse of {a, s} is {-a, -R(-a) s}.
    const phi back = addRotationStep(phi{0, -placement.rowShift, -placement.colShift}, -placement.angle);
    const double expectedAngle = 360.0 - placement.angle;
    const double angleError = std::remainder(p.angle - expectedAngle, 360.0);
    EXPECT_LE(std::fabs(angleError), 2.0);
    EXPECT_NEAR(p.rowShift, back.rowShift, 1.0);
    EXPECT_NEAR(p.colShift, back.colShift, 1.0);
    EXPECT_GE(p.angle, 0.0);
    EXPECT_LE(p.angle, 360.0);
  }
}

}  // namespace
