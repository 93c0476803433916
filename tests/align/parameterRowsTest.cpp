/*
 * Checks the text of one alignment table row and the table that outInfo writes. outInfo aligns
 * every stack image to a reference with one of three method forms and scores the aligned image
 * with correntropy against the reference. It writes a fixed header, then one row per image, to
 * base + "_alignment.xmd". The fixture runs every outInfo test once per form through runOutInfo.
 * Recorded stub calls show which images were passed, and expectParametersPassed confirms the
 * form's extra arguments arrived.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "align/parameterRows.h"
#include "align/phi.h"
#include "core/baseException.h"
#include "core/correntropy.h"
#include "tests/align/alignTestImages.h"
#include "tests/align/recordingMethods.h"
#include "tests/support/scratchFolderTest.h"

namespace {

namespace fs = std::filesystem;

constexpr sizeInt side = 16;

imageReal<float> particle(int k) {
  // k = 0 is the unshifted blob; k = 5 is shifted by 2 and -1 and lifted by 0.3125.
  imageReal<float> image = circularShift(blobImage(side, side), k % 3, -(k % 4));
  for (sizeInt v = 0; v < image.data.size; ++v) image.data.data[v] += 0.0625f * static_cast<float>(k);
  return image;
}

// Images enter the stack in order, so stack piece i equals particle(i).
stackReal<float> particleStack(int count) {
  std::vector<imageReal<float>> images;
  for (int k = 0; k < count; ++k) images.push_back(particle(k));
  return image2Stack(images.data(), count);
}

struct rowCase {
  phi p;
  float score;
  std::string text;  // what follows the name
};

// phi holds angle, row shift and column shift in that order, so {12.5, 2.0, -3.0} prints -3, 2,
// 12.5. The flag column is 0 in every case, and each field is preceded by five spaces and the row
// ends in one.
const rowCase rowCases[] = {
    // Column shift first, then row shift, angle, the flag and the score.
    {{12.5, 2.0, -3.0}, 0.5f, "     -3.000000     2.000000     12.500000     0     0.500000 "},
    // Six decimals, rounded; a negative value that rounds to zero keeps its sign.
    {{359.9999996, -0.0000004, 1.0 / 3.0}, 1.0f, "     0.333333     -0.000000     360.000000     0     1.000000 "},
    // The score is a float widened to double: 0.1f is 0.10000000149...
    {{-180.0, 20.0, -20.0}, 0.1f, "     -20.000000     20.000000     -180.000000     0     0.100000 "},
    // Fixed point has no exponent, however large the value.
    {{1e20, 0.0, 0.0}, 0.0f, "     0.000000     0.000000     100000000000000000000.000000     0     0.000000 "},
};

TEST(parameterRowTest, fieldsFollowTheNameInTableOrder) {
  for (const rowCase& rc : rowCases) {
    SCOPED_TRACE(rc.text);
    EXPECT_EQ(parameterRow("000001@in.mrcs", rc.p, rc.score), "000001@in.mrcs" + rc.text);
  }
}

// The name goes in as its table field; the fields after it do not move.
TEST(parameterRowTest, nameWithABlankIsQuoted) {
  // Only the name is wrapped in quotes; the remaining text is byte for byte that of the unquoted
  // case.
  EXPECT_EQ(parameterRow("000001@in put.mrcs", rowCases[0].p, rowCases[0].score),
            "'000001@in put.mrcs'" + rowCases[0].text);
}

// Ten header lines; the column names give the row order: image, column shift as _shiftX, row shift
// as _shiftY, angle, flag, score.
const char* const tableHeader[] = {"# XMIPP_STAR_1 * ", "# ",       "data_noname", "loop_",  " _image",
                                   " _shiftX",          " _shiftY", " _anglePsi",  " _flip", " _maxCC"};

class outInfoTest : public scratchFolderTest, public testing::WithParamInterface<methodForm> {
protected:
  void SetUp() override {
    // The base fixture must set up the scratch folder before at() is used.
    scratchFolderTest::SetUp();
    base = at("run");
  }

  // Each form passes the stub parameters that expectParametersPassed checks afterwards; any form
  // other than plain or peak takes the shape overload.
  void runOutInfo(const stackReal<float>& stack, const imageReal<float>& ref, std::vector<std::string> names) {
    switch (GetParam()) {
      case methodForm::plain:
        outInfo(stack, ref, plainStub, names, base);
        break;
      case methodForm::peak:
        outInfo(stack, ref, peakStub, names, base, stubHighWidth, stubFine);
        break;
      default:
        outInfo(stack, ref, shapeStub, names, base, stubLowWidth, stubHighWidth, stubThreshold, stubFine);
    }
  }

  std::string base;
};

// Lines come back without their newline; a missing file yields an empty vector.
std::vector<std::string> readLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

TEST_P(outInfoTest, writesOneScoredRowPerImageInStackOrder) {
  const stackReal<float> stack = particleStack(3);
  const stackReal<float> stackBefore = stack;
  const imageReal<float> ref = particle(5);
  // More names than images are fine: the extra ones are not used.
  const std::vector<std::string> names = {"000001@a.mrcs", "000002@a.mrcs", "000001@b.mrcs", "000009@c.mrcs"};
  // Answers are handed out per call in stack order.
  const std::vector<phi> answers = {{12.5, 2.0, -3.0}, {0.0, 0.0, 0.0}, {270.0, -1.0, 4.0}};
  resetRecorder(answers);

  runOutInfo(stack, ref, names);

  const auto& calls = recorder().calls;
  ASSERT_EQ(calls.size(), 3u);
  std::vector<std::string> expected(std::begin(tableHeader), std::end(tableHeader));
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(sameImage(calls[i].fixed, ref));
    EXPECT_TRUE(sameImage(calls[i].moving, particle(i)));
    // The expected score is that of the image moved by its answer, against the unchanged
    // reference.
    const float score = correntropy(applyPhi(particle(i), answers[i]), ref);
    expected.push_back(parameterRow(names[i], answers[i], score));
  }
  expectParametersPassed(GetParam());
  EXPECT_EQ(readLines(base + "_alignment.xmd"), expected);
  // The first row in full, so that the table is known to hold the score of
  // the aligned image and not, say, of the unaligned one.
  const float firstScore = correntropy(applyPhi(particle(0), answers[0]), ref);
  // If both scores were equal, the full-row check below could not tell aligned from unaligned
  // scoring.
  ASSERT_NE(firstScore, correntropy(particle(0), ref));
  char scoreText[32];
  // "%f" gives six decimals of the float score widened to double, as parameterRow prints it.
  std::snprintf(scoreText, sizeof scoreText, "%f", static_cast<double>(firstScore));
  // Index 10 is the first row after the ten header lines.
  EXPECT_EQ(expected[10],
            std::string("000001@a.mrcs     -3.000000     2.000000     12.500000     0     ") + scoreText + " ");
  // Inputs are read only.
  EXPECT_TRUE(sameImage(ref, particle(5)));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(sameImage(stack.pieceGet(i), stackBefore.pieceGet(i)));
}

TEST_P(outInfoTest, fewerNamesThanImagesAreRefusedBeforeAnything) {
  const stackReal<float> stack = particleStack(3);
  resetRecorder({});
  testing::internal::CaptureStderr();
  try {
    // Two names for three images must throw before any alignment call or file write.
    runOutInfo(stack, particle(5), {"000001@a.mrcs", "000002@a.mrcs"});
    // Ends the stderr capture before the failure is reported.
    testing::internal::GetCapturedStderr();
    ADD_FAILURE() << "no exception";
  } catch (const baseException& e) {
    // The message goes to stderr with a newline and is kept in the exception without it.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Fewer image names than images!\n");
    EXPECT_EQ(e.message, "Error: Fewer image names than images!");
  }
  EXPECT_TRUE(recorder().calls.empty());
  EXPECT_FALSE(fs::exists(base + "_alignment.xmd"));
}

TEST_P(outInfoTest, anEmptyStackWritesTheHeaderAlone) {
  resetRecorder({});
  // Zero images with no names is not an error.
  runOutInfo(stackReal<float>(0, side, side), particle(5), {});
  EXPECT_TRUE(recorder().calls.empty());
  EXPECT_EQ(readLines(base + "_alignment.xmd"),
            std::vector<std::string>(std::begin(tableHeader), std::end(tableHeader)));
}

// Each form runs every outInfo test and is named by formName.
INSTANTIATE_TEST_SUITE_P(forms, outInfoTest, testing::Values(methodForm::plain, methodForm::peak, methodForm::shape),
                         [](const testing::TestParamInfo<methodForm>& p) { return formName(p.param); });

}  // namespace
