#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "align/alignPower.h"
#include "align/fftAlignment.h"
#include "align/particleCentre.h"
#include "align/phaseCorrelation.h"
#include "align/reference.h"
#include "align/refinement.h"
#include "tests/align/alignTestImages.h"

namespace {

// The estimators of the two-image form, handed to the stack-level functions
// like the built-in methods.
struct stackEstimator {
  const char* name;
  alignMethod method;
};

// Names the parameter in test listings instead of its bytes.
void PrintTo(const stackEstimator& e, std::ostream* os) { *os << e.name; }

const stackEstimator estimators[] = {
    {"shiftFFT", shiftFFT}, {"rotateFFT", rotateFFT}, {"alignPower", alignPower},
    {"alignFFT", alignFFT}, {"alignFFT2", alignFFT2}, {"alignParticle", alignParticle},
};

constexpr sizeInt side = 32;

stackReal<float> movedCopies() {
  const imageReal<float> x = blobImage(side, side);
  std::vector<imageReal<float>> images = {circularShift(x, 2, -1), circularShift(x, -3, 0), circularShift(x, 1, 3)};
  return image2Stack(images.data(), 3);
}

bool allFinite(const imageReal<float>& image) {
  for (sizeInt k = 0; k < image.data.size; ++k)
    if (!std::isfinite(image.data.data[k])) return false;
  return true;
}

class estimatorStackRun : public testing::TestWithParam<stackEstimator> {};

// Three images: the reference aligns two pairs, the refinement every image.
TEST_P(estimatorStackRun, buildsAReferenceAndRefinesAStack) {
  const alignMethod method = GetParam().method;
  stackReal<float> stack = movedCopies();
  testing::internal::CaptureStdout();
  imageReal<float> ref = reference(stack, method);
  refinement(stack, ref, method, true);
  const std::string out = testing::internal::GetCapturedStdout();

  ASSERT_EQ(ref.shape[0], side);
  ASSERT_EQ(ref.shape[1], side);
  EXPECT_TRUE(allFinite(ref));
  ASSERT_EQ(stack.shape[0], 3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(allFinite(stack.pieceGet(i))) << i;
  // Only the vote writes, one line for each of its five calls.
  const size_t lines = static_cast<size_t>(std::count(out.begin(), out.end(), '\n'));
  EXPECT_EQ(lines, std::string(GetParam().name) == "alignPower" ? 5u : 0u);
}

INSTANTIATE_TEST_SUITE_P(estimators, estimatorStackRun, testing::ValuesIn(estimators),
                         [](const testing::TestParamInfo<stackEstimator>& p) { return std::string(p.param.name); });

// Without updating, every moved copy is brought back onto the reference it
// was moved from, up to the resampling at the edges, which wraps with the
// period rows - 1.
TEST(estimatorStackRun, translationEstimatesUndoTheMoves) {
  const imageReal<float> x = blobImage(side, side);
  for (alignMethod method : {alignMethod(shiftFFT), alignMethod(alignFFT), alignMethod(alignParticle)}) {
    const stackReal<float> before = movedCopies();
    stackReal<float> stack = before;
    imageReal<float> ref = x;
    refinement(stack, ref, method, false);
    for (int i = 0; i < 3; ++i)
      EXPECT_LT(squaredDistance(stack.pieceGet(i), x), 1e-3 * squaredDistance(before.pieceGet(i), x)) << i;
  }
}

}  // namespace
