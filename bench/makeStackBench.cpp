// Writes a test stack for the whole-run benchmarks: the shipped 64 x 64
// reference scaled up to the requested box, then for every image a random
// turn, a random shift (within a disc of box/16 pixels) and white Gaussian
// noise, together with the known alignment of every image in the form of
// data/sample_params.txt (angle, row shift, column shift that bring the
// reference onto the image).
//
// Usage: makeStackBench out.mrcs count box noiseSd params.txt [seed]

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "bench/syntheticStack.h"
#include "core/baseException.h"
#include "core/stackReal.h"
#include "io/mrcFile.h"

namespace {

int makeStack(int argc, char** argv) {
  if (argc < 6) {
    std::cerr << "Usage: makeStackBench out.mrcs count box noiseSd params.txt [seed]" << std::endl;
    return 2;
  }
  const std::string outPath = argv[1];
  const int32_t count = std::atoi(argv[2]);
  const int32_t box = std::atoi(argv[3]);
  const double noiseSd = std::atof(argv[4]);
  const std::string paramsPath = argv[5];
  const unsigned seed = argc > 6 ? static_cast<unsigned>(std::strtoul(argv[6], nullptr, 10)) : 2026u;
  if (count < 1 || box < 8 || box % 2 != 0) {
    std::cerr << "count must be positive and box even and at least 8" << std::endl;
    return 2;
  }

  FILE* params = std::fopen(paramsPath.c_str(), "w");
  if (params == nullptr) {
    std::cerr << "cannot write " << paramsPath << std::endl;
    return 1;
  }
  syntheticStack::viewMaker maker(syntheticStack::particle(box), noiseSd, seed);
  stackReal<float> stack(count, box, box);
  const sizeInt imageValues = static_cast<sizeInt>(box) * box;
  for (int32_t i = 0; i < count; ++i) {
    const syntheticStack::view v = maker.next();
    stack.data.set(static_cast<sizeInt>(i) * imageValues, v.image.data);
    std::fprintf(params, "img%06d %f %f %f\n", i + 1, v.truth.angle, v.truth.rowShift, v.truth.colShift);
  }
  std::fclose(params);

  mrcFile out;
  out.setData(stack);
  out.write(outPath);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return makeStack(argc, argv);
  } catch (const baseException&) {
    return 1;
  }
}
