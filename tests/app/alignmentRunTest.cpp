#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "align/directAlignment.h"
#include "align/localMaximum.h"
#include "align/mainDirection.h"
#include "align/parameterRows.h"
#include "align/reference.h"
#include "align/refinement.h"
#include "align/widthEstimation.h"
#include "core/circularMask.h"
#include "core/correntropy.h"
#include "core/resample.h"
#include "io/imageName.h"
#include "tests/app/runFixtures.h"
#include "tests/support/runCapture.h"

namespace {

using namespace runFixtures;

constexpr alignMethodPeak peakMethod = alignPeak;
constexpr alignMethodShape shapeMethod = alignShape;
constexpr int32_t smallCount = 12;

std::string pathLines(const std::string& in, const std::string& out) {
  return "Input path: " + in + "\nOutput path: " + out + "\n";
}

// The last line is the CPU time: "Align time:" and a non-negative number, no
// blank between. Returns the lines before it.
std::string withoutTimeLine(const std::string& out) {
  const std::string key = "Align time:";
  const std::string::size_type at = out.rfind(key);
  if (at == std::string::npos || (at > 0 && out[at - 1] != '\n') || out.back() != '\n') {
    ADD_FAILURE() << "no time line at the end of:\n" << out;
    return out;
  }
  const std::string number = out.substr(at + key.size(), out.size() - at - key.size() - 1);
  char* end = nullptr;
  const double seconds = std::strtod(number.c_str(), &end);
  EXPECT_TRUE(!number.empty() && number[0] != ' ' && *end == '\0' && seconds >= 0.0) << number;
  return out.substr(0, at);
}

// The rows of a parameter table, after its ten header lines.
std::vector<std::string> tableRows(const std::string& path) {
  std::vector<std::string> all = lines(readText(path));
  if (all.size() < 10) return {};
  return std::vector<std::string>(all.begin() + 10, all.end());
}

imageReal<float> masked(const imageReal<float>& image) {
  return image * circularMask(image.shape, static_cast<double>(image.rows() / 2));
}

class alignmentRun : public testing::Test {
protected:
  void SetUp() override {
    small = sampleImages(smallCount);
    writeStack(small, folder / "small.mrcs");
    writeStack(image2Stack(readStack(sampleReferencePath()).pieceGet(0)), folder / "ref.mrcs");
    // The list takes the images in reverse order from the small stack.
    for (int32_t i = smallCount; i >= 1; --i) listNames.push_back(std::to_string(i) + "@" + (folder / "small.mrcs"));
    writeImageList(folder / "list.xmd", listNames);
    for (int32_t i = smallCount - 1; i >= 0; --i) listImages.push_back(small.pieceGet(i));
  }

  scratchFolder folder;
  stackReal<float> small;
  std::vector<std::string> listNames;
  std::vector<imageReal<float>> listImages;
};

struct printedCase {
  const char* name;
  std::vector<std::string> options;  // after -i, -o; "@" stands for the scratch folder
  bool viaList;
  std::vector<std::string> printed;  // the lines between the paths and the time
  bool table;                        // -x True among the options
};

std::string placed(std::string text, const std::string& folder) {
  for (std::string::size_type at = text.find('@'); at != std::string::npos; at = text.find('@', at + folder.size()))
    text.replace(at, 1, folder);
  return text;
}

// Every combination the run offers writes the reference and the aligned stack
// (and the table when asked), and prints the parameters it used.
TEST_F(alignmentRun, printsItsParametersAndWritesItsFiles) {
  // Widths are estimated on images 0 .. count/10 of the input.
  const stackReal<float> tenth = small.pieces(0, smallCount / 10);
  const std::string lmEstimate = std::to_string(circleEstimatePeak(tenth, false));
  const std::string lmFineEstimate = std::to_string(circleEstimatePeak(tenth, true));
  const std::string mdEstimate = std::to_string(circleEstimateShape(tenth, 2, 0.5f, false));

  const std::vector<printedCase> cases = {
      {"lmEstimated", {"-m", "LM", "-x", "True"}, false, {"Estimated high-pass width: " + lmEstimate}, true},
      {"lmFineEstimated",
       {"-m", "LM", "-f", "True", "-r", "RFAA"},
       false,
       {"Estimated high-pass width: " + lmFineEstimate},
       false},
      {"lmGivenWithLetters",
       {"-m", "LM", "-wh", " 5px", "-u", "False", "-r", "@/ref.mrcs"},
       false,
       {"Input high-pass width: 5"},
       false},
      {"lmList", {"-m", "LM", "-wh", "4", "-x", "True", "-r", "RFAA"}, true, {"Input high-pass width: 4"}, true},
      {"mdLowOnly", {"-m", "MD", "-wl", "6", "-x", "True", "-r", "XMIPP"}, false, {"Input low-pass width: 6"}, true},
      {"mdThresholdBeforeHigh",
       {"-m", "MD", "-th", "0.5", "-wh", "2", "-u", "False"},
       false,
       {"Input high-pass width: 2", "Input threshold: 0.5", "Estimated low-pass width: " + mdEstimate},
       false},
      {"mdSmallThreshold",
       {"-m", "MD", "-th", "1e-05", "-wl", "7", "-f", "True", "-r", "RFAA"},
       true,
       {"Input threshold: 1e-05", "Input low-pass width: 7"},
       false},
      {"daWidthIgnored", {"-m", "DA", "-wh", "oops", "-x", "True", "-r", "@/ref.mrcs"}, false, {}, true},
      {"daRfaaFixed", {"-m", "DA", "-r", "RFAA", "-u", "False", "-x", "True"}, true, {}, true},
      {"daFine", {"-m", "DA", "-f", "True", "-x", "False"}, false, {}, false},
  };
  for (const printedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = c.viaList ? folder / "list.xmd" : folder / "small.mrcs";
    const std::string out = folder / (std::string(c.name) + ".aligned.mrcs");
    const std::string base = folder / (std::string(c.name) + ".aligned");
    std::vector<std::string> args = {"-i", in, "-o", out};
    for (const std::string& o : c.options) args.push_back(placed(o, folder.path()));
    const capturedRun run = runInProcess(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::string expected = pathLines(in, out);
    for (const std::string& line : c.printed) expected += line + "\n";
    EXPECT_EQ(withoutTimeLine(run.out), expected);

    const stackReal<float> aligned = readStack(out);
    const stackReal<float> ref = readStack(base + "_ref.mrcs");
    EXPECT_EQ(aligned.count(), smallCount);
    EXPECT_EQ(aligned.rows(), 64);
    EXPECT_EQ(aligned.cols(), 64);
    ASSERT_EQ(ref.count(), 1);
    EXPECT_EQ(ref.rows(), 64);
    EXPECT_EQ(ref.cols(), 64);
    // Whatever the update flag, the final reference is the aligned stack's mean.
    EXPECT_TRUE(sameValues(ref, image2Stack(aligned.stackAvg())));

    const std::vector<std::string> rows = tableRows(base + "_alignment.xmd");
    if (!c.table) {
      EXPECT_TRUE(rows.empty());
      continue;
    }
    ASSERT_EQ(rows.size(), static_cast<size_t>(smallCount));
    for (int32_t i = 0; i < smallCount; ++i) {
      const std::string name =
          c.viaList ? listNames[static_cast<size_t>(i)] : zfill(std::to_string(i + 1), 6) + "@" + in;
      EXPECT_EQ(rows[static_cast<size_t>(i)].rfind(name + "     ", 0), 0u) << rows[static_cast<size_t>(i)];
    }
  }
}

// With a reference read from a file the run is two refinement passes, the
// mean, and the table from the unaligned images: the files must match those
// steps done here with the same parameters, which catches any parameter
// passed in the wrong place.
struct pipelineCase {
  const char* name;
  std::vector<std::string> options;
  bool update;
};

TEST_F(alignmentRun, fileReferenceRunIsTwoRefinementsAndTheMean) {
  const std::vector<pipelineCase> cases = {
      {"lm", {"-m", "LM", "-wh", "4", "-f", "True"}, true},
      {"md", {"-m", "MD", "-wl", "9", "-wh", "3", "-th", "0.25"}, false},
      {"da", {"-m", "DA", "-u", "True"}, true},
  };
  const imageReal<float> start = readStack(folder / "ref.mrcs").pieceGet(0);
  for (const pipelineCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = folder / c.name;
    std::vector<std::string> args = {"-i", folder / "small.mrcs", "-o", base + ".mrcs",
                                     "-r", folder / "ref.mrcs",   "-x", "True"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    if (!c.update) args.insert(args.end(), {"-u", "False"});
    const capturedRun run = runInProcess(args);
    ASSERT_EQ(run.status, 0) << run.err;

    stackReal<float> stack = small;
    imageReal<float> ref = start;
    std::vector<std::string> names;
    generateInfo(folder / "small.mrcs", smallCount, names);
    const std::string expectedBase = folder / (std::string(c.name) + "Expected");
    for (int pass = 0; pass < 2; ++pass) {
      if (c.options[1] == "LM") refinement(stack, ref, peakMethod, 4, true, c.update);
      if (c.options[1] == "MD") refinement(stack, ref, shapeMethod, 9, 3, 0.25f, false, c.update);
      if (c.options[1] == "DA") refinement(stack, ref, alignFFTX, c.update);
    }
    const imageReal<float> final = stack.stackAvg();
    if (c.options[1] == "LM") outInfo(small, final, peakMethod, names, expectedBase, 4, true);
    if (c.options[1] == "MD") outInfo(small, final, shapeMethod, names, expectedBase, 9, 3, 0.25f, false);
    if (c.options[1] == "DA") outInfo(small, final, alignFFTX, names, expectedBase);

    EXPECT_TRUE(sameValues(readStack(base + ".mrcs"), stack));
    EXPECT_TRUE(sameValues(readStack(base + "_ref.mrcs"), image2Stack(final)));
    EXPECT_EQ(readText(base + "_alignment.xmd"), readText(expectedBase + "_alignment.xmd"));
  }
}

// The two generated references, checked through a fixed reference (-u False)
// against a run that reads the same image from a file.
TEST_F(alignmentRun, generatedReferencesAreTheMaskedCentredMeanAndThePairAverage) {
  writeStack(image2Stack(masked(initReference(small))), folder / "xmipp.mrcs");
  writeStack(image2Stack(reference(small, peakMethod, 4, false)), folder / "rfaa.mrcs");
  struct equivalence {
    const char* name;
    std::string generated;
    std::string file;
  };
  const std::vector<equivalence> cases = {
      {"default", "", "xmipp.mrcs"}, {"xmipp", "XMIPP", "xmipp.mrcs"}, {"rfaa", "RFAA", "rfaa.mrcs"}};
  for (const equivalence& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> common = {"-i", folder / "small.mrcs", "-m", "LM", "-wh", "4", "-u", "False"};
    std::vector<std::string> generated = common;
    generated.insert(generated.end(), {"-o", folder / "generated.mrcs"});
    if (!c.generated.empty()) generated.insert(generated.end(), {"-r", c.generated});
    std::vector<std::string> fromFile = common;
    fromFile.insert(fromFile.end(), {"-o", folder / "fromFile.mrcs", "-r", folder / c.file});
    ASSERT_EQ(runInProcess(generated).status, 0);
    ASSERT_EQ(runInProcess(fromFile).status, 0);
    EXPECT_TRUE(sameValues(readStack(folder / "generated.mrcs"), readStack(folder / "fromFile.mrcs")));
  }
}

// Every file under a folder, as paths relative to it, sorted.
std::vector<std::string> filesUnder(const std::string& root) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (!entry.is_directory()) files.push_back(std::filesystem::relative(entry.path(), root).string());
  std::sort(files.begin(), files.end());
  return files;
}

struct outputPlaceCase {
  std::string output;                // "@" stands for the scratch folder
  std::vector<std::string> written;  // table, reference, stack, as paths relative to the scratch folder
  std::string err;                   // empty for a run that succeeds
};

// The reference and the table are named after the output path less the last
// extension of its file name, so they land beside the aligned stack: dots in
// folder names, "./" and "../" and a hidden name's leading dot cut nothing,
// and runs whose file names differ never share them. The run starts in
// "here"; every file it makes anywhere is listed, each with the bytes of the
// plain run of the first row.
TEST_F(alignmentRun, referenceAndTableAreTheOutputPathLessItsLastExtension) {
  const std::vector<outputPlaceCase> cases = {
      {"aligned.mrcs", {"here/aligned_alignment.xmd", "here/aligned_ref.mrcs", "here/aligned.mrcs"}, ""},
      {"@/work/out/aligned.mrcs",
       {"work/out/aligned_alignment.xmd", "work/out/aligned_ref.mrcs", "work/out/aligned.mrcs"},
       ""},
      {"aligned", {"here/aligned_alignment.xmd", "here/aligned_ref.mrcs", "here/aligned"}, ""},
      // The table and the reference would be od/_alignment.xmd and
      // od/_ref.mrcs, but the stack cannot be a folder: refused before the work.
      {"od/", {}, "Error: Unable to write MRC file of od/! od is a folder.\n"},
      {"./aligned.mrcs", {"here/aligned_alignment.xmd", "here/aligned_ref.mrcs", "here/aligned.mrcs"}, ""},
      {"../run2/aligned.mrcs", {"run2/aligned_alignment.xmd", "run2/aligned_ref.mrcs", "run2/aligned.mrcs"}, ""},
      {"@/data/set1.2/out.mrcs",
       {"data/set1.2/out_alignment.xmd", "data/set1.2/out_ref.mrcs", "data/set1.2/out.mrcs"},
       ""},
      {"run.1/al.mrcs", {"here/run.1/al_alignment.xmd", "here/run.1/al_ref.mrcs", "here/run.1/al.mrcs"}, ""},
      {"sweep/wh.3.mrcs", {"here/sweep/wh.3_alignment.xmd", "here/sweep/wh.3_ref.mrcs", "here/sweep/wh.3.mrcs"}, ""},
      {"a.b.mrcs", {"here/a.b_alignment.xmd", "here/a.b_ref.mrcs", "here/a.b.mrcs"}, ""},
      {".hidden.mrcs", {"here/.hidden_alignment.xmd", "here/.hidden_ref.mrcs", "here/.hidden.mrcs"}, ""},
      {".hidden", {"here/.hidden_alignment.xmd", "here/.hidden_ref.mrcs", "here/.hidden"}, ""},
      {"out.mrcs.", {"here/out_alignment.xmd", "here/out_ref.mrcs", "here/out.mrcs."}, ""},
  };
  const std::string in = folder / "small.mrcs";
  std::vector<std::string> plain;  // the bytes of the first row's table, reference and stack
  for (const outputPlaceCase& c : cases) {
    SCOPED_TRACE(c.output);
    scratchFolder scratch;
    for (const char* made : {"here/od", "here/run.1", "here/sweep", "run2", "work/out", "data/set1.2"})
      std::filesystem::create_directories(scratch / made);
    const std::string out = placed(c.output, scratch.path());
    const capturedRun run =
        runBinary(QORV_PROGRAM_PATH, {"-i", in, "-o", out, "-m", "LM", "-wh", "4", "-x", "True"}, scratch / "here");
    const std::string printed = pathLines(in, out) + "Input high-pass width: 4\n";
    if (c.err.empty()) {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(withoutTimeLine(run.out), printed);
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, c.err);
      EXPECT_EQ(run.out, printed);
    }
    std::vector<std::string> expected = c.written;
    std::sort(expected.begin(), expected.end());
    const std::vector<std::string> found = filesUnder(scratch.path());
    EXPECT_EQ(found, expected);
    if (found != expected) continue;
    for (size_t k = 0; k < c.written.size(); ++k) {
      const std::string bytes = readText(scratch / c.written[k]);
      if (plain.size() <= k) plain.push_back(bytes);
      EXPECT_EQ(bytes, plain[k]) << c.written[k];
    }
  }
  EXPECT_EQ(plain.size(), 3u);
}

struct failureCase {
  const char* name;
  std::vector<std::string> options;  // after -i small.mrcs -o @/out.mrcs
  std::vector<std::string> printed;  // lines after the paths
  std::string err;
  std::vector<std::string> written;  // files that stay besides the inputs
};

const std::string helpTail = " Use -h to see commandline instructions.\n";

TEST_F(alignmentRun, failuresStopBeforeTheTimeLine) {
  writeStack(stackReal<float>(1, 32, 32), folder / "smallRef.mrcs");
  writeImageList(folder / "empty.xmd", {});
  const std::vector<failureCase> cases = {
      {"fineBeforeMethod",
       {"-m", "XX", "-f", "yes", "-u", "no"},
       {},
       "Error: Unsupported fine search flag!" + helpTail,
       {}},
      {"updateBeforeMethod", {"-m", "XX", "-u", "no"}, {}, "Error: Unsupported update flag!" + helpTail, {}},
      {"methodCase", {"-m", "da"}, {}, "Error: Unsupported method type!" + helpTail, {}},
      {"widthNotNumber", {"-m", "LM", "-wh", "abc"}, {}, "Error: Value of -wh is not a number!" + helpTail, {}},
      {"widthTooLarge",
       {"-m", "MD", "-wl", "4294967296"},
       {},
       "Error: Value of -wl does not fit a 32-bit integer!" + helpTail,
       {}},
      {"thresholdOverflow",
       {"-m", "MD", "-wh", "2", "-th", "1e39"},
       {"Input high-pass width: 2"},
       "Error: Value of -th does not fit a float!" + helpTail,
       {}},
      {"referenceLowerCase", {"-m", "DA", "-r", "xmipp"}, {}, "Error: Unable to read MRC file of xmipp!\n", {}},
      {"referenceShape",
       {"-m", "DA", "-r", "@/smallRef.mrcs"},
       {},
       "Error: Two images are not of the same shape!\n",
       {}},
      {"outputFolderMissing",
       {"-m", "DA", "-o", "@/none/out.mrcs"},
       {},
       "Error: Unable to write MRC file of @/none/out_ref.mrcs! The folder @/none does not exist.\n",
       {}},
  };
  for (const failureCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = folder / "out.mrcs";
    std::vector<std::string> args = {"-i", folder / "small.mrcs"};
    for (const std::string& o : c.options) args.push_back(placed(o, folder.path()));
    // An -o in the options comes first and so wins over the default one.
    if (std::find(args.begin(), args.end(), "-o") != args.end()) out = *(std::find(args.begin(), args.end(), "-o") + 1);
    args.insert(args.end(), {"-o", out});
    const capturedRun run = runInProcess(args);
    EXPECT_EQ(run.status, 1);
    std::string expected = pathLines(folder / "small.mrcs", out);
    for (const std::string& line : c.printed) expected += line + "\n";
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, placed(c.err, folder.path()));
    EXPECT_EQ(folder.files(),
              (std::vector<std::string>{"empty.xmd", "list.xmd", "ref.mrcs", "small.mrcs", "smallRef.mrcs"}));
  }
  // A list without images gives an empty stack: refused before any estimate,
  // in both tasks, with the form a list line takes.
  for (const char* task : {"-m", "-e"}) {
    SCOPED_TRACE(task);
    const capturedRun run = runInProcess({"-i", folder / "empty.xmd", "-o", folder / "out.mrcs", task, "LM"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, pathLines(folder / "empty.xmd", folder / "out.mrcs"));
    EXPECT_EQ(run.err, "Error: The list " + (folder / "empty.xmd") +
                           " names no image! A list holds five header lines, then one line number@file.mrcs for "
                           "each image.\n");
  }
}

// Every output is planned, in writing order (table, reference, stack),
// before any width is estimated or any image aligned: the first that cannot
// be written is refused with its own write message and nothing is written.
// The given widths are read and printed first; an estimated one never is.
struct unwritableOutputCase {
  const char* name;
  std::string output;  // "@" stands for the scratch folder
  bool table;
  bool widthGiven;
  std::string err;
};

TEST_F(alignmentRun, anOutputThatCannotBeWrittenIsRefusedBeforeTheWork) {
  std::filesystem::create_directory(folder / "box.mrcs");
  const std::vector<unwritableOutputCase> cases = {
      {"tableInMissingFolder", "@/none/out.mrcs", true, true,
       "Error: Unable to write XMD file of @/none/out_alignment.xmd! The folder @/none does not exist.\n"},
      {"referenceInMissingFolder", "@/none/out.mrcs", false, false,
       "Error: Unable to write MRC file of @/none/out_ref.mrcs! The folder @/none does not exist.\n"},
      {"stackIsAFolder", "@/box.mrcs", true, true,
       "Error: Unable to write MRC file of @/box.mrcs! @/box.mrcs is a folder.\n"},
      {"stackEndsInASlash", "@/box.mrcs/", false, false,
       "Error: Unable to write MRC file of @/box.mrcs/! @/box.mrcs is a folder.\n"},
      {"tableNameTooLong", "@/" + std::string(245, 'n') + ".mrcs", true, false,
       "Error: Unable to write XMD file of @/" + std::string(245, 'n') + "_alignment.xmd! @/" + std::string(245, 'n') +
           "_alignment.xmd: File name too long.\n"},
  };
  const std::vector<std::string> before = folder.files();
  for (const unwritableOutputCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = placed(c.output, folder.path());
    std::vector<std::string> args = {"-i", folder / "small.mrcs", "-o", out, "-m", "LM"};
    if (c.widthGiven) args.insert(args.end(), {"-wh", "4"});
    if (c.table) args.insert(args.end(), {"-x", "True"});
    const capturedRun run = runInProcess(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, pathLines(folder / "small.mrcs", out) + (c.widthGiven ? "Input high-pass width: 4\n" : ""));
    EXPECT_EQ(run.err, placed(c.err, folder.path()));
    EXPECT_EQ(folder.files(), before);
    EXPECT_TRUE(std::filesystem::is_empty(folder / "box.mrcs"));
  }
}

// Stack of 5 without -wh: the width is estimated on image 0 alone, which
// gives the first candidate width.
TEST_F(alignmentRun, fiveImagesEstimateOnTheFirstImageAlone) {
  writeStack(small.pieces(0, 4), folder / "five.mrcs");
  const capturedRun run = runInProcess({"-i", folder / "five.mrcs", "-o", folder / "five.out.mrcs", "-m", "LM"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(withoutTimeLine(run.out), pathLines(folder / "five.mrcs", folder / "five.out.mrcs") +
                                          "Estimated high-pass width: " + std::to_string(64 / 40) + "\n");
}

// A width missing from an alignment run is estimated on images 0 to N/10:
// on 25 images, the first three. Images 3 to 24 are moved copies of image 1
// that give other widths as soon as any of them takes part.
TEST_F(alignmentRun, widthIsEstimatedOnTheFirstTenthAndOneMore) {
  const stackReal<float> sample = readStack(samplePath());
  stackReal<float> stack(25, 64, 64);
  for (sizeInt i = 0; i < 25; ++i) {
    const imageReal<float> image =
        i < 3 ? sample.pieceGet(i) : shift(sample.pieceGet(1), static_cast<float>(i % 5), static_cast<float>(i % 7));
    stack.data.set(i * 64 * 64, image.data);
  }
  writeStack(stack, folder / "twentyFive.mrcs");
  const int32_t peak = circleEstimatePeak(stack.pieces(0, 2), false);
  const int32_t shape = circleEstimateShape(stack.pieces(0, 2), -1, -1.0f, false);
  ASSERT_NE(peak, circleEstimatePeak(stack.pieces(0, 3), false));
  ASSERT_NE(peak, circleEstimatePeak(stack, false));
  ASSERT_NE(shape, circleEstimateShape(stack, -1, -1.0f, false));
  const std::string in = folder / "twentyFive.mrcs";
  const std::string out = folder / "twentyFive.out.mrcs";
  const capturedRun lm = runInProcess({"-i", in, "-o", out, "-m", "LM"});
  ASSERT_EQ(lm.status, 0) << lm.err;
  EXPECT_EQ(withoutTimeLine(lm.out), pathLines(in, out) + "Estimated high-pass width: " + std::to_string(peak) + "\n");
  const capturedRun md = runInProcess({"-i", in, "-o", out, "-m", "MD"});
  ASSERT_EQ(md.status, 0) << md.err;
  EXPECT_EQ(withoutTimeLine(md.out), pathLines(in, out) + "Estimated low-pass width: " + std::to_string(shape) + "\n");
}

// Direct Alignment has no fine search: -f changes nothing it writes.
TEST_F(alignmentRun, fineSearchFlagLeavesDirectAlignmentAlone) {
  const std::string in = folder / "small.mrcs";
  ASSERT_EQ(runInProcess({"-i", in, "-o", folder / "plain.mrcs", "-m", "DA", "-x", "True"}).status, 0);
  ASSERT_EQ(runInProcess({"-i", in, "-o", folder / "fine.mrcs", "-m", "DA", "-x", "True", "-f", "True"}).status, 0);
  for (const char* suffix : {".mrcs", "_ref.mrcs"})
    EXPECT_EQ(readText(folder / (std::string("fine") + suffix)), readText(folder / (std::string("plain") + suffix)))
        << suffix;
  EXPECT_EQ(tableRows(folder / "fine_alignment.xmd"), tableRows(folder / "plain_alignment.xmd"));
}

double meanScore(const stackReal<float>& stack, const imageReal<float>& ref) {
  double sum = 0.0;
  for (sizeInt i = 0; i < stack.count(); ++i) sum += static_cast<double>(correntropy(stack.pieceGet(i), ref));
  return sum / static_cast<double>(stack.count());
}

// On the whole sample every method brings the images closer to the final
// reference than they were as read.
TEST(alignmentRunSample, alignedImagesLieCloserToTheReference) {
  scratchFolder folder;
  const stackReal<float> input = readStack(samplePath());
  for (const char* method : {"LM", "MD", "DA"}) {
    SCOPED_TRACE(method);
    const std::string out = folder / (std::string(method) + ".mrcs");
    const capturedRun run = runInProcess({"-i", samplePath(), "-o", out, "-m", method});
    ASSERT_EQ(run.status, 0) << run.err;
    const imageReal<float> ref = readStack(folder / (std::string(method) + "_ref.mrcs")).pieceGet(0);
    const double before = meanScore(input, ref);
    const double after = meanScore(readStack(out), ref);
    EXPECT_GT(after, before);
  }
}

}  // namespace
