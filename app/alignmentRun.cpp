#include "app/alignmentRun.h"

#include <time.h>

#include <cstdint>
#include <iostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "align/boundMethod.h"
#include "align/directAlignment.h"
#include "align/localMaximum.h"
#include "align/mainDirection.h"
#include "align/parameterRows.h"
#include "align/reference.h"
#include "align/refinement.h"
#include "align/widthEstimation.h"
#include "app/finiteInput.h"
#include "app/numberOption.h"
#include "app/outputClash.h"
#include "core/baseException.h"
#include "core/circularMask.h"
#include "core/imageReal.h"
#include "io/fileSet.h"
#include "io/mrcFile.h"
#include "io/writePlan.h"
#include "io/xmd.h"

namespace {

// Process CPU time in whole microseconds.
int64_t cpuMicroseconds() {
  timespec now{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) != 0)
    throw baseException("Error: Unable to read the process CPU clock!");
  return static_cast<int64_t>(now.tv_sec) * 1000000 + static_cast<int64_t>(now.tv_nsec) / 1000;
}

bool trueFalseOption(const optionMap& options, const char* option, bool absent, const char* refusal) {
  const auto found = options.find(option);
  if (found == options.end()) return absent;
  if (found->second == "True") return true;
  if (found->second == "False") return false;
  throw baseException(refusal);
}

// Images 0 to count/10: a tenth of the stack is enough to choose a width.
stackReal<float> estimationStack(const stackReal<float>& stack) {
  return stack.pieces(0, static_cast<int32_t>(stack.count() / 10));
}

// A given width option, read by `read` and printed as "Input <what>:
// <value>"; false when the option is absent.
bool givenWidth(const optionMap& options, const char* option, const char* what,
                int32_t (*read)(const std::string&, const std::string&), int32_t& width) {
  const auto found = options.find(option);
  if (found == options.end()) return false;
  width = read(option, found->second);
  std::cout << "Input " << what << ": " << width << std::endl;
  return true;
}

// The parameters of the methods of the command line. The defaults are the
// ones MD runs with when nothing is given (no inner cut, per-image threshold).
struct methodParameters {
  int32_t highWidth = -1;
  int32_t lowWidth = -1;
  float threshold = -1.0f;
  bool fine = false;
  bool highGiven = false;
  bool lowGiven = false;
};

// How each method settles its widths and threshold: the given ones read
// first, checked and printed, then each missing one estimated, with their
// lines in a fixed order whatever the order on the command line.
void readPeak(const optionMap& options, methodParameters& parameters) {
  parameters.highGiven = givenWidth(options, "-wh", "high-pass width", radiusOption, parameters.highWidth);
}

void estimatePeak(const stackReal<float>& stack, methodParameters& parameters) {
  if (parameters.highGiven) return;
  parameters.highWidth = circleEstimatePeak(estimationStack(stack), parameters.fine);
  std::cout << "Estimated high-pass width: " << parameters.highWidth << std::endl;
}

// The refusal of an empty band names the widths as the user knows them:
// without -wh the inner cut is the internal -1, which was never typed, and an
// estimated low-pass width can only be mended by giving one.
[[noreturn]] void refuseEmptyBand(bool highGiven, int32_t highWidth, bool lowGiven, int32_t lowWidth) {
  const std::string high = std::to_string(highWidth);
  const std::string low = std::to_string(lowWidth);
  const std::string help = " Use -h to see commandline instructions.";
  if (highGiven && lowGiven)
    throw baseException("Error: The Main Direction band between high-pass width " + high + " and low-pass width " +
                        low + " holds no frequency!" + help);
  if (lowGiven)
    throw baseException("Error: The Main Direction band inside low-pass width " + low +
                        ", with no high-pass width, holds no frequency!" + help);
  if (highGiven)
    throw baseException("Error: The Main Direction band between high-pass width " + high +
                        " and the estimated low-pass width " + low +
                        " holds no frequency! Give the low-pass width with -wl." + help);
  throw baseException("Error: The Main Direction band inside the estimated low-pass width " + low +
                      ", with no high-pass width, holds no frequency! Give the low-pass width with -wl." + help);
}

void readShape(const optionMap& options, methodParameters& parameters) {
  parameters.highGiven = givenWidth(options, "-wh", "high-pass width", radiusOption, parameters.highWidth);
  const auto threshold = options.find("-th");
  if (threshold != options.end()) {
    parameters.threshold = floatOption("-th", threshold->second);
    std::cout << "Input threshold: " << static_cast<double>(parameters.threshold) << std::endl;
  }
  // A low-pass width below 1 needs no check of its own: its band is empty,
  // and the band check once the widths are settled names it.
  parameters.lowGiven = givenWidth(options, "-wl", "low-pass width", integerOption, parameters.lowWidth);
}

// Once the widths are settled, a band that holds no frequency is refused
// rather than run with nothing to measure.
void estimateShape(const stackReal<float>& stack, methodParameters& parameters) {
  if (!parameters.lowGiven) {
    parameters.lowWidth =
        circleEstimateShape(estimationStack(stack), parameters.highWidth, parameters.threshold, parameters.fine);
    std::cout << "Estimated low-pass width: " << parameters.lowWidth << std::endl;
  }
  if (!bandHoldsFrequencies(stack.rows(), stack.cols(), parameters.lowWidth, parameters.highWidth))
    refuseEmptyBand(parameters.highGiven, parameters.highWidth, parameters.lowGiven, parameters.lowWidth);
}

// DA takes no parameter.
void readNothing(const optionMap&, methodParameters&) {}
void estimateNothing(const stackReal<float>&, methodParameters&) {}

// A method of -m: its text, how its parameters are read and estimated, and
// its function bound to them. The lookup of -m in this table is the one place
// that tells the methods apart; the rest of the run takes the bound method.
struct commandLineMethod {
  const char* text;
  void (*readGiven)(const optionMap& options, methodParameters& parameters);
  void (*estimateMissing)(const stackReal<float>& stack, methodParameters& parameters);
  boundMethod (*bind)(const methodParameters& parameters);
};

const commandLineMethod commandLineMethods[] = {
    {"LM", readPeak, estimatePeak,
     [](const methodParameters& p) { return boundMethod::peak(alignPeak, p.highWidth, p.fine); }},
    {"MD", readShape, estimateShape,
     [](const methodParameters& p) {
       return boundMethod::shape(alignShape, p.lowWidth, p.highWidth, p.threshold, p.fine);
     }},
    {"DA", readNothing, estimateNothing, [](const methodParameters&) { return boundMethod::direct(alignFFTX); }},
};

const commandLineMethod& methodOf(const std::string& text) {
  for (const commandLineMethod& method : commandLineMethods)
    if (text == method.text) return method;
  throw baseException("Error: Unsupported method type! Use -h to see commandline instructions.");
}

imageReal<float> startingReference(const optionMap& options, const stackReal<float>& stack, const boundMethod& method) {
  const auto found = options.find("-r");
  if (found == options.end() || found->second == "XMIPP") {
    const imageReal<float> centred = initReference(stack);
    // The disc radius is the truncated half of the rows, then taken as a double.
    const double radius = static_cast<double>(centred.rows() / 2);
    return centred * circularMask(centred.shape, radius);
  }
  if (found->second == "RFAA") return reference(stack, method);
  // Anything else names an MRC file; its first image is used as stored.
  mrcFile file;
  file.read(found->second);
  imageReal<float> image = file.dataReal.pieceGet(0);
  requireFiniteReference(image, found->second);
  return image;
}

const char* const tableRole = "parameter table";

// The files the run writes, in the order it writes them.
std::vector<runFile> runOutputs(const alignmentJob& job) {
  std::vector<runFile> outputs;
  if (job.table) outputs.push_back({tableRole, job.outputBase + "_alignment.xmd"});
  outputs.push_back({"final reference", job.outputBase + "_ref.mrcs"});
  outputs.push_back({"aligned stack", job.outputPath});
  return outputs;
}

const char* kindOf(const runFile& output) { return output.role == tableRole ? "XMD" : "MRC"; }

// The first output, in writing order, that the writer would refuse now, with
// the message its write would give. Planned on the resolution the clash
// check made.
void refuseUnwritableOutputs(std::vector<runOutput>& outputs) {
  for (runOutput& output : outputs) {
    const writePlan plan = planWrite(std::move(output.landing), wholeFileOptions(), false);
    if (plan.way == writeWay::refused)
      throw baseException(unableToWrite(kindOf(output.file), output.file.path, plan.failure));
  }
}

// The files the run reads: the input, the files a list names, and a
// reference file.
std::vector<runFile> runInputs(const optionMap& options, const alignmentJob& job) {
  std::vector<runFile> inputs = {{"input", job.inputPath}};
  const std::set<std::string> listed(job.listFiles.begin(), job.listFiles.end());
  for (const std::string& file : listed) inputs.push_back({"image file", file});
  const auto found = options.find("-r");
  if (found != options.end() && found->second != "XMIPP" && found->second != "RFAA")
    inputs.push_back({"starting reference", found->second});
  return inputs;
}

}  // namespace

int runAlignment(const optionMap& options, stackReal<float>& stack, const std::vector<std::string>& names,
                 const alignmentJob& job) {
  const std::string& methodText = options.at("-m");
  const int64_t start = cpuMicroseconds();

  // Checked in this order: a bad -f is reported even when -m is bad too.
  methodParameters parameters;
  parameters.fine = trueFalseOption(options, "-f", false,
                                    "Error: Unsupported fine search flag! Use -h to see commandline instructions.");
  const bool update =
      trueFalseOption(options, "-u", true, "Error: Unsupported update flag! Use -h to see commandline instructions.");
  const commandLineMethod& chosen = methodOf(methodText);

  // Without images there is no reference to make and nothing to write; say so
  // rather than fail later on an index or a division by zero.
  if (stack.count() <= 0) throw baseException("Error: The input holds no image to align!");
  // Nothing is written before the end, so a run that would overwrite its own
  // input would only show it when the input is already lost.
  const std::vector<runFile> files = runOutputs(job);
  std::vector<runOutput> outputs = resolveOutputs(files);
  refuseClashingOutputs(outputs, runInputs(options, job));

  chosen.readGiven(options, parameters);
  // Every output is planned before the work, so that one that cannot be
  // written is found now rather than after hours of alignment.
  refuseUnwritableOutputs(outputs);
  outputs.clear();
  chosen.estimateMissing(stack, parameters);
  const boundMethod method = chosen.bind(parameters);
  imageReal<float> ref = startingReference(options, stack, method);

  // The table comes from a third alignment of the images as they were read.
  stackReal<float> unaligned;
  if (job.table) unaligned = stack;

  refinement(stack, ref, method, update);
  refinement(stack, ref, method, update);
  ref = stack.stackAvg();

  // The outputs replace the earlier run's as one set: all are made whole
  // before the first is put at its name.
  // The files are in writing order: the table when asked, the reference,
  // the stack.
  fileSet written;
  std::vector<std::string> rows;
  if (job.table) {
    rows = parameterRows(unaligned, ref, method, names);
    unaligned = stackReal<float>();
    written.add(files.front().path, kindOf(files.front()), [&rows](std::ostream& out) { writeXMD(rows, out); });
  }
  const runFile& referenceOutput = files[files.size() - 2];
  mrcFile referenceFile;
  referenceFile.setData(image2Stack(ref));
  written.add(referenceOutput.path, kindOf(referenceOutput),
              [&referenceFile](std::ostream& out) { referenceFile.write(out); });
  // The stack is handed to the writer, not copied: nothing reads it after this.
  mrcFile stackFile;
  stackFile.setData(std::move(stack));
  written.add(files.back().path, kindOf(files.back()), [&stackFile](std::ostream& out) { stackFile.write(out); });
  written.write();

  const int64_t end = cpuMicroseconds();
  std::cout << "Align time:" << static_cast<double>(end - start) / 1000000.0 << std::endl;
  return 0;
}
