// Scores the three alignment methods on the shipped sample stack against its
// known parameters: the reference measure (each method aligns the reference
// onto every image) and the pair measure (image 2k onto image 2k + 1), after
// the similarity of the images to the reference. LM and MD run with the width
// that an alignment run would estimate for this stack.
//
// Usage: QORVEvaluateSample <report file> [<data folder>]
// The result lines go to standard output and to the report file; the data
// folder defaults to the repository's data/.

#include <fstream>
#include <iostream>
#include <string>

#include "align/directAlignment.h"
#include "align/localMaximum.h"
#include "align/mainDirection.h"
#include "align/widthEstimation.h"
#include "app/program.h"
#include "core/allocatorTuning.h"
#include "core/baseException.h"
#include "evaluation/evaluation.h"
#include "evaluation/evaluationInputs.h"

namespace {

// The width forms of LM (high-pass radius) and MD (low-pass radius, no inner
// cut, per-image threshold), without fine search, as a run would call them.
phi peakWithWidth(const imageReal<float>& fixed, const imageReal<float>& moving, int32_t highWidth) {
  return alignPeak(fixed, moving, highWidth, false);
}

phi shapeWithWidth(const imageReal<float>& fixed, const imageReal<float>& moving, int32_t lowWidth) {
  return alignShape(fixed, moving, lowWidth, -1, -1.0f, false);
}

int evaluateSample(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "Usage: " << argv[0] << " <report file> [<data folder>]" << std::endl;
    return 1;
  }
  const std::string folder = argc == 3 ? std::string(argv[2]) : std::string(QORV_DATA_DIR);
  const std::string data = folder + "/sample.mrcs";
  const std::string reference = folder + "/sample_reference.mrc";
  const std::string params = folder + "/sample_params.txt";

  std::ofstream report(argv[1], std::ios::out | std::ios::trunc);
  if (!report.is_open()) throw baseException("Error: Unable to write report file of " + std::string(argv[1]) + "!");

  // The widths are estimated on images 0 to N/10, as an alignment run does.
  const stackReal<float> stack = readData(data);
  const stackReal<float> head = stack.pieces(0, static_cast<int32_t>(stack.count() / 10));
  const int32_t highWidth = circleEstimatePeak(head, false);
  const int32_t lowWidth = circleEstimateShape(head, -1, -1.0f, false);

  evaluateRefImage(data, reference, report);

  const auto heading = [&report](const std::string& line) {
    std::cout << line << std::endl;
    report << line << std::endl;
  };
  heading("Method: DA");
  evaluateRefParams(data, params, reference, alignFFTX, report);
  evaluatePairParams(data, params, alignFFTX, report);
  heading("Method: LM, high-pass width " + std::to_string(highWidth));
  evaluateRefParams(data, params, reference, peakWithWidth, highWidth, report);
  evaluatePairParams(data, params, peakWithWidth, highWidth, report);
  heading("Method: MD, low-pass width " + std::to_string(lowWidth));
  evaluateRefParams(data, params, reference, shapeWithWidth, lowWidth, report);
  evaluatePairParams(data, params, shapeWithWidth, lowWidth, report);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  tuneAllocator();
  return runGuarded([argc, argv]() { return evaluateSample(argc, argv); });
}
