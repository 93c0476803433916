#include <gtest/gtest.h>

#include <cmath>

#include "align/phi.h"
#include "core/resample.h"
#include "tests/align/alignTestImages.h"

namespace {

TEST(applyPhi, identityKeepsTheImage) {
  const imageReal<float> x = distinctImage(8, 8);
  const imageReal<float> y = applyPhi(x, phi{0, 0, 0});
  ASSERT_EQ(y.shape[0], 8);
  ASSERT_EQ(y.shape[1], 8);
  // The last row and column pass through an interpolation with fraction 1
  // and may change in the last bit.
  for (sizeInt i = 0; i < 8; ++i)
    for (sizeInt j = 0; j < 8; ++j) {
      const float a = x.data.data[i * 8 + j];
      const float b = y.data.data[i * 8 + j];
      if (i < 7 && j < 7)
        EXPECT_EQ(b, a) << i << ", " << j;
      else
        EXPECT_NEAR(b, a, 1e-4f * std::fabs(a)) << i << ", " << j;
    }
}

TEST(applyPhi, quarterTurnIsCounterClockwise) {
  // A single bright pixel above the centre lands left of the centre.
  imageReal<float> x(16, 16);
  x.data.data[4 * 16 + 8] = 1.0f;
  const imageReal<float> y = applyPhi(x, phi{90, 0, 0});
  EXPECT_NEAR(y.data.data[8 * 16 + 4], 1.0f, 1e-5f);
  EXPECT_NEAR(y.data.data[4 * 16 + 8], 0.0f, 1e-5f);
}

TEST(applyPhi, rotatesThenShifts) {
  const imageReal<float> x = blobImage(32, 32);
  const phi p{30, 2, -3};
  const imageReal<float> expected = shift(rotate(x, 30.0f), 2.0f, -3.0f);
  const imageReal<float> y = applyPhi(x, p);
  for (sizeInt k = 0; k < 32 * 32; ++k) ASSERT_EQ(y.data.data[k], expected.data.data[k]) << k;
}

TEST(inversePhi, shiftsBackThenRotatesBack) {
  const imageReal<float> x = blobImage(32, 32);
  const phi p{30, 2, -3};
  const imageReal<float> expected = rotate(shift(x, -2.0f, 3.0f), -30.0f);
  const imageReal<float> y = inversePhi(x, p);
  for (sizeInt k = 0; k < 32 * 32; ++k) ASSERT_EQ(y.data.data[k], expected.data.data[k]) << k;
  // Up to the resampling it undoes applyPhi: four interpolations blur the
  // blobs a little, far less than leaving the motion in place.
  const imageReal<float> back = inversePhi(applyPhi(x, p), p);
  EXPECT_LT(squaredDistance(back, x), 0.1 * squaredDistance(applyPhi(x, p), x));
}

}  // namespace
