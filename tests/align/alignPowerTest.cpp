#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "align/alignPower.h"
#include "core/baseException.h"
#include "core/mathConstants.h"
#include "tests/align/alignTestImages.h"
#include "tests/support/thrownMessage.h"

namespace {

constexpr sizeInt side = 32;

// cos(2 pi (k i / rows + l j / cols)): its spectrum is two points at the
// frequencies +-(k, l) from the centre, or one at the Nyquist frequency.
imageReal<float> wave(int k, int l) {
  imageReal<float> image(side, side);
  for (sizeInt i = 0; i < side; ++i)
    for (sizeInt j = 0; j < side; ++j)
      image.data.data[i * side + j] =
          static_cast<float>(std::cos(2.0 * pi * static_cast<double>(k * i + l * j) / side));
  return image;
}

struct powerRun {
  phi result;
  std::string out;
};

powerRun runAlignPower(const imageReal<float>& fixed, const imageReal<float>& moving) {
  testing::internal::CaptureStdout();
  const phi p = alignPower(fixed, moving);
  return powerRun{p, testing::internal::GetCapturedStdout()};
}

TEST(powerVoteBin, directionsSeenFromTheCentre) {
  struct binCase {
    const char* name;
    int64_t i, j;
    int32_t bin;
  };
  // Centre (16, 16) of a 32 x 32 spectrum; opposite directions share a bin.
  const binCase cases[] = {
      {"above", 10, 16, 90},
      {"below", 20, 16, 90},
      {"left", 16, 3, 180},
      {"right", 16, 30, 0},
      {"centre", 16, 16, 0},
      {"upper right", 15, 17, 45},
      {"lower left", 17, 15, 45},
      {"upper left", 15, 15, 135},
      {"lower right", 17, 17, 135},
      {"just below right", 17, 31, 177},
      {"just above left", 15, 0, 176},
  };
  for (const binCase& c : cases) EXPECT_EQ(powerVoteBin(c.i, c.j, side, side), c.bin) << c.name;
}

TEST(alignPower, noDifferenceVotesNothing) {
  const imageReal<float> zero = constantImage(side, side, 0.0f);
  const powerRun run = runAlignPower(zero, zero);
  EXPECT_EQ(run.out, "0\n");
  EXPECT_EQ(run.result.angle, 0.0);
  EXPECT_EQ(run.result.rowShift, 0.0);
  EXPECT_EQ(run.result.colShift, 0.0);
}

// Against a zero image the difference is the power spectrum of the other one:
// a wave votes with the points of its frequency.
TEST(alignPower, wavesVoteForTheirDirection) {
  const imageReal<float> zero = constantImage(side, side, 0.0f);
  struct voteCase {
    const char* name;
    imageReal<float> fixed, moving;
    double angle;
    std::string out;
  };
  const voteCase cases[] = {
      // (16 - 3, 16) above and (16 + 3, 16) below: both bin 90.
      {"rows", zero, wave(3, 0), 90.0, "2\n"},
      // Right (bin 0) and left (bin 180) one vote each: the first bin wins.
      {"columns", zero, wave(0, 4), 0.0, "1\n"},
      // The column Nyquist frequency lies at column 0 alone: straight left.
      {"column Nyquist", zero, wave(0, 16), 180.0, "1\n"},
      // Up and to the right, and its opposite: both bin 45.
      {"diagonal", zero, wave(-2, 2), 45.0, "2\n"},
      // The fixed spectrum is taken upside down: its points move up by one
      // row, to (15, 20) and (15, 12), atan2(1, 4) and atan2(1, -4).
      {"upside down", wave(0, 4), zero, 14.0, "1\n"},
  };
  for (const voteCase& c : cases) {
    const powerRun run = runAlignPower(c.fixed, c.moving);
    EXPECT_EQ(run.out, c.out) << c.name;
    EXPECT_EQ(run.result.angle, c.angle) << c.name;
    EXPECT_EQ(run.result.rowShift, 0.0) << c.name;
    EXPECT_EQ(run.result.colShift, 0.0) << c.name;
  }
}

TEST(alignPower, oneLinePerCall) {
  testing::internal::CaptureStdout();
  alignPower(constantImage(side, side, 0.0f), wave(3, 0));
  alignPower(blobImage(side, side), blobImage(side, side));
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(out.substr(0, 2), "2\n");
  EXPECT_EQ(out.find('\n', 2), out.size() - 1);
}

TEST(alignPower, refusesImagesOfDifferentSize) {
  EXPECT_EQ(thrownMessage([] { alignPower(blobImage(side, side), blobImage(side, side - 2)); }),
            "Error: Two images are not of the same size!\n");
  EXPECT_EQ(thrownMessage([] { alignPower(blobImage(side, side), blobImage(side + 2, side)); }),
            "Error: Two images are not of the same size!\n");
}

}  // namespace
