#pragma once

// The run the tests of the outputs' places make: LM with a given width on
// six images of the sample, and the files it writes on a plain disk.

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/app/runFixtures.h"
#include "tests/support/runCapture.h"

namespace outputRuns {

const std::vector<std::string> outputNames = {"out_alignment.xmd", "out_ref.mrcs", "out.mrcs"};

inline void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline void writeInput(const runFixtures::scratchFolder& folder) {
  runFixtures::writeStack(runFixtures::sampleImages(6), folder / "good.mrcs");
}

inline std::vector<std::string> lmRun(const std::string& out, bool table = true) {
  return {"-i", "good.mrcs", "-o", out, "-m", "LM", "-wh", "3", "-x", table ? "True" : "False"};
}

// The three files of a run on good.mrcs, as a run on a plain disk writes
// them; their bytes do not depend on the output's name.
inline const std::map<std::string, std::string>& unhindered() {
  static const std::map<std::string, std::string> files = [] {
    runFixtures::scratchFolder folder;
    writeInput(folder);
    const capturedRun run = runBinary(QORV_PROGRAM_PATH, lmRun("out.mrcs"), folder.path());
    EXPECT_EQ(run.status, 0) << run.err;
    std::map<std::string, std::string> read;
    for (const std::string& name : outputNames) read[name] = runFixtures::readText(folder / name);
    return read;
  }();
  return files;
}

}  // namespace outputRuns
