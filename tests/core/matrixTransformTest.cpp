/*
 * Checks matrixTransform, a 3 x 3 matrix built from an angle in degrees and a translation, from
 * nine values, or from a 3 x 3 matrix. The tests expect cos and sin of the angle in the top-left
 * block, with -sin at (1, 0). The translation sits in the last column and the bottom row is 0, 0,
 * 1. Any other shape is refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "core/mathConstants.h"
#include "core/matrix.h"
#include "core/matrixTransform.h"
#include "tests/support/thrownMessage.h"

TEST(matrixTransformTest, AngleAndTranslation) {
  const matrixTransform t(90.0, 1, 2);
  ASSERT_EQ(t.shape[0], 3);
  ASSERT_EQ(t.shape[1], 3);
  // t = 90 / 360 * 2 * pi is the double nearest pi / 2, whose cosine is not 0.
  EXPECT_EQ(t.get(0, 0), std::cos(pi / 2));
  EXPECT_NEAR(t.get(0, 0), 6.1e-17, 0.1e-17);
  EXPECT_EQ(t.get(0, 1), 1.0);
  EXPECT_EQ(t.get(1, 0), -1.0);
  EXPECT_EQ(t.get(1, 1), t.get(0, 0));
  EXPECT_EQ(t.get(0, 2), 1.0);
  EXPECT_EQ(t.get(1, 2), 2.0);
  EXPECT_EQ(t.get(2, 0), 0.0);
  EXPECT_EQ(t.get(2, 1), 0.0);
  EXPECT_EQ(t.get(2, 2), 1.0);

  const matrixTransform r(30.0, -4, 5);
  // At 30 degrees, cos is sqrt(3) / 2 and -sin is -0.5, within a few units in the last place.
  EXPECT_DOUBLE_EQ(r.get(0, 0), std::sqrt(3.0) / 2);
  EXPECT_DOUBLE_EQ(r.get(1, 0), -0.5);
  EXPECT_EQ(r.get(0, 2), -4.0);
  EXPECT_EQ(r.get(1, 2), 5.0);
}

TEST(matrixTransformTest, FromValuesAndFromMatrices) {
  // The nine values fill the matrix row by row, so (1, 2) holds the sixth value, 6.
  const matrixTransform t({1, 2, 3, 4, 5, 6, 7, 8, 9});
  EXPECT_EQ(t.get(1, 2), 6.0);
  const int32_t dims[2] = {3, 3};
  const matrixTransform u(matrix({9, 8, 7, 6, 5, 4, 3, 2, 1}, dims));
  EXPECT_EQ(u.get(0, 0), 9.0);
  EXPECT_EQ(u.get(2, 2), 1.0);

  // Products of transforms are matrices; a 3 x 3 one makes a transform again.
  const matrixTransform turn(90.0, 0, 0);
  // Two 90-degree turns make 180 degrees, so cos is -1 and sin is near 0.
  const matrixTransform twice(turn * turn);
  EXPECT_NEAR(twice.get(0, 0), -1.0, 1e-15);
  EXPECT_NEAR(twice.get(0, 1), 0.0, 1e-15);

  matrixTransform copy(t);
  copy = u;
  EXPECT_EQ(copy.get(0, 0), 9.0);
  EXPECT_EQ(t.get(0, 0), 1.0);
  // The rotation block's determinant is cos^2 + sin^2, near 1.
  EXPECT_NEAR(turn.determinant(), 1.0, 1e-15);
}

TEST(matrixTransformTest, RefusesOtherShapes) {
  const int32_t dims[2] = {3, 4};
  const matrix wide(dims);
  EXPECT_EQ(thrownMessage([&] { matrixTransform t(wide); }), "Error: Shape of transform matrix should be 3*3!\n");
  EXPECT_EQ(thrownMessage([] {
              // Eight values are refused with the value-count message, not the 3*3 shape message.
              matrixTransform t({1, 2, 3, 4, 5, 6, 7, 8});
            }),
            "Error: Data and shape are not matched!\n");
}
