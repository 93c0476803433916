#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "align/localMaximum.h"
#include "align/mainDirection.h"
#include "align/phi.h"
#include "io/mrcFile.h"
#include "tests/align/alignTestImages.h"

namespace {

// The shipped reference particle turned by 40 degrees and moved 3 rows down
// and 2 columns left. Turning it back by 320 degrees carries the move along:
// the content then sits 1.01 rows below and 3.46 columns left of its place.
TEST(sampleAlignment, methodsRecoverAKnownMotion) {
  mrcFile file;
  file.read(std::string(QORV_DATA_DIR) + "/sample_reference.mrc");
  const imageReal<float> reference = file.dataReal.pieceGet(0);
  const imageReal<float> moving = applyPhi(reference, phi{40, 3, -2});

  const phi results[] = {alignPeak(reference, moving, -1, false), alignShape(reference, moving, 16, -1, -1.0f, false)};
  for (const phi& p : results) {
    EXPECT_NEAR(std::fmod(p.angle + 360.0, 360.0), 320.0, 2.0);
    EXPECT_NEAR(p.rowShift, -1.01, 1.0);
    EXPECT_NEAR(p.colShift, 3.46, 1.0);
    EXPECT_LT(squaredDistance(applyPhi(moving, p), reference), 0.2 * squaredDistance(moving, reference));
  }
}

}  // namespace
