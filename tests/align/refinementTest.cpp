/*
 * Tests that refinement aligns each stack image to the current reference through a recording stub
 * and writes the aligned image back into the stack. When update is on, it blends that image into
 * the reference with weight 2 / count and centres the reference after listed images. The main test
 * rebuilds the expected reference one image at a time, so each recorded call must have seen the
 * reference as updated so far. It also checks that the parameters reach the method in all three
 * forms. Further tests cover the weight 1, a reference of another shape and an empty stack.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "align/centerImage.h"
#include "align/directAlignment.h"
#include "align/phi.h"
#include "align/refinement.h"
#include "core/baseException.h"
#include "tests/align/alignTestImages.h"
#include "tests/align/recordingMethods.h"

namespace {

constexpr sizeInt side = 16;

// Each image is the blobs moved by k % 3 + 1 rows and -(k % 5) - 1 columns, then lifted by 0.25 *
// k, so images differ in both place and level; particle(20), lifted by 5, serves as a start
// reference unlike any stack image used here.
imageReal<float> particle(int k) {
  imageReal<float> image = circularShift(blobImage(side, side), k % 3 + 1, -(k % 5) - 1);
  for (sizeInt v = 0; v < image.data.size; ++v) image.data.data[v] += 0.25f * static_cast<float>(k);
  return image;
}

stackReal<float> particleStack(int count) {
  std::vector<imageReal<float>> images;
  for (int k = 0; k < count; ++k) images.push_back(particle(k));
  return image2Stack(images.data(), count);
}

void runRefinement(methodForm form, stackReal<float>& stack, imageReal<float>& ref, bool update) {
  switch (form) {
    case methodForm::plain:
      refinement(stack, ref, plainStub, update);
      break;
    case methodForm::peak:
      refinement(stack, ref, peakStub, stubHighWidth, stubFine, update);
      break;
    default:
      refinement(stack, ref, shapeStub, stubLowWidth, stubHighWidth, stubThreshold, stubFine, update);
  }
}

// A different answer for each image, so that applying the wrong phi to an
// image shows.
const std::vector<phi> stubAnswers = {{90.0, 1.0, -2.0}, {0.0, 2.0, 3.0}, {180.0, 0.0, 0.0}, {12.5, -1.0, 1.0}};

struct refinementCase {
  int count;
  bool update;
  double weight;               // w = 2 / count
  std::vector<int> centredAt;  // images after which the reference is centred
};

// For count 12 the weight is 2 / 12 = 1/6 and each step keeps 5/6 of the old reference; the case
// without update expects no blending and no centring.
const refinementCase refinementCases[] = {
    // w = 2: the reference becomes twice the aligned image minus itself.
    {1, true, 2.0, {0}},
    // w = 1: the reference becomes the aligned image.
    {2, true, 1.0, {0}},
    {4, true, 0.5, {0}},
    {12, true, 1.0 / 6.0, {0, 10}},
    {4, false, 0.5, {}},
};

class refinementTest : public testing::TestWithParam<methodForm> {};

TEST_P(refinementTest, alignsEachImageToTheReferenceAsUpdatedSoFar) {
  for (const refinementCase& rc : refinementCases) {
    SCOPED_TRACE("count " + std::to_string(rc.count) + (rc.update ? " with update" : " without update"));
    stackReal<float> stack = particleStack(rc.count);
    const imageReal<float> startRef = particle(20);
    imageReal<float> ref = startRef;
    resetRecorder(stubAnswers);

    runRefinement(GetParam(), stack, ref, rc.update);

    const auto& calls = recorder().calls;
    // One call per image: no extra alignment, for example of the final reference.
    ASSERT_EQ(calls.size(), static_cast<size_t>(rc.count));
    const double keep = 1.0 - rc.weight;
    imageReal<float> expectedRef = startRef;
    for (int i = 0; i < rc.count; ++i) {
      SCOPED_TRACE("image " + std::to_string(i));
      // Call i must see the reference after images 0 to i - 1 were blended in; without update that
      // is startRef at every call.
      EXPECT_TRUE(sameImage(calls[i].fixed, expectedRef));
      EXPECT_TRUE(sameImage(calls[i].moving, particle(i)));
      // The answers cycle with i % 4, so in the case of 12 images, image 4 gets the same phi as
      // image 0.
      const imageReal<float> aligned = applyPhi(particle(i), stubAnswers[i % stubAnswers.size()]);
      EXPECT_TRUE(sameImage(stack.pieceGet(i), aligned));
      if (!rc.update) continue;
      // Each product in double, stored as float; the sum in float.
      for (sizeInt v = 0; v < expectedRef.data.size; ++v) {
        const float kept = static_cast<float>(static_cast<double>(expectedRef.data.data[v]) * keep);
        const float added = static_cast<float>(static_cast<double>(aligned.data.data[v]) * rc.weight);
        expectedRef.data.data[v] = kept + added;
      }
      if (std::count(rc.centredAt.begin(), rc.centredAt.end(), i) > 0) expectedRef = centerImage(expectedRef);
    }
    EXPECT_TRUE(sameImage(ref, expectedRef));
    if (!rc.update) {
      EXPECT_TRUE(sameImage(ref, startRef));
    }
    expectParametersPassed(GetParam());
  }
}

// The suffix of each generated test name is the form name: plain, peak or shape.
INSTANTIATE_TEST_SUITE_P(forms, refinementTest, testing::Values(methodForm::plain, methodForm::peak, methodForm::shape),
                         [](const testing::TestParamInfo<methodForm>& p) { return formName(p.param); });

TEST(refinementWeights, twoImagesMakeTheReferenceTheAlignedImage) {
  // With w = 1 the old reference drops out entirely before the centring.
  stackReal<float> stack = particleStack(2);
  imageReal<float> ref = particle(9);
  resetRecorder({{0.0, 2.0, 3.0}});
  refinement(stack, ref, plainStub, true);
  ASSERT_EQ(recorder().calls.size(), 2u);
  // With w = 1 the kept share is 0, so the second call's fixed image is exactly the centred
  // aligned image 0.
  EXPECT_TRUE(sameImage(recorder().calls[1].fixed, centerImage(applyPhi(particle(0), {0.0, 2.0, 3.0}))));
}

TEST(refinementShapes, aReferenceOfAnotherShapeStopsAtTheFirstAlignment) {
  // As a reference read from a file of another size would: the method's own
  // shape check ends the pass before anything is written.
  stackReal<float> stack = particleStack(2);
  const stackReal<float> before = stack;
  // A 32 x 32 reference against 16 x 16 images.
  imageReal<float> ref = blobImage(2 * side, 2 * side);
  const imageReal<float> refBefore = ref;
  testing::internal::CaptureStderr();
  try {
    refinement(stack, ref, alignFFTX, true);
    testing::internal::GetCapturedStderr();
    ADD_FAILURE() << "no exception";
  } catch (const baseException& e) {
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Two images are not of the same shape!\n");
    EXPECT_EQ(e.message, "Error: Two images are not of the same shape!");
  }
  EXPECT_TRUE(sameImage(ref, refBefore));
  // The stack keeps its input images because the exception comes from the first alignment, before
  // any image is written back.
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(sameImage(stack.pieceGet(i), before.pieceGet(i)));
}

TEST(refinementShapes, anEmptyStackLeavesTheReferenceAlone) {
  stackReal<float> stack(0, side, side);
  imageReal<float> ref = particle(3);
  resetRecorder({});
  refinement(stack, ref, plainStub, true);
  EXPECT_TRUE(recorder().calls.empty());
  EXPECT_TRUE(sameImage(ref, particle(3)));
  // The stack still holds zero images; no alignment ran, so nothing was added.
  EXPECT_EQ(stack.shape[0], 0);
}

}  // namespace
