#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "align/widthEstimation.h"
#include "tests/app/runFixtures.h"
#include "tests/support/runCapture.h"

namespace {

using namespace runFixtures;

std::string pathLines(const std::string& in, const std::string& out) {
  return "Input path: " + in + "\nOutput path: " + out + "\n";
}

const std::string helpTail = " Use -h to see commandline instructions.\n";
const std::string methodMessage = "Error: Unsupported method type!" + helpTail;
const std::string formatMessage = "Error: Unsupported file format! Only MRC or XMD files are supported.\n";
const std::string tableFlagMessage = "Error: Unsupported XMIPP flag!" + helpTail;

// The estimation task uses every image with fine search off, and for MD no
// inner cut and the per-image threshold; the expected widths come from the
// estimators called that way on the same images.
struct estimationCase {
  const char* name;
  std::string method;
  bool viaList;  // read through an image list instead of the stack itself
};

TEST(estimationRun, printsTheWidthOfEveryImageAndWritesNothing) {
  scratchFolder folder;
  const stackReal<float> six = sampleImages(6);
  writeStack(six, folder / "six.mrcs");
  // The list names images out of order and one twice: the stack follows it.
  writeImageList(folder / "list.xmd", {"3@" + (folder / "six.mrcs"), "000001@" + (folder / "six.mrcs"),
                                       "6@" + (folder / "six.mrcs"), "3@" + (folder / "six.mrcs")});
  const imageReal<float> listed[] = {six.pieceGet(2), six.pieceGet(0), six.pieceGet(5), six.pieceGet(2)};
  const stackReal<float> listStack = image2Stack(listed, 4);
  const stackReal<float> sample = readStack(samplePath());

  const std::vector<estimationCase> cases = {
      {"lmSample", "LM", false}, {"mdSample", "MD", false}, {"lmList", "LM", true}, {"mdList", "MD", true}};
  for (const estimationCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = c.viaList ? folder / "list.xmd" : samplePath();
    const stackReal<float>& images = c.viaList ? listStack : sample;
    const std::string out = folder / "never.mrcs";
    const std::string expectedWidth =
        c.method == "LM"
            ? "Estimated high-pass width for Local Maximum method: " + std::to_string(circleEstimatePeak(images, false))
            : "Estimated low-pass width for Main Direction method: " +
                  std::to_string(circleEstimateShape(images, -1, -1.0f, false));
    // The alignment-only options are not read, whatever they hold.
    const capturedRun run =
        runInProcess({"-i", in, "-o", out, "-e", c.method, "-x", "maybe", "-f", "yes", "-wh", "x", "-r", "missing"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, pathLines(in, out) + expectedWidth + "\n");
    EXPECT_EQ(run.err, "");
  }
  EXPECT_EQ(folder.files(), (std::vector<std::string>{"list.xmd", "six.mrcs"}));
}

struct refusalCase {
  const char* name;
  std::vector<std::string> args;  // "@" in a text stands for the scratch folder
  bool pathLinesFirst;
  std::string err;
};

std::string placed(const std::string& text, const std::string& folder) {
  const std::string::size_type at = text.find('@');
  return at == std::string::npos ? text : text.substr(0, at) + folder + text.substr(at + 1);
}

TEST(entryRun, refusalsComeInTheirOrderWithNothingWritten) {
  scratchFolder folder;
  writeStack(sampleImages(2), folder / "two.mrcs");
  const std::vector<refusalCase> cases = {
      // The method is checked only once the whole input is in.
      {"estimateDA", {"-i", "@/two.mrcs", "-o", "@/o.mrcs", "-e", "DA"}, true, methodMessage},
      {"estimateLowerCase", {"-i", "@/two.mrcs", "-o", "@/o.mrcs", "-e", "lm"}, true, methodMessage},
      {"estimateDAMissingInput",
       {"-i", "@/none.mrcs", "-o", "@/o.mrcs", "-e", "DA"},
       true,
       "Error: Unable to read MRC file of @/none.mrcs!\n"},
      {"capitalType", {"-i", "@/two.MRCS", "-o", "@/o.mrcs", "-e", "LM"}, true, formatMessage},
      {"noType", {"-i", "@/two", "-o", "@/o.mrcs", "-m", "DA"}, true, formatMessage},
      {"emptyInput", {"-i", "", "-o", "@/o.mrcs", "-e", "LM"}, true, formatMessage},
      // Only an alignment run needs the output path, and it is refused before reading.
      {"emptyOutputAlignment",
       {"-i", "@/none.mrcs", "-o", "", "-m", "DA"},
       true,
       "Error: Output path is empty! Use -h to see commandline instructions.\n"},
      {"emptyOutputEstimation",
       {"-i", "@/none.mrcs", "-o", "", "-e", "LM"},
       true,
       "Error: Unable to read MRC file of @/none.mrcs!\n"},
      {"listMissing", {"-i", "@/none.xmd", "-o", "@/o.mrcs", "-e", "LM"}, true, "Error: Unable to open txt file!\n"},
      // The table flag is settled before anything is printed, only for alignment.
      {"tableFlag", {"-i", "@/two.mrcs", "-o", "@/o.mrcs", "-m", "DA", "-x", "true"}, false, tableFlagMessage},
      {"tableFlagBeforeType", {"-i", "@/two", "-o", "@/o.mrcs", "-m", "XX", "-x", ""}, false, tableFlagMessage},
  };
  for (const refusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(placed(a, folder.path()));
    const capturedRun run = runInProcess(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, c.pathLinesFirst ? pathLines(args[1], args[3]) : "");
    EXPECT_EQ(run.err, placed(c.err, folder.path()));
  }
  EXPECT_EQ(folder.files(), std::vector<std::string>{"two.mrcs"});
}

// A dot after the type adds no piece: the path is an MRC path, and it is
// opened as typed, dot included.
TEST(entryRun, trailingDotIsReadAsTyped) {
  scratchFolder folder;
  const stackReal<float> three = sampleImages(3);
  writeStack(three, folder / "three.mrcs.");
  const std::string in = folder / "three.mrcs.";
  const capturedRun run = runInProcess({"-i", in, "-o", "o", "-e", "LM"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, pathLines(in, "o") + "Estimated high-pass width for Local Maximum method: " +
                         std::to_string(circleEstimatePeak(three, false)) + "\n");
  EXPECT_EQ(run.err, "");
}

// The program binary gives the same streams and status as the in-process run.
TEST(entryRun, programBinaryEstimates) {
  const std::string in = samplePath();
  const capturedRun inProcess = runInProcess({"-i", in, "-o", "o.mrcs", "-e", "MD"});
  const capturedRun binary = runBinary(QORV_PROGRAM_PATH, {"-i", in, "-o", "o.mrcs", "-e", "MD"});
  EXPECT_EQ(binary.status, 0);
  EXPECT_EQ(binary.out, inProcess.out);
  EXPECT_EQ(binary.err, "");
  const capturedRun refused = runBinary(QORV_PROGRAM_PATH, {"-i", in, "-o", "o.mrcs", "-e", "DA"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, pathLines(in, "o.mrcs"));
  EXPECT_EQ(refused.err, methodMessage);
}

}  // namespace
