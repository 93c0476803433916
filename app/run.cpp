#include "app/run.h"

#include <cstdint>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "align/widthEstimation.h"
#include "app/alignmentRun.h"
#include "app/finiteInput.h"
#include "app/pathPieces.h"
#include "core/allocatorTuning.h"
#include "core/baseException.h"
#include "core/stackReal.h"
#include "io/imageName.h"
#include "io/mrcFile.h"
#include "io/printablePath.h"
#include "io/xmd.h"

namespace {

// "-x" is a question only an alignment run answers.
bool tableFlag(const optionMap& options) {
  const auto found = options.find("-x");
  if (found == options.end() || found->second == "False") return false;
  if (found->second == "True") return true;
  throw baseException("Error: Unsupported XMIPP flag! Use -h to see commandline instructions.");
}

// The whole input as one stack. The names are filled for an XMD list always,
// for an MRC stack only when the table needs them.
stackReal<float> readInput(const std::string& path, bool table, std::vector<std::string>& names) {
  const std::string type = inputType(path);
  if (type == "xmd") return readXMD(path, names);
  if (type == "mrcs" || type == "mrc") {
    mrcFile file;
    file.read(path);
    // The file object goes away here, so its stack can be taken rather than
    // copied: one stack in memory instead of two at the peak.
    stackReal<float> stack = std::move(file.dataReal);
    if (table) generateInfo(path, static_cast<int32_t>(stack.count()), names);
    return stack;
  }
  throw baseException("Error: Unsupported file format! Only MRC or XMD files are supported.");
}

// A table row holds each name as one field, so a name that no quoting keeps
// there is refused now, before the work, rather than when the rows are formed
// after the alignment. The names of a stack differ only in their numbers, so
// the message names its path; a list's names are its own lines, so the
// message names the image.
void refuseNamesNoRowHolds(const std::string& inputPath, bool list, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const nameFieldFault fault = imageNameFieldFault(name);
    if (fault == nameFieldFault::none) continue;
    const std::string subject = list ? "Image " + printablePath(name) + " of the list " + printablePath(inputPath)
                                     : "The input path " + printablePath(inputPath);
    const std::string remedy =
        list ? " Mend the list, or run without -x True." : " Rename the stack, or run without -x True.";
    if (fault == nameFieldFault::lineBreak)
      throw baseException("Error: " + subject + " holds a line break, which no row of the parameter table can hold!" +
                          remedy);
    throw baseException("Error: " + subject +
                        " holds both a single and a double quote, which no row of the parameter table can quote!" +
                        remedy);
  }
}

// Every image, fine search off; MD with no inner cut and the per-image
// threshold. Nothing is written.
int runEstimation(const std::string& method, const stackReal<float>& stack) {
  if (method == "LM") {
    const int32_t width = circleEstimatePeak(stack, false);
    std::cout << "Estimated high-pass width for Local Maximum method: " << width << std::endl;
    return 0;
  }
  if (method == "MD") {
    const int32_t width = circleEstimateShape(stack, -1, -1.0f, false);
    std::cout << "Estimated low-pass width for Main Direction method: " << width << std::endl;
    return 0;
  }
  throw baseException("Error: Unsupported method type! Use -h to see commandline instructions.");
}

}  // namespace

int runJob(const optionMap& options) {
  // Every Fourier transform allocates its own buffers; this keeps them cheap.
  tuneAllocator();

  const bool alignment = options.count("-m") > 0;
  const bool table = alignment && tableFlag(options);
  const std::string& inputPath = options.at("-i");
  const std::string& outputPath = options.at("-o");
  std::cout << "Input path: " << inputPath << std::endl;
  std::cout << "Output path: " << outputPath << std::endl;

  // An empty output path would leave the aligned stack nowhere to go after the
  // whole alignment has run; refuse it before the input is read.
  if (alignment && outputPath.empty())
    throw baseException("Error: Output path is empty! Use -h to see commandline instructions.");

  std::vector<std::string> names;
  stackReal<float> stack = readInput(inputPath, table, names);
  const bool list = inputType(inputPath) == "xmd";
  // The programs' own table, given back as input, is the common way to get
  // here: say what a list looks like.
  if (list && stack.count() == 0)
    throw baseException("Error: The list " + printablePath(inputPath) +
                        " names no image! A list holds five header lines, then one line number@file.mrcs for each "
                        "image.");
  if (table) refuseNamesNoRowHolds(inputPath, list, names);
  // One NaN or infinity would make every score and the reference NaN.
  requireFiniteImages(stack, inputPath, list ? names : std::vector<std::string>());
  if (!alignment) return runEstimation(options.at("-e"), stack);

  alignmentJob job;
  job.inputPath = inputPath;
  if (list)
    for (const std::string& name : names) job.listFiles.push_back(listedFile(name));
  job.outputPath = outputPath;
  job.outputBase = outputBase(outputPath);
  job.table = table;
  return runAlignment(options, stack, names, job);
}
