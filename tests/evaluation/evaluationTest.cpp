#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "align/phi.h"
#include "core/baseException.h"
#include "core/mathConstants.h"
#include "core/minimalStandard.h"
#include "core/stackReal.h"
#include "evaluation/evaluation.h"
#include "evaluation/randomNumbers.h"
#include "io/mrcFile.h"
#include "tests/align/alignTestImages.h"
#include "tests/support/scratchFolderTest.h"
#include "tests/support/thrownMessage.h"

namespace {

namespace fs = std::filesystem;

// A stand-in method of both forms that records which images met (by their
// first value) and the integer it was given (-1 for the plain form). Call k
// returns answers[k % size]; the call numbered throwAt raises an error.
struct recordedCall {
  float fixed;
  float moving;
  int32_t parameter;
};

struct stubState {
  std::vector<recordedCall> calls;
  std::vector<phi> answers;
  int throwAt = -1;
};

stubState& stub() {
  static stubState state;
  return state;
}

void resetStub(std::vector<phi> answers, int throwAt = -1) { stub() = stubState{{}, std::move(answers), throwAt}; }

phi stubAnswer(const imageReal<float>& fixed, const imageReal<float>& moving, int32_t parameter) {
  stubState& s = stub();
  s.calls.push_back({fixed.data.data[0], moving.data.data[0], parameter});
  const size_t k = s.calls.size() - 1;
  if (static_cast<int>(k) == s.throwAt) throw baseException("Error: The stub refuses this pair!");
  return s.answers.empty() ? phi{} : s.answers[k % s.answers.size()];
}

phi plainStub(const imageReal<float>& fixed, const imageReal<float>& moving) { return stubAnswer(fixed, moving, -1); }

phi widthStub(const imageReal<float>& fixed, const imageReal<float>& moving, int32_t parameter) {
  return stubAnswer(fixed, moving, parameter);
}

void expectCalls(const std::vector<recordedCall>& expected) {
  const std::vector<recordedCall>& calls = stub().calls;
  ASSERT_EQ(calls.size(), expected.size());
  for (size_t k = 0; k < calls.size(); ++k) {
    EXPECT_EQ(calls[k].fixed, expected[k].fixed) << "call " << k;
    EXPECT_EQ(calls[k].moving, expected[k].moving) << "call " << k;
    EXPECT_EQ(calls[k].parameter, expected[k].parameter) << "call " << k;
  }
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<double> lineValues(const std::string& text) {
  std::vector<double> values;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) values.push_back(std::stod(line));
  return values;
}

// 0 / 0 gives a NaN whose sign depends on the machine; the stream shows it.
bool isNanLine(const std::string& text, const std::string& label) {
  return text == label + "nan\n" || text == label + "-nan\n";
}

// What the call wrote to standard output.
std::string stdoutOf(const std::function<void()>& call) {
  testing::internal::CaptureStdout();
  call();
  return testing::internal::GetCapturedStdout();
}

class evaluationTest : public scratchFolderTest {
protected:
  // Images of 4 x 4 of one value each, so the stub can tell them apart.
  std::string writeConstants(const std::string& name, const std::vector<float>& values) const {
    stackReal<float> stack(static_cast<sizeInt>(values.size()), 4, 4);
    for (sizeInt i = 0; i < stack.count(); ++i)
      for (sizeInt k = 0; k < 16; ++k) stack.data.data[i * 16 + k] = values[static_cast<size_t>(i)];
    return writeStack(name, stack);
  }

  std::string writeStack(const std::string& name, const stackReal<float>& stack) const {
    mrcFile(stack).write(at(name));
    return at(name);
  }

  std::string writeText(const std::string& name, const std::string& text) const {
    std::ofstream out(at(name), std::ios::binary);
    out << text;
    return at(name);
  }
};

TEST(angleError, foldsOnceByAWholeAndOnceByAHalfTurn) {
  const struct {
    float known;
    double estimated;
    double expected;
  } cases[] = {
      {10, 190, 0}, {10, 350, 20}, {0, 90, 90}, {0, 100, 80}, {0, 540, 0}, {0, 720, 180}, {350, 10, 20}, {0, -30, 30},
  };
  for (const auto& c : cases) EXPECT_EQ(angleError(c.known, c.estimated), c.expected) << c.known << " " << c.estimated;
}

// A point 2 rows below the centre moves to 2 columns right of it under a
// quarter turn counter-clockwise, so the image shifted down and then turned
// needs 2 columns to the left to match the image only turned.
TEST(knownRelative, turnsTheFirstShiftWithTheRelativeAngle) {
  const phi quarter = knownRelative({0, 2, 0}, {90, 0, 0});
  EXPECT_EQ(quarter.angle, 90);
  EXPECT_NEAR(quarter.rowShift, 0, 1e-6);
  EXPECT_NEAR(quarter.colShift, -2, 1e-6);

  // Without a turn the shifts simply subtract, exactly.
  const phi none = knownRelative({30, 1.5f, -2}, {30, -0.25f, 3});
  EXPECT_EQ(none.angle, 0);
  EXPECT_EQ(none.rowShift, -1.75);
  EXPECT_EQ(none.colShift, 5);
}

// The known relative alignment, applied to the first image, gives the second
// one up to the resampling, for turns of every size and shifts both ways.
TEST(knownRelative, bringsTheFirstImageOntoTheSecond) {
  const imageReal<float> reference = blobImage(64, 64);
  const std::vector<float> rows[][2] = {
      {{0, 3, -2}, {70, -1, 2.5f}},
      {{200, -2.5f, 1}, {15, 3, 3}},
      {{300, 4, 4}, {100, -4, 0}},
  };
  for (const auto& pair : rows) {
    const imageReal<float> first = applyPhi(reference, phi{pair[0][0], pair[0][1], pair[0][2]});
    const imageReal<float> second = applyPhi(reference, phi{pair[1][0], pair[1][1], pair[1][2]});
    const imageReal<float> brought = applyPhi(first, knownRelative(pair[0], pair[1]));
    EXPECT_LT(squaredDistance(brought, second), 0.02 * squaredDistance(first, second)) << pair[0][0];
  }
}

TEST_F(evaluationTest, refParamsCallsTheMethodOnEveryImageAgainstTheReference) {
  const std::string data = writeConstants("data.mrcs", {1, 2});
  const std::string reference = writeConstants("reference.mrc", {100});
  // Further values and rows are not used.
  const std::string table = writeText("params.txt", "a 10 1 2 99\nb 20 -1 0.5\nc 1 1 1\n");
  // Errors 0 + 0.5 + 0.25 (a half turn is no error) and 5 + 0 + 0.5.
  const std::vector<phi> answers = {{190, 1.5, 2.25}, {15, -1, 0}};

  for (const bool widthForm : {false, true}) {
    resetStub(answers);
    std::ostringstream stream;
    const std::string out = stdoutOf([&]() {
      if (widthForm)
        evaluateRefParams(data, table, reference, widthStub, 7, stream);
      else
        evaluateRefParams(data, table, reference, plainStub, stream);
    });
    EXPECT_EQ(out, "RefParams error: 1.04167\n");
    EXPECT_EQ(stream.str(), "RefParams error: 1.04167\n");
    const int32_t parameter = widthForm ? 7 : -1;
    expectCalls({{1, 100, parameter}, {2, 100, parameter}});

    resetStub(answers);
    const std::string hist = at("errors.txt");
    const std::string histOut = stdoutOf([&]() {
      if (widthForm)
        evaluateRefParamsHist(data, table, reference, widthStub, 7, hist);
      else
        evaluateRefParamsHist(data, table, reference, plainStub, hist);
    });
    EXPECT_EQ(histOut, "");
    EXPECT_EQ(readFile(hist), "0.25\n1.83333\n");
    expectCalls({{1, 100, parameter}, {2, 100, parameter}});
  }
}

// Five images make the pairs (0, 1) and (2, 3); image 4 and a fifth row
// would not be used, so four rows suffice.
TEST_F(evaluationTest, pairParamsAlignsImage2kOntoImage2kPlus1) {
  const std::string data = writeConstants("data.mrcs", {1, 2, 3, 4, 5});
  const std::string table = writeText("params.txt", "p 0 1 2\nq 0 3 5\nr 45 0 0\ns 135 0 0\n");
  // Known (0, 2, 3) and (90, 0, 0): errors 0 + 0.5 + 0 and 10 + 0 + 1.
  const std::vector<phi> answers = {{0, 2.5, 3}, {100, 0, -1}};

  for (const bool widthForm : {false, true}) {
    resetStub(answers);
    std::ostringstream stream;
    const std::string out = stdoutOf([&]() {
      if (widthForm)
        evaluatePairParams(data, table, widthStub, -9, stream);
      else
        evaluatePairParams(data, table, plainStub, stream);
    });
    EXPECT_EQ(out, "PairParams error: 1.91667\n");
    EXPECT_EQ(stream.str(), "PairParams error: 1.91667\n");
    const int32_t parameter = widthForm ? -9 : -1;
    expectCalls({{2, 1, parameter}, {4, 3, parameter}});

    resetStub(answers);
    const std::string hist = at("errors.txt");
    const std::string histOut = stdoutOf([&]() {
      if (widthForm)
        evaluatePairParamsHist(data, table, widthStub, -9, hist);
      else
        evaluatePairParamsHist(data, table, plainStub, hist);
    });
    EXPECT_EQ(histOut, "");
    EXPECT_EQ(readFile(hist), "0.166667\n3.66667\n");
    expectCalls({{2, 1, parameter}, {4, 3, parameter}});
  }
}

TEST_F(evaluationTest, tooFewImagesGiveNotANumber) {
  const std::string empty = writeConstants("empty.mrcs", {});
  const std::string one = writeConstants("one.mrcs", {1});
  const std::string reference = writeConstants("reference.mrc", {100});
  const std::string table = writeText("params.txt", "");
  resetStub({});

  std::ostringstream stream;
  EXPECT_TRUE(isNanLine(stdoutOf([&]() { evaluateRefParams(empty, table, reference, plainStub, stream); }),
                        "RefParams error: "));
  EXPECT_TRUE(isNanLine(stream.str(), "RefParams error: "));
  EXPECT_TRUE(isNanLine(stdoutOf([&]() { evaluatePairParams(one, table, plainStub, stream); }), "PairParams error: "));
  EXPECT_TRUE(isNanLine(stdoutOf([&]() { evaluateRefImage(empty, reference, stream); }), "RefImage error: "));

  // The Hist files are made, with nothing in them.
  evaluateRefParamsHist(empty, table, reference, plainStub, at("ref.txt"));
  evaluatePairParamsHist(one, table, plainStub, at("pair.txt"));
  EXPECT_TRUE(fs::exists(at("ref.txt")));
  EXPECT_EQ(readFile(at("ref.txt")), "");
  EXPECT_TRUE(fs::exists(at("pair.txt")));
  EXPECT_EQ(readFile(at("pair.txt")), "");
  EXPECT_TRUE(stub().calls.empty());
}

// Every image is scored and the sum divided by the number of images: two
// identical images (score 1) and one a unit away (exp(-1)).
TEST_F(evaluationTest, refImageAveragesTheScoresOfAllImages) {
  const std::string data = writeConstants("data.mrcs", {0, 1, 0});
  const std::string reference = writeConstants("reference.mrc", {0, 5});
  std::ostringstream stream;
  EXPECT_EQ(stdoutOf([&]() { evaluateRefImage(data, reference, stream); }), "RefImage error: 0.789293\n");
  EXPECT_EQ(stream.str(), "RefImage error: 0.789293\n");
}

// The known parameters of image i and the lookup that a perfect method
// needs: every data image is recognised by its values.
struct knownStack {
  imageReal<float> reference;
  std::vector<std::vector<float>> rows;
  std::map<std::vector<float>, size_t> index;
};

knownStack& known() {
  static knownStack k;
  return k;
}

size_t knownIndex(const imageReal<float>& image) {
  const std::vector<float> values(image.data.data.get(), image.data.data.get() + image.data.size);
  const auto found = known().index.find(values);
  if (found == known().index.end()) throw baseException("Error: The perfect method got an unknown image!");
  return found->second;
}

bool isKnownReference(const imageReal<float>& image) {
  const imageReal<float>& r = known().reference;
  return image.data.size == r.data.size &&
         std::equal(r.data.data.get(), r.data.data.get() + r.data.size, image.data.data.get());
}

// The rigid motion of a phi in (row, column) about the centre, as a 2 x 3
// matrix: content at q goes to R q + shift.
struct motion {
  double m[2][3];
};

motion motionOf(const std::vector<float>& row) {
  const double a = static_cast<double>(row[0]) * pi / 180.0;
  return motion{{{std::cos(a), -std::sin(a), row[1]}, {std::sin(a), std::cos(a), row[2]}}};
}

// The motion that takes the moving image's content where the fixed image has
// it: fixed ∘ moving⁻¹, composed numerically.
phi composed(const std::vector<float>& fixedRow, const std::vector<float>& movingRow) {
  const motion f = motionOf(fixedRow);
  const motion g = motionOf(movingRow);
  // The inverse of a rigid motion: transposed turn, shift turned back and negated.
  const double inv[2][3] = {{g.m[0][0], g.m[1][0], -(g.m[0][0] * g.m[0][2] + g.m[1][0] * g.m[1][2])},
                            {g.m[0][1], g.m[1][1], -(g.m[0][1] * g.m[0][2] + g.m[1][1] * g.m[1][2])}};
  double c[2][3];
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) c[i][j] = f.m[i][0] * inv[0][j] + f.m[i][1] * inv[1][j] + (j == 2 ? f.m[i][2] : 0.0);
  return phi{std::atan2(c[1][0], c[0][0]) * 180.0 / pi, c[0][2], c[1][2]};
}

// Returns the true alignment of the moving image onto the fixed one: row i
// itself when the reference moves onto image i, the composed motion when one
// data image moves onto another.
phi perfectMethod(const imageReal<float>& fixed, const imageReal<float>& moving) {
  const std::vector<float>& fixedRow = known().rows[knownIndex(fixed)];
  if (isKnownReference(moving)) return phi{fixedRow[0], fixedRow[1], fixedRow[2]};
  return composed(fixedRow, known().rows[knownIndex(moving)]);
}

// A stack of the length users score, made from a reference with known
// random alignments; a method that returns the true alignment scores 0 in
// all four measures, the pair measures up to the rounding of the floats.
TEST_F(evaluationTest, aPerfectMethodScoresZero) {
  constexpr int imageCount = 300;
  knownStack& k = known();
  k = knownStack{};
  k.reference = blobImage(32, 32);
  minimalStandard generator(2026);
  stackReal<float> stack(imageCount, 32, 32);
  std::ostringstream table;
  table << std::setprecision(9);
  for (int i = 0; i < imageCount; ++i) {
    const std::vector<float> row = {randomReal(0, 360, generator), randomReal(-4, 4, generator),
                                    randomReal(-4, 4, generator)};
    const imageReal<float> image = applyPhi(k.reference, phi{row[0], row[1], row[2]});
    stack.data.set(static_cast<sizeInt>(i) * 32 * 32, image.data);
    k.rows.push_back(row);
    k.index.emplace(std::vector<float>(image.data.data.get(), image.data.data.get() + image.data.size), i);
    table << "img" << i << ' ' << row[0] << ' ' << row[1] << ' ' << row[2] << '\n';
  }
  ASSERT_EQ(k.index.size(), static_cast<size_t>(imageCount));
  const std::string data = writeStack("data.mrcs", stack);
  const std::string reference = writeStack("reference.mrc", image2Stack(k.reference));
  const std::string params = writeText("params.txt", table.str());

  // The perfect method is perfect: its answer brings the one image onto the
  // other up to the resampling.
  for (int i = 0; i < 6; i += 2) {
    const imageReal<float> first = stack.pieceGet(i);
    const imageReal<float> second = stack.pieceGet(i + 1);
    const imageReal<float> brought = applyPhi(first, perfectMethod(second, first));
    // Two resamplings of particles with blobs of one or two pixels blur a
    // little; a wrong turn or shift would leave most of the distance.
    EXPECT_LT(squaredDistance(brought, second), 0.05 * squaredDistance(first, second)) << i;
  }

  std::ofstream stream(at("report.txt"));
  const std::string refOut = stdoutOf([&]() { evaluateRefParams(data, params, reference, perfectMethod, stream); });
  EXPECT_EQ(refOut, "RefParams error: 0\n");
  evaluateRefParamsHist(data, params, reference, perfectMethod, at("ref.txt"));
  const std::vector<double> refErrors = lineValues(readFile(at("ref.txt")));
  EXPECT_EQ(refErrors, std::vector<double>(imageCount, 0.0));

  const std::string pairOut = stdoutOf([&]() { evaluatePairParams(data, params, perfectMethod, stream); });
  ASSERT_EQ(pairOut.rfind("PairParams error: ", 0), 0u) << pairOut;
  // The known relative shifts are formed in single precision from shifts of
  // up to 4 pixels: a few float steps of 4.
  EXPECT_LT(std::stod(pairOut.substr(18)), 1e-5) << pairOut;
  evaluatePairParamsHist(data, params, perfectMethod, at("pair.txt"));
  const std::vector<double> pairErrors = lineValues(readFile(at("pair.txt")));
  ASSERT_EQ(pairErrors.size(), static_cast<size_t>(imageCount / 2));
  for (double e : pairErrors) EXPECT_LT(e, 1e-5);

  stream.close();
  EXPECT_EQ(readFile(at("report.txt")), refOut + pairOut);
}

// Inputs are read in the order data, table, reference; the first failure
// ends the call, before a Hist file exists.
TEST_F(evaluationTest, inputFailuresAreReportedInReadingOrder) {
  const std::string data = writeConstants("data.mrcs", {1, 2});
  const std::string reference = writeConstants("reference.mrc", {100});
  const std::string noImage = writeConstants("noImage.mrc", {});
  const std::string table = writeText("params.txt", "a 1 2 3\nb 4 5 6\n");
  const std::string missing = at("missing");
  // The pair measures read no reference.
  const struct {
    std::string data, table, reference, message;
    bool pairsFail;
  } cases[] = {
      {missing, missing, missing, "Error: Unable to read MRC file of " + missing + "!\n", true},
      {data, missing, missing, "Error: Unable to open txt file!\n", true},
      {data, table, missing, "Error: Unable to read MRC file of " + missing + "!\n", false},
      {data, table, noImage, "Error: Index out of range!\n", false},
  };
  resetStub({});
  const std::string hist = at("errors.txt");
  for (const auto& c : cases) {
    EXPECT_EQ(thrownMessage([&]() { evaluateRefParamsHist(c.data, c.table, c.reference, plainStub, hist); }),
              c.message);
    EXPECT_FALSE(fs::exists(hist)) << c.message;
    if (!c.pairsFail) continue;
    EXPECT_EQ(thrownMessage([&]() { evaluatePairParamsHist(c.data, c.table, plainStub, hist); }), c.message);
    EXPECT_FALSE(fs::exists(hist)) << c.message;
  }
  EXPECT_TRUE(stub().calls.empty());
}

TEST_F(evaluationTest, aTableThatDoesNotCoverTheImagesIsRefused) {
  const std::string three = writeConstants("three.mrcs", {1, 2, 3});
  const std::string five = writeConstants("five.mrcs", {1, 2, 3, 4, 5});
  const std::string reference = writeConstants("reference.mrc", {100});
  const std::string shortTable = writeText("short.txt", "a 1 2 3\nb 4 5 6\n");
  const std::string shortRow = writeText("shortRow.txt", "a 1 2 3\nb 4 5\nc 7 8 9\n");
  const std::string emptyLine = writeText("emptyLine.txt", "\na 1 2 3\nb 4 5 6\nc 7 8 9\n");
  const std::string fewRows = "Error: Parameter table has fewer rows than images to score!\n";
  resetStub({});
  std::ostringstream stream;
  const std::string hist = at("errors.txt");

  EXPECT_EQ(thrownMessage([&]() { evaluateRefParams(three, shortTable, reference, plainStub, stream); }), fewRows);
  EXPECT_EQ(thrownMessage([&]() { evaluateRefParamsHist(three, shortRow, reference, widthStub, 3, hist); }),
            "Error: Line 2 of the parameter table holds fewer than three values!\n");
  EXPECT_EQ(thrownMessage([&]() { evaluatePairParams(five, emptyLine, plainStub, stream); }),
            "Error: Line 1 of the parameter table holds fewer than three values!\n");
  // Five images need the rows of two pairs.
  EXPECT_EQ(thrownMessage([&]() { evaluatePairParamsHist(five, shortTable, widthStub, 3, hist); }), fewRows);

  EXPECT_TRUE(stub().calls.empty());
  EXPECT_EQ(stream.str(), "");
  EXPECT_FALSE(fs::exists(hist));
}

TEST_F(evaluationTest, aHistFileThatCannotBeWrittenIsAnError) {
  const std::string data = writeConstants("data.mrcs", {1, 2});
  const std::string reference = writeConstants("reference.mrc", {100});
  const std::string table = writeText("params.txt", "a 1 2 3\nb 4 5 6\n");

  // Refused at the opening, before any method call.
  const std::string unreachable = at("missing/errors.txt");
  resetStub({});
  EXPECT_EQ(thrownMessage([&]() { evaluateRefParamsHist(data, table, reference, plainStub, unreachable); }),
            "Error: Unable to write Hist file of " + unreachable + "!\n");
  EXPECT_EQ(thrownMessage([&]() { evaluatePairParamsHist(data, table, plainStub, unreachable); }),
            "Error: Unable to write Hist file of " + unreachable + "!\n");
  EXPECT_TRUE(stub().calls.empty());

  // Refused at the first line that does not reach the file.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  resetStub({});
  EXPECT_EQ(thrownMessage([&]() { evaluateRefParamsHist(data, table, reference, plainStub, "/dev/full"); }),
            "Error: Unable to write Hist file of /dev/full!\n");
  EXPECT_EQ(stub().calls.size(), 1u);
}

// A method error ends the call: the mean is not written, and a Hist file
// keeps the lines written before.
TEST_F(evaluationTest, aMethodErrorEndsTheCall) {
  const std::string data = writeConstants("data.mrcs", {1, 2, 3, 4});
  const std::string reference = writeConstants("reference.mrc", {100});
  const std::string table = writeText("params.txt", "a 0 0 0\nb 0 0 0\nc 0 0 0\nd 0 0 0\n");
  const std::string refused = "Error: The stub refuses this pair!\n";
  std::ostringstream stream;

  resetStub({{0, 3, 0}}, 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(thrownMessage([&]() { evaluateRefParams(data, table, reference, plainStub, stream); }), refused);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(stream.str(), "");

  resetStub({{0, 3, 0}}, 1);
  EXPECT_EQ(thrownMessage([&]() { evaluatePairParamsHist(data, table, plainStub, at("pair.txt")); }), refused);
  EXPECT_EQ(readFile(at("pair.txt")), "1\n");
}

}  // namespace
