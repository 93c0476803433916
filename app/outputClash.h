#pragma once

#include <string>
#include <vector>

#include "io/pathResolution.h"

// A file a run reads or writes, with the words that name its part in
// messages ("aligned stack", "input").
struct runFile {
  std::string role;
  std::string path;
};

// An output with where writing it lands, resolved once for both checks made
// before the work: this clash check and the plan of each output.
struct runOutput {
  runFile file;
  pathLanding landing;
};

std::vector<runOutput> resolveOutputs(const std::vector<runFile>& files);

// True when the two paths name one file: taken where writing them lands, as
// the writer resolves them (links followed in every component, dangling ones
// too), the same device and inode when both exist, otherwise the same path
// text or the same last name in one existing folder (two names for a file
// that is still to be made).
bool sameFile(const std::string& a, const std::string& b);

// Refuses a run in which an output would replace one of the inputs, or two
// outputs would be one file, naming both paths. Outputs are checked in the
// order given, each against every input first, then against the outputs
// after it. Every path is resolved once.
void refuseClashingOutputs(const std::vector<runOutput>& outputs, const std::vector<runFile>& inputs);
