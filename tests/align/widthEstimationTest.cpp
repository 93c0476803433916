/*
 * Tests for the width estimators: `estimateWidth` tries a range of candidate radii with a given
 * trial alignment and keeps the one with the best average score, and `circleEstimatePeak` and
 * `circleEstimateShape` run it with the peak and shape methods. The tests check which radii are
 * tried, how ties are settled, the results on one image or on images too small for any candidate,
 * that the stack is left untouched, that every argument reaches each alignment call, and the error
 * messages. Stacks are built here from image lists, and the trial functions either record their
 * calls or return fixed motions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "align/widthEstimation.h"
#include "core/resample.h"
#include "tests/align/alignTestImages.h"
#include "tests/align/recordingMethods.h"
#include "tests/support/thrownMessage.h"

namespace {

// Image i's data is copied to start at element i times the first image's size, so every image must
// have the first one's shape.
stackReal<float> stackOf(const std::vector<imageReal<float>>& images) {
  stackReal<float> s(static_cast<sizeInt>(images.size()), images[0].shape[0], images[0].shape[1]);
  const sizeInt n = images[0].data.size;
  for (size_t i = 0; i < images.size(); ++i) s.data.set(static_cast<sizeInt>(i) * n, images[i].data);
  return s;
}

using trialFunction = std::function<phi(const imageReal<float>&, const imageReal<float>&, int32_t)>;

// The table follows rows/40 up to rows/10, both by integer division, with the upper end left out.
// For 128 rows that is 3 up to 12, giving 3 to 11; for 10 rows it is 0 up to 1, giving {0}; for 9
// rows both ends are 0 and nothing is tried.
TEST(estimateWidth, candidatesRunFromOneFortiethToOneTenthOfTheRows) {
  struct rangeCase {
    sizeInt rows;
    std::vector<int32_t> widths;
  };
  const rangeCase cases[] = {
      {9, {}},
      {10, {0}},
      {19, {0}},
      {20, {0, 1}},
      {64, {1, 2, 3, 4, 5}},
      {128, {3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {200, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
  };
  for (const rangeCase& c : cases) {
    const stackReal<float> s = stackOf({blobImage(c.rows, 12), blobImage(c.rows, 12)});
    std::vector<int32_t> tried;
    // Every call returns the same empty motion, so the scores cannot steer anything and only the
    // order of the tried radii is checked.
    const trialFunction trial = [&](const imageReal<float>&, const imageReal<float>&, int32_t w) {
      tried.push_back(w);
      return phi{};
    };
    estimateWidth(s, trial);
    EXPECT_EQ(tried, c.widths) << c.rows;
  }
}

TEST(estimateWidth, strictlyBestAverageWinsAndTiesKeepTheSmaller) {
  // Copies of one image, moved apart; a trial that undoes the moves at radii
  // 2 and 4 only gives those two radii the same, highest score.
  const imageReal<float> x = blobImage(64, 64);
  const imageReal<float> down = circularShift(x, 3, 0);
  const imageReal<float> left = circularShift(x, 0, -2);
  const stackReal<float> s = stackOf({x, down, left});
  const auto same = [](const imageReal<float>& a, const imageReal<float>& b) {
    return std::equal(a.data.data.get(), a.data.data.get() + a.data.size, b.data.data.get());
  };
  const trialFunction trial = [&](const imageReal<float>& first, const imageReal<float>& image, int32_t w) {
    EXPECT_TRUE(same(first, x));
    if (w != 2 && w != 4) return phi{};
    // `down` was moved 3 rows down, so a row shift of -3 undoes it. `left` was moved 2 columns
    // left, so a column shift of +2 undoes it.
    return same(image, down) ? phi{0, -3, 0} : phi{0, 0, 2};
  };
  // Radii 2 and 4 score equally, and the smaller one is kept.
  EXPECT_EQ(estimateWidth(s, trial), 2);
}

TEST(estimateWidth, resultWithoutAnyAlignment) {
  struct directCase {
    sizeInt rows, cols;
    int32_t width;
  };
  // One image: every candidate scores 1 and the first is kept, whatever the
  // image size (odd ones too); fewer than ten rows: nothing is tried.
  const directCase cases[] = {{64, 64, 1}, {128, 128, 3}, {200, 16, 5}, {15, 15, 0}, {65, 33, 1}, {9, 9, 0}};
  // For 15 rows the only candidate is 15/40 = 0, and for 65 rows it is 65/40 = 1. With 9 rows
  // nothing is tried and the result is 0.
  for (const directCase& c : cases) {
    const stackReal<float> one = stackOf({blobImage(c.rows, c.cols)});
    EXPECT_EQ(circleEstimatePeak(one, true), c.width) << c.rows;
    EXPECT_EQ(circleEstimateShape(one, -1, -1.0f, false), c.width) << c.rows;
  }
  // With 9 rows no radius is tried, so the third image being constant and the odd arguments have
  // no effect on the result of 0.
  const stackReal<float> small = stackOf({blobImage(9, 9), blobImage(9, 9), constantImage(9, 9, 1.0f)});
  EXPECT_EQ(circleEstimatePeak(small, false), 0);
  EXPECT_EQ(circleEstimateShape(small, 3, 2.0f, true), 0);
}

TEST(circleEstimate, alignsTheStackToItsFirstImage) {
  const imageReal<float> x = blobImage(64, 64);
  const stackReal<float> s = stackOf({x, rotate(x, 30.0f), circularShift(rotate(x, -70.0f), 2, 1)});
  const stackReal<float> before = s;
  const int32_t peak = circleEstimatePeak(s, false);
  EXPECT_GE(peak, 1);
  EXPECT_LE(peak, 5);
  const int32_t shape = circleEstimateShape(s, -1, -1.0f, false);
  EXPECT_GE(shape, 1);
  EXPECT_LE(shape, 5);
  // The stack is compared element by element with its copy, so estimating must leave the stack's
  // values as they were.
  for (sizeInt k = 0; k < s.data.size; ++k) ASSERT_EQ(s.data.data[k], before.data.data[k]) << k;
}

// Every trial gets the first image as the fixed one, the candidate in the
// radius position and the other arguments as given, -1 and -1.0 included.
TEST(circleEstimate, methodArgumentsReachEveryCallUnchanged) {
  const imageReal<float> x = blobImage(64, 64);
  const stackReal<float> s = stackOf({x, rotate(x, 30.0f), rotate(x, -70.0f)});
  struct passCase {
    bool fine;
    int32_t highWidth;
    float threshold;
  };
  const passCase cases[] = {{true, 3, 0.25f}, {false, -1, -1.0f}, {true, -1, 7.5f}};
  for (const passCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fine << ", " << c.highWidth << ", " << c.threshold);
    resetRecorder({});
    circleEstimatePeak(s, c.fine, peakStub);
    // The calls run radius by radius: call k uses radius 1 + k/2 and moving image 1 + k%2.
    ASSERT_EQ(recorder().calls.size(), 10u);  // radii 1 to 5, two images each
    for (size_t k = 0; k < recorder().calls.size(); ++k) {
      const recordedCall& call = recorder().calls[k];
      EXPECT_EQ(call.highWidth, static_cast<int32_t>(1 + k / 2));
      EXPECT_EQ(call.fine, c.fine);
      EXPECT_TRUE(sameImage(call.fixed, x));
    }
    resetRecorder({});
    circleEstimateShape(s, c.highWidth, c.threshold, c.fine, shapeStub);
    ASSERT_EQ(recorder().calls.size(), 10u);
    for (size_t k = 0; k < recorder().calls.size(); ++k) {
      const recordedCall& call = recorder().calls[k];
      EXPECT_EQ(call.lowWidth, static_cast<int32_t>(1 + k / 2));
      EXPECT_EQ(call.highWidth, c.highWidth);
      EXPECT_EQ(call.threshold, c.threshold);
      EXPECT_EQ(call.fine, c.fine);
      EXPECT_TRUE(sameImage(call.fixed, x));
      EXPECT_TRUE(sameImage(call.moving, s.pieceGet(static_cast<sizeInt>(1 + k % 2))));
    }
  }
}

TEST(circleEstimate, refusals) {
  struct errorCase {
    std::function<void()> call;
    std::string message;
  };
  const errorCase cases[] = {
      {[] { circleEstimatePeak(stackReal<float>(0, 64, 64), false); }, "Error: Index out of range!"},
      {[] { circleEstimateShape(stackReal<float>(0, 64, 64), -1, -1.0f, false); }, "Error: Index out of range!"},
      // Two odd-sized images need the transforms.
      {[] {
         circleEstimatePeak(stackOf({blobImage(15, 15), blobImage(15, 15)}), false);
       },
       "Error: Shift estimation needs even row and column counts of at least 2!"},
  };
  for (const errorCase& c : cases) {
    // `thrownMessage` returns the text with its trailing newline, so one is appended to each
    // expected message.
    EXPECT_EQ(thrownMessage(c.call), c.message + "\n");
  }
}

}  // namespace
