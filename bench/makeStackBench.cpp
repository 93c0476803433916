// Writes a test stack for the whole-run benchmark: the shipped 64 x 64
// reference scaled up to the requested box, then for every image a random
// turn and a random shift (within a disc of box/16 pixels) and white Gaussian
// noise, together with the known alignment of every image in the form of
// data/sample_params.txt (angle, row shift, column shift that bring the
// reference onto the image).
//
// Usage: makeStackBench out.mrcs count box noiseSd params.txt [seed]

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>

#include "core/baseException.h"
#include "core/imageReal.h"
#include "core/resample.h"
#include "core/stackReal.h"
#include "io/mrcFile.h"

namespace {

// Bilinear upscaling about the image centre, so the particle keeps its share
// of the box.
imageReal<float> scaled(const imageReal<float>& image, int32_t box) {
  imageReal<float> result(box, box);
  const float factor = static_cast<float>(image.rows()) / static_cast<float>(box);
  for (int32_t i = 0; i < box; ++i)
    for (int32_t j = 0; j < box; ++j)
      result.data.data[static_cast<sizeInt>(i) * box + j] =
          interBiLinear2Loop(image, static_cast<float>(i) * factor, static_cast<float>(j) * factor);
  return result;
}

// Signal scaled to unit standard deviation over its non-zero support, so that
// noiseSd 1 is a signal-to-noise ratio of about 1.
imageReal<float> normalised(const imageReal<float>& image) {
  double sum = 0.0;
  double squares = 0.0;
  sizeInt n = 0;
  for (sizeInt k = 0; k < image.data.size; ++k) {
    const double v = image.data.data[k];
    if (v == 0.0) continue;
    sum += v;
    squares += v * v;
    ++n;
  }
  if (n == 0) return image;
  const double mean = sum / static_cast<double>(n);
  const double sd = std::sqrt(squares / static_cast<double>(n) - mean * mean);
  return sd > 0.0 ? image / static_cast<float>(sd) : image;
}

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

  mrcFile referenceFile;
  referenceFile.read(std::string(QORV_DATA_DIR) + "/sample_reference.mrc");
  const imageReal<float> particle = normalised(scaled(referenceFile.dataReal.pieceGet(0), box));

  std::mt19937 engine(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::normal_distribution<float> noise(0.0f, static_cast<float>(noiseSd));
  const double maxShift = box / 16.0;
  constexpr double pi = 3.14159265358979323846;

  FILE* params = std::fopen(paramsPath.c_str(), "w");
  if (params == nullptr) {
    std::cerr << "cannot write " << paramsPath << std::endl;
    return 1;
  }
  stackReal<float> stack(count, box, box);
  const sizeInt imageValues = static_cast<sizeInt>(box) * box;
  for (int32_t i = 0; i < count; ++i) {
    const double angle = 360.0 * unit(engine);
    const double radius = maxShift * std::sqrt(unit(engine));
    const double direction = 2.0 * pi * unit(engine);
    const double rowShift = radius * std::sin(direction);
    const double colShift = radius * std::cos(direction);
    imageReal<float> image =
        shift(rotate(particle, static_cast<float>(angle)), static_cast<float>(rowShift), static_cast<float>(colShift));
    for (sizeInt k = 0; k < imageValues; ++k) image.data.data[k] += noise(engine);
    stack.data.set(static_cast<sizeInt>(i) * imageValues, image.data);
    std::fprintf(params, "img%06d %f %f %f\n", i + 1, angle, rowShift, colShift);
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
