/*
 * Checks the angle search of angleCompletion through a recording evaluator that logs every angle
 * asked for and scores it by a scripted function, so the exact order of tries, the tie rule, the
 * half-turn twin and the shift limit can be read off. searchAngle gets only the evaluator's
 * callback, while angAll, shiftOnly and evaluateAngle run on blob images moved by known circular
 * shifts and rotations. Bad shapes and angles are checked for their exact messages.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "align/angleCompletion.h"
#include "align/phi.h"
#include "core/correntropy.h"
#include "core/resample.h"
#include "tests/align/alignTestImages.h"
#include "tests/support/thrownMessage.h"

namespace {

// An evaluation that records the angles asked for and scores them by a
// given function, with fixed shifts.
struct recordingEvaluator {
  // Shifts default to zero, and every candidate it returns carries the same shifts, so only the
  // score tells angles apart.
  explicit recordingEvaluator(std::function<float(double)> f, double down = 0.0, double right = 0.0)
      : score(std::move(f)), rowShift(down), colShift(right) {}

  std::function<float(double)> score;
  double rowShift;
  double colShift;
  std::vector<double> angles;

  std::function<angleCandidate(double)> function() {
    // The lambda holds this, so the evaluator must stay alive and in place while searchAngle uses
    // the callback; angles fills in call order.
    return [this](double a) {
      angles.push_back(a);
      return angleCandidate{phi{a, rowShift, colShift}, score(a)};
    };
  }
};

std::vector<double> coarseAround(double t) {
  std::vector<double> angles;
  // The coarse grid: twenty angles from t - 20 to t + 18 in steps of 2, so for t = 12 it is -8,
  // -6, ..., 30; whole-number doubles add exactly, so the end test is exact.
  for (double k = t - 20; k <= t + 18; k += 2) angles.push_back(k);
  return angles;
}

std::vector<double> concat(std::vector<double> a, const std::vector<double>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(searchAngle, withoutFineSearchTriesTheAngleAndItsTwin) {
  recordingEvaluator e{[](double) { return 0.5f; }};
  const phi p = searchAngle(10.0, false, e.function());
  // Without the fine search exactly two evaluations happen, the given angle and then its twin, and
  // on equal scores the first one stays.
  EXPECT_EQ(e.angles, (std::vector<double>{10.0, 190.0}));
  EXPECT_EQ(p.angle, 10.0);
}

TEST(searchAngle, fineSearchOrder) {
  struct orderCase {
    const char* name;
    double angle;
    std::function<float(double)> score;
    std::vector<double> expected;
    double result;
  };
  // Each expected list is the given angle, the coarse grid around its truncation toward zero,
  // three angles one apart around the best so far, then the twin of that best, tried last.
  const orderCase cases[] = {
      // Equal scores everywhere: the given, unrounded angle holds; the
      // final step is around its truncation.
      {"ties", 12.7, [](double) { return 0.5f; }, concat(concat({12.7}, coarseAround(12)), {11, 12, 13, 192.7}), 12.7},
      // The coarse search finds 20; the final step is around it.
      {"coarse", 12.7, [](double a) { return a == 20 ? 0.9f : 0.5f; },
       concat(concat({12.7}, coarseAround(12)), {19, 20, 21, 200}), 20},
      // Peaked at -5: -6 and -4 tie in the coarse search and the lower one
      // wins, then the final step reaches -5, whose twin is 175.
      {"peak", 10.3, [](double a) { return static_cast<float>(100 - std::fabs(a + 5)); },
       concat(concat({10.3}, coarseAround(10)), {-7, -6, -5, 175}), -5},
      // A negative starting angle truncates toward zero.
      {"negative", -3.5, [](double) { return 0.5f; }, concat(concat({-3.5}, coarseAround(-3)), {-4, -3, -2, 176.5}),
       -3.5},
      // The twin wins.
      {"twin", 12.7, [](double a) { return a == 192.7 ? 0.9f : 0.5f; },
       concat(concat({12.7}, coarseAround(12)), {11, 12, 13, 192.7}), 192.7},
  };
  for (const orderCase& c : cases) {
    recordingEvaluator e{c.score};
    const phi p = searchAngle(c.angle, true, e.function());
    EXPECT_EQ(e.angles, c.expected) << c.name;
    EXPECT_EQ(p.angle, c.result) << c.name;
  }
}

TEST(searchAngle, twinIsHalfATurnAway) {
  struct twinCase {
    double angle, twin;
  };
  // By these pairs an angle of at most 180 gains a half turn and a larger one loses one: 180 goes
  // to 360, 180.5 to 0.5.
  const twinCase cases[] = {{10, 190},    {200, 20}, {-5, 175},  {180, 360},
                            {180.5, 0.5}, {0, 180},  {359, 179}, {400, 220}};
  for (const twinCase& c : cases) {
    // Only the twin scores, so it must win; the second recorded angle shows which twin was asked
    // for.
    recordingEvaluator e{[&c](double a) { return a == c.twin ? 1.0f : 0.0f; }};
    const phi p = searchAngle(c.angle, false, e.function());
    ASSERT_EQ(e.angles.size(), 2u);
    EXPECT_EQ(e.angles[1], c.twin) << c.angle;
    EXPECT_EQ(p.angle, c.twin) << c.angle;
  }
}

TEST(searchAngle, shiftsBeyondTwentyPixelsAreDropped) {
  struct ruleCase {
    double rowShift, colShift;
    bool kept;
  };
  // A candidate keeps its shifts only when both lie within 20 pixels either way; otherwise both
  // become 0 while the angle stays, as with (20.5, 3).
  const ruleCase cases[] = {{21, 0, false},   {0, -21, false}, {20, -20, true},  {-20, 20, true},
                            {20.5, 3, false}, {3, 0, true},    {-25, -25, false}};
  for (const ruleCase& c : cases) {
    recordingEvaluator e{[](double a) { return a == 30.0 ? 1.0f : 0.0f; }, c.rowShift, c.colShift};
    const phi p = searchAngle(30.0, false, e.function());
    EXPECT_EQ(p.angle, 30.0);
    EXPECT_EQ(p.rowShift, c.kept ? c.rowShift : 0.0) << c.rowShift << ", " << c.colShift;
    EXPECT_EQ(p.colShift, c.kept ? c.colShift : 0.0) << c.rowShift << ", " << c.colShift;
  }
}

TEST(searchAngle, notANumberScoreNeverWins) {
  // Every angle but 10 scores NaN, and comparisons with NaN are false, so the 0.1 candidate must
  // hold through the whole fine search.
  recordingEvaluator e{[](double a) { return a == 10.0 ? 0.1f : std::numeric_limits<float>::quiet_NaN(); }};
  EXPECT_EQ(searchAngle(10.0, true, e.function()).angle, 10.0);
}

TEST(angAll, imageWithItselfIsAligned) {
  const imageReal<float> x = blobImage(32, 32);
  for (bool fine : {false, true}) {
    const phi p = angAll(0.0, x, x, fine);
    EXPECT_EQ(p.angle, 0.0);
    EXPECT_EQ(p.rowShift, 0.0);
    EXPECT_EQ(p.colShift, 0.0);
  }
}

TEST(angAll, completesARotationGuessWithTheShift) {
  const imageReal<float> x = blobImage(64, 64);
  // Turned a quarter turn clockwise and moved 3 down, 2 left: a quarter turn
  // back and the move undone align it.
  const imageReal<float> moving = circularShift(rotate(x, -90.0f), 3, -2);
  // The answer is measured after the quarter turn back, so the move of (3, -2) shows up as a row
  // shift of -2 and a column shift of -3.
  const phi p = angAll(90.0, x, moving, false);
  EXPECT_EQ(p.angle, 90.0);
  EXPECT_EQ(p.rowShift, -2.0);
  EXPECT_EQ(p.colShift, -3.0);
  // The guess 270 is off by a half turn; the twin repairs it.
  EXPECT_EQ(angAll(270.0, x, moving, false).angle, 90.0);
  // With the fine search a guess a few degrees off is corrected.
  EXPECT_NEAR(angAll(96.0, x, moving, true).angle, 90.0, 1.0);
}

TEST(angAll, refusesBadInput) {
  struct errorCase {
    std::function<void()> call;
    std::string message;
  };
  const imageReal<float> x = blobImage(16, 16);
  // 1e300 is finite as a double yet is refused with the same message as NaN and infinity; the
  // 15-row images fail on the even-size rule.
  const errorCase cases[] = {
      {[&] { angAll(0.0, x, blobImage(16, 14), false); }, "Error: Two images are not of the same shape!"},
      {[] { angAll(0.0, blobImage(15, 16), blobImage(15, 16), false); },
       "Error: Shift estimation needs even row and column counts of at least 2!"},
      {[&] { angAll(std::numeric_limits<double>::quiet_NaN(), x, x, false); },
       "Error: Rotation angle is not a finite number!"},
      {[&] { angAll(std::numeric_limits<double>::infinity(), x, x, true); },
       "Error: Rotation angle is not a finite number!"},
      {[&] { angAll(1e300, x, x, false); }, "Error: Rotation angle is not a finite number!"},
  };
  for (const errorCase& c : cases) {
    // The message returned by thrownMessage ends with a line feed, so one is added to each
    // expected text.
    EXPECT_EQ(thrownMessage(c.call), c.message + "\n");
  }
}

TEST(shiftOnly, findsTheShiftWithoutRotation) {
  const imageReal<float> x = blobImage(32, 32);
  // The content is moved 4 up and 5 right; the answer is the opposite move, with angle 0.
  const phi p = shiftOnly(x, circularShift(x, -4, 5));
  EXPECT_EQ(p.angle, 0.0);
  EXPECT_EQ(p.rowShift, 4.0);
  EXPECT_EQ(p.colShift, -5.0);
}

TEST(evaluateAngle, scoresTheAlignedCandidate) {
  const imageReal<float> x = blobImage(32, 32);
  const imageReal<float> moving = circularShift(x, 2, 1);
  const angleCandidate c = evaluateAngle(0.0, x, moving);
  EXPECT_EQ(c.alignment.rowShift, -2.0);
  EXPECT_EQ(c.alignment.colShift, -1.0);
  // Exact equality: the score must be the correntropy of the moving image rotated by 0 and then
  // shifted by the found shifts, against the fixed image, in that order.
  EXPECT_EQ(c.score, correntropy(shift(rotate(moving, 0.0f), -2.0f, -1.0f), x));
}

}  // namespace
