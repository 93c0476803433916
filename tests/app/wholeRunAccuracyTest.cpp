// Whole alignment runs on generated stacks of a few hundred images whose
// poses are known, made as the shipped sample was made: the table written by
// the run must put the images where the truth says, after one global offset.
// Refinement centres its reference every tenth image, so these runs also
// show whether repeated centring keeps the reference in place; the sample
// of 100 images is too short for that. The images are small so that the
// runs stay quick under the sanitizers; the figures at 64 x 64 come from
// bench/runAccuracy.sh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "align/phi.h"
#include "io/mrcFile.h"
#include "tests/support/alignmentScore.h"
#include "tests/support/runCapture.h"
#include "tests/support/scratchFolderTest.h"
#include "tests/support/syntheticParticles.h"

namespace {

class wholeRunAccuracy : public scratchFolderTest {
protected:
  // Runs the program on the stack with the table written and returns the
  // table's rows.
  std::vector<phi> alignedRows(const stackReal<float>& images, const std::vector<std::string>& options) {
    mrcFile file;
    file.setData(images);
    file.write(at("stack.mrcs"));
    std::vector<std::string> args = {"-i", at("stack.mrcs"), "-o", at("aligned.mrcs"), "-x", "True"};
    args.insert(args.end(), options.begin(), options.end());
    const capturedRun run = runInProcess(args);
    EXPECT_EQ(run.status, 0) << run.err;
    return alignmentScore::readTable(at("aligned_alignment.xmd"));
  }
};

struct accuracyCase {
  const char* name;
  std::vector<std::string> options;
  int32_t count;
  sizeInt box;
  double maxShift;
  uint32_t seed;
  bool angleScored;  // LM is scored on its shifts alone
};

void PrintTo(const accuracyCase& c, std::ostream* os) { *os << c.name; }

class wholeRunMethod : public wholeRunAccuracy, public testing::WithParamInterface<accuracyCase> {};

TEST_P(wholeRunMethod, imagesEndWithinFiveDegreesAndOneAndAHalfPixels) {
  const accuracyCase& c = GetParam();
  const syntheticParticles::syntheticStack stack =
      syntheticParticles::makeStack(c.count, c.box, c.maxShift, 0.0, c.seed);
  const std::vector<phi> rows = alignedRows(stack.images, c.options);
  ASSERT_EQ(rows.size(), static_cast<size_t>(c.count));
  EXPECT_GE(alignmentScore::shareWithin(rows, stack.truth, c.angleScored ? 5.0 : -1.0, 1.5), 0.95);
}

// Noise-free stacks on which the runs lost their reference before the
// centring recorded its quarter turn as a turn (shares 0.30, 0.67 and 0.71).
INSTANTIATE_TEST_SUITE_P(methods, wholeRunMethod,
                         testing::Values(accuracyCase{"DA", {"-m", "DA"}, 200, 32, 2.0, 2026, true},
                                         accuracyCase{"MD", {"-m", "MD"}, 300, 40, 3.0, 2, true},
                                         accuracyCase{"LM", {"-m", "LM"}, 300, 32, 2.0, 2, false}),
                         [](const testing::TestParamInfo<accuracyCase>& run) { return std::string(run.param.name); });

// The scoring itself: a table that is the exact inverse of the truth, seen
// through one common offset, scores 1; one image put 90 degrees off and one
// moved 2 pixels are the only ones lost.
TEST(alignmentScore, oneGlobalOffsetAndTheLimits) {
  const std::vector<phi> truth = {{10, 1, -2}, {200, -3, 0.5}, {95, 0, 0}, {330, 2, 2}};
  const phi offset{40, 1.5, -0.5};
  std::vector<phi> found;
  for (const phi& t : truth) {
    // p with p after t = offset: turn by offset.angle - t.angle, and move by
    // the offset's shift less the turned shift of t.
    phi p{offset.angle - t.angle, 0, 0};
    const phi turned = alignmentScore::composed(p, phi{0, t.rowShift, t.colShift});
    p.rowShift = offset.rowShift - turned.rowShift;
    p.colShift = offset.colShift - turned.colShift;
    found.push_back(p);
  }
  EXPECT_DOUBLE_EQ(alignmentScore::shareWithin(found, truth, 5.0, 1.5), 1.0);
  found[1].angle += 90.0;
  found[3].rowShift += 2.0;
  EXPECT_DOUBLE_EQ(alignmentScore::shareWithin(found, truth, 5.0, 1.5), 0.5);
  // Without the angle, the image turned off still counts if its shift holds.
  EXPECT_GE(alignmentScore::shareWithin(found, truth, -1.0, 1.5), 0.5);
}

// The generator's convention is the system's: its image at a pose is, up to
// interpolation, the pose applied to its image at rest.
TEST(syntheticParticles, poseMeansWhatApplyPhiDoes) {
  const imageReal<float> rest = syntheticParticles::particle(64);
  const syntheticParticles::cubicSpline spline(rest);
  const phi pose{35, 3, -2};
  const imageReal<float> posed = syntheticParticles::posed(spline, 64, 64, pose);
  const imageReal<float> applied = applyPhi(rest, pose);
  double worst = 0.0;
  double peak = 0.0;
  for (sizeInt k = 0; k < posed.data.size; ++k) {
    worst = std::max(worst, std::fabs(static_cast<double>(posed.data.data[k]) - applied.data.data[k]));
    peak = std::max(peak, std::fabs(static_cast<double>(posed.data.data[k])));
  }
  EXPECT_LT(worst, 0.1 * peak);
  const imageReal<float> opposite = applyPhi(rest, phi{-35, -3, 2});
  double far = 0.0;
  for (sizeInt k = 0; k < posed.data.size; ++k)
    far = std::max(far, std::fabs(static_cast<double>(posed.data.data[k]) - opposite.data.data[k]));
  EXPECT_GT(far, 0.5 * peak);
}

}  // namespace
