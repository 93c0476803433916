#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "align/centerImage.h"
#include "align/phi.h"
#include "align/reference.h"
#include "core/baseException.h"
#include "tests/align/alignTestImages.h"
#include "tests/align/recordingMethods.h"

namespace {

constexpr sizeInt side = 16;

// Distinct, off-centre images: the blobs moved by a few pixels and lifted by
// an image-dependent level, so centring and averaging both change them.
imageReal<float> particle(int k) {
  imageReal<float> image = circularShift(blobImage(side, side), k % 3 + 1, -(k % 4) - 1);
  for (sizeInt v = 0; v < image.data.size; ++v) image.data.data[v] += 0.125f * static_cast<float>(k);
  return image;
}

stackReal<float> particleStack(int count) {
  std::vector<imageReal<float>> images;
  for (int k = 0; k < count; ++k) images.push_back(particle(k));
  return image2Stack(images.data(), count);
}

imageReal<float> runReference(methodForm form, const stackReal<float>& stack) {
  switch (form) {
    case methodForm::plain:
      return reference(stack, plainStub);
    case methodForm::peak:
      return reference(stack, peakStub, stubHighWidth, stubFine);
    default:
      return reference(stack, shapeStub, stubLowWidth, stubHighWidth, stubThreshold, stubFine);
  }
}

// One pairing: image `moving` was aligned to image `fixed` and their average
// became image `made`. Ids 0 .. count - 1 are the inputs; every average gets
// the next id, in the order of the calls.
struct pairing {
  int fixed;
  int moving;
  bool centred;
};

struct referenceCase {
  int count;
  std::vector<pairing> calls;
  int result;
};

// Written out by hand from the level rule: a level of n images makes
// ceil(n / 2), an odd last image goes up as it is, and the pairs that start at
// images 0, 10, 20, ... of a level are centred.
const std::vector<referenceCase> referenceCases = {
    {1, {}, 0},
    {2, {{0, 1, true}}, 2},
    // Levels 3, 2, 1: image 2 is carried, then paired with the first average.
    {3, {{0, 1, true}, {3, 2, true}}, 4},
    // Levels 5, 3, 2, 1.
    {5, {{0, 1, true}, {2, 3, false}, {5, 6, true}, {7, 4, true}}, 8},
    // Levels 12, 6, 3, 2, 1: the pair at image 10 is centred, 2 to 8 are not.
    {12,
     {{0, 1, true},
      {2, 3, false},
      {4, 5, false},
      {6, 7, false},
      {8, 9, false},
      {10, 11, true},
      {12, 13, true},
      {14, 15, false},
      {16, 17, false},
      {18, 19, true},
      {21, 20, true}},
     22},
};

// A rotation and a shift, so that swapping the two images of a pair, or
// skipping the alignment of the moving one, changes the average.
const phi stubAnswer{90.0, 1.0, -2.0};

class referenceTest : public testing::TestWithParam<methodForm> {};

TEST_P(referenceTest, pairsLevelsAndCentringFollowTheLevelRule) {
  for (const referenceCase& rc : referenceCases) {
    SCOPED_TRACE("count " + std::to_string(rc.count));
    const stackReal<float> stack = particleStack(rc.count);
    const stackReal<float> before = stack;
    resetRecorder({stubAnswer});

    const imageReal<float> result = runReference(GetParam(), stack);

    std::vector<imageReal<float>> images;
    for (int k = 0; k < rc.count; ++k) images.push_back(particle(k));
    const auto& calls = recorder().calls;
    ASSERT_EQ(calls.size(), rc.calls.size());
    for (size_t c = 0; c < rc.calls.size(); ++c) {
      SCOPED_TRACE("call " + std::to_string(c));
      const pairing& pc = rc.calls[c];
      EXPECT_TRUE(sameImage(calls[c].fixed, images[pc.fixed]));
      EXPECT_TRUE(sameImage(calls[c].moving, images[pc.moving]));
      imageReal<float> average = (images[pc.fixed] + applyPhi(images[pc.moving], stubAnswer)) * 0.5f;
      if (pc.centred) average = centerImage(average);
      images.push_back(average);
    }
    EXPECT_TRUE(sameImage(result, images[rc.result]));
    expectParametersPassed(GetParam());
    EXPECT_TRUE(sameImage(stack.stackAvg(), before.stackAvg()));
    EXPECT_EQ(stack.data.size, before.data.size);
  }
}

INSTANTIATE_TEST_SUITE_P(forms, referenceTest, testing::Values(methodForm::plain, methodForm::peak, methodForm::shape),
                         [](const testing::TestParamInfo<methodForm>& p) { return formName(p.param); });

// The test above can only tell centred from plain averages if centring moves
// these particles.
TEST(referenceImages, centringChangesAPairAverage) {
  const imageReal<float> average = (particle(0) + applyPhi(particle(1), stubAnswer)) * 0.5f;
  EXPECT_FALSE(sameImage(centerImage(average), average));
}

TEST(initReferenceTest, isTheCentredFloatMeanOfTheImages) {
  for (int count : {1, 3}) {
    SCOPED_TRACE(count);
    const stackReal<float> stack = particleStack(count);
    // The float sum of the images, then one float division by the count.
    imageReal<float> mean(side, side);
    for (sizeInt v = 0; v < mean.data.size; ++v) {
      float sum = 0.0f;
      for (int k = 0; k < count; ++k) sum += particle(k).data.data[v];
      mean.data.data[v] = sum / static_cast<float>(count);
    }
    EXPECT_TRUE(sameImage(initReference(stack), centerImage(mean)));
    // The stack's own mean divides every term before adding; it rounds
    // differently here, so the check above tells the two apart.
    if (count > 1) {
      EXPECT_FALSE(sameImage(stack.stackAvg(), mean));
    }
  }
}

TEST(emptyStackTest, isRefusedByBothReferences) {
  // With no image the mean would divide by zero and the levels would never
  // reach one image.
  const stackReal<float> emptyStacks[] = {stackReal<float>(), stackReal<float>(0, side, side)};
  for (const stackReal<float>& stack : emptyStacks) {
    for (int which = 0; which < 4; ++which) {
      SCOPED_TRACE(which);
      resetRecorder({});
      testing::internal::CaptureStderr();
      try {
        switch (which) {
          case 0:
            initReference(stack);
            break;
          case 1:
            reference(stack, plainStub);
            break;
          case 2:
            reference(stack, peakStub, stubHighWidth, stubFine);
            break;
          default:
            reference(stack, shapeStub, stubLowWidth, stubHighWidth, stubThreshold, stubFine);
        }
        testing::internal::GetCapturedStderr();
        ADD_FAILURE() << "no exception";
      } catch (const baseException& e) {
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Stack is empty!\n");
        EXPECT_EQ(e.message, "Error: Stack is empty!");
      }
      EXPECT_TRUE(recorder().calls.empty());
    }
  }
}

}  // namespace
