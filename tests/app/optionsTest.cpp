/*
 * Drives getParams over a table of command lines. For each row it checks the outcome, what the
 * option map holds afterwards, and the exact standard error and standard output. A true return
 * means help was shown, false means a task is ready, and a thrown baseException is a refusal with
 * its message on standard error. The rows fix the order of checks: unsupported keys and missing
 * values are caught during the scan, then the input path, the output path and the one-task rule
 * are checked in that order. Two more tests show that the map is only added to and that argc
 * bounds the scan.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/options.h"
#include "core/baseException.h"
#include "tests/app/expectedUsage.h"

namespace {

const std::string inputMessage = "Error: Input path is in need! Use -h to see commandline instructions.\n";
const std::string outputMessage = "Error: Output path is in need!\n";
const std::string unsupportedMessage = "Error: Unsupported input type! Use -h to see commandline instructions.\n";
// Presence alone counts: no task means neither -m nor -e was given, and two tasks means both were,
// whatever their values.
const std::string noTaskMessage =
    "Error: One task should be specified, estimation or alignment! Use -h to see commandline instructions.\n";
const std::string twoTasksMessage =
    "Error: Only one task should be specified, estimation or alignment! Use -h to see commandline instructions.\n";

// Built per option because the key is part of the sentence.
std::string noValueMessage(const std::string& option) {
  return "Error: Option " + option + " has no value! Use -h to see commandline instructions.\n";
}

// usage stands for a true return, task for false, and refused for a thrown baseException.
enum class outcome { task, usage, refused };

struct scanCase {
  // Shown through SCOPED_TRACE so a failing row can be found.
  const char* name;
  std::vector<std::string> args;  // behind the program name
  outcome expected;
  optionMap options;    // what the map holds afterwards, also after a refusal
  std::string message;  // standard error of a refusal
};

// "-h" in key position stops the scan and skips every later check, but as a value it is only a
// value ("helpAsInputPath"). A repeated key keeps its first value. Any word in key position that
// is not an exact, case-sensitive option name is refused at once, leaving only the earlier pairs
// in the map. A key with nothing after it is refused with the no-value message.
const std::vector<scanCase> scanCases = {
    {"nothing", {}, outcome::refused, {}, inputMessage},
    {"helpAlone", {"-h"}, outcome::usage, {}, ""},
    {"helpStopsTheScan", {"-h", "-Z"}, outcome::usage, {}, ""},
    {"helpLastAfterOptions", {"-i", "a", "-o", "b", "-h"}, outcome::usage, {{"-i", "a"}, {"-o", "b"}}, ""},
    {"helpAfterTaskSkipsChecks",
     {"-m", "LM", "-e", "MD", "-h", "-i"},
     outcome::usage,
     {{"-m", "LM"}, {"-e", "MD"}},
     ""},
    {"helpAsInputPath",
     {"-i", "-h", "-o", "b", "-m", "LM"},
     outcome::task,
     {{"-i", "-h"}, {"-o", "b"}, {"-m", "LM"}},
     ""},
    {"helpAsValueThenMissingOutput",
     {"-i", "a", "-m", "-h"},
     outcome::refused,
     {{"-i", "a"}, {"-m", "-h"}},
     outputMessage},
    {"estimation",
     {"-e", "MD", "-o", "out.mrcs", "-i", "in.mrcs"},
     outcome::task,
     {{"-e", "MD"}, {"-i", "in.mrcs"}, {"-o", "out.mrcs"}},
     ""},
    {"everyValueOption",
     {"-i",  "a", "-o",  "b",   "-m", "MD",   "-r", "RFAA",  "-wl", "10",
      "-wh", "3", "-th", "0.5", "-f", "True", "-x", "False", "-u",  "no"},
     outcome::task,
     {{"-i", "a"},
      {"-o", "b"},
      {"-m", "MD"},
      {"-r", "RFAA"},
      {"-wl", "10"},
      {"-wh", "3"},
      {"-th", "0.5"},
      {"-f", "True"},
      {"-x", "False"},
      {"-u", "no"}},
     ""},
    {"valuesKeptAsTyped",
     {"-i", "", "-o", " b c ", "-m", "-7", "-e", ""},
     outcome::refused,
     {{"-i", ""}, {"-o", " b c "}, {"-m", "-7"}, {"-e", ""}},
     twoTasksMessage},
    {"firstValueWins",
     {"-i", "a", "-o", "b", "-m", "LM", "-m", "MD", "-i", "c"},
     outcome::task,
     {{"-i", "a"}, {"-o", "b"}, {"-m", "LM"}},
     ""},
    {"tableFlagOnly",
     {"-x", "True", "-i", "a", "-o", "b", "-m", "DA"},
     outcome::task,
     {{"-x", "True"}, {"-i", "a"}, {"-o", "b"}, {"-m", "DA"}},
     ""},
    {"wordBehindCompleteLine",
     {"-i", "a", "-o", "b", "-m", "LM", "extra"},
     outcome::refused,
     {{"-i", "a"}, {"-o", "b"}, {"-m", "LM"}},
     unsupportedMessage},
    {"unsupportedStopsTheScan",
     {"-i", "a", "-Z", "-o", "-o", "b"},
     outcome::refused,
     {{"-i", "a"}},
     unsupportedMessage},
    {"unsupportedBeforeChecks", {"-Z", "1"}, outcome::refused, {}, unsupportedMessage},
    {"unsupportedBeforeTaskChecks",
     {"-i", "a", "-o", "b", "-m", "LM", "-e", "MD", "--m", "1"},
     outcome::refused,
     {{"-i", "a"}, {"-o", "b"}, {"-m", "LM"}, {"-e", "MD"}},
     unsupportedMessage},
    {"caseSensitive", {"-I", "a", "-o", "b", "-m", "LM"}, outcome::refused, {}, unsupportedMessage},
    {"wholeKeyCompared", {"-w", "3"}, outcome::refused, {}, unsupportedMessage},
    {"unsupportedLast", {"-i", "a", "-Z"}, outcome::refused, {{"-i", "a"}}, unsupportedMessage},
    {"emptyKey", {"", "a"}, outcome::refused, {}, unsupportedMessage},
    {"tableFlagLast",
     {"-i", "a", "-o", "b", "-m", "LM", "-x"},
     outcome::refused,
     {{"-i", "a"}, {"-o", "b"}, {"-m", "LM"}},
     noValueMessage("-x")},
    {"repeatedKeyLast",
     {"-i", "a", "-o", "b", "-m", "LM", "-i"},
     outcome::refused,
     {{"-i", "a"}, {"-o", "b"}, {"-m", "LM"}},
     noValueMessage("-i")},
    {"missingValueBeforeChecks", {"-m"}, outcome::refused, {}, noValueMessage("-m")},
    {"inputOnly", {"-o", "b", "-m", "LM"}, outcome::refused, {{"-o", "b"}, {"-m", "LM"}}, inputMessage},
    {"inputCheckedFirst", {"-m", "LM", "-e", "LM"}, outcome::refused, {{"-m", "LM"}, {"-e", "LM"}}, inputMessage},
    {"outputMissing", {"-i", "a", "-m", "LM"}, outcome::refused, {{"-i", "a"}, {"-m", "LM"}}, outputMessage},
    {"outputCheckedBeforeTask", {"-i", "a"}, outcome::refused, {{"-i", "a"}}, outputMessage},
    {"noTask", {"-i", "a", "-o", "b"}, outcome::refused, {{"-i", "a"}, {"-o", "b"}}, noTaskMessage},
    {"noTaskWithOtherOptions",
     {"-i", "a", "-o", "b", "-wh", "3", "-x", "True"},
     outcome::refused,
     {{"-i", "a"}, {"-o", "b"}, {"-wh", "3"}, {"-x", "True"}},
     noTaskMessage},
    {"twoTasks",
     {"-i", "a", "-o", "b", "-m", "LM", "-e", "LM"},
     outcome::refused,
     {{"-i", "a"}, {"-o", "b"}, {"-m", "LM"}, {"-e", "LM"}},
     twoTasksMessage},
};

// The expected usage takes its name from the build path, not from argv[0], which is "prog" here.
TEST(getParams, scansAndChecksTheCommandLine) {
  const std::string usage = expectedUsage(builtProgramName());
  for (const scanCase& c : scanCases) {
    SCOPED_TRACE(c.name);
    // The vector ends in nullptr as main's does. The pointers stay valid because c.args outlives
    // the call.
    std::vector<const char*> argv = {"prog"};
    for (const std::string& arg : c.args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    // argc leaves out the terminator: three arguments give a vector of five entries and an argc of
    // 4.
    const int32_t argc = static_cast<int32_t>(argv.size() - 1);

    optionMap options;
    // Stays refused only if the call throws; both other outcomes overwrite it.
    outcome got = outcome::refused;
    // Both streams are captured for every row, so a stray print in any outcome fails that row.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    try {
      got = getParams(argc, argv.data(), options) ? outcome::usage : outcome::task;
    } catch (const baseException&) {
      got = outcome::refused;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(options, c.options);
    EXPECT_EQ(err, c.message);
    // Only a usage outcome may print to standard output, and then exactly the usage text. Tasks
    // and refusals leave it empty.
    EXPECT_EQ(out, c.expected == outcome::usage ? usage : "");
  }
}

TEST(getParams, onlyInsertsIntoTheGivenMap) {
  // A value already in the map stays, as a repeated option's first value does.
  const char* argv[] = {"prog", "-i", "a", "-o", "b", "-m", "MD", nullptr};
  // The preloaded -m LM outlives the MD on the command line, and the task is still found.
  optionMap options = {{"-m", "LM"}};
  EXPECT_FALSE(getParams(7, argv, options));
  EXPECT_EQ(options, (optionMap{{"-i", "a"}, {"-o", "b"}, {"-m", "LM"}}));
}

TEST(getParams, argumentCountBoundsTheScan) {
  // Arguments past the count are never read, even when the vector holds more.
  const char* argv[] = {"prog", "-i", "a", "-o", "b", "-e", "LM", "-Z", nullptr};
  optionMap options;
  // argc 7 ends the scan at "LM", so "-Z" at index 7 is never seen and no refusal follows. The map
  // holds -i, -o and -e.
  EXPECT_FALSE(getParams(7, argv, options));
  EXPECT_EQ(options.size(), 3u);
}

}  // namespace
