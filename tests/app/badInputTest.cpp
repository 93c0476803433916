// Both programs on damaged files, hostile headers and odd command lines, run
// as the user runs them (the program binary, in a folder of its own): every
// case must end with its one message on standard error, exit status 1 and
// only the lines before the failure on standard output; nothing may crash,
// trip a sanitizer or allocate what a header merely claims.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/sizeInt.h"
#include "tests/app/runFixtures.h"
#include "tests/support/ordinaryUser.h"
#include "tests/support/runCapture.h"

namespace {

using namespace runFixtures;

using byteString = std::string;

// An MRC file built byte by byte: the header as a fresh writer makes it, with
// the given sizes and mode, then whatever data the case appends.
struct mrcBytes {
  byteString b = byteString(1024, '\0');

  mrcBytes(int32_t nx, int32_t ny, int32_t nz, int32_t mode) {
    putInt(0, nx);
    putInt(4, ny);
    putInt(8, nz);
    putInt(12, mode);
    axes(1, 2, 3);
    std::memcpy(&b[208], "MAP ", 4);
    b[212] = 0x44;
    b[213] = 0x44;
  }
  mrcBytes& axes(int32_t c, int32_t r, int32_t s) {
    putInt(64, c);
    putInt(68, r);
    putInt(72, s);
    return *this;
  }
  mrcBytes& identifier(const char* four) {
    std::memcpy(&b[208], four, 4);
    return *this;
  }
  // Deterministic values that are not all alike, so that the methods have
  // something to align.
  mrcBytes& floats(int64_t n) {
    uint32_t state = 12345;
    for (int64_t k = 0; k < n; ++k) {
      state = state * 1664525u + 1013904223u;
      const float v = static_cast<float>(state >> 8) / 16777216.0f;
      char w[4];
      std::memcpy(w, &v, 4);
      b.append(w, 4);
    }
    return *this;
  }
  // Overwrites value k of the float data appended so far.
  mrcBytes& valueAt(size_t k, float v) {
    std::memcpy(&b[1024 + 4 * k], &v, 4);
    return *this;
  }
  mrcBytes& raw(size_t n) {
    b.append(n, '\x01');
    return *this;
  }
  mrcBytes& cutTo(size_t n) {
    b.resize(n);
    return *this;
  }
  void putInt(size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); }
};

void writeBytes(const std::string& path, const byteString& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

constexpr int32_t side = 16;  // good.mrcs: 3 images of 16 x 16
constexpr int32_t goodCount = 3;
constexpr int32_t int32Max = 2147483647;

// The bad files are named for their fault; every case runs in this folder.
void writeInputs(const scratchFolder& folder) {
  const auto put = [&folder](const char* name, const mrcBytes& file) { writeBytes(folder / name, file.b); };
  const int64_t goodValues = int64_t(side) * side * goodCount;
  put("good.mrcs", mrcBytes(side, side, goodCount, 2).floats(goodValues));
  put("small.mrcs", mrcBytes(8, 8, 2, 2).floats(128));
  put("truncatedInHeader.mrcs", mrcBytes(side, side, goodCount, 2).cutTo(600));
  put("truncatedBeforeIdentifier.mrcs", mrcBytes(side, side, goodCount, 2).cutTo(100));
  put("truncatedInData.mrcs", mrcBytes(side, side, goodCount, 2).floats(goodValues - 1));
  put("negativeColumns.mrcs", mrcBytes(-side, side, goodCount, 2).floats(goodValues));
  put("negativeCount.mrcs", mrcBytes(side, side, -1, 2).floats(goodValues));
  put("zeroSizes.mrcs", mrcBytes(0, 0, 0, 2));
  put("zeroCountLargeImages.mrcs", mrcBytes(40000, 40000, 0, 2));
  put("absurdSizes.mrcs", mrcBytes(int32Max, int32Max, int32Max, 2).floats(16));
  // 2^32 values: one more bit than QORV's size integer holds; 16 GiB of data
  // announced by a file of a few bytes for QORVLARGE.
  put("beyond32Bit.mrcs", mrcBytes(65536, 65536, 1, 2).floats(16));
  put("announcesGigabytes.mrcs", mrcBytes(20000, 20000, 1, 2).floats(16));
  put("mode5.mrcs", mrcBytes(side, side, goodCount, 5).floats(goodValues));
  put("mode12.mrcs", mrcBytes(side, side, goodCount, 12).raw(size_t(goodValues) * 2));
  put("fourRows.mrcs", mrcBytes(4, 4, goodCount, 2).floats(16 * goodCount));
  put("fourRowsReference.mrcs", mrcBytes(4, 4, 1, 2).floats(16));
  put("modeNegative.mrcs", mrcBytes(side, side, goodCount, -1).floats(goodValues));
  put("mode3WithData.mrcs", mrcBytes(side, side, goodCount, 3).raw(size_t(goodValues) * 4));
  put("mode4WithData.mrcs", mrcBytes(side, side, goodCount, 4).raw(size_t(goodValues) * 8));
  put("noIdentifier.mrcs", mrcBytes(side, side, goodCount, 2).identifier("\0\0\0\0").floats(goodValues));
  put("lowerCaseIdentifier.mrcs", mrcBytes(side, side, goodCount, 2).identifier("map ").floats(goodValues));
  put("axesZeroFiveSeven.mrcs", mrcBytes(side, side, goodCount, 2).axes(0, 5, 7).floats(goodValues));
  put("axesAllFour.mrcs", mrcBytes(side, side, goodCount, 2).axes(4, 4, 4).floats(goodValues));
  put("oddSides.mrcs", mrcBytes(17, 17, goodCount, 2).floats(17 * 17 * goodCount));
  put("oddColumns.mrcs", mrcBytes(17, side, goodCount, 2).floats(17 * side * goodCount));
  put("oneRow.mrcs", mrcBytes(side, 1, goodCount, 2).floats(side * goodCount));
  writeImageList(folder / "missingFile.xmd", {"1@good.mrcs", "1@absent.mrcs"});
  writeImageList(folder / "indexZero.xmd", {"0@good.mrcs"});
  writeImageList(folder / "indexPastEnd.xmd", {"1@good.mrcs", "4@good.mrcs"});
  writeImageList(folder / "indexBeyond32Bit.xmd", {"4294967297@good.mrcs"});
  writeImageList(folder / "indexNegative.xmd", {"-1@good.mrcs"});
  writeImageList(folder / "twoShapes.xmd", {"1@good.mrcs", "1@small.mrcs"});
  writeImageList(folder / "namesFolder.xmd", {"1@folder.mrcs"});
  writeImageList(folder / "namesTruncated.xmd", {"1@truncatedInData.mrcs"});
  // Saved with CRLF line ends: the carriage return stays in the path text,
  // so the file opened is "good.mrcs\r", which does not exist.
  writeBytes(folder / "crlf.xmd", "# XMIPP_STAR_1 * \r\n# \r\ndata_noname\r\nloop_\r\n _image\r\n1@good.mrcs\r\n");
  // A list path with a tab, and nothing but the header lines.
  writeImageList(folder / "tab\tempty.xmd", {});
  // Names in a list are taken from the working folder, not the list's.
  std::filesystem::create_directory(folder / "lists");
  writeImageList(folder / "lists/relative.xmd", {"1@good.mrcs", "3@good.mrcs"});
  std::filesystem::create_directory(folder / "folder.mrcs");
  std::filesystem::create_directory(folder / "folder.xmd");
  // The programs' own table: its sixth line has no at sign, so no image.
  std::ofstream(folder / "ownTable.xmd") << "# XMIPP_STAR_1 * \n# \ndata_noname\nloop_\n _image\n _shiftX\n _shiftY\n"
                                            " _anglePsi\n _flip\n _maxCC\n000001@good.mrcs     0.000000     "
                                            "0.000000     0.000000     0     1.000000 \n";
}

struct badInputCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> printed;  // lines after the two path lines
  std::string err;                   // exact standard error; empty for a run that finishes
  bool pathLines = true;             // whether the two path lines come first
};

const std::string helpTail = " Use -h to see commandline instructions.";
// The damage messages name the file; "@" stands for it.
const std::string truncated = "Error: MRC file @ is truncated!";
const std::string tooMany = "Error: MRC file @ holds more values than this build supports!";
const std::string negative = "Error: MRC file @ has a negative size!";
const std::string badMode = "Error: MRC Mode value is invalid!";
const std::string complexData = "Error: Complex value is not supported now!";
const std::string badIdentifier = "Error: MAP identifier of file type is wrong!";
const std::string badAxes = "Error: MRC file @ has axis numbers out of range!";
const std::string rotatedNote = "Note: File not saved in Column-Row-Stack order and it will be converted to CRS order!";
const std::string outOfRange = "Error: Index out of range!";
const std::string noImage = "Error: The input holds no image to align!";
const std::string oddShift = "Error: Shift estimation needs even row and column counts of at least 2!";
std::string unreadable(const std::string& path) { return "Error: Unable to read MRC file of " + path + "!"; }
std::string listWithoutImage(const std::string& list) {
  return "Error: The list " + list +
         " names no image! A list holds five header lines, then one line number@file.mrcs for each image.";
}
std::string named(std::string message, const std::string& file) {
  const std::string::size_type at = message.find('@');
  if (at != std::string::npos) message.replace(at, 1, file);
  return message;
}

// The command line of a case: input, output, task, then the other options.
std::vector<std::string> command(const char* in, const char* out, const char* task, const char* method,
                                 const std::vector<std::string>& more = {}) {
  std::vector<std::string> args = {"-i", in, "-o", out, task, method};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The read errors, once through an estimation run (the method is checked
// only after the input is in) and once as the starting reference of an
// alignment run.
std::vector<badInputCase> fileCases() {
  std::vector<badInputCase> cases;
  struct fileFault {
    const char* file;
    std::vector<std::string> printed;
    std::string err;
  };
  const std::vector<fileFault> faults = {
      {"truncatedInHeader.mrcs", {}, truncated},
      {"truncatedBeforeIdentifier.mrcs", {}, badIdentifier},
      {"truncatedInData.mrcs", {}, truncated},
      {"negativeColumns.mrcs", {}, negative},
      {"negativeCount.mrcs", {}, negative},
      {"absurdSizes.mrcs", {}, tooMany},
      {"beyond32Bit.mrcs", {}, isSmallBuild ? tooMany : truncated},
      {"announcesGigabytes.mrcs", {}, truncated},
      {"mode5.mrcs", {}, badMode},
      {"mode12.mrcs", {}, badMode},
      {"modeNegative.mrcs", {}, badMode},
      {"mode3WithData.mrcs", {}, complexData},
      {"mode4WithData.mrcs", {}, complexData},
      {"noIdentifier.mrcs", {}, badIdentifier},
      {"lowerCaseIdentifier.mrcs", {}, badIdentifier},
      // The note comes first: the order is tested after the mode.
      {"axesZeroFiveSeven.mrcs", {rotatedNote}, badAxes},
      {"axesAllFour.mrcs", {rotatedNote}, badAxes},
      {"absent.mrcs", {}, unreadable("absent.mrcs")},
      {"folder.mrcs", {}, unreadable("folder.mrcs")},
  };
  for (const fileFault& f : faults) {
    cases.push_back({f.file, command(f.file, "out.mrcs", "-e", "LM"), f.printed, named(f.err, f.file)});
    cases.push_back(
        {f.file, command("good.mrcs", "out.mrcs", "-m", "DA", {"-r", f.file}), f.printed, named(f.err, f.file)});
  }
  return cases;
}

std::vector<badInputCase> runCases() {
  const auto lm = [](const char* in) { return command(in, "out.mrcs", "-e", "LM"); };
  const auto da = [](const char* in, std::vector<std::string> more = {}) {
    return command(in, "out.mrcs", "-m", "DA", more);
  };
  const auto numbers = [](const char* method, std::vector<std::string> more) {
    return command("good.mrcs", "out.mrcs", "-m", method, more);
  };
  return {
      // Sizes of zero read as an empty stack, which no task can use.
      {"zeroSizesEstimate", lm("zeroSizes.mrcs"), {}, outOfRange},
      {"zeroSizesAlign", da("zeroSizes.mrcs"), {}, noImage},
      {"zeroCountLargeImagesEstimate", lm("zeroCountLargeImages.mrcs"), {}, outOfRange},
      {"zeroCountLargeImagesAlign", da("zeroCountLargeImages.mrcs"), {}, noImage},
      // Image lists.
      {"listMissingFile", lm("missingFile.xmd"), {}, unreadable("absent.mrcs")},
      {"listIndexZero", lm("indexZero.xmd"), {}, outOfRange},
      {"listIndexPastEnd", lm("indexPastEnd.xmd"), {}, outOfRange},
      {"listIndexBeyond32Bit", lm("indexBeyond32Bit.xmd"), {}, outOfRange},
      {"listIndexNegative", lm("indexNegative.xmd"), {}, outOfRange},
      {"listTwoShapes", lm("twoShapes.xmd"), {}, "Error: Images in stackReal are not of the same shape!"},
      {"listNamesFolder", lm("namesFolder.xmd"), {}, unreadable("folder.mrcs")},
      {"listNamesTruncated", lm("namesTruncated.xmd"), {}, named(truncated, "truncatedInData.mrcs")},
      {"listIsFolder", lm("folder.xmd"), {}, "Error: Unable to open txt file!"},
      {"listIsOwnTableEstimate", lm("ownTable.xmd"), {}, listWithoutImage("ownTable.xmd")},
      {"listIsOwnTableAlign", da("ownTable.xmd"), {}, listWithoutImage("ownTable.xmd")},
      // Control bytes of a path are shown escaped, not sent to the terminal.
      {"listWithCrlfLineEnds", lm("crlf.xmd"), {}, "Error: Unable to read MRC file of good.mrcs\\r!"},
      {"listPathWithTab", lm("tab\tempty.xmd"), {}, listWithoutImage("tab\\tempty.xmd")},
      // Odd and too small images: refused by the first alignment; an
      // estimation on 17 rows tries the radius 0 and is refused the same way.
      {"oddSidesEstimate", lm("oddSides.mrcs"), {}, oddShift},
      {"oddSidesAlign", da("oddSides.mrcs"), {}, oddShift},
      {"oddColumnsAlignLM",
       command("oddColumns.mrcs", "out.mrcs", "-m", "LM"),
       {"Estimated high-pass width: 0"},
       oddShift},
      {"oneRowAlign", da("oneRow.mrcs"), {}, oddShift},
      // Even but too small for the polar rings of the direct alignment and
      // of the centring that every generated reference goes through, and
      // that the refinement applies to a reference file as it updates it.
      {"fourRowsAlign", da("fourRows.mrcs"), {}, "Error: Polar rings need an image of at least 5 rows!"},
      {"fourRowsGeneratedReference",
       command("fourRows.mrcs", "out.mrcs", "-m", "LM", {"-wh", "0"}),
       {"Input high-pass width: 0"},
       "Error: Polar rings need an image of at least 5 rows!"},
      {"fourRowsFileReferenceLM",
       command("fourRows.mrcs", "out.mrcs", "-m", "LM", {"-r", "fourRowsReference.mrcs"}),
       {"Estimated high-pass width: 0"},
       "Error: Polar rings need an image of at least 5 rows!"},
      {"fourRowsFileReferenceMD",
       command("fourRows.mrcs", "out.mrcs", "-m", "MD", {"-wl", "2", "-r", "fourRowsReference.mrcs"}),
       {"Input low-pass width: 2"},
       "Error: Polar rings need an image of at least 5 rows!"},
      // Without updates nothing centres: the one way to align four rows.
      {"fourRowsFileReferenceKept",
       command("fourRows.mrcs", "kept.mrcs", "-m", "LM", {"-wh", "0", "-r", "fourRowsReference.mrcs", "-u", "False"}),
       {"Input high-pass width: 0"},
       ""},
      {"listNamesFromTheWorkingFolder", da("lists/relative.xmd"), {}, ""},
      // Outputs: the reference is written first, so it is the one reported.
      {"outputFolderMissing",
       command("good.mrcs", "absent/out.mrcs", "-m", "DA"),
       {},
       "Error: Unable to write MRC file of absent/out_ref.mrcs! The folder absent does not exist."},
      // Empty values.
      {"emptyInput",
       command("", "out.mrcs", "-e", "LM"),
       {},
       "Error: Unsupported file format! Only MRC or XMD files are supported."},
      {"emptyOutput", command("good.mrcs", "", "-m", "DA"), {}, "Error: Output path is empty!" + helpTail},
      {"emptyMethod", numbers("", {}), {}, "Error: Unsupported method type!" + helpTail},
      {"emptyEstimationMethod",
       command("good.mrcs", "out.mrcs", "-e", ""),
       {},
       "Error: Unsupported method type!" + helpTail},
      {"emptyReference", da("good.mrcs", {"-r", ""}), {}, unreadable("")},
      {"emptyFine", da("good.mrcs", {"-f", ""}), {}, "Error: Unsupported fine search flag!" + helpTail},
      {"emptyUpdate", da("good.mrcs", {"-u", ""}), {}, "Error: Unsupported update flag!" + helpTail},
      {"emptyTable", da("good.mrcs", {"-x", ""}), {}, "Error: Unsupported XMIPP flag!" + helpTail, false},
      {"emptyHighWidth", numbers("LM", {"-wh", ""}), {}, "Error: Value of -wh is not a number!" + helpTail},
      {"emptyLowWidth", numbers("MD", {"-wl", ""}), {}, "Error: Value of -wl is not a number!" + helpTail},
      {"emptyThreshold", numbers("MD", {"-th", ""}), {}, "Error: Value of -th is not a number!" + helpTail},
      // Numbers: trailing letters are ignored, values beyond the type refused.
      {"widthTrailingLetters", numbers("LM", {"-wh", "3abc"}), {"Input high-pass width: 3"}, ""},
      {"thresholdTrailingLetters",
       numbers("MD", {"-wl", "2", "-th", "0.5x"}),
       {"Input threshold: 0.5", "Input low-pass width: 2"},
       ""},
      {"widthLettersFirst", numbers("LM", {"-wh", "abc3"}), {}, "Error: Value of -wh is not a number!" + helpTail},
      {"widthBeyond32Bit",
       numbers("LM", {"-wh", "2147483648"}),
       {},
       "Error: Value of -wh does not fit a 32-bit integer!" + helpTail},
      {"widthBelow32Bit",
       numbers("MD", {"-wh", "-2147483649"}),
       {},
       "Error: Value of -wh does not fit a 32-bit integer!" + helpTail},
      {"widthBeyond64Bit",
       numbers("MD", {"-wl", "99999999999999999999"}),
       {},
       "Error: Value of -wl does not fit a 32-bit integer!" + helpTail},
      {"thresholdOverflow", numbers("MD", {"-th", "1e40"}), {}, "Error: Value of -th does not fit a float!" + helpTail},
      {"thresholdUnderflow",
       numbers("MD", {"-th", "1e-50"}),
       {},
       "Error: Value of -th does not fit a float!" + helpTail},
      // The words the float parsing takes for NaN and the infinities are no
      // threshold: every band would be empty (or hold everything).
      {"thresholdNan",
       numbers("MD", {"-wl", "5", "-th", "nan"}),
       {},
       "Error: Value of -th is not a number!" + helpTail},
      {"thresholdNanCapitals",
       numbers("MD", {"-wl", "5", "-th", "NaN"}),
       {},
       "Error: Value of -th is not a number!" + helpTail},
      {"thresholdInf",
       numbers("MD", {"-wl", "5", "-th", "inf"}),
       {},
       "Error: Value of -th is not a number!" + helpTail},
      {"thresholdInfinity",
       numbers("MD", {"-wl", "5", "-th", "infinity"}),
       {},
       "Error: Value of -th is not a number!" + helpTail},
      {"thresholdMinusInf",
       numbers("MD", {"-wl", "5", "-th", "-inf"}),
       {},
       "Error: Value of -th is not a number!" + helpTail},
      {"thresholdNanAfterHighPass",
       numbers("MD", {"-wh", "2", "-wl", "5", "-th", "nan"}),
       {"Input high-pass width: 2"},
       "Error: Value of -th is not a number!" + helpTail},
      {"thresholdMinusOne",
       numbers("MD", {"-wl", "5", "-th", "-1"}),
       {"Input threshold: -1", "Input low-pass width: 5"},
       ""},
      // No radius is negative; -1 is the methods' own choice.
      {"highPassBelowMinusOneLM", numbers("LM", {"-wh", "-2"}), {}, "Error: Value of -wh is below -1!" + helpTail},
      {"highPassLowestLM", numbers("LM", {"-wh", "-2147483648"}), {}, "Error: Value of -wh is below -1!" + helpTail},
      {"highPassBelowMinusOneMD",
       numbers("MD", {"-wl", "5", "-wh", "-2"}),
       {},
       "Error: Value of -wh is below -1!" + helpTail},
      {"highPassLowestMD",
       numbers("MD", {"-wl", "5", "-wh", "-2147483648"}),
       {},
       "Error: Value of -wh is below -1!" + helpTail},
      {"highPassMinusOneLM", numbers("LM", {"-wh", "-1"}), {"Input high-pass width: -1"}, ""},
      {"highPassMinusOneMD",
       numbers("MD", {"-wl", "5", "-wh", "-1"}),
       {"Input high-pass width: -1", "Input low-pass width: 5"},
       ""},
      // A low-pass width below -1 leaves the band empty, and the band check
      // says so.
      {"lowPassBelowMinusOne",
       numbers("MD", {"-wl", "-2"}),
       {"Input low-pass width: -2"},
       "Error: The Main Direction band inside low-pass width -2, with no high-pass width, holds no frequency!" +
           helpTail},
      {"lowPassLowest",
       numbers("MD", {"-wl", "-2147483648"}),
       {"Input low-pass width: -2147483648"},
       "Error: The Main Direction band inside low-pass width -2147483648, with no high-pass width, holds no "
       "frequency!" +
           helpTail},
      {"lowPassBelowMinusOneWithHighPass",
       numbers("MD", {"-wh", "2", "-wl", "-2"}),
       {"Input high-pass width: 2", "Input low-pass width: -2"},
       "Error: The Main Direction band between high-pass width 2 and low-pass width -2 holds no frequency!" + helpTail},
  };
}

// A run that finishes prints its lines and then the time, which varies.
void expectFinished(const capturedRun& run, const std::string& expectedStart) {
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  ASSERT_EQ(run.out.compare(0, expectedStart.size(), expectedStart), 0) << run.out;
  const std::string last = run.out.substr(expectedStart.size());
  EXPECT_EQ(last.rfind("Align time:", 0), 0u) << last;
  EXPECT_EQ(std::count(last.begin(), last.end(), '\n'), 1) << last;
}

void expectCase(const badInputCase& c, const capturedRun& run) {
  std::string expectedOut = c.pathLines ? "Input path: " + c.args[1] + "\nOutput path: " + c.args[3] + "\n" : "";
  for (const std::string& line : c.printed) expectedOut += line + "\n";
  if (c.err.empty()) {
    expectFinished(run, expectedOut);
    return;
  }
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, expectedOut);
  EXPECT_EQ(run.err, c.err + "\n");
}

// The path values stand at the positions the cases give them.
void checkPathPositions(const badInputCase& c) {
  ASSERT_GE(c.args.size(), 4u);
  ASSERT_EQ(c.args[0], "-i");
  ASSERT_EQ(c.args[2], "-o");
}

TEST(badInput, everyDamagedFileIsRefusedWithItsMessage) {
  scratchFolder folder;
  writeInputs(folder);
  for (const badInputCase& c : fileCases()) {
    SCOPED_TRACE(std::string(c.name) + (c.args[5] == "DA" ? " as reference" : " as input"));
    checkPathPositions(c);
    expectCase(c, runBinary(QORV_PROGRAM_PATH, c.args, folder.path()));
  }
  // Every case fails before the first output is written.
  EXPECT_FALSE(std::filesystem::exists(folder / "out_ref.mrcs"));
  EXPECT_FALSE(std::filesystem::exists(folder / "out.mrcs"));
}

TEST(badInput, emptyListsOddImagesOutputsAndOptionValues) {
  scratchFolder folder;
  writeInputs(folder);
  // The outputs of the rows that finish are removed before each row, so that
  // every refused row can be seen to make none.
  const std::vector<std::string> outputs = {"out.mrcs", "out_ref.mrcs", "out_alignment.xmd"};
  for (const badInputCase& c : runCases()) {
    SCOPED_TRACE(c.name);
    checkPathPositions(c);
    for (const std::string& output : outputs) std::filesystem::remove(folder / output);
    expectCase(c, runBinary(QORV_PROGRAM_PATH, c.args, folder.path()));
    if (c.err.empty()) continue;
    for (const std::string& output : outputs) EXPECT_FALSE(std::filesystem::exists(folder / output)) << output;
  }
}

// A reference that exists but cannot be opened. Root opens any file, so the
// case runs as an ordinary user.
TEST(badInput, unreadableReferenceFile) {
  scratchFolder folder;
  writeInputs(folder);
  writeBytes(folder / "locked.mrcs", mrcBytes(side, side, 1, 2).floats(side * side).b);
  ASSERT_EQ(chmod((folder / "locked.mrcs").c_str(), 0), 0);
  ordinaryUser::handOver(folder.path());
  const badInputCase c = {
      "locked", command("good.mrcs", "out.mrcs", "-m", "DA", {"-r", "locked.mrcs"}), {}, unreadable("locked.mrcs")};
  expectCase(c, runBinary(QORV_PROGRAM_PATH, c.args, folder.path(), "", ordinaryUser::limits()));
}

// The aligned stack goes to a device that takes no byte, through a link
// beside the input: its write fails, saying why, and the reference put at
// its name before it (a device is written at its turn, after the files
// before it are in place) stays whole beside the link.
TEST(badInput, fullDeviceAsAlignedStack) {
  scratchFolder folder;
  writeInputs(folder);
  std::filesystem::create_symlink("/dev/full", folder / "full.mrcs");
  const capturedRun run =
      runBinary(QORV_PROGRAM_PATH, {"-i", "good.mrcs", "-o", "full.mrcs", "-m", "DA"}, folder.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "Input path: good.mrcs\nOutput path: full.mrcs\n");
  EXPECT_EQ(run.err, "Error: Unable to write MRC file of full.mrcs! No space left on device.\n");
  const stackReal<float> ref = readStack(folder / "full_ref.mrcs");
  EXPECT_EQ(ref.shape[0], 1);
  EXPECT_EQ(ref.shape[1], side);
  EXPECT_EQ(ref.shape[2], side);
  EXPECT_EQ(std::filesystem::file_size(folder / "full_ref.mrcs"), 1024u + side * side * 4u);
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "full.mrcs"));
}

// The names and bytes of every file in the folder.
std::map<std::string, std::string> snapshot(const scratchFolder& folder) {
  std::map<std::string, std::string> files;
  for (const std::string& name : folder.files())
    if (std::filesystem::is_regular_file(folder / name)) files[name] = readText(folder / name);
  return files;
}

// Inputs for the refusals that must leave every file as it was.
void writeGuardedInputs(const scratchFolder& folder) {
  writeInputs(folder);
  const int64_t values = int64_t(side) * side * goodCount;
  const auto put = [&folder](const char* name, const mrcBytes& file) { writeBytes(folder / name, file.b); };
  put("p_ref.mrcs", mrcBytes(side, side, goodCount, 2).floats(values));
  put("r.mrcs", mrcBytes(side, side, 1, 2).floats(side * side));
  std::filesystem::create_hard_link(folder / "good.mrcs", folder / "link.mrcs");
  writeImageList(folder / "goodList.xmd", {"2@good.mrcs", "1@good.mrcs"});
  writeImageList(folder / "t_alignment.xmd", {"1@good.mrcs"});
  // A NaN in image 2, an infinity in the first image (the one a reference
  // file gives), and one past the last value of image 3.
  put("nan.mrcs", mrcBytes(side, side, goodCount, 2).floats(values).valueAt(side * side + 17, std::nanf("")));
  put("infinity.mrcs", mrcBytes(side, side, 1, 2).floats(side * side).valueAt(0, -INFINITY));
  put("lastValue.mrcs", mrcBytes(side, side, goodCount, 2).floats(values).valueAt(values - 1, INFINITY));
  writeImageList(folder / "nanList.xmd", {"1@good.mrcs", "2@nan.mrcs"});
  // Outputs of one run linked to each other before any of them exists.
  std::filesystem::create_symlink("s_ref.mrcs", folder / "s.mrcs");
  std::filesystem::create_symlink("t.mrcs", folder / "t_ref.mrcs");
  std::filesystem::create_symlink("u_ref.mrcs", folder / "u_alignment.xmd");
  std::filesystem::create_symlink("v_alignment.xmd", folder / "v.mrcs");
  // A CRLF list whose file name, carriage return included, exists.
  std::filesystem::copy_file(folder / "nan.mrcs", folder / "nan.mrcs\r");
  writeBytes(folder / "nanCrlf.xmd", "# XMIPP_STAR_1 * \r\n# \r\ndata_noname\r\nloop_\r\n _image\r\n2@nan.mrcs\r\n");
  // 40 rows: the first candidate width is 1, and a run on fewer than ten
  // images estimates on one image, where every candidate scores alike.
  put("fortyRows.mrcs", mrcBytes(40, 40, goodCount, 2).floats(40 * 40 * goodCount));
}

// Refused before anything is written: an output that would replace an input
// or another output, an input or reference with a value that is not a finite
// number, and Main Direction widths whose band is empty for any image.
TEST(badInput, refusalsBeforeAnyWorkLeaveEveryFileAsItWas) {
  scratchFolder folder;
  writeGuardedInputs(folder);
  const auto da = [](const char* in, const char* out, std::vector<std::string> more = {}) {
    return command(in, out, "-m", "DA", more);
  };
  const auto md = [](std::vector<std::string> more) { return command("good.mrcs", "out.mrcs", "-m", "MD", more); };
  const std::string replace = " would replace the ";
  // The four forms of the empty band: an inner cut only when -wh is typed
  // (whatever its value), and a hint to give -wl when the width was estimated.
  const auto bandBetween = [](const std::string& high, const std::string& low) {
    return "Error: The Main Direction band between high-pass width " + high + " and low-pass width " + low +
           " holds no frequency!" + helpTail;
  };
  const auto bandInside = [](const std::string& low) {
    return "Error: The Main Direction band inside low-pass width " + low +
           ", with no high-pass width, holds no frequency!" + helpTail;
  };
  const auto bandBetweenEstimated = [](const std::string& high, const std::string& low) {
    return "Error: The Main Direction band between high-pass width " + high + " and the estimated low-pass width " +
           low + " holds no frequency! Give the low-pass width with -wl." + helpTail;
  };
  const auto bandInsideEstimated = [](const std::string& low) {
    return "Error: The Main Direction band inside the estimated low-pass width " + low +
           ", with no high-pass width, holds no frequency! Give the low-pass width with -wl." + helpTail;
  };
  const std::string notFinite = " holds a value that is not a finite number!";
  const std::string oneFile = " would be one file!" + helpTail;
  const std::vector<badInputCase> cases = {
      {"outputIsInput",
       da("good.mrcs", "good.mrcs"),
       {},
       "Error: The aligned stack good.mrcs" + replace + "input good.mrcs!" + helpTail},
      {"referenceOutputIsInput",
       da("p_ref.mrcs", "p.mrcs"),
       {},
       "Error: The final reference p_ref.mrcs" + replace + "input p_ref.mrcs!" + helpTail},
      {"outputIsReferenceFile",
       da("good.mrcs", "r.mrcs", {"-r", "r.mrcs"}),
       {},
       "Error: The aligned stack r.mrcs" + replace + "starting reference r.mrcs!" + helpTail},
      {"outputIsHardLinkOfInput",
       da("good.mrcs", "link.mrcs"),
       {},
       "Error: The aligned stack link.mrcs" + replace + "input good.mrcs!" + helpTail},
      {"outputIsListedFile",
       da("goodList.xmd", "good.mrcs"),
       {},
       "Error: The aligned stack good.mrcs" + replace + "image file good.mrcs!" + helpTail},
      {"outputIsList",
       da("goodList.xmd", "goodList.xmd"),
       {},
       "Error: The aligned stack goodList.xmd" + replace + "input goodList.xmd!" + helpTail},
      {"tableIsInput",
       da("t_alignment.xmd", "t.mrcs", {"-x", "True"}),
       {},
       "Error: The parameter table t_alignment.xmd" + replace + "input t_alignment.xmd!" + helpTail},
      // Neither exists yet: the same name in the same folder. The reference
      // file is checked before it is read.
      {"referenceOutputIsMissingReferenceFile",
       da("good.mrcs", "./x.mrcs", {"-r", "x_ref.mrcs"}),
       {},
       "Error: The final reference ./x_ref.mrcs" + replace + "starting reference x_ref.mrcs!" + helpTail},
      // Dangling links: compared where writing them would land.
      {"stackLinksToReference",
       da("good.mrcs", "s.mrcs"),
       {},
       "Error: The final reference s_ref.mrcs and the aligned stack s.mrcs" + oneFile},
      {"referenceLinksToStack",
       da("good.mrcs", "t.mrcs"),
       {},
       "Error: The final reference t_ref.mrcs and the aligned stack t.mrcs" + oneFile},
      {"tableLinksToReference",
       da("good.mrcs", "u.mrcs", {"-x", "True"}),
       {},
       "Error: The parameter table u_alignment.xmd and the final reference u_ref.mrcs" + oneFile},
      {"stackLinksToTable",
       da("good.mrcs", "v.mrcs", {"-x", "True"}),
       {},
       "Error: The parameter table v_alignment.xmd and the aligned stack v.mrcs" + oneFile},
      {"nanEstimate", command("nan.mrcs", "out.mrcs", "-e", "MD"), {}, "Error: Image 2 of nan.mrcs" + notFinite},
      {"nanAlign", da("nan.mrcs", "out.mrcs"), {}, "Error: Image 2 of nan.mrcs" + notFinite},
      {"lastValueInfinite", da("lastValue.mrcs", "out.mrcs"), {}, "Error: Image 3 of lastValue.mrcs" + notFinite},
      {"nanInList",
       command("nanList.xmd", "out.mrcs", "-e", "LM"),
       {},
       "Error: Image 2@nan.mrcs of the list nanList.xmd" + notFinite},
      {"nanInCrlfList",
       command("nanCrlf.xmd", "out.mrcs", "-e", "LM"),
       {},
       "Error: Image 2@nan.mrcs\\r of the list nanCrlf.xmd" + notFinite},
      {"infiniteReference",
       da("good.mrcs", "out.mrcs", {"-r", "infinity.mrcs"}),
       {},
       "Error: The reference image of infinity.mrcs" + notFinite},
      {"bandOfCentreOnly", md({"-wl", "1"}), {"Input low-pass width: 1"}, bandInside("1")},
      {"bandOfNoWidth", md({"-wl", "0"}), {"Input low-pass width: 0"}, bandInside("0")},
      {"bandOfWidthMinusOne", md({"-wl", "-1"}), {"Input low-pass width: -1"}, bandInside("-1")},
      {"bandOfNegativeWidth", md({"-wl", "-5"}), {"Input low-pass width: -5"}, bandInside("-5")},
      {"bandOfEqualWidths",
       md({"-wl", "4", "-wh", "4"}),
       {"Input high-pass width: 4", "Input low-pass width: 4"},
       bandBetween("4", "4")},
      // A high-pass width below -1 is refused as a width, before any band.
      {"highPassBelowMinusOne", md({"-wl", "3", "-wh", "-3"}), {}, "Error: Value of -wh is below -1!" + helpTail},
      // A typed -1 is the internal "no inner cut", but the user gave it.
      {"bandOfTypedNoInnerCut",
       md({"-wl", "1", "-wh", "-1"}),
       {"Input high-pass width: -1", "Input low-pass width: 1"},
       bandBetween("-1", "1")},
      // 16 rows leave the estimate the single candidate 0.
      {"bandOfEstimatedWidth",
       md({"-wh", "8"}),
       {"Input high-pass width: 8", "Estimated low-pass width: 0"},
       bandBetweenEstimated("8", "0")},
      {"bandOfEstimatedWidthTypedNoInnerCut",
       md({"-wh", "-1"}),
       {"Input high-pass width: -1", "Estimated low-pass width: 0"},
       bandBetweenEstimated("-1", "0")},
      {"bandOfEstimatedWidthAlone", md({}), {"Estimated low-pass width: 0"}, bandInsideEstimated("0")},
      {"bandOfEstimatedWidthOne",
       command("fortyRows.mrcs", "out.mrcs", "-m", "MD"),
       {"Estimated low-pass width: 1"},
       bandInsideEstimated("1")},
  };
  const std::map<std::string, std::string> before = snapshot(folder);
  for (const badInputCase& c : cases) {
    SCOPED_TRACE(c.name);
    checkPathPositions(c);
    expectCase(c, runBinary(QORV_PROGRAM_PATH, c.args, folder.path()));
    EXPECT_EQ(snapshot(folder), before);
  }
  for (const char* link : {"s.mrcs", "t_ref.mrcs", "u_alignment.xmd", "v.mrcs"})
    EXPECT_TRUE(std::filesystem::is_symlink(folder / link)) << link;
  // Bands that hold some frequency run: 1 < d^2 < 4 keeps d^2 = 2.
  const badInputCase narrow = {
      "narrowBand", md({"-wl", "2", "-wh", "1"}), {"Input high-pass width: 1", "Input low-pass width: 2"}, ""};
  expectCase(narrow, runBinary(QORV_PROGRAM_PATH, narrow.args, folder.path()));
}

// A run that cannot finish its writes (a full disk, made by the file-size
// limit; or ended by the limit's signal): the outputs are replaced as one
// set, so every output path still holds the earlier run's whole file, the
// table and the reference too when only the stack failed, and no temporary
// file is left.
TEST(badInput, aRunThatCannotFinishItsWritesLeavesEachOutputWhole) {
  const std::vector<std::string> outputs = {"out_alignment.xmd", "out_ref.mrcs", "out.mrcs"};
  const auto lm = [](const char* in) { return command(in, "out.mrcs", "-m", "LM", {"-wh", "3", "-x", "True"}); };
  const auto prepared = [&](const scratchFolder& folder) {
    writeInputs(folder);
    writeBytes(folder / "long.mrcs", mrcBytes(side, side, 40, 2).floats(int64_t(side) * side * 40).b);
    const capturedRun earlier = runBinary(QORV_PROGRAM_PATH, lm("good.mrcs"), folder.path());
    EXPECT_EQ(earlier.status, 0) << earlier.err;
    std::map<std::string, std::string> files;
    for (const std::string& name : outputs) files[name] = readText(folder / name);
    return files;
  };
  // This run's files, as an unhindered run writes them.
  scratchFolder unhindered;
  prepared(unhindered);
  ASSERT_EQ(runBinary(QORV_PROGRAM_PATH, lm("long.mrcs"), unhindered.path()).status, 0);
  const std::string printed = "Input path: long.mrcs\nOutput path: out.mrcs\nInput high-pass width: 3\n";

  struct limitCase {
    const char* name;
    runLimits limits;
    int status;
    std::string err;
  };
  // The stack takes 41 KiB, the table about 3 KiB, the reference 2 KiB.
  const std::vector<limitCase> cases = {
      {"tableDoesNotFit",
       {1500, true, 0, {}},
       1,
       "Error: Unable to write XMD file of out_alignment.xmd! File too large.\n"},
      {"stackDoesNotFit", {16384, true, 0, {}}, 1, "Error: Unable to write MRC file of out.mrcs! File too large.\n"},
      {"endedByTheSizeSignal", {16384, false, 0, {}}, 128 + SIGXFSZ, ""},
  };
  for (const limitCase& c : cases) {
    SCOPED_TRACE(c.name);
    scratchFolder folder;
    const std::map<std::string, std::string> earlier = prepared(folder);
    const capturedRun run = runBinary(QORV_PROGRAM_PATH, lm("long.mrcs"), folder.path(), "", c.limits);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, printed);
    EXPECT_EQ(run.err, c.err);
    for (size_t k = 0; k < outputs.size(); ++k) {
      SCOPED_TRACE(outputs[k]);
      const std::string now = readText(folder / outputs[k]);
      EXPECT_EQ(now, earlier.at(outputs[k]));
    }
    EXPECT_EQ(hiddenFiles(folder.path()), std::vector<std::string>());
  }
}

// Two runs of a parameter sweep writing the same names at once: each output
// is one run's whole file, whichever run renamed it last.
TEST(badInput, twoRunsOnOneOutputLeaveWholeFiles) {
  const std::vector<std::string> outputs = {"out_alignment.xmd", "out_ref.mrcs", "out.mrcs"};
  const std::vector<std::string> inputs = {"first.mrcs", "second.mrcs"};
  const auto lm = [](const std::string& in) {
    return command(in.c_str(), "out.mrcs", "-m", "LM", {"-wh", "3", "-x", "True"});
  };
  const auto prepared = [&](const scratchFolder& folder) {
    // Stacks large enough that the two writes overlap, and unlike each other.
    writeBytes(folder / "first.mrcs", mrcBytes(side, side, 240, 2).floats(int64_t(side) * side * 240).b);
    writeBytes(folder / "second.mrcs", mrcBytes(side, side, 160, 2).floats(int64_t(side) * side * 160).b);
  };
  std::vector<std::map<std::string, std::string>> alone;
  for (const std::string& in : inputs) {
    scratchFolder folder;
    prepared(folder);
    ASSERT_EQ(runBinary(QORV_PROGRAM_PATH, lm(in), folder.path()).status, 0);
    std::map<std::string, std::string> files;
    for (const std::string& name : outputs) files[name] = readText(folder / name);
    alone.push_back(files);
  }
  scratchFolder folder;
  prepared(folder);
  capturedRun runs[2];
  std::thread other([&] { runs[1] = runBinary(QORV_PROGRAM_PATH, lm(inputs[1]), folder.path()); });
  runs[0] = runBinary(QORV_PROGRAM_PATH, lm(inputs[0]), folder.path());
  other.join();
  EXPECT_EQ(runs[0].status, 0) << runs[0].err;
  EXPECT_EQ(runs[1].status, 0) << runs[1].err;
  for (const std::string& name : outputs) {
    SCOPED_TRACE(name);
    const std::string now = readText(folder / name);
    EXPECT_TRUE(now == alone[0].at(name) || now == alone[1].at(name));
  }
  EXPECT_EQ(hiddenFiles(folder.path()), std::vector<std::string>());
}

// Outputs that are links, FIFOs, folders or protected files: a link is
// written at its target and stays; a FIFO is written into; a folder fails
// with the write message before anything is written; a replaced file keeps
// its permission bits.
TEST(badInput, outputsThatAreLinksFifosFoldersOrProtectedFiles) {
  scratchFolder folder;
  writeInputs(folder);
  const auto lm = [](const std::string& out) { return command("good.mrcs", out.c_str(), "-m", "LM", {"-wh", "3"}); };
  const std::string stackBytes = std::to_string(1024 + side * side * goodCount * 4);
  std::filesystem::create_directory(folder / "disk");
  writeBytes(folder / "disk/real.mrcs", "earlier");
  std::filesystem::create_symlink("disk/real.mrcs", folder / "linked.mrcs");
  std::filesystem::create_symlink("disk/made.mrcs", folder / "dangling.mrcs");
  for (const char* link : {"linked.mrcs", "dangling.mrcs"}) {
    SCOPED_TRACE(link);
    const capturedRun run = runBinary(QORV_PROGRAM_PATH, lm(link), folder.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::is_symlink(folder / link));
  }
  EXPECT_TRUE(sameValues(readStack(folder / "disk/real.mrcs"), readStack(folder / "disk/made.mrcs")));
  EXPECT_EQ(std::to_string(std::filesystem::file_size(folder / "disk/real.mrcs")), stackBytes);

  ASSERT_EQ(mkfifo((folder / "pipe.mrcs").c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = readText(folder / "pipe.mrcs"); });
  const capturedRun piped = runBinary(QORV_PROGRAM_PATH, lm("pipe.mrcs"), folder.path());
  reader.join();
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(std::to_string(received.size()), stackBytes);
  EXPECT_TRUE(std::filesystem::is_fifo(folder / "pipe.mrcs"));

  std::filesystem::create_directories(folder / "box.mrcs/inside");
  const capturedRun boxed = runBinary(QORV_PROGRAM_PATH, lm("box.mrcs"), folder.path());
  EXPECT_EQ(boxed.status, 1);
  EXPECT_EQ(boxed.err, "Error: Unable to write MRC file of box.mrcs! box.mrcs is a folder.\n");
  EXPECT_TRUE(std::filesystem::is_directory(folder / "box.mrcs/inside"));
  // Refused before the work: the reference before it is not written either.
  EXPECT_FALSE(std::filesystem::exists(folder / "box_ref.mrcs"));

  writeBytes(folder / "kept.mrcs", "earlier");
  ASSERT_EQ(chmod((folder / "kept.mrcs").c_str(), 0604), 0);
  EXPECT_EQ(runBinary(QORV_PROGRAM_PATH, lm("kept.mrcs"), folder.path()).status, 0);
  struct stat kept {};
  ASSERT_EQ(stat((folder / "kept.mrcs").c_str(), &kept), 0);
  EXPECT_EQ(kept.st_mode & 07777, 0604u);
  EXPECT_EQ(std::to_string(kept.st_size), stackBytes);

  // Root may write any file: only an ordinary user can protect one this way.
  writeBytes(folder / "locked.mrcs", "earlier");
  ASSERT_EQ(chmod((folder / "locked.mrcs").c_str(), 0444), 0);
  ordinaryUser::handOver(folder.path());
  const capturedRun locked = runBinary(QORV_PROGRAM_PATH, lm("locked.mrcs"), folder.path(), "", ordinaryUser::limits());
  EXPECT_EQ(locked.status, 1);
  EXPECT_EQ(locked.err,
            "Error: Unable to write MRC file of locked.mrcs! locked.mrcs cannot be written: Permission denied.\n");
  EXPECT_EQ(readText(folder / "locked.mrcs"), "earlier");
  EXPECT_EQ(hiddenFiles(folder.path()), std::vector<std::string>());
}

// Standard output that takes nothing: the run's lines are lost, so it fails
// with one message, also when everything else went well.
TEST(badInput, standardOutputThatCannotBeWrittenFailsTheRun) {
  scratchFolder folder;
  writeInputs(folder);
  const std::vector<std::vector<std::string>> commands = {
      {"-h"},
      command("good.mrcs", "out.mrcs", "-e", "LM"),
      command("good.mrcs", "out.mrcs", "-m", "DA"),
  };
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(args.size());
    const capturedRun run = runBinary(QORV_PROGRAM_PATH, args, folder.path(), "/dev/full");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Error: Unable to write to standard output!\n");
  }
  // The alignment itself was done: its files are there.
  EXPECT_TRUE(std::filesystem::exists(folder / "out.mrcs"));
  EXPECT_TRUE(std::filesystem::exists(folder / "out_ref.mrcs"));
}

// Peak resident memory of one program run, in kilobytes, and its status. A
// helper child of this process starts the run, so that the children's peak
// the helper reads belongs to that run alone, not to earlier ones. The peak
// of a process includes what it held before its exec, a copy of this test
// process, so runs are compared with a baseline run measured the same way.
struct peakRun {
  int status = -1;
  long kilobytes = -1;
};

peakRun measurePeak(const std::vector<std::string>& args, const std::string& dir) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t helper = fork();
  if (helper == 0) {
    close(fds[0]);
    const capturedRun run = runBinary(QORV_PROGRAM_PATH, args, dir);
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const long report[2] = {run.status, usage.ru_maxrss};
    const bool sent = write(fds[1], report, sizeof report) == static_cast<ssize_t>(sizeof report);
    _exit(sent ? 0 : 1);
  }
  close(fds[1]);
  long report[2] = {-1, -1};
  const bool received = helper > 0 && read(fds[0], report, sizeof report) == static_cast<ssize_t>(sizeof report);
  close(fds[0]);
  int ignored = 0;
  if (helper > 0) waitpid(helper, &ignored, 0);
  if (!received) return {};
  return {static_cast<int>(report[0]), report[1]};
}

// Headers that claim gigabytes in files of a few bytes: the run must fail
// before it allocates for the claim. The margin over the baseline (the usage
// text, which allocates nothing to speak of) is far below every claim and far
// above what reading a header needs, even under the sanitizers.
TEST(badInput, announcedDataIsNotAllocatedBeforeItIsThere) {
  scratchFolder folder;
  writeInputs(folder);
  constexpr long marginKilobytes = 256 * 1024;
  const peakRun baseline = measurePeak({"-h"}, folder.path());
  ASSERT_EQ(baseline.status, 0);
  ASSERT_GT(baseline.kilobytes, 0);
  struct claimCase {
    const char* name;
    std::vector<std::string> args;
    double claimedKilobytes;
  };
  const std::vector<claimCase> cases = {
      {"input16GiB", command("beyond32Bit.mrcs", "out.mrcs", "-e", "LM"), 65536.0 * 65536.0 * 4 / 1024},
      {"input1.6GB", command("announcesGigabytes.mrcs", "out.mrcs", "-m", "DA"), 20000.0 * 20000.0 * 4 / 1024},
      {"reference1.6GB", command("good.mrcs", "out.mrcs", "-m", "DA", {"-r", "announcesGigabytes.mrcs"}),
       20000.0 * 20000.0 * 4 / 1024},
      // No values, but images of 40000 x 40000: nothing may be sized by them.
      {"emptyStackOfLargeImages", command("zeroCountLargeImages.mrcs", "out.mrcs", "-m", "DA"),
       40000.0 * 40000.0 * 4 / 1024},
  };
  for (const claimCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.claimedKilobytes, static_cast<double>(baseline.kilobytes + 2 * marginKilobytes));
    const peakRun run = measurePeak(c.args, folder.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_LT(run.kilobytes, baseline.kilobytes + marginKilobytes);
  }
}

}  // namespace
