#include "app/alignmentRun.h"

#include <time.h>

#include <cstdint>
#include <iostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "align/alignMethod.h"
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
#include "io/mrcFile.h"

namespace {

enum class methodKind { peak, shape, direct };

// The method and the parameters of its signature. The defaults are the ones
// MD runs with when nothing is given (no inner cut, per-image threshold).
struct methodSettings {
  methodKind kind = methodKind::direct;
  int32_t highWidth = -1;
  int32_t lowWidth = -1;
  float threshold = -1.0f;
  bool fine = false;
};

// The overloads of the methods, pinned to the signatures that the reference,
// refinement and table functions take.
constexpr alignMethodPeak peakMethod = alignPeak;
constexpr alignMethodShape shapeMethod = alignShape;
constexpr alignMethod directMethod = alignFFTX;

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

methodKind methodOf(const std::string& text) {
  if (text == "LM") return methodKind::peak;
  if (text == "MD") return methodKind::shape;
  if (text == "DA") return methodKind::direct;
  throw baseException("Error: Unsupported method type! Use -h to see commandline instructions.");
}

// Images 0 to count/10: a tenth of the stack is enough to choose a width.
stackReal<float> estimationStack(const stackReal<float>& stack) {
  return stack.pieces(0, static_cast<int32_t>(stack.count() / 10));
}

// Widths and threshold, each given or estimated, with their lines in a fixed
// order whatever the order on the command line.
void settleParameters(const optionMap& options, const stackReal<float>& stack, methodSettings& settings) {
  const auto given = [&options](const char* option) { return options.find(option); };
  if (settings.kind == methodKind::peak) {
    const auto high = given("-wh");
    if (high != options.end()) {
      settings.highWidth = integerOption("-wh", high->second);
      std::cout << "Input high-pass width: " << settings.highWidth << std::endl;
    } else {
      settings.highWidth = circleEstimatePeak(estimationStack(stack), settings.fine);
      std::cout << "Estimated high-pass width: " << settings.highWidth << std::endl;
    }
  } else if (settings.kind == methodKind::shape) {
    const auto high = given("-wh");
    if (high != options.end()) {
      settings.highWidth = integerOption("-wh", high->second);
      std::cout << "Input high-pass width: " << settings.highWidth << std::endl;
    }
    const auto threshold = given("-th");
    if (threshold != options.end()) {
      settings.threshold = floatOption("-th", threshold->second);
      std::cout << "Input threshold: " << static_cast<double>(settings.threshold) << std::endl;
    }
    const auto low = given("-wl");
    if (low != options.end()) {
      settings.lowWidth = integerOption("-wl", low->second);
      std::cout << "Input low-pass width: " << settings.lowWidth << std::endl;
    } else {
      settings.lowWidth =
          circleEstimateShape(estimationStack(stack), settings.highWidth, settings.threshold, settings.fine);
      std::cout << "Estimated low-pass width: " << settings.lowWidth << std::endl;
    }
  }
}

imageReal<float> startingReference(const optionMap& options, const stackReal<float>& stack,
                                   const methodSettings& settings) {
  const auto found = options.find("-r");
  if (found == options.end() || found->second == "XMIPP") {
    const imageReal<float> centred = initReference(stack);
    // The disc radius is the truncated half of the rows, then taken as a double.
    const double radius = static_cast<double>(centred.rows() / 2);
    return centred * circularMask(centred.shape, radius);
  }
  if (found->second == "RFAA") {
    switch (settings.kind) {
      case methodKind::peak:
        return reference(stack, peakMethod, settings.highWidth, settings.fine);
      case methodKind::shape:
        return reference(stack, shapeMethod, settings.lowWidth, settings.highWidth, settings.threshold, settings.fine);
      case methodKind::direct:
        break;
    }
    return reference(stack, directMethod);
  }
  // Anything else names an MRC file; its first image is used as stored.
  mrcFile file;
  file.read(found->second);
  imageReal<float> image = file.dataReal.pieceGet(0);
  requireFiniteReference(image, found->second);
  return image;
}

// The files the run writes, in the order it writes them.
std::vector<runFile> runOutputs(const alignmentJob& job) {
  std::vector<runFile> outputs;
  if (job.table) outputs.push_back({"parameter table", job.outputBase + "_alignment.xmd"});
  outputs.push_back({"final reference", job.outputBase + "_ref.mrcs"});
  outputs.push_back({"aligned stack", job.outputPath});
  return outputs;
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

void refine(stackReal<float>& stack, imageReal<float>& ref, const methodSettings& settings, bool update) {
  switch (settings.kind) {
    case methodKind::peak:
      refinement(stack, ref, peakMethod, settings.highWidth, settings.fine, update);
      return;
    case methodKind::shape:
      refinement(stack, ref, shapeMethod, settings.lowWidth, settings.highWidth, settings.threshold, settings.fine,
                 update);
      return;
    case methodKind::direct:
      refinement(stack, ref, directMethod, update);
      return;
  }
}

void writeTable(const stackReal<float>& unaligned, const imageReal<float>& ref, const methodSettings& settings,
                const std::vector<std::string>& names, const std::string& base) {
  switch (settings.kind) {
    case methodKind::peak:
      outInfo(unaligned, ref, peakMethod, names, base, settings.highWidth, settings.fine);
      return;
    case methodKind::shape:
      outInfo(unaligned, ref, shapeMethod, names, base, settings.lowWidth, settings.highWidth, settings.threshold,
              settings.fine);
      return;
    case methodKind::direct:
      outInfo(unaligned, ref, directMethod, names, base);
      return;
  }
}

}  // namespace

int runAlignment(const optionMap& options, stackReal<float>& stack, const std::vector<std::string>& names,
                 const alignmentJob& job) {
  const std::string& methodText = options.at("-m");
  const int64_t start = cpuMicroseconds();

  // Checked in this order: a bad -f is reported even when -m is bad too.
  methodSettings settings;
  settings.fine = trueFalseOption(options, "-f", false,
                                  "Error: Unsupported fine search flag! Use -h to see commandline instructions.");
  const bool update =
      trueFalseOption(options, "-u", true, "Error: Unsupported update flag! Use -h to see commandline instructions.");
  settings.kind = methodOf(methodText);

  // Without images there is no reference to make and nothing to write; say so
  // rather than fail later on an index or a division by zero.
  if (stack.count() <= 0) throw baseException("Error: The input holds no image to align!");
  // Nothing is written before the end, so a run that would overwrite its own
  // input would only show it when the input is already lost.
  refuseClashingOutputs(runOutputs(job), runInputs(options, job));

  settleParameters(options, stack, settings);
  if (settings.kind == methodKind::shape &&
      !bandHoldsFrequencies(stack.rows(), stack.cols(), settings.lowWidth, settings.highWidth))
    throw baseException("Error: The Main Direction band between high-pass width " + std::to_string(settings.highWidth) +
                        " and low-pass width " + std::to_string(settings.lowWidth) +
                        " holds no frequency! Use -h to see commandline instructions.");
  imageReal<float> ref = startingReference(options, stack, settings);

  // The table comes from a third alignment of the images as they were read.
  stackReal<float> unaligned;
  if (job.table) unaligned = stack;

  refine(stack, ref, settings, update);
  refine(stack, ref, settings, update);
  ref = stack.stackAvg();

  if (job.table) {
    writeTable(unaligned, ref, settings, names, job.outputBase);
    unaligned = stackReal<float>();
  }

  // The stack is handed to the writer, not copied: nothing reads it after this.
  mrcFile output;
  output.setData(image2Stack(ref));
  output.write(job.outputBase + "_ref.mrcs");
  output.setData(std::move(stack));
  output.write(job.outputPath);

  const int64_t end = cpuMicroseconds();
  std::cout << "Align time:" << static_cast<double>(end - start) / 1000000.0 << std::endl;
  return 0;
}
