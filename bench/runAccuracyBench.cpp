// Accuracy of whole alignment runs on long generated stacks: makes stacks of
// count images of box x box (default 300 of 64 x 64; another box crops or
// pads the 64 x 64 particle) with known poses, made as the sample was made
// (tests/support/syntheticParticles.h), noise-free and at a signal-to-noise
// ratio of 1; runs the program on them with the table written; and prints
// for every run the share of images whose table row lies within 5 degrees
// and 1.5 pixels of the truth after one global offset, and within 1.5 pixels
// with the angle left unscored.
// The runs: DA with the XMIPP, the RFAA and the true reference on both
// stacks, MD and LM on the noise-free stack, all with the default options
// otherwise; OPTIONS in the environment adds options to every run (for
// example "-u False").
//
// Usage: runAccuracyBench program [count] [box] [maxShift] [seed]

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/baseException.h"
#include "core/stackReal.h"
#include "io/mrcFile.h"
#include "tests/support/alignmentScore.h"
#include "tests/support/syntheticParticles.h"

extern char** environ;

namespace {

void writeStack(const stackReal<float>& stack, const std::string& path) {
  mrcFile file;
  file.setData(stack);
  file.write(path);
}

// Runs the program in `folder` with standard output and error discarded;
// returns its exit status, or -1 when it could not be run.
int runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> texts = {program};
  texts.insert(texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(&text[0]);
  argv.push_back(nullptr);
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  pid_t child = -1;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  std::filesystem::current_path(here);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

int measure(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "Usage: runAccuracyBench program [count] [box] [maxShift] [seed]" << std::endl;
    return 2;
  }
  const std::string program = std::filesystem::absolute(argv[1]).string();
  const int32_t count = argc > 2 ? std::atoi(argv[2]) : 300;
  const sizeInt box = argc > 3 ? std::atoi(argv[3]) : 64;
  const double maxShift = argc > 4 ? std::atof(argv[4]) : 5.0;
  const uint32_t seed = argc > 5 ? static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 10)) : 2026u;
  if (count < 1 || box < 8 || box % 2 != 0) {
    std::cerr << "count must be positive and box even and at least 8" << std::endl;
    return 2;
  }

  char pattern[] = "/tmp/qorvAccuracyXXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::cerr << "no work folder" << std::endl;
    return 1;
  }
  const std::string folder = pattern;

  std::vector<std::string> extra;
  if (const char* more = std::getenv("OPTIONS")) {
    std::istringstream words(more);
    for (std::string word; words >> word;) extra.push_back(word);
  }

  struct stackFile {
    const char* name;
    double noise;
    syntheticParticles::syntheticStack stack;
  };
  std::vector<stackFile> stacks = {{"clean", 0.0, {}}, {"noisy", 1.0, {}}};
  for (stackFile& s : stacks) {
    s.stack = syntheticParticles::makeStack(count, box, maxShift, s.noise, seed);
    writeStack(s.stack.images, folder + "/" + s.name + ".mrcs");
  }
  writeStack(image2Stack(syntheticParticles::particle(box)), folder + "/truth.mrcs");

  struct runCase {
    const char* label;
    size_t stack;  // index into stacks
    std::vector<std::string> options;
  };
  const std::vector<runCase> cases = {
      {"DA XMIPP noise-free", 0, {"-m", "DA"}},
      {"DA XMIPP SNR 1", 1, {"-m", "DA"}},
      {"DA RFAA noise-free", 0, {"-m", "DA", "-r", "RFAA"}},
      {"DA RFAA SNR 1", 1, {"-m", "DA", "-r", "RFAA"}},
      {"DA true reference noise-free", 0, {"-m", "DA", "-r", "truth.mrcs"}},
      {"DA true reference SNR 1", 1, {"-m", "DA", "-r", "truth.mrcs"}},
      {"MD noise-free", 0, {"-m", "MD"}},
      {"LM noise-free", 0, {"-m", "LM"}},
  };
  std::printf("%s, %d images of %lld x %lld, shifts up to %g px, seed %u\n", program.c_str(), count,
              static_cast<long long>(box), static_cast<long long>(box), maxShift, seed);
  std::printf("%-30s %14s %14s\n", "run", "5 deg, 1.5 px", "1.5 px alone");
  int failures = 0;
  for (const runCase& c : cases) {
    std::vector<std::string> args = {"-i",  std::string(stacks[c.stack].name) + ".mrcs", "-o", "aligned.mrcs", "-x",
                                     "True"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), extra.begin(), extra.end());
    const int status = runProgram(program, args, folder);
    if (status != 0) {
      std::printf("%-30s run failed (status %d)\n", c.label, status);
      ++failures;
      continue;
    }
    const std::vector<phi> rows = alignmentScore::readTable(folder + "/aligned_alignment.xmd");
    const std::vector<phi>& truth = stacks[c.stack].stack.truth;
    std::printf("%-30s %14.2f %14.2f\n", c.label, alignmentScore::shareWithin(rows, truth, 5.0, 1.5),
                alignmentScore::shareWithin(rows, truth, -1.0, 1.5));
  }
  std::filesystem::remove_all(folder);
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return measure(argc, argv);
  } catch (const baseException&) {
    return 1;
  }
}
