/*
 * Checks the program entry on argument lists that stop before any work is done. Each row of
 * entryCases fixes the exit status, whether standard output is exactly the usage text, and the
 * exact standard error. Every row is checked both through runInProcess and through the built
 * binary, so the two paths must agree. A second table drives runGuarded with bodies that return or
 * throw, and checks the status and the single error line that each escape becomes.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/program.h"
#include "core/baseException.h"
#include "tests/app/expectedUsage.h"
#include "tests/support/runCapture.h"

namespace {

struct entryCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  bool usage;       // standard output holds the usage text, else nothing
  std::string err;  // exact standard error
};

// -h wins even when -i is missing or comes after other options. A missing -i is reported before
// anything else, and giving both -m and -e is refused.
const std::vector<entryCase> entryCases = {
    {"help", {"-h"}, 0, true, ""},
    {"helpWithoutInput", {"-o", "b", "-h"}, 0, true, ""},
    {"nothing", {}, 1, false, "Error: Input path is in need! Use -h to see commandline instructions.\n"},
    {"noOutput", {"-i", "a", "-e", "LM"}, 1, false, "Error: Output path is in need!\n"},
    {"unsupported",
     {"-i", "a", "-o", "b", "-m", "LM", "-q", "1"},
     1,
     false,
     "Error: Unsupported input type! Use -h to see commandline instructions.\n"},
    {"valueMissing",
     {"-i", "a", "-o", "b", "-m", "LM", "-x"},
     1,
     false,
     "Error: Option -x has no value! Use -h to see commandline instructions.\n"},
    {"twoTasks",
     {"-i", "a", "-o", "b", "-m", "DA", "-e", "MD"},
     1,
     false,
     "Error: Only one task should be specified, estimation or alignment! Use -h to see commandline instructions.\n"},
};

// The usage text is built from builtProgramName, so the same rows hold for whichever program name
// the build produced.
void checkEntry(const entryCase& c, const capturedRun& run) {
  SCOPED_TRACE(c.name);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.out, c.usage ? expectedUsage(builtProgramName()) : "");
  EXPECT_EQ(run.err, c.err);
}

TEST(runProgram, exitStatusAndStreams) {
  for (const entryCase& c : entryCases) checkEntry(c, runInProcess(c.args));
}

TEST(runProgram, programBinaryBehavesTheSame) {
  for (const entryCase& c : entryCases) checkEntry(c, runBinary(QORV_PROGRAM_PATH, c.args));
}

struct guardCase {
  const char* name;
  std::function<int()> body;
  int status;
  std::string err;
};

TEST(runGuarded, turnsEveryEscapeIntoFailureWithOneMessage) {
  // A baseException adds nothing, because its constructor already wrote the message. Another
  // std::exception gets its what() text appended, bad_alloc is told apart by its own memory
  // message, and any other thrown value gets the message with no detail.
  const std::vector<guardCase> cases = {
      {"success", [] { return 0; }, 0, ""},
      {"statusPassedOn", [] { return 3; }, 3, ""},
      // The exception printed its own message; nothing is added.
      {"baseException", []() -> int { throw baseException("Error: Something failed!"); }, 1,
       "Error: Something failed!\n"},
      {"standardError", []() -> int { throw std::out_of_range("stoi"); }, 1,
       "Error: The run stopped on an unexpected failure! stoi\n"},
      {"allocation", []() -> int { throw std::bad_alloc(); }, 1, "Error: Not enough memory for this run!\n"},
      {"anythingElse", []() -> int { throw 7; }, 1, "Error: The run stopped on an unexpected failure!\n"},
  };
  for (const guardCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Standard output is captured too, so that the test proves runGuarded writes nothing there.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = runGuarded(c.body);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    EXPECT_EQ(status, c.status);
  }
}

}  // namespace
