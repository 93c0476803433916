#include <gtest/gtest.h>

#include <sstream>

#include "app/usage.h"
#include "tests/app/expectedUsage.h"

namespace {

TEST(writeUsage, matchesTheTextOfThisProgramByteForByte) {
  std::ostringstream out;
  writeUsage(out);
  EXPECT_EQ(out.str(), expectedUsage(builtProgramName()));
}

TEST(writeUsage, buildIsOneOfTheTwoPrograms) {
  // Guards the comparison above: it takes the name from the binary's file name.
  const std::string name = builtProgramName();
  EXPECT_TRUE(name == "QORV" || name == "QORVLARGE") << name;
}

}  // namespace
