#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "align/centerImage.h"
#include "core/circularMask.h"
#include "core/mathConstants.h"
#include "io/mrcFile.h"
#include "tests/support/thrownMessage.h"

namespace {

// Value v on rows r0..r1 and columns c0..c1, 0 elsewhere.
imageReal<float> blockImage(sizeInt rows, sizeInt cols, sizeInt r0, sizeInt r1, sizeInt c0, sizeInt c1, float v) {
  imageReal<float> image(rows, cols);
  for (sizeInt i = r0; i <= r1; ++i)
    for (sizeInt j = c0; j <= c1; ++j) image.data.data[i * cols + j] = v;
  return image;
}

// A Gaussian ellipse centred at (row, col), long axis sigma `length`, turned
// counter-clockwise as displayed by `tilt` degrees from the vertical.
imageReal<float> ellipseImage(sizeInt size, double row, double col, double tilt) {
  constexpr double length = 9.0;
  constexpr double breadth = 4.0;
  const double t = tilt * pi / 180.0;
  imageReal<float> image(size, size);
  for (sizeInt i = 0; i < size; ++i)
    for (sizeInt j = 0; j < size; ++j) {
      const double x = static_cast<double>(j) - col;  // right
      const double y = row - static_cast<double>(i);  // up
      const double across = x * std::cos(t) + y * std::sin(t);
      const double along = -x * std::sin(t) + y * std::cos(t);
      const double q = across * across / (breadth * breadth) + along * along / (length * length);
      image.data.data[i * size + j] = static_cast<float>(std::exp(-0.5 * q));
    }
  return image;
}

struct imageMoments {
  double row, col, direction;  // centroid; long-axis direction in degrees from the row direction, in [-90, 90]
};

// Moments of the values above the image's minimum.
imageMoments momentsOf(const imageReal<float>& image) {
  const sizeInt rows = image.shape[0];
  const sizeInt cols = image.shape[1];
  const float low = *std::min_element(image.data.data.get(), image.data.data.get() + image.data.size);
  double m = 0, mr = 0, mc = 0;
  for (sizeInt i = 0; i < rows; ++i)
    for (sizeInt j = 0; j < cols; ++j) {
      const double w = image.data.data[i * cols + j] - low;
      m += w;
      mr += w * i;
      mc += w * j;
    }
  mr /= m;
  mc /= m;
  double xx = 0, xy = 0, yy = 0;
  for (sizeInt i = 0; i < rows; ++i)
    for (sizeInt j = 0; j < cols; ++j) {
      const double w = image.data.data[i * cols + j] - low;
      const double x = j - mc;
      const double y = mr - i;
      xx += w * x * x;
      xy += w * x * y;
      yy += w * y * y;
    }
  return imageMoments{mr, mc, 0.5 * std::atan2(2 * xy, xx - yy) * 180.0 / pi};
}

TEST(centerImage, zerosComeBackAsZeros) {
  const sizeInt shapes[][2] = {{64, 64}, {32, 32}, {64, 48}, {6, 6}};
  for (const auto& shape : shapes) {
    const imageReal<float> out = centerImage(imageReal<float>(shape[0], shape[1]));
    ASSERT_EQ(out.shape[0], shape[0]);
    ASSERT_EQ(out.shape[1], shape[1]);
    for (sizeInt k = 0; k < out.data.size; ++k) ASSERT_EQ(out.data.data[k], 0.0f);
  }
}

// The shift estimates need even sides, the polar rings at least 5 rows: such
// images are refused with an error, never read past their ends.
TEST(centerImage, imagesTheEstimatesCannotTakeAreRefused) {
  const sizeInt shapes[][2] = {{4, 4}, {7, 8}, {8, 7}, {0, 0}};
  for (const auto& shape : shapes) {
    EXPECT_EQ(thrownMessage([&] { centerImage(imageReal<float>(shape[0], shape[1])); }).rfind("Error: ", 0), 0u);
  }
}

// Bars fully inside the disc and symmetric about the mirror axes give no
// shift and no tilt, so only the orientation test acts, in the first
// iteration, which is also the last.
TEST(centerImage, barsEndUpright) {
  const sizeInt size = 64;
  const imageReal<float> vertical = blockImage(size, size, 12, 51, 28, 35, 1.0f);
  const imageReal<float> horizontal = blockImage(size, size, 28, 35, 12, 51, 1.0f);
  const float mean = 320.0f / 4096.0f;  // exact: 320 ones in 4096 pixels
  const sizeInt shape[2] = {size, size};
  const imageReal<int> disc = circularMask(shape, 32.0);

  // Kept as it is: masked, the value mean outside the disc.
  const imageReal<float> kept = centerImage(vertical);
  for (sizeInt k = 0; k < kept.data.size; ++k)
    ASSERT_EQ(kept.data.data[k], disc.data.data[k] ? vertical.data.data[k] : mean) << k;

  // A quarter turn clockwise about (32, 32) takes rows 28..35 to columns
  // 36..29 and columns 12..51 to rows 12..51. The turned result is not
  // masked: outside the disc it holds the turned background, 0, not mean.
  const imageReal<float> turned = centerImage(horizontal);
  const imageReal<float> expected = blockImage(size, size, 12, 51, 29, 36, 1.0f);
  for (sizeInt k = 0; k < turned.data.size; ++k) ASSERT_NEAR(turned.data.data[k], expected.data.data[k], 1e-4) << k;
  EXPECT_EQ(profileExtent(columnProfile(turned)), 7);
  EXPECT_EQ(profileExtent(rowProfile(turned)), 39);
}

TEST(centerImage, constantImageBecomesItsSinglePrecisionMean) {
  const float value = 0.1f;
  const imageReal<float> image = blockImage(64, 64, 0, 63, 0, 63, value);
  // The mean is a float running sum of double terms value / n.
  float mean = 0.0f;
  for (int k = 0; k < 4096; ++k)
    mean = static_cast<float>(static_cast<double>(mean) + static_cast<double>(value) / 4096.0);
  ASSERT_NE(mean, value);
  const sizeInt shape[2] = {64, 64};
  const imageReal<int> disc = circularMask(shape, 32.0);
  const imageReal<float> out = centerImage(image);
  const float inside = (value - mean) + mean;
  for (sizeInt k = 0; k < out.data.size; ++k) ASSERT_EQ(out.data.data[k], disc.data.data[k] ? inside : mean) << k;
}

// Mirror-symmetric content, off the centre and tilted, ends with its centre
// on the mirror axes (31.5, 31.5) and its axis upright. The disc mask and the
// mean taken out pull the centroid by a fraction of a pixel.
TEST(centerImage, symmetricContentIsCentredAndUpright) {
  struct placementCase {
    double row, col, tilt;
  };
  const placementCase cases[] = {
      {36.5, 24.5, 0}, {31.5, 31.5, 20}, {31.5, 31.5, -25}, {31.5, 31.5, 60}, {34, 29, 30}, {35, 35, 45},
      {28, 28, 15},    {27, 35, -20},    {35, 26, 42},      {31.5, 26, 9},    {36, 26, 10}, {37.5, 27.5, -33},
  };
  for (const placementCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << ", " << c.col << ", tilt " << c.tilt);
    const imageReal<float> image = ellipseImage(64, c.row, c.col, c.tilt);
    ASSERT_NEAR(std::fabs(momentsOf(image).direction), 90.0 - std::fabs(c.tilt), 0.5);
    const imageMoments m = momentsOf(centerImage(image));
    EXPECT_NEAR(m.row, 31.5, 1.0);
    EXPECT_NEAR(m.col, 31.5, 1.0);
    EXPECT_NEAR(std::fabs(m.direction), 90.0, 2.0);
  }
}

// Content wider than tall, 8 to 10 pixels off centre: the horizontal
// ellipse at 16 positions on each circle. Every centring must end with the
// content on the mirror axes, which takes the quarter turn with the record's
// shifts turned along: lowering the angle alone left 26 of these 48 more
// than 1.5 pixels off.
TEST(centerImage, contentWiderThanTallOffCentreEndsCentred) {
  std::vector<std::string> offCentre;
  for (const double radius : {8.0, 9.0, 10.0})
    for (int k = 0; k < 16; ++k) {
      const double direction = k * 22.5 * pi / 180.0;
      const double row = 31.5 - radius * std::sin(direction);
      const double col = 31.5 + radius * std::cos(direction);
      const imageMoments m = momentsOf(centerImage(ellipseImage(64, row, col, 90)));
      if (std::hypot(m.row - 31.5, m.col - 31.5) > 1.5)
        offCentre.push_back(testing::PrintToString(radius) + " px at " + testing::PrintToString(k * 22.5) + " deg");
    }
  EXPECT_EQ(offCentre, std::vector<std::string>{});
}

// Centring what is already centred must leave it where it is, however often
// it is repeated: refinement centres its reference every tenth image. With
// the quarter turn lowering the angle alone, ten centrings of the shipped
// reference carried its centroid 13 pixels up.
TEST(centerImage, centringAgainChangesNothingAndDoesNotWalk) {
  mrcFile file;
  file.read(std::string(QORV_DATA_DIR) + "/sample_reference.mrc");
  const imageReal<float> images[] = {file.dataReal.pieceGet(0), ellipseImage(64, 36, 26, 20),
                                     ellipseImage(64, 29, 37, 80)};
  for (const imageReal<float>& image : images) {
    const imageMoments once = momentsOf(centerImage(image));
    imageReal<float> again = centerImage(image);
    for (int k = 2; k <= 10; ++k) {
      SCOPED_TRACE(k);
      again = centerImage(again);
      const imageMoments m = momentsOf(again);
      EXPECT_LT(std::hypot(m.row - once.row, m.col - once.col), 1.0);
      EXPECT_LT(std::fabs(std::remainder(m.direction - once.direction, 180.0)), 2.0);
    }
  }
}

// The estimators of the iterations fed from fixed lists; past the end of a
// list every estimate is 0.
struct scriptedCentring {
  std::vector<phi> shifts;
  std::vector<double> tilts;
  size_t nextShift = 0;
  size_t nextTilt = 0;

  centringSteps steps() {
    centringSteps s;
    s.shift = [this](const imageReal<float>&) { return nextShift < shifts.size() ? shifts[nextShift++] : phi{}; };
    s.tilt = [this](const imageReal<float>&) { return nextTilt < tilts.size() ? tilts[nextTilt++] : 0.0; };
    return s;
  }
};

// On an image of zeros both profiles are flat and the square is never
// turned, so the iterations follow the scripted estimates alone.
TEST(runCentring, stoppingRuleIterationLimitAndRecord) {
  struct loopCase {
    const char* name;
    std::vector<phi> shifts;
    std::vector<double> tilts;
    int iterations;
    phi record;
  };
  const loopCase cases[] = {
      {"nothing to do", {}, {}, 1, {0, 0, 0}},
      {"every estimate below 1", {{0, 0.75, -0.75}}, {0.5}, 1, {0.25, 0.375, -0.375}},
      {"a row shift of exactly 1 goes on", {{0, 1, 0}}, {}, 2, {0, 0.5, 0}},
      {"a column shift of exactly -1 goes on", {{0, 0, -1}}, {}, 2, {0, 0, -0.5}},
      {"a turn of exactly 1 goes on", {}, {1}, 2, {0.5, 0, 0}},
      {"a turn just below 360 goes on", {}, {359.5, 359.5, 359.5, 359.5, 359.5, 359.5}, 5, {898.75, 0, 0}},
      {"large shifts stop at the fifth",
       {{0, 4, 0}, {0, 4, 0}, {0, 4, 0}, {0, 4, 0}, {0, 4, 0}, {0, 4, 0}},
       {},
       5,
       {0, 10, 0}},
      // Half of 180 turns the half shifts of this iteration a quarter turn.
      {"half turn estimate after a shift", {{0, 4, -2}}, {180}, 2, {90, 1, 2}},
  };
  for (const loopCase& c : cases) {
    SCOPED_TRACE(c.name);
    scriptedCentring script{c.shifts, c.tilts};
    const centring run = runCentring(imageReal<float>(16, 16), script.steps());
    EXPECT_EQ(run.iterations, c.iterations);
    EXPECT_EQ(run.record.angle, c.record.angle);
    // Turns by a fraction of a degree move a shift by rounding only.
    EXPECT_NEAR(run.record.rowShift, c.record.rowShift, 1e-2);
    EXPECT_NEAR(run.record.colShift, c.record.colShift, 1e-2);
  }
}

// The quarter turn is a turn of the working image about the centre: the
// half shift already in the record turns with it, exactly. The ellipse lies
// 8 columns right of the mirror axis and wider than tall; the scripted
// estimate moves it onto the axis, the orientation test turns it upright.
TEST(runCentring, quarterTurnTurnsTheRecordedShift) {
  scriptedCentring script{{{0, 0, -16}}, {}};
  const centring run = runCentring(ellipseImage(64, 31.5, 39.5, 90), script.steps());
  EXPECT_EQ(run.iterations, 2);
  EXPECT_EQ(run.record.angle, -90.0);
  EXPECT_EQ(run.record.rowShift, -8.0);
  EXPECT_EQ(run.record.colShift, 0.0);
  // The turn is about (32, 32), so the point (31.5, 31.5) on the mirror axes
  // goes to (31.5, 32.5); the next iteration's estimates would take the half
  // pixel out, here they are scripted 0. The shift left unturned would leave
  // the content at (39.5, 24.5).
  const imageMoments m = momentsOf(run.image);
  EXPECT_NEAR(m.row, 31.5, 0.5);
  EXPECT_NEAR(m.col, 32.5, 0.5);
  EXPECT_NEAR(std::fabs(m.direction), 90.0, 1.0);
}

// 64 / 3 is 21.33: a mirror shift of 21 is used, one of 22 or 23 is not.
TEST(mirrorShiftEstimate, limitsAreRealThirdsOfTheSides) {
  struct estimateCase {
    const char* name;
    sizeInt r0, r1, c0, c1;
    double row, col;
  };
  const estimateCase cases[] = {
      {"centred", 31, 32, 31, 32, 0, 0},
      {"column 42: 21 is used", 31, 32, 42, 42, 0, -21},
      {"columns 42-43: 22 is ignored", 31, 32, 42, 43, 0, 0},
      {"row 42: 21 is used", 42, 42, 31, 32, -21, 0},
      {"row 43: 23 is ignored", 43, 43, 31, 32, 0, 0},
      {"both directions", 42, 42, 21, 21, -21, 21},
      {"two columns left of centre", 31, 32, 29, 30, 0, 4},
  };
  for (const estimateCase& c : cases) {
    SCOPED_TRACE(c.name);
    const phi p = mirrorShiftEstimate(blockImage(64, 64, c.r0, c.r1, c.c0, c.c1, 1.0f));
    EXPECT_EQ(p.angle, 0.0);
    EXPECT_EQ(p.rowShift, c.row);
    EXPECT_EQ(p.colShift, c.col);
  }
}

TEST(profileExtent, spanOfTheValuesAtThreeQuartersOfTheRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct extentCase {
    const char* name;
    std::vector<float> values;
    sizeInt extent;
  };
  const extentCase cases[] = {
      {"flat", {2, 2, 2, 2, 2}, 4},
      {"one peak", {0, 0, 5, 0, 0}, 0},
      {"threshold reached exactly", {0, 3, 4, 1, 3, 0}, 3},
      {"just below the threshold", {0, 2.99f, 4, 1, 2.99f, 0}, 0},
      // max - min is 16777217, a float tie rounded to 16777216: the threshold
      // is 12582913, reached by index 1. The exact span would ask 12582913.75.
      {"span rounded in single precision", {1, 12582913, 16777218, 1}, 1},
      {"not-a-number never counts", {0, nan, 4, 0, 4, nan}, 2},
      {"empty", {}, 0},
      {"all not-a-number", {nan, nan}, 0},
  };
  for (const extentCase& c : cases) {
    SCOPED_TRACE(c.name);
    arrayReal<float> profile(static_cast<sizeInt>(c.values.size()));
    for (size_t k = 0; k < c.values.size(); ++k) profile.data[static_cast<sizeInt>(k)] = c.values[k];
    EXPECT_EQ(profileExtent(profile), c.extent);
  }
}

TEST(centringProfiles, largestValueOfEveryColumnAndRow) {
  imageReal<float> image(2, 3);
  const float values[] = {1, 5, -2, 4, 0, -3};
  std::copy(values, values + 6, image.data.data.get());
  const arrayReal<float> columns = columnProfile(image);
  const arrayReal<float> rows = rowProfile(image);
  ASSERT_EQ(columns.size, 3);
  ASSERT_EQ(rows.size, 2);
  EXPECT_EQ(columns.data[0], 4.0f);
  EXPECT_EQ(columns.data[1], 5.0f);
  EXPECT_EQ(columns.data[2], -2.0f);
  EXPECT_EQ(rows.data[0], 5.0f);
  EXPECT_EQ(rows.data[1], 4.0f);
}

}  // namespace
