#include <gtest/gtest.h>

#include <cfloat>
#include <fstream>
#include <string>
#include <vector>

#include "core/stackReal.h"
#include "evaluation/evaluationInputs.h"
#include "io/mrcFile.h"
#include "tests/support/scratchFolderTest.h"
#include "tests/support/thrownMessage.h"

namespace {

using row = std::vector<float>;

TEST(paramsRow, cutsAtSingleBlanksAndSkipsTheFirstField) {
  const struct {
    const char* line;
    row expected;
  } cases[] = {
      {"img 10 2 -3", {10, 2, -3}},
      {"5 10 2 -3", {10, 2, -3}},         // a number in the first place is skipped too
      {"img  10 2 -3", {0, 10, 2, -3}},   // two blanks enclose an empty field
      {"img 10 2 -3 ", {10, 2, -3}},      // one blank at the end adds no field
      {"img 10 2 -3  ", {10, 2, -3, 0}},  // two blanks there add one empty field
      {"img 10 2 -3\r", {10, 2, -3}},     // the carriage return stays in the last field
      {"img 10\t2 -3", {10, -3}},         // a tab is no separator
      {"img 12abc 2 3", {12, 2, 3}},
      {"img 1e39 -1e39 1e-60", {FLT_MAX, -FLT_MAX, 0}},
      {"img \t7 x .5 +4 -0.25e1 1e5x", {7, 0, 0.5f, 4, -2.5f, 100000}},
      {"img 1,5 0x10 inf nan", {1, 0, 0, 0}},  // the classic locale: no comma, hex, inf or nan
      {"img", {}},
      {" ", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(paramsRow(c.line), c.expected) << '"' << c.line << '"';
}

class readParamsTest : public scratchFolderTest {
protected:
  std::string writeText(const std::string& text) const {
    const std::string path = at("params.txt");
    std::ofstream out(path, std::ios::binary);
    out << text;
    return path;
  }
};

TEST_F(readParamsTest, everyLineReadIsARow) {
  const struct {
    const char* text;
    std::vector<row> expected;
  } cases[] = {
      {"a 1 2 3\n", {{1, 2, 3}}},                          // the final line feed starts no row
      {"a 1 2 3\n\nb 4 5 6", {{1, 2, 3}, {}, {4, 5, 6}}},  // an empty line; no line feed at the end
      {"a 1 2 3\r\nb 4 5 6\r\n", {{1, 2, 3}, {4, 5, 6}}},
      {"\n", {{}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(readParams(writeText(c.text)), c.expected) << c.text;
}

TEST_F(readParamsTest, aFileThatCannotBeReadIsRefused) {
  for (const std::string& path : {at("missing.txt"), folder.string()})
    EXPECT_EQ(thrownMessage([&path]() { readParams(path); }), "Error: Unable to open txt file!\n") << path;
}

class readDataTest : public scratchFolderTest {};

TEST_F(readDataTest, returnsTheRealStack) {
  stackReal<float> stack(3, 4, 6);
  for (sizeInt k = 0; k < stack.data.size; ++k) stack.data.data[k] = static_cast<float>(k) * 0.5f - 7.0f;
  mrcFile(stack).write(at("stack.mrcs"));
  const stackReal<float> read = readData(at("stack.mrcs"));
  ASSERT_EQ(read.count(), 3);
  ASSERT_EQ(read.rows(), 4);
  ASSERT_EQ(read.cols(), 6);
  for (sizeInt k = 0; k < stack.data.size; ++k) ASSERT_EQ(read.data.data[k], stack.data.data[k]);

  const std::string missing = at("missing.mrcs");
  EXPECT_EQ(thrownMessage([&missing]() { readData(missing); }), "Error: Unable to read MRC file of " + missing + "!\n");
}

}  // namespace
