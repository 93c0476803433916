#pragma once

#include <string>
#include <vector>

#include "app/options.h"
#include "core/stackReal.h"

// What the entry settled before the alignment starts.
struct alignmentJob {
  std::string inputPath;               // the stack or list, as typed
  std::vector<std::string> listFiles;  // the MRC files a list names, one per image
  std::string outputPath;              // the aligned stack, exactly as typed
  std::string outputBase;              // the reference and the table are named after it
  bool table = false;                  // write the parameter table
};

// The alignment task once the input is in memory: flags, method and widths
// (given or estimated on the first count/10 + 1 images), the starting
// reference, two refinement passes, the mean of the aligned stack as the final
// reference, the optional table, the reference and stack files, and the CPU
// time. The stack is aligned in place. Returns the exit status. Refused on
// the way, before anything is written: outputs that would replace an input or
// each other (before the widths are settled), Main Direction widths whose
// band holds no frequency (once they are), and a reference file with a value
// that is not finite (when it is read).
int runAlignment(const optionMap& options, stackReal<float>& stack, const std::vector<std::string>& names,
                 const alignmentJob& job);
